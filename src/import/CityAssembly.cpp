/*
 * Turns the chosen lines into a city model whose vectors refer to each other by index. OrderLines
 * settles the list order; UsedStations walks the lines in that order and notes, for each stop
 * group, the positions of the lines that stop there. AssembleCity needs both results from the same
 * chosen lines, because those positions become the line indexes stored with a station. It sorts
 * areas and stations before it builds a line, so that the line can look up its indexes. CountStops
 * needs the finished city, whose station count it compares with the stops.
 */
#include "import/CityAssembly.h"

#include "import/PatternChoice.h"
#include "import/TextRules.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

namespace kestrova::import {

namespace {

// The areas sorted by key, then name; returns each area's index.
std::map<std::string, std::size_t> AddAreas(TCityModel& city, const TLineAreas& areas)
{
    std::vector<std::string> sorted;
    for (const auto& [name, key] : areas.order)
        sorted.push_back(name);
    // Names are the keys of areas.order and so differ from each other; the tie-break on the name
    // makes the result independent of the container's own order.
    std::sort(sorted.begin(), sorted.end(), [&](const std::string& a, const std::string& b) {
        const std::string& keyA = areas.order.at(a);
        const std::string& keyB = areas.order.at(b);
        return keyA != keyB ? keyA < keyB : a < b;
    });
    std::map<std::string, std::size_t> index;
    for (const std::string& name : sorted) {
        // The index is read before the name is appended, so it is the position the name is about
        // to take.
        index.emplace(name, city.areas.size());
        city.areas.push_back(name);
    }
    return index;
}

// Returns the station index of each used stop group.
std::unordered_map<std::int32_t, std::size_t> AddStations(TCityModel& city, const TUsedStations& used,
    const std::vector<std::string>& names, TLanguage language)
{
    const std::size_t count = used.groups.size();
    // Indexes are sorted instead of names, because names, letters and used.groups run parallel and
    // one i must keep addressing all three.
    std::vector<std::size_t> stationOrder(count);
    std::vector<std::string> letters(count);
    for (std::size_t i = 0; i < count; ++i) {
        stationOrder[i] = i;
        letters[i] = IndexLetter(names[i], language != TLanguage::Chinese);
    }
    std::sort(stationOrder.begin(), stationOrder.end(), [&](std::size_t a, std::size_t b) {
        // Stations without an index letter go to the end: letters "", "B", "A" come out as A, B,
        // "".
        if (letters[a].empty() != letters[b].empty())
            return !letters[a].empty();
        if (letters[a] != letters[b])
            return letters[a] < letters[b];
        // When neither name is less than the other in natural order, the plain comparison below
        // decides, so two different names never tie.
        if (NaturalLess(names[a], names[b]) || NaturalLess(names[b], names[a]))
            return NaturalLess(names[a], names[b]);
        return names[a] < names[b];
    });
    std::unordered_map<std::int32_t, std::size_t> stationOf;
    for (const std::size_t i : stationOrder) {
        stationOf.emplace(used.groups[i], city.stations.size());
        // linesAt holds positions in the list order, and AssembleCity appends its lines in that
        // same order, so the positions serve unchanged as line indexes.
        city.stations.push_back({names[i], letters[i], used.linesAt.at(used.groups[i])});
    }
    return stationOf;
}

std::string Remark(const TRoute& route)
{
    std::string remark;
    if (!route.longName.empty())
        remark = RemarkText(route.longName);
    // A description equal to the long name is dropped, so the text does not appear twice. The
    // break goes in only when there is already something before it.
    if (!route.desc.empty() && route.desc != route.longName)
        remark += (remark.empty() ? "" : "<br/>") + RemarkText(route.desc);
    return remark;
}

} // namespace

std::vector<std::size_t> OrderLines(const std::vector<TChosenLine>& chosen, const TRoutes& routes,
    const TLineAreas& areas)
{
    std::vector<std::size_t> order(chosen.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The sort is stable, so lines of one route that also share a name keep the order they were
    // chosen in.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const std::string& areaA = areas.order.at(areas.names[a]);
        const std::string& areaB = areas.order.at(areas.names[b]);
        if (areaA != areaB)
            return areaA < areaB;
        if (areas.names[a] != areas.names[b])
            return areas.names[a] < areas.names[b];
        const TRoute& ra = routes.rows[chosen[a].route];
        const TRoute& rb = routes.rows[chosen[b].route];
        // Routes with a sort order come before those without: 5, none, 2 becomes 2, 5, none. Past
        // this test both have one or neither has, so checking ra alone is enough below.
        if (ra.sortOrder.has_value() != rb.sortOrder.has_value())
            return ra.sortOrder.has_value();
        if (ra.sortOrder && *ra.sortOrder != *rb.sortOrder)
            return *ra.sortOrder < *rb.sortOrder;
        const std::string nameA = LineName(chosen[a], routes, areas.language);
        const std::string nameB = LineName(chosen[b], routes, areas.language);
        if (NaturalLess(nameA, nameB) || NaturalLess(nameB, nameA))
            return NaturalLess(nameA, nameB);
        if (nameA != nameB)
            return nameA < nameB;
        return ra.id < rb.id;
    });
    return order;
}

