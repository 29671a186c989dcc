#include "import/GtfsReader.h"

#include "import/AreaNaming.h"
#include "import/CityAssembly.h"
#include "import/FeedWarnings.h"
#include "import/PatternChoice.h"
#include "import/RouteTables.h"
#include "import/StationNaming.h"
#include "import/StopGrouping.h"
#include "import/StopTables.h"
#include "import/StopTimesTable.h"

namespace kestrova::import {

namespace {

// The stations of the stops; transfers.txt is read here, after the stops'
// own warnings, so that warnings come in the order of the work.
TStopGroups StationsOfStops(TFeedSource& feed, const TStops& stops, const TReadOptions& options,
    TFeedWarnings& warnings, TImportReport& report)
{
    const TPlaces places = PlacesOfStops(stops, warnings, report);
    const std::vector<TTransfer> transfers = ReadTransfers(feed, stops, warnings, report);
    return GroupStops(stops, places, transfers, options.mergeDistance, report);
}

} // namespace

TCityModel ReadFeed(TFeedSource& feed, const TReadOptions& options, TImportReport& report)
{
    report = TImportReport{};
    TFeedWarnings warnings(options, report);

    // The tables, each read once (stop_times again when it is not grouped
    // by trip).
    const TAgencies agencies = ReadAgencies(feed, warnings, report);
    TRoutes routes = ReadRoutes(feed, agencies, warnings, report);
    TTrips trips = ReadTrips(feed, routes, warnings, report);
    const TStops stops = ReadStops(feed, warnings, report);
    const TStopGroups groups = StationsOfStops(feed, stops, options, warnings, report);
    const TPatterns patterns = ReadStopTimes(feed, routes, trips, stops, groups, options, warnings, report);

    // The lines, their areas and order, and the stations they stop at.
    const std::vector<TChosenLine> chosen = ChooseLines(routes, patterns, report);
    if (chosen.empty())
        throw EImportError("the feed has no route with trips and stops; nothing to import");
    const TLineAreas areas = NameAreas(chosen, routes, agencies, options.areas);
    report.areaMode = AreaModeName(areas.mode);
    const std::vector<std::size_t> order = OrderLines(chosen, routes, areas);
    const TUsedStations used = UsedStations(chosen, order);
    WarnAboutLeftOut(chosen, used.groups, routes, patterns, groups, warnings, report);
    const std::vector<std::string> names = StationNames(used, chosen, order, routes, groups, report);

    TCityModel city = AssembleCity(chosen, order, routes, areas, used, names);
    report.agencies = agencies.names.size();
    CountStops(stops, patterns, groups, used, city, report);
    return city;
}

} // namespace kestrova::import
