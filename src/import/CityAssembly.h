#pragma once

// Putting the chosen lines, their areas and the named stations together
// into the city model, in the orders riders look for them.

#include "import/AreaNaming.h"
#include "import/CityModel.h"
#include "import/FeedData.h"

#include <string>
#include <vector>

namespace kestrova::import {

// The chosen lines in the order riders look for them: by area, then the
// feed's own order (route_sort_order) when it gives one, then by name in
// natural order, then by route_id. Element k is the chosen line listed
// k-th.
std::vector<std::size_t> OrderLines(const std::vector<TChosenLine>& chosen, const TRoutes& routes,
    const TLineAreas& areas);

// The stations the lines stop at, taken in list order.
TUsedStations UsedStations(const std::vector<TChosenLine>& chosen, const std::vector<std::size_t>& order);

// The city: areas by their keys, lines in list order, stations by index
// letter and then name (the order the letter pages list them in). names:
// the name of each used station.
TCityModel AssembleCity(const std::vector<TChosenLine>& chosen, const std::vector<std::size_t>& order,
    const TRoutes& routes, const TLineAreas& areas, const TUsedStations& used, const std::vector<std::string>& names);

// The stops that lines stop at, and how many of them merged into another's
// station, for the summary.
void CountStops(const TStops& stops, const TPatterns& patterns, const TStopGroups& groups, const TUsedStations& used,
    const TCityModel& city, TImportReport& report);

} // namespace kestrova::import
