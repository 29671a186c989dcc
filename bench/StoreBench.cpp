// Lookups of the largest city of the reference database, through the store
// and page methods as a query worker runs them: the fast store against the
// literal one, on the file without indexes and on its indexed copy.
//
// KESTROVA_BENCH_DB and KESTROVA_BENCH_DB_INDEXED name the two files (made
// by make-city-db with the same seed); bench/run.sh makes them and runs this.
//
// A few literal cases on the file without indexes would take minutes to
// hours (every stop of every line of a hub is a full scan of the station
// table). For those the literal time is estimated from measured parts: the
// literal store's GetLineFromID on a sample of the very lines the operation
// reads, times the number of times it reads them, plus the measured rest.
// Their names end in "/estimated".

#include "base/AppPath.h"
#include "query/StartLookup.h"
#include "transit/TBusDAL.h"
#include "pages/TBusPages.h"
#include "transit/TCityIndex.h"
#include "transit/TDbConnection.h"
#include "threads/TQueueDispatcher.h"
#include "transit/TSqliteConnection.h"
#include "transit/TransitStatements.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace kestrova {
namespace {

constexpr std::int32_t City = 100;
const std::string AppFolder = "/opt/kestrova/";

std::string DbPath(bool indexed)
{
    const char* path = std::getenv(indexed ? "KESTROVA_BENCH_DB_INDEXED" : "KESTROVA_BENCH_DB");
    if (!path) {
        std::cerr << "set KESTROVA_BENCH_DB and KESTROVA_BENCH_DB_INDEXED (see bench/run.sh)\n";
        std::exit(2);
    }
    return path;
}

// The store and pages on one file, warm: its index is built and its pages
// cached before anything is timed.
struct TSide {
    std::shared_ptr<TDbConnection> connection;
    std::unique_ptr<TBusDAL> store;
    std::unique_ptr<TBusPages> pages;
};

TSide& Side(bool indexed, TStoreMode mode)
{
    static std::map<std::pair<bool, TStoreMode>, TSide> sides;
    static std::map<bool, std::shared_ptr<TDbConnection>> connections;
    auto& side = sides[{indexed, mode}];
    if (!side.store) {
        auto& connection = connections[indexed];
        if (!connection)
            connection = TDbConnection::Open(DbPath(indexed));
        side.connection = connection;
        side.store = std::make_unique<TBusDAL>(connection, mode);
        side.store->CityID = City;
        side.pages = std::make_unique<TBusPages>(*side.store, AppFolder);
        side.pages->ViewLineIndex();
        side.store->SearchStation("");
    }
    return side;
}

std::vector<std::string> Column(const char* sql)
{
    TSide& side = Side(true, TStoreMode::Fast);
    const auto lease = side.connection->Acquire();
    TDbQuery query(**lease);
    query.Open(sql, {TDbParam{City}});
    std::vector<std::string> values;
    for (; !query.Eof(); query.Next())
        values.push_back(query.AsString("v"));
    return values;
}

// The parameters of the cases, found once on the data.
struct TCases {
    std::string area;       // the area with most lines
    std::string longLine;   // the line with most stops (a name no other line has)
    std::string hub;        // the stop with most lines
    std::string lineA, lineB; // two stops of the long line: a direct trip
    std::string hubFrom, hubTo;  // worst one-change pair: hubs without a common line, with plans
    std::string farFrom, farTo;  // hubs without a common line and without plans
    std::size_t hubLines = 0, plans = 0;
};

const TCases& Cases()
{
    static const TCases cases = [] {
        TCases c;
        c.area = Column("select area.name as v from bus join area on bus.aid=area.aid where bus.cid=?1 "
                        "group by area.aid order by count(*) desc limit 1")
                     .at(0);
        c.longLine = Column("select name as v from bus where cid=?1 and name in (select name from bus where cid=?1 "
                            "group by name having count(*)=1) order by length(line1)+length(line2) desc limit 1")
                         .at(0);
        // Stops by line count, names that no other stop of the city has.
        const std::vector<std::string> hubs =
            Column("select name as v from station where cid=?1 and name in (select name from station where cid=?1 "
                   "group by name having count(*)=1) order by length(buses) desc limit 60");
        c.hub = hubs.at(0);
        TBusDAL& store = *Side(true, TStoreMode::Fast).store;
        const TBusLineList line = store.GetLine(c.longLine);
        c.lineA = line.GetItem(0)->GoLine.GetItem(0)->Name;
        c.lineB = line.GetItem(0)->GoLine.GetItem(line.GetItem(0)->GoLine.Count() - 1)->Name;
        c.hubLines = static_cast<std::size_t>(store.GetStationLine(c.hub).Count());

        std::vector<std::set<std::string>> served;
        for (const std::string& name : hubs) {
            const TStation stop = store.GetStationFromName(name);
            served.emplace_back(stop.BusLine.begin(), stop.BusLine.end());
        }
        std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> pairs; // score, a, b
        for (std::size_t a = 0; a < hubs.size(); ++a) {
            for (std::size_t b = 0; b < hubs.size(); ++b) {
                if (a == b)
                    continue;
                const bool common = std::any_of(served[a].begin(), served[a].end(), [&](const std::string& l) {
                    return !l.empty() && served[b].count(l) > 0;
                });
                if (!common)
                    pairs.emplace_back(served[a].size() * served[b].size(), a, b);
            }
        }
        std::sort(pairs.rbegin(), pairs.rend());
        for (const auto& [score, a, b] : pairs) {
            const std::size_t plans = static_cast<std::size_t>(store.SearchHC2(hubs[a], hubs[b]).Count());
            if (plans > 0 && c.hubFrom.empty()) {
                c.hubFrom = hubs[a];
                c.hubTo = hubs[b];
                c.plans = plans;
            }
            if (plans == 0 && c.farFrom.empty()) {
                c.farFrom = hubs[a];
                c.farTo = hubs[b];
            }
            if (!c.hubFrom.empty() && !c.farFrom.empty())
                break;
        }
        std::cerr << "cases: area " << c.area << ", line " << c.longLine << ", hub " << c.hub << " (" << c.hubLines
                  << " lines), direct " << c.lineA << " -> " << c.lineB << ", one change " << c.hubFrom << " -> "
                  << c.hubTo << " (" << c.plans << " plans), no trip " << c.farFrom << " -> " << c.farTo << "\n";
        return c;
    }();
    return cases;
}

using TPageCall = std::function<std::string(TBusPages&, TBusDAL&)>;

// Runs one case as a benchmark: the page (or store result) built in full.
void RunCase(benchmark::State& state, bool indexed, TStoreMode mode, const TPageCall& call)
{
    TSide& side = Side(indexed, mode);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string page = call(*side.pages, *side.store);
        bytes = page.size();
        benchmark::DoNotOptimize(page.data());
    }
    state.counters["page_bytes"] = static_cast<double>(bytes);
}

