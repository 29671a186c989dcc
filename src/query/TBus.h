#pragma once

#include "base/Language.h"
#include "threads/TBaseThread.h"
#include "query/TCommand.h"
#include "transit/TBusDAL.h"
#include "query/TParamList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kestrova {

class TBus;

using TDoEndEvent = std::function<void(TBus& sender, TCommand index, const std::string& page)>;
using TDoSetCityIDEvent = std::function<void(TBus& sender, std::int32_t cityID)>;

// The query worker: builds the page of one command on a thread of
// its own and hands it to DoEndEvent on the main thread, waiting until the
// handler has returned. A failing lookup raises no completion.
//
// Started on the main thread through StartLookup, which sets it up in its
// order and lets go of it.
class TBus : public TBaseThread {
public:
    explicit TBus(std::shared_ptr<const TDbConnection> connection);
    ~TBus() override;
    static std::shared_ptr<TBus> Create(std::shared_ptr<const TDbConnection> connection);

    [[nodiscard]] const std::shared_ptr<const TDbConnection>& Con() const { return FCon; }
    [[nodiscard]] std::int32_t CityID() const { return FCityID; }
    void SetCityID(std::int32_t value);

    TDoEndEvent DoEndEvent;
    TDoSetCityIDEvent DoSetCity;
    TCommand DoIndex{};
    TParamList Param;
    // The language of the page's fixed texts.
    TLanguage Language = TLanguage::Chinese;

    // The page of the command with the current parameters, as the thread
    // builds it through the page methods of TBusPages (the empty text for a
    // number outside 1 to 14). A bad Date or Time of the timetable pages,
    // and for trips by the clock a bad Arrive, a name that is no stop or a
    // city without a timetable, fail the lookup (std::invalid_argument).
    std::string BuildPage();

protected:
    void DoExecute() override;
    void AbortWork() override {}

private:
    void SyncDoEnd();

    std::shared_ptr<const TDbConnection> FCon;
    std::unique_ptr<TBusDAL> FBusDAL;
    std::int32_t FCityID = 0;
    std::string FWebStr;
    // Taken when the worker is made, on the main thread, so building a page
    // needs nothing global.
    const std::string FAppPath;
};

} // namespace kestrova
