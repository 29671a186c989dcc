#include "query/TCitySession.h"

#include "base/AppPath.h"
#include "base/DatabaseError.h"
#include "query/StartLookup.h"
#include "settings/TIniOptions.h"
#include "transit/TCityCatalog.h"
#include "transit/TDbConnection.h"

namespace kestrova {

void TCitySession::Open(const std::string& file)
{
    FCon.reset();
    FCon = TDbConnection::Open(file);
}

bool TCitySession::Reopen(const std::string& file)
{
    if (FCon && FCon->Path() == file)
        return false;
    FCon = TDbConnection::Open(file);
    return true;
}

const std::string& TCitySession::CityName() const
{
    return FCity.CityCity();
}

std::int32_t TCitySession::CityID() const
{
    return FCity.CityID();
}

void TCitySession::ChangeCity(const std::string& name)
{
    if (!FCon)
        throw EDatabaseError("No database connection: " + DatabaseFile());
    TIniOptions chosen = FCity;
    {
        const auto lease = FCon->Acquire();
        chosen.SetCityID(TCityCatalog(**lease).CityID(name));
        chosen.SetCityCity(name);
    }
    // The choice is saved before anything takes it: when it cannot be kept,
    // the session stays on the old city.
    try {
        chosen.SaveToFiles(SettingsFile(), UserSettingsFile());
    } catch (const std::exception& e) {
        throw ECitySaveFailed(e.what());
    }
    FCity = chosen;
}

std::optional<std::string> TCitySession::FallbackAfterRemoval(const std::string& removed) const
{
    if (FCity.CityCity() != removed)
        return std::nullopt;
    return std::string(TIniOptions::DefaultCityCity);
}

void TCitySession::StartLookup(TCommand command, const std::vector<std::string>& params, TLanguage language,
                               TPageHandler onPage, TFailureHandler onFailed)
{
    if (!FCon)
        return;
    const TLookup lookup{command, params, FCity.CityID(), language};
    kestrova::StartLookup(FCon, lookup, std::move(onPage),
                          [this, command, onFailed = std::move(onFailed)](TBaseThread& thread) {
                              --FRunning;
                              if (thread.FatalException() && onFailed)
                                  onFailed(command, thread.FatalMessage());
                          });
    ++FRunning;
}

} // namespace kestrova