std::string Count(std::size_t n)
{
    return std::to_string(n);
}

struct TCaseDef {
    const char* name;
    TPageCall call;
    bool heavyLiteral; // the literal store on the file without indexes is estimated
};

const std::vector<TCaseDef>& CaseDefs()
{
    static const std::vector<TCaseDef> defs = {
        {"ViewLineIndex", [](TBusPages& p, TBusDAL&) { return p.ViewLineIndex(); }, false},
        {"ViewLineArea", [](TBusPages& p, TBusDAL&) { return p.ViewLineArea(Cases().area); }, false},
        {"ViewLine/long", [](TBusPages& p, TBusDAL&) { return p.ViewLine(Cases().longLine); }, false},
        {"SearchLine/common-char", [](TBusPages& p, TBusDAL&) { return p.SearchLine("夜"); }, true},
        {"ViewStationIndex", [](TBusPages& p, TBusDAL&) { return p.ViewStationIndex(); }, false},
        {"ViewStation/hub", [](TBusPages& p, TBusDAL&) { return p.ViewStation(Cases().hub); }, true},
        {"SearchStation/common-char", [](TBusPages& p, TBusDAL&) { return p.SearchStation("路"); }, false},
        {"SearchStation/empty", [](TBusPages& p, TBusDAL&) { return p.SearchStation(""); }, false},
        {"ViewGJLetter", [](TBusPages& p, TBusDAL&) { return p.ViewGJLetter("L"); }, false},
        {"ViewHCIndex", [](TBusPages& p, TBusDAL&) { return p.ViewHCIndex(); }, false},
        {"ViewSearchHC/common-texts", [](TBusPages& p, TBusDAL&) { return p.ViewSearchHC("路", "站"); }, false},
        {"ViewHC/direct", [](TBusPages& p, TBusDAL&) { return p.ViewHC(Cases().lineA, Cases().lineB); }, false},
        {"ViewHC/one-change-hubs",
         [](TBusPages& p, TBusDAL&) { return p.ViewHC(Cases().hubFrom, Cases().hubTo); }, true},
        {"ViewHC/no-trip", [](TBusPages& p, TBusDAL&) { return p.ViewHC(Cases().farFrom, Cases().farTo); }, true},
        {"SearchHC1/direct",
         [](TBusPages&, TBusDAL& s) { return Count(s.SearchHC1(Cases().lineA, Cases().lineB).Count()); }, false},
        {"SearchHC2/one-change-hubs",
         [](TBusPages&, TBusDAL& s) { return Count(s.SearchHC2(Cases().hubFrom, Cases().hubTo).Count()); }, true},
    };
    return defs;
}

