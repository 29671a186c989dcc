#include "query/StartLookup.h"

namespace kestrova {

std::weak_ptr<TBus> StartLookup(std::shared_ptr<const TDbConnection> connection, const TLookup& lookup,
                                TDoEndEvent onPage, std::function<void(TBaseThread&)> onEnd)
{
    // The worker's own order: it frees itself, takes the city (which makes
    // its store ask that city), then the command and its parameters, and
    // the handlers before it starts.
    auto bus = TBus::Create(std::move(connection));
    bus->FreeOnTerminate = true;
    bus->SetCityID(lookup.CityID);
    bus->Language = lookup.Language;
    bus->DoIndex = lookup.Command;
    for (const std::string& line : lookup.Params)
        bus->Param.Add(line);
    bus->DoEndEvent = std::move(onPage);
    bus->OnTerminate = std::move(onEnd);
    bus->Start();
    return bus;
}

} // namespace kestrova
