#include "query/TBus.h"

#include "base/AppPath.h"
#include "pages/TBusPages.h"
#include "pages/TTimePages.h"
#include "transit/TServiceClock.h"

#include <stdexcept>

namespace kestrova {

namespace {
// Every thread of the program passes the same exit time-out.
constexpr std::int32_t WorkerExitTimeout = 5;
} // namespace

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

std::string TBus::ViewLineIndex() { return TBusPages(*FBusDAL, FAppPath, Language).ViewLineIndex(); }
std::string TBus::ViewLineArea(const std::string& area) { return TBusPages(*FBusDAL, FAppPath, Language).ViewLineArea(area); }
std::string TBus::ViewLine(const std::string& line) { return TBusPages(*FBusDAL, FAppPath, Language).ViewLine(line); }
std::string TBus::SearchLine(const std::string& line) { return TBusPages(*FBusDAL, FAppPath, Language).SearchLine(line); }
std::string TBus::ViewStationIndex() { return TBusPages(*FBusDAL, FAppPath, Language).ViewStationIndex(); }
std::string TBus::ViewStation(const std::string& zd) { return TBusPages(*FBusDAL, FAppPath, Language).ViewStation(zd); }
std::string TBus::SearchStation(const std::string& zd) { return TBusPages(*FBusDAL, FAppPath, Language).SearchStation(zd); }
std::string TBus::ViewGJLetter(const std::string& letter)
{
    return TBusPages(*FBusDAL, FAppPath, Language).ViewGJLetter(letter);
}
std::string TBus::ViewHCIndex() { return TBusPages(*FBusDAL, FAppPath, Language).ViewHCIndex(); }
std::string TBus::ViewSearchHC(const std::string& chufa, const std::string& mudi)
{
    return TBusPages(*FBusDAL, FAppPath, Language).ViewSearchHC(chufa, mudi);
}
std::string TBus::ViewHC(const std::string& chufa, const std::string& mudi)
{
    return TBusPages(*FBusDAL, FAppPath, Language).ViewHC(chufa, mudi);
}

namespace {

// The date and time asked for; empty texts mean now.
TTimeChoice ChoiceOf(const std::string& date, const std::string& time)
{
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

} // namespace

std::string TBus::ViewDepartures(const std::string& zd, const std::string& date, const std::string& time)
{
    return TTimePages(*FBusDAL, FAppPath, Language).ViewDepartures(zd, ChoiceOf(date, time));
}

std::string TBus::ViewTimetable(const std::string& line, const std::string& date)
{
    return TTimePages(*FBusDAL, FAppPath, Language).ViewTimetable(line, ChoiceOf(date, ""));
}

std::string TBus::BuildPage()
{
    switch (DoIndex) {
    case TCommand::LineIndex: return ViewLineIndex();
    case TCommand::LineArea: return ViewLineArea(Param.Values("Area"));
    case TCommand::Line: return ViewLine(Param.Values("Line"));
    case TCommand::SearchLine: return SearchLine(Param.Values("Line"));
    case TCommand::StationIndex: return ViewStationIndex();
    case TCommand::Station: return ViewStation(Param.Values("Station"));
    case TCommand::SearchStation: return SearchStation(Param.Values("Station"));
    case TCommand::GJLetter: return ViewGJLetter(Param.Values("Letter"));
    case TCommand::HCIndex: return ViewHCIndex();
    case TCommand::SearchHC: {
        const std::string chufa = Param.Values("Chufa");
        const std::string mudi = Param.Values("Mudi");
        return ViewSearchHC(chufa, mudi);
    }
    case TCommand::HC: {
        const std::string chufa = Param.Values("Chufa");
        const std::string mudi = Param.Values("Mudi");
        return ViewHC(chufa, mudi);
    }
    case TCommand::Departures:
        return ViewDepartures(Param.Values("Station"), Param.Values("Date"), Param.Values("Time"));
    case TCommand::LineTimetable: return ViewTimetable(Param.Values("Line"), Param.Values("Date"));
    default: return {};
    }
}

void TBus::DoExecute()
{
    FWebStr = BuildPage();
    Synchronize([this] { SyncDoEnd(); });
}

void TBus::SyncDoEnd()
{
    if (DoEndEvent)
        DoEndEvent(*this, DoIndex, FWebStr);
}

} // namespace kestrova