// ------------------------------------------------ estimates of slow literals

double Seconds(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Mean time of the literal GetLineFromID over up to `sample` of the numbers.
double LiteralLineSeconds(const std::vector<std::string>& numbers, std::size_t sample)
{
    TBusDAL& literal = *Side(false, TStoreMode::Literal).store;
    std::vector<std::string> picked;
    for (const std::string& n : numbers) {
        if (!n.empty() && picked.size() < sample)
            picked.push_back(n);
    }
    if (picked.empty())
        return 0;
    double total = 0;
    for (const std::string& n : picked)
        total += Seconds([&] { benchmark::DoNotOptimize(literal.GetLineFromID(std::stoi(n)).ID); });
    return total / static_cast<double>(picked.size());
}

std::size_t NonEmpty(const std::vector<std::string>& entries)
{
    return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return !e.empty(); }));
}

// The literal store's time for a heavy case on the file without indexes.
double EstimateLiteral(const std::string& name)
{
    TBusDAL& literal = *Side(false, TStoreMode::Literal).store;
    TBusDAL& fast = *Side(false, TStoreMode::Fast).store;
    constexpr std::size_t Sample = 6;
    if (name == "SearchLine/common-char") {
        // One LIKE statement, then FillStations for every stop of each line.
        const TBusLineList lines = fast.SearchLine("夜");
        std::vector<std::string> numbers;
        for (const TBusLine& line : lines)
            numbers.push_back(std::to_string(line.ID));
        const double oneLine = LiteralLineSeconds(numbers, Sample);
        return static_cast<double>(lines.Count()) * oneLine;
    }
    if (name == "ViewStation/hub") {
        const TStation hub = fast.GetStationFromName(Cases().hub);
        const double lookup = Seconds([&] { benchmark::DoNotOptimize(literal.GetStationFromName(Cases().hub).ID); });
        return lookup + static_cast<double>(NonEmpty(hub.BusLine)) * LiteralLineSeconds(hub.BusLine, Sample);
    }
    // The trips: SearchHC1 finds nothing, then SearchHC2 reads each first
    // line once and each second line once per first line, and looks up two
    // names per plan.
    const bool noTrip = name == "ViewHC/no-trip";
    const std::string& from = noTrip ? Cases().farFrom : Cases().hubFrom;
    const std::string& to = noTrip ? Cases().farTo : Cases().hubTo;
    const TStation d = fast.GetStationFromName(from);
    const TStation e = fast.GetStationFromName(to);
    const double hc1 = Seconds([&] { benchmark::DoNotOptimize(literal.SearchHC1(from, to).Count()); });
    std::vector<std::string> both = d.BusLine;
    both.insert(both.end(), e.BusLine.begin(), e.BusLine.end());
    const double oneLine = LiteralLineSeconds(both, Sample);
    const double nameLookup = Seconds([&] {
        const auto lease = Side(false, TStoreMode::Literal).connection->Acquire();
        TDbQuery query(**lease);
        query.Open(stmt::LineInAnyCity, {TDbParam{std::int64_t{0}}});
    });
    const double firsts = static_cast<double>(NonEmpty(d.BusLine));
    const double seconds = firsts * static_cast<double>(NonEmpty(e.BusLine));
    const double plans = static_cast<double>(fast.SearchHC2(from, to).Count());
    // SearchHC2 looks both stops up again, just as SearchHC1 did.
    const double hc2 = hc1 + (firsts + seconds) * oneLine + 2 * plans * nameLookup;
    return name.rfind("SearchHC2", 0) == 0 ? hc2 : hc1 + hc2;
}

