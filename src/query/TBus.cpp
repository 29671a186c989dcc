#include "query/TBus.h"

#include "base/AppPath.h"
#include "pages/TBusPages.h"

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
