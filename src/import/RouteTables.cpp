/*
 * Turns the agency, route and trip tables into rows kept in table order, each with an index from
 * id to row position, so later tables refer to earlier ones by number. The order of calls matters:
 * ReadRoutes looks its agencies up in the result of ReadAgencies, and ReadTrips looks up routes
 * and counts its trips into them. TellRoutesApart relies on those counts, so it has to come after
 * ReadTrips. Where an id is repeated, the first row wins.
 */
#include "import/RouteTables.h"

#include "import/FeedTable.h"
#include "import/ImportError.h"
#include "import/TextRules.h"

#include <map>
#include <vector>

namespace kestrova::import {

TAgencies ReadAgencies(TFeedTable& table)
{
    TAgencies agencies;
    const int id = table.Column("agency_id");
    const int name = table.Column("agency_name");
    const int lang = table.Column("agency_lang");
    const int zone = table.Column("agency_timezone");
    std::map<std::string, std::size_t> langs;
    while (table.Next()) {
        const std::string agencyId(TrimBlanks(table.Get(id)));
        // An empty id is a key like any other: one agency may go without an id, and routes that
        // name no agency then find it under the empty key.
        if (agencies.index.count(agencyId)) {
            table.Warn("agency_id " + agencyId + " given twice; the later row is skipped");
            continue;
        }
        // Must come before the name is pushed, as the size of names at this point is the position
        // the new name will get.
        agencies.index.emplace(agencyId, agencies.names.size());
        std::string agencyName = TidyName(table.Text(name));
        // The number is the agency's position counted from 1: a nameless agency without id that
        // follows two others becomes "Agency 3".
        if (agencyName.empty())
            agencyName = agencyId.empty() ? "Agency " + std::to_string(agencies.names.size() + 1) : agencyId;
        agencies.names.push_back(agencyName);
        if (agencies.timeZone.empty())
            agencies.timeZone = std::string(TrimBlanks(table.Get(zone)));
        const std::string_view agencyLang = TrimBlanks(table.Get(lang));
        if (!agencyLang.empty())
            ++langs[std::string(agencyLang)];
    }
    std::size_t most = 0;
    // The code given by the most agencies wins. The map is sorted and the comparison strict, so on
    // a tie the code that sorts first stays: with "en" and "fr" twice each, "en".
    for (const auto& [code, count] : langs)
        if (count > most) {
            most = count;
            agencies.lang = code;
        }
    if (agencies.names.empty())
        agencies.names.emplace_back("Agency");
    return agencies;
}

TRoutes ReadRoutes(TFeedTable& table, const TAgencies& agencies)
{
    TRoutes routes;
    const int id = table.Need("route_id");
    const int agency = table.Column("agency_id");
    const int shortName = table.Column("route_short_name");
    const int longName = table.Column("route_long_name");
    if (shortName < 0 && longName < 0)
        throw EImportError(table.Where(1) + ": the required column route_short_name or route_long_name is missing");
    const int desc = table.Column("route_desc");
    const int type = table.Column("route_type");
    const int sortOrder = table.Column("route_sort_order");
    while (table.Next()) {
        TRoute route;
        route.id = std::string(TrimBlanks(table.Get(id)));
        if (route.id.empty()) {
            table.Warn("route without route_id skipped");
            continue;
        }
        if (routes.index.count(route.id)) {
            table.Warn("route_id " + route.id + " given twice; the later row is skipped");
            continue;
        }
        route.name = TidyName(table.Text(shortName));
        route.longName = TidyName(table.Text(longName));
        route.desc = std::string(TrimBlanks(table.Text(desc)));
        route.line = table.Reader().Line();
        // Falls back from short name to long name to id. The id was checked above, so a route's
        // name is never empty.
        if (route.name.empty())
            route.name = route.longName;
        if (route.name.empty())
            route.name = route.id;
        const std::string agencyId(TrimBlanks(table.Get(agency)));
        const auto found = agencies.index.find(agencyId);
        // When the lookup fails, route.agency keeps its initial value; only an id that was given
        // but is unknown earns a warning.
        if (found != agencies.index.end())
            route.agency = found->second;
        else if (!agencyId.empty())
            table.Warn("unknown agency_id " + agencyId + "; the route is listed under the first agency");
        route.type = ParseNumber<int>(table.Get(type)).value_or(-1);
        if (const auto order = ParseNumber<double>(table.Get(sortOrder)))
            route.sortOrder = *order;
        // Has to precede the push: it needs the size before the row is added, and route.id before
        // route is moved from.
        routes.index.emplace(route.id, routes.rows.size());
        routes.rows.push_back(std::move(route));
    }
    table.Report().routes = routes.rows.size();
    routes.table = table.Name();
    // One counter per row, at the same positions as rows; ReadTrips increments them by route index
    // without resizing.
    routes.trips.assign(routes.rows.size(), 0);
    return routes;
}

void TellRoutesApart(TRoutes& routes)
{
    std::map<std::string, std::vector<std::size_t>> byName;
    // Routes without trips are left out, so they are not renamed and do not cause others to be.
    for (std::size_t r = 0; r < routes.rows.size(); ++r)
        if (routes.trips[r] > 0)
            byName[routes.rows[r].name].push_back(r);
    for (const auto& [name, members] : byName) {
        if (members.size() < 2)
            continue;
        std::map<std::string, std::size_t> longNames;
        for (const std::size_t r : members)
            ++longNames[routes.rows[r].longName];
        for (const std::size_t r : members) {
            TRoute& route = routes.rows[r];
            // Three routes "S" with the long names "42 St Shuttle", "Franklin Av" and "Franklin
            // Av" give one "S 42 St Shuttle" and two that stay "S". A route already named by its
            // long name is left alone, which avoids doubling it.
            if (!route.longName.empty() && route.longName != name && longNames[route.longName] == 1)
                route.name = name + " " + route.longName;
        }
    }
}

TTrips ReadTrips(TFeedTable& table, TRoutes& routes, const TServiceCalendar& calendar)
{
    TTrips trips;
    const int service = table.Column("service_id");
    const int route = table.Need("route_id");
    const int id = table.Need("trip_id");
    const int direction = table.Column("direction_id");
    const int headsign = table.Column("trip_headsign");
    // A text kept once however many trips give it.
    const auto intern = [](TIdMap<std::int32_t>& index, std::vector<std::string>& texts, std::string_view text) {
        // The number of a text is its position in texts, so services "WK", "SA", "WK" give 0, 1,
        // 0. try_emplace leaves a known text's number as it was.
        const auto [at, added] = index.try_emplace(std::string(text), static_cast<std::int32_t>(texts.size()));
        if (added)
            texts.emplace_back(text);
        return at->second;
    };
    while (table.Next()) {
        const std::string_view tripId = TrimBlanks(table.Get(id));
        if (tripId.empty()) {
            table.Warn("trip without trip_id skipped");
            continue;
        }
        // Trips of a route that ReadRoutes skipped for lacking an id end up here too.
        const auto found = routes.index.find(TrimBlanks(table.Get(route)));
        if (found == routes.index.end()) {
            table.Warn("trip " + std::string(tripId) + " of unknown route " + std::string(TrimBlanks(table.Get(route))) + " skipped");
            continue;
        }
        TTrip trip;
        trip.route = static_cast<std::int32_t>(found->second);
        if (calendar.Given())
            trip.days = calendar.DaysOf(table.Get(service));
        const std::string_view dir = TrimBlanks(table.Get(direction));
        if (dir == "0" || dir == "1")
            trip.direction = static_cast<std::int8_t>(dir[0] - '0');
        else if (!dir.empty())
            table.Warn("direction_id " + std::string(dir) + " is neither 0 nor 1; the trip is taken without direction");
        // Checked before interning, so that a repeated trip_id, dropped below, adds no service or
        // headsign that no kept trip uses.
        if (trips.index.count(tripId) == 0) {
            trip.service = intern(trips.serviceIndex, trips.services, TrimBlanks(table.Get(service)));
            const std::string sign = TidyName(table.Text(headsign));
            if (!sign.empty())
                trip.headsign = intern(trips.headsignIndex, trips.headsigns, sign);
        }
        // The emplace both numbers the trip and detects a repeat. Counting and pushing come after
        // it, so routes.trips and trips.rows cover the kept trips only and the index stays in step
        // with the rows.
        if (!trips.index.emplace(std::string(tripId), static_cast<std::int32_t>(trips.rows.size())).second) {
            table.Warn("trip_id " + std::string(tripId) + " given twice; the later row is skipped");
            continue;
        }
        ++routes.trips[found->second];
        trips.rows.push_back(trip);
    }
    table.Report().trips = trips.rows.size();
    return trips;
}

} // namespace kestrova::import