void RegisterCases()
{
    for (const TCaseDef& def : CaseDefs()) {
        for (const bool indexed : {false, true}) {
            const std::string file = indexed ? "indexed" : "plain";
            benchmark::RegisterBenchmark(("Fast/" + file + "/" + def.name).c_str(),
                                         [&def, indexed](benchmark::State& state) {
                                             RunCase(state, indexed, TStoreMode::Fast, def.call);
                                         })
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(0.2)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
            if (!indexed && def.heavyLiteral) {
                const std::string name = def.name;
                benchmark::RegisterBenchmark(("Literal/plain/" + name + "/estimated").c_str(),
                                             [name](benchmark::State& state) {
                                                 for (auto _ : state)
                                                     state.SetIterationTime(EstimateLiteral(name));
                                             })
                    ->UseManualTime()
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            } else {
                benchmark::RegisterBenchmark(("Literal/" + file + "/" + def.name).c_str(),
                                             [&def, indexed](benchmark::State& state) {
                                                 RunCase(state, indexed, TStoreMode::Literal, def.call);
                                             })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(def.heavyLiteral ? 1 : 3)
                    ->Repetitions(def.heavyLiteral ? 1 : 3)
                    ->ReportAggregatesOnly(!def.heavyLiteral);
            }
        }
    }
}

// ------------------------------------------------------- cold, floor, memory

// The first lookup of the city on a fresh connection: the index is built.
void ColdViewLine(const std::string& path, const std::string& line)
{
    const auto connection = TDbConnection::Open(path);
    TBusDAL store(connection);
    store.CityID = City;
    TBusPages pages(store, AppFolder);
    benchmark::DoNotOptimize(pages.ViewLine(line).size());
}

void ColdFirstLookup(benchmark::State& state, bool indexed)
{
    const std::string path = DbPath(indexed);
    const std::string line = Cases().longLine;
    for (auto _ : state)
        ColdViewLine(path, line);
}

// The floor: the city's bus and station rows read with plain SELECTs on a
// fresh connection, stepped to the end or with every column of every row
// taken out. Returns the bytes of the rows (every text, eight per number)
// when columns are taken.
std::size_t ReadFloor(const std::string& path, bool columns)
{
    TSqliteConnection db(path);
    std::size_t rowBytes = 0;
    for (const char* sql : {"select * from bus where cid=?", "select * from station where cid=?"}) {
        sqlite3_stmt* stmt = db.Prepare(sql);
        sqlite3_bind_int(stmt, 1, City);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            if (!columns)
                continue;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_INTEGER) {
                    benchmark::DoNotOptimize(sqlite3_column_int64(stmt, c));
                    rowBytes += 8;
                } else {
                    benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
                    rowBytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
                }
            }
        }
        sqlite3_reset(stmt);
    }
    return rowBytes;
}

void BareRead(benchmark::State& state, bool indexed, bool columns)
{
    const std::string path = DbPath(indexed);
    std::size_t rowBytes = 0;
    for (auto _ : state)
        rowBytes = ReadFloor(path, columns);
    if (columns)
        state.counters["row_bytes"] = static_cast<double>(rowBytes);
}

// The cold lookup against the stepped floor, the two run in turn within
// each iteration. The machine's speed drifts by tens of percent from one
// second to the next; taking the ratio within an iteration cancels that,
// where two medians measured seconds apart do not. Reports the medians of
// both and of the per-iteration ratio.
void ColdVersusFloor(benchmark::State& state, bool indexed)
{
    const std::string path = DbPath(indexed);
    const std::string line = Cases().longLine;
    using Clock = std::chrono::steady_clock;
    std::vector<double> floors, colds, ratios;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ReadFloor(path, false);
        const auto t1 = Clock::now();
        ColdViewLine(path, line);
        const auto t2 = Clock::now();
        floors.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        colds.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        ratios.push_back(colds.back() / floors.back());
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["floor_ms"] = median(floors);
    state.counters["cold_ms"] = median(colds);
    state.counters["cold_per_floor"] = median(ratios);
}

std::size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

