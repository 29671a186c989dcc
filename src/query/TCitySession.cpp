/*
 * Holds the open database, the current city and the lookups of each view. StartLookup numbers a
 * request and either launches it or parks it in its view's waiting slot; the end handler set up in
 * Launch then starts the parked one. A page or failure is delivered only while its number is still
 * the view's Latest. ChangeCity also takes a print of the city's rows, which CheckCity later
 * compares with the database. Nothing here is locked, so every call must come from the main
 * thread.
 */
#include "query/TCitySession.h"

#include "base/AppPath.h"
#include "base/DatabaseError.h"
#include "query/StartLookup.h"
#include "settings/TIniOptions.h"
#include "transit/TCityCatalog.h"
#include "transit/TDbConnection.h"
#include "transit/TDbQuery.h"

namespace kestrova {

void TCitySession::Open(const std::string& file)
{
    // Dropped first, so a failed open leaves no database. Reopen does not do this: when its open
    // throws, the old connection stays.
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
    // The work is done on a copy, so a throw from the lookup or the save leaves FCity untouched.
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
    // The city is taken before its print, because CityPrint reads the number from FCity.
    FCity = chosen;
    FPrint = CityPrint();
}

std::string TCitySession::CityPrint() const
{
    const auto lease = FCon->Acquire();
    TDbQuery query(**lease);
    // Sizes, not contents, of its lines, stations and areas: a replaced
    // city almost always differs in one of them, and reading them stays
    // quick for the largest city.
    query.Open("select (select count(*) || '/' || total(length(name) + length(line1) + length(line2)) from bus "
               "where cid=?1) || ' ' || (select count(*) || '/' || total(length(name) + length(buses)) from station "
               "where cid=?1) || ' ' || (select count(*) || '/' || total(length(name)) from area where cid=?1) as print",
               {TDbParam{static_cast<std::int64_t>(FCity.CityID())}});
    // A print looks like "2/30.0 5/40.0 1/4.0". Since total() gives 0.0 and not null for no rows,
    // even a city without rows has a non-empty print, and the empty text can mean that none was
    // taken.
    return query.Eof() ? std::string() : query.AsString("print");
}

TCitySession::TCityFate TCitySession::CheckCity()
{
    if (!FCon)
        return TCityFate::Same;
    std::int32_t cid = 0;
    {
        const auto lease = FCon->Acquire();
        // Looked up by name, so a city imported again under a new number counts as Replaced, not
        // Gone.
        cid = TCityCatalog(**lease).CityID(FCity.CityCity());
    }
    if (cid == 0)
        return TCityFate::Gone;
    if (cid != FCity.CityID())
        return TCityFate::Replaced;
    std::string print = CityPrint();
    // Noted before FPrint is overwritten. The new print is kept even when it differs, so one
    // change of the rows is reported once.
    const bool first = FPrint.empty();
    const bool same = print == FPrint;
    FPrint = std::move(print);
    return first || same ? TCityFate::Same : TCityFate::Replaced;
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
    const TCommandSheet view = SheetOf(command);
    TViewLookups& lookups = FViews[static_cast<int>(view)];
    // The request carries its own connection and city number, so a parked lookup still runs for
    // the city it was asked for.
    TRequest request{FCon, TLookup{command, params, FCity.CityID(), language}, std::move(onPage), std::move(onFailed)};
    // Numbered even when it only waits, which makes the running page stale at once. With 7
    // running, asking for 8 and then 9 drops 7's page, never starts 8 and launches 9.
    lookups.Latest = ++FNumbered;
    if (lookups.Running) {
        // Starts once the running one ends, unless another replaces it first.
        lookups.Waiting = std::move(request);
        return;
    }
    Launch(view, std::move(request), lookups.Latest);
}

void TCitySession::Launch(TCommandSheet view, TRequest request, std::uint64_t number)
{
    TViewLookups& lookups = FViews[static_cast<int>(view)];
    lookups.Running = true;
    const TCommand command = request.Lookup.Command;
    kestrova::StartLookup(
        std::move(request.Connection), request.Lookup,
        [this, view, number, onPage = std::move(request.OnPage)](TBus& sender, TCommand index, const std::string& page) {
            // A page the view no longer wants (a later lookup replaced it) is dropped.
            if (FViews[static_cast<int>(view)].Latest == number && onPage)
                onPage(sender, index, page);
        },
        [this, view, number, command, onFailed = std::move(request.OnFailed)](TBaseThread& thread) {
            TViewLookups& ended = FViews[static_cast<int>(view)];
            // Cleared before onFailed, so a handler that asks again for this view gets its lookup
            // launched directly.
            ended.Running = false;
            if (thread.FatalException() && onFailed && ended.Latest == number)
                onFailed(command, thread.FatalMessage());
            if (ended.Waiting) {
                TRequest next = std::move(*ended.Waiting);
                // A moved-from optional still counts as filled; without the reset the same request
                // would be launched again.
                ended.Waiting.reset();
                Launch(view, std::move(next), ended.Latest);
            }
        });
}

int TCitySession::Running() const
{
    int count = 0;
    for (const TViewLookups& lookups : FViews)
        count += (lookups.Running ? 1 : 0) + (lookups.Waiting ? 1 : 0);
    return count;
}

} // namespace kestrova
