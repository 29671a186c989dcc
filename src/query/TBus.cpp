/*
 * Turns one command and its text parameters into a page on a worker thread and passes the page to
 * the main thread. DoExecute builds the whole page first and synchronizes only afterwards, so the
 * main thread is held just for the handler. BuildPage picks a page method by command and reads the
 * parameters by key; dates, times and the arrive flag are parsed here, so bad text throws before
 * the page method is called. The pages read through the one data layer, which SetCityID must point
 * at the city beforehand.
 */
#include "query/TBus.h"

#include "base/AppPath.h"
#include "pages/TBusPages.h"
#include "pages/TTimePages.h"
#include "pages/TTimedTripPages.h"
#include "transit/TServiceClock.h"

#include <stdexcept>

namespace kestrova {

namespace {
// Every thread of the program passes the same exit time-out.
constexpr std::int32_t WorkerExitTimeout = 5;

// The date and time asked of a timetable page, in the feed's time zone;
// empty texts mean now.
TTimeChoice ChoiceOf(const std::string& date, const std::string& time)
{
    // Each part is parsed only when given: a date without a time sets day and leaves seconds as
    // TTimeChoice made it.
    TTimeChoice when;
    when.now = TServiceClock::Now();
    if (!date.empty()) {
        when.day = TServiceClock::ParseDate(date);
        if (!when.day)
            throw std::invalid_argument("Date=" + date + " is not a date; give YYYY-MM-DD");
    }
    if (!time.empty()) {
        when.seconds = TServiceClock::ParseClock(time);
        if (!when.seconds)
            throw std::invalid_argument("Time=" + time + " is not a time of day; give HH:MM, 00:00 to 23:59");
    }
    return when;
}

// Leave at (empty or 0) or arrive by (1).
bool ArriveByOf(const std::string& arrive)
{
    // A missing parameter arrives as the empty text and so means leave at. The match is exact:
    // "01" or "true" throws.
    if (arrive.empty() || arrive == "0")
        return false;
    if (arrive == "1")
        return true;
    throw std::invalid_argument("Arrive=" + arrive + " is neither 0 (leave at) nor 1 (arrive by)");
}
} // namespace

// Members are initialised in the order they are declared, and FCon is declared before FBusDAL, so
// the data layer is built from a connection already moved in.
TBus::TBus(std::shared_ptr<const TDbConnection> connection)
    : TBaseThread(WorkerExitTimeout)
    , FCon(std::move(connection))
    , FBusDAL(std::make_unique<TBusDAL>(FCon))
    , FAppPath(GetAppPath())
{
}

TBus::~TBus() = default;

std::shared_ptr<TBus> TBus::Create(std::shared_ptr<const TDbConnection> connection)
{
    return std::make_shared<TBus>(std::move(connection));
}

void TBus::SetCityID(std::int32_t value)
{
    FCityID = value;
    FBusDAL->CityID = value;
    if (DoSetCity)
        DoSetCity(*this, value);
}

std::string TBus::BuildPage()
{
    TBusPages pages(*FBusDAL, FAppPath, Language);
    switch (DoIndex) {
    case TCommand::LineIndex: return pages.ViewLineIndex();
    case TCommand::LineArea: return pages.ViewLineArea(Param.Values("Area"));
    case TCommand::Line: return pages.ViewLine(Param.Values("Line"));
    case TCommand::SearchLine: return pages.SearchLine(Param.Values("Line"));
    case TCommand::StationIndex: return pages.ViewStationIndex();
    case TCommand::Station: return pages.ViewStation(Param.Values("Station"));
    case TCommand::SearchStation: return pages.SearchStation(Param.Values("Station"));
    case TCommand::GJLetter: return pages.ViewGJLetter(Param.Values("Letter"));
    case TCommand::HCIndex: return pages.ViewHCIndex();
    case TCommand::SearchHC: {
        const std::string chufa = Param.Values("Chufa");
        const std::string mudi = Param.Values("Mudi");
        return pages.ViewSearchHC(chufa, mudi);
    }
    case TCommand::HC: {
        const std::string chufa = Param.Values("Chufa");
        const std::string mudi = Param.Values("Mudi");
        return pages.ViewHC(chufa, mudi);
    }
    case TCommand::Departures:
        return TTimePages(*FBusDAL, FAppPath, Language)
            .ViewDepartures(Param.Values("Station"), ChoiceOf(Param.Values("Date"), Param.Values("Time")));
    case TCommand::LineTimetable:
        // This page covers a whole date, so a Time parameter is not looked at.
        return TTimePages(*FBusDAL, FAppPath, Language).ViewTimetable(Param.Values("Line"), ChoiceOf(Param.Values("Date"), ""));
    case TCommand::TimedHC: {
        // Parsed in separate steps, so a bad date is reported before a bad time, and either before
        // a bad Arrive.
        const TTimeChoice when = ChoiceOf(Param.Values("Date"), Param.Values("Time"));
        const bool arriveBy = ArriveByOf(Param.Values("Arrive"));
        return TTimedTripPages(*FBusDAL, FAppPath, Language)
            .ViewTimedHC(Param.Values("Chufa"), Param.Values("Mudi"), when, arriveBy);
    }
    default: return {};
    }
}

void TBus::DoExecute()
{
    // An exception from BuildPage skips the next statement, which is why a failed lookup raises no
    // completion.
    FWebStr = BuildPage();
    // Because this call waits, FWebStr can go to the handler by reference: the worker does not
    // change it meanwhile.
    Synchronize([this] { SyncDoEnd(); });
}

void TBus::SyncDoEnd()
{
    if (DoEndEvent)
        DoEndEvent(*this, DoIndex, FWebStr);
}

} // namespace kestrova