std::size_t ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// What the index of the largest city adds to the program: heap bytes held by
// it once built (measured by dropping it again), against the size of the
// city's rows (every value's bytes, eight per number).
void IndexMemory(benchmark::State& state)
{
    const std::string path = DbPath(false);
    double held = 0, counted = 0, rss = 0;
    for (auto _ : state) {
        TSqliteConnection db(path);
        db.Prepare("select 1");
        malloc_trim(0);
        const std::size_t rssBefore = ResidentBytes();
        std::shared_ptr<const TCityIndex> index = TCityIndex::Build(db, City);
        const std::size_t withIndex = HeapInUse();
        rss = static_cast<double>(ResidentBytes()) - static_cast<double>(rssBefore);
        counted = static_cast<double>(index->MemoryBytes());
        index.reset();
        held = static_cast<double>(withIndex) - static_cast<double>(HeapInUse());
    }
    const std::size_t rowBytes = ReadFloor(path, true);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["index_heap_bytes"] = held;
    state.counters["index_counted_bytes"] = counted;
    state.counters["index_rss_growth"] = rss;
    state.counters["city_row_bytes"] = static_cast<double>(rowBytes);
    state.counters["heap_per_row_byte"] = held / static_cast<double>(rowBytes);
    state.counters["process_peak_rss"] = static_cast<double>(usage.ru_maxrss) * 1024.0;
}

// ------------------------------------------------------------- concurrency

// Requests run by real query workers (one thread each, completion on the
// main thread), as the program runs them: `workers` at once, in waves until
// `requests` are done. Reports requests per second and failures.
void Workers(benchmark::State& state)
{
    const auto workers = static_cast<std::size_t>(state.range(0));
    constexpr std::size_t Requests = 400;
    const std::vector<std::pair<std::int32_t, std::vector<std::string>>> mix = {
        {3, {"Line=" + Cases().longLine}},
        {6, {"Station=" + Cases().hub}},
        {11, {"Chufa=" + Cases().lineA, "Mudi=" + Cases().lineB}},
        {11, {"Chufa=" + Cases().hubFrom, "Mudi=" + Cases().hubTo}},
        {7, {"Station=路"}},
        {8, {"Letter=L"}},
        {1, {}},
        {10, {"Chufa=路", "Mudi=站"}},
    };
    auto dispatcher = std::make_shared<TQueueDispatcher>();
    TBaseThread::SetMainDispatcher(dispatcher);
    SetAppPath(AppFolder);
    const auto connection = Side(false, TStoreMode::Fast).connection;
    std::size_t failures = 0;
    for (auto _ : state) {
        std::size_t started = 0, running = 0;
        std::size_t completed = 0;
        while (started < Requests || running > 0) {
            while (started < Requests && running < workers) {
                const auto& [command, params] = mix[started % mix.size()];
                const TLookup lookup{static_cast<TCommand>(command), params, City, TLanguage::Chinese};
                StartLookup(
                    connection, lookup, [&completed](TBus&, TCommand, const std::string&) { ++completed; },
                    [&running](TBaseThread&) { --running; });
                ++running;
                ++started;
            }
            dispatcher->ProcessUntil([&] { return running < workers || (started == Requests && running == 0); },
                                     std::chrono::seconds(600));
        }
        failures += Requests - completed;
    }
    dispatcher->Shutdown();
    TBaseThread::SetMainDispatcher(nullptr);
    state.counters["requests_per_s"] =
        benchmark::Counter(static_cast<double>(Requests), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["failures"] = static_cast<double>(failures);
}

void RegisterRest()
{
    for (const bool indexed : {false, true}) {
        const std::string file = indexed ? "indexed" : "plain";
        benchmark::RegisterBenchmark(("Cold/" + file + "/FirstViewLine").c_str(),
                                     [indexed](benchmark::State& s) { ColdFirstLookup(s, indexed); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("Cold/" + file + "/VersusFloor").c_str(),
                                     [indexed](benchmark::State& s) { ColdVersusFloor(s, indexed); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(50);
        benchmark::RegisterBenchmark(("Floor/" + file + "/BareReadStepped").c_str(),
                                     [indexed](benchmark::State& s) { BareRead(s, indexed, false); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("Floor/" + file + "/BareReadColumns").c_str(),
                                     [indexed](benchmark::State& s) { BareRead(s, indexed, true); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
    benchmark::RegisterBenchmark("Memory/IndexOfLargestCity", IndexMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
    for (const int workers : {1, 200})
        benchmark::RegisterBenchmark("Workers/plain/mix", Workers)
            ->Arg(workers)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
}

} // namespace
} // namespace kestrova

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    kestrova::RegisterRest();
    kestrova::RegisterCases();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
