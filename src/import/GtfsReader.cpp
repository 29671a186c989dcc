#include "import/GtfsReader.h"

#include "import/AreaNaming.h"
#include "import/CityAssembly.h"
#include "import/FeedTable.h"
#include "import/FeedWarnings.h"
#include "import/PatternChoice.h"
#include "import/RouteTables.h"
#include "import/StationNaming.h"
#include "import/StopGrouping.h"
#include "import/StopTables.h"
#include "import/StopTimesTable.h"

namespace kestrova::import {

namespace {

// Reads one table and closes it before the next opens, so that one table's
// buffer at a time is held.
template <typename TRead>
auto ReadTable(TFeedSource& feed, const char* name, TFeedWarnings& warnings, TImportReport& report, TRead read)
{
    TFeedTable table(feed, name, warnings, report);
    return read(table);
}

// The stops and the stations they are grouped into. stops.txt stays open
// until the stations are made: what the stations keep is then allocated
// while its read buffer is still held, and stop_times.txt's buffer can take
// the space that buffer leaves (closing stops.txt first costs about 1 MiB
// more at the peak). transfers.txt, which is optional, is read after the
// stops' own warnings, so that warnings come in the order of the work.
std::pair<TStops, TStopGroups> StopsAndStations(TFeedSource& feed, const TReadOptions& options,
    TFeedWarnings& warnings, TImportReport& report)
{
    TFeedTable table(feed, "stops.txt", warnings, report);
    TStops stops = ReadStops(table);
    const TPlaces places = PlacesOfStops(stops, warnings, report);
    TFeedTable transferTable(feed, "transfers.txt", warnings, report, false);
    const std::vector<TTransfer> transfers = ReadTransfers(transferTable, stops);
    TStopGroups groups = GroupStops(stops, places, transfers, options.mergeDistance, report, options.cancel);
    return {std::move(stops), std::move(groups)};
}

// feed_info.txt's feed_lang (optional; the first row).
std::string FeedLang(TFeedSource& feed, TFeedWarnings& warnings, TImportReport& report)
{
    TFeedTable table(feed, "feed_info.txt", warnings, report, false);
    const int lang = table.Column("feed_lang");
    if (lang < 0 || !table.Next())
        return {};
    return std::string(TrimBlanks(table.Get(lang)));
}

} // namespace

TCityModel ReadFeed(TFeedSource& feed, const TReadOptions& options, TImportReport& report)
{
    report = TImportReport{};
    TFeedWarnings warnings(options, report);

    // The tables, each read once (stop_times again when it is not grouped
    // by trip).
    const TAgencies agencies = ReadTable(feed, "agency.txt", warnings, report, [](TFeedTable& table) {
        return ReadAgencies(table);
    });
    const std::string feedLang = FeedLang(feed, warnings, report);
    TRoutes routes = ReadTable(feed, "routes.txt", warnings, report, [&](TFeedTable& table) {
        return ReadRoutes(table, agencies);
    });
    const TServiceCalendar calendar = TServiceCalendar::Read(feed, warnings, report);
    TTrips trips = ReadTable(feed, "trips.txt", warnings, report, [&](TFeedTable& table) {
        return ReadTrips(table, routes, calendar);
    });
    TellRoutesApart(routes);
    const auto [stops, groups] = StopsAndStations(feed, options, warnings, report);
    const TPatterns patterns = ReadStopTimes(feed, routes, trips, stops, groups, options, warnings, report);

    // The lines, their areas and order, and the stations they stop at.
    const std::vector<TChosenLine> chosen = ChooseLines(routes, patterns, groups, options.mainPatternOnly, report);
    if (chosen.empty())
        throw EImportError("the feed has no route with trips and stops; nothing to import");
    const TLineAreas areas = NameAreas(chosen, routes, agencies, options.areas,
        FeedLanguage(feedLang, agencies.lang, routes, stops));
    report.areaMode = AreaModeName(areas.mode);
    const std::vector<std::size_t> order = OrderLines(chosen, routes, areas);
    const TUsedStations used = UsedStations(chosen, order);
    WarnAboutLeftOut(chosen, used.groups, routes, patterns, groups, warnings, report);
    const std::vector<std::string> names = StationNames(used, chosen, order, routes, groups, report, areas.language);

    TCityModel city = AssembleCity(chosen, order, routes, areas, used, names);
    report.agencies = agencies.names.size();
    CountStops(stops, patterns, groups, used, city, report);
    return city;
}

} // namespace kestrova::import
