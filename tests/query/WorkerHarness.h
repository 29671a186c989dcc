/*
 * Lets a test run lookups on worker threads and wait for them without a program around it. Start
 * hands the lookup to StartLookup with two handlers, one that stores the page and one that notes
 * the thread's end; WaitAll pumps the dispatcher until the count of running workers is back to 0.
 * Run joins these steps for a single command. The small city's SQL below supplies the data.
 */
#pragma once

#include "base/AppPath.h"
#include "query/StartLookup.h"
#include "transit/TDbConnection.h"
#include "threads/TQueueDispatcher.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::test {

// Runs query workers the way the program does, with the test's own thread
// as the main thread.
class WorkerHarness {
public:
    struct Result {
        // Separates a lookup that completed with an empty page from one that never completed.
        bool completed = false;
        std::int32_t index = -1;
        std::string page;
        std::string failure;
    };

    explicit WorkerHarness(const std::string& dbPath)
        : FConnection(TDbConnection::Open(dbPath))
    {
        // The dispatcher and the program folder are shared by the whole process, so two harnesses
        // at a time would disturb each other.
        TBaseThread::SetMainDispatcher(FDispatcher);
        SetAppPath("/opt/kestrova");
    }
    ~WorkerHarness()
    {
        FDispatcher->Shutdown();
        TBaseThread::SetMainDispatcher(nullptr);
    }

    // Starts a worker for the command; the result slot fills in on completion.
    void Start(std::int32_t command, const std::vector<std::string>& params, Result& result, std::int32_t city = 420)
    {
        // The cast makes no range check, which lets tests send numbers such as 15 or -1.
        const TLookup lookup{static_cast<TCommand>(command), params, city, TLanguage::Chinese};
        StartLookup(
            FConnection, lookup,
            [&result](TBus&, TCommand index, const std::string& page) {
                result.completed = true;
                result.index = NumberOf(index);
                result.page = page;
            },
            [this, &result](TBaseThread& thread) {
                // Runs at the thread's end after success too, leaving the text empty then;
                // counting down here covers both outcomes.
                result.failure = thread.FatalMessage();
                --FRunning;
            });
        // Counting after the start relies on the handlers running only while this thread pumps the
        // dispatcher.
        ++FRunning;
    }

    bool WaitAll(std::chrono::seconds timeout = std::chrono::seconds(120))
    {
        return FDispatcher->ProcessUntil([this] { return FRunning == 0; }, timeout);
    }

    Result Run(std::int32_t command, const std::vector<std::string>& params = {}, std::int32_t city = 420)
    {
        Result result;
        Start(command, params, result, city);
        WaitAll();
        return result;
    }

    [[nodiscard]] const std::shared_ptr<TDbConnection>& Connection() const { return FConnection; }

private:
    std::shared_ptr<TQueueDispatcher> FDispatcher = std::make_shared<TQueueDispatcher>();
    std::shared_ptr<TDbConnection> FConnection;
    int FRunning = 0;
};

// A small city: two areas, three lines, stops for direct and one-change trips.
inline std::string SmallCitySql()
{
    return R"sql(
create table province(pid integer, name text);
create table city(cid integer, pid integer, name text);
create table area(aid integer, pid integer, cid integer, name text);
create table bus(bid integer, cid integer, aid integer, name text, line1 text, line2 text, other text);
create table station(sid integer, cid integer, name text, buses text, areas text);
insert into area values (1, 1, 420, '思明区'), (2, 1, 420, '湖里区');
insert into bus values
  (1, 420, 1, '1路', '10|11|12|', '12|11|10|', '票价&lt;1元'),
  (2, 420, 1, '2路', '12|13|', '13|12|', ''),
  (3, 420, 2, '3路', '20|21|', '21|20|', '');
insert into station values
  (10, 420, '轮渡', '1|', 'L'), (11, 420, '中山公园', '1|', 'Z'), (12, 420, '文灶', '1|2|', 'W'),
  (13, 420, '湖滨南路', '2|', 'H'), (20, 420, '江头', '3|', 'J'), (21, 420, '吕厝', '3|', 'L');
)sql";
}

} // namespace kestrova::test