TUsedStations UsedStations(const std::vector<TChosenLine>& chosen, const std::vector<std::size_t>& order)
{
    TUsedStations used;
    for (std::size_t position = 0; position < order.size(); ++position) {
        const TChosenLine& line = chosen[order[position]];
        for (const auto* stations : {&line.go, &line.back})
            for (const std::int32_t g : *stations) {
                // The lookup creates an empty list for a group met for the first time; that
                // emptiness is what puts the group into used.groups exactly once.
                auto& at = used.linesAt[g];
                if (at.empty())
                    used.groups.push_back(g);
                // Positions only grow, so looking at the last entry is enough to avoid duplicates.
                // The line at position 3 that serves a group both ways adds one 3, not two.
                if (at.empty() || at.back() != position)
                    at.push_back(position);
            }
    }
    return used;
}

TCityModel AssembleCity(const std::vector<TChosenLine>& chosen, const std::vector<std::size_t>& order,
    const TRoutes& routes, const TLineAreas& areas, const TUsedStations& used, const std::vector<std::string>& names)
{
    TCityModel city;
    const std::map<std::string, std::size_t> areaIndex = AddAreas(city, areas);
    const std::unordered_map<std::int32_t, std::size_t> stationOf = AddStations(city, used, names, areas.language);
    for (const std::size_t k : order) {
        const TChosenLine& line = chosen[k];
        const TRoute& route = routes.rows[line.route];
        TCityModel::TLine out;
        out.name = LineName(line, routes, areas.language);
        // areas.names runs parallel to chosen, so it is read with k and not with the line's place
        // in the list.
        out.area = areaIndex.at(areas.names[k]);
        // The at call throws for a group that used does not hold, so used must come from these
        // same lines.
        for (const std::int32_t g : line.go)
            out.go.push_back(stationOf.at(g));
        for (const std::int32_t g : line.back)
            out.back.push_back(stationOf.at(g));
        out.remark = Remark(route);
        city.lines.push_back(std::move(out));
    }
    return city;
}

void CountStops(const TStops& stops, const TPatterns& patterns, const TStopGroups& groups, const TUsedStations& used,
    const TCityModel& city, TImportReport& report)
{
    std::size_t stopsUsed = 0;
    const std::set<std::int32_t> kept(used.groups.begin(), used.groups.end());
    for (std::size_t s = 0; s < stops.rows.size(); ++s)
        if (patterns.stopServed[s] && kept.count(groups.stationOfStop[s]))
            ++stopsUsed;
    report.stops = stopsUsed;
    // Ten stops in seven stations make three merged. The comparison keeps the unsigned subtraction
    // from wrapping when there are fewer stops than stations.
    report.stopsMerged = stopsUsed > city.stations.size() ? stopsUsed - city.stations.size() : 0;
}

} // namespace kestrova::import
