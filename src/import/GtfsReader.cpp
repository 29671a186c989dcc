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
#include "import/TimetableBuilder.h"
#include "import/WalkTable.h"

#include <optional>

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

// frequencies.txt (optional) into the timetable: trips run every
// headway_secs from start_time to end_time, at exact times or not.
void ReadFrequencies(TFeedSource& feed, const TTrips& trips, TTimetableBuilder& timetable, TFeedWarnings& warnings,
    TImportReport& report)
{
    TFeedTable table(feed, "frequencies.txt", warnings, report, false);
    const int tripCol = table.Column("trip_id");
    const int startCol = table.Column("start_time");
    const int endCol = table.Column("end_time");
    const int headwayCol = table.Column("headway_secs");
    const int exactCol = table.Column("exact_times");
    while (tripCol >= 0 && table.Next()) {
        const auto trip = trips.index.find(TrimBlanks(table.Get(tripCol)));
        const auto start = TTimetableBuilder::ParseTime(table.Get(startCol));
        const auto end = TTimetableBuilder::ParseTime(table.Get(endCol));
        const auto headway = ParseNumber<std::int32_t>(table.Get(headwayCol));
        if (trip == trips.index.end() || !start || !end || !headway || *headway < 60 || *end <= *start) {
            table.Warn("frequencies row without a known trip_id, valid start_time and end_time or a headway_secs of a "
                "minute or more skipped");
            continue;
        }
        timetable.AddFrequency(trip->second, *start, *end, *headway, TrimBlanks(table.Get(exactCol)) == "1");
    }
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
    std::optional<TTimetableBuilder> timetable;
    if (options.times)
        timetable.emplace(trips.rows.size());
    const TPatterns patterns = ReadStopTimes(feed, routes, trips, stops, groups, options, warnings, report,
        timetable ? &*timetable : nullptr);
    if (timetable)
        ReadFrequencies(feed, trips, *timetable, warnings, report);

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
    if (timetable) {
        city.timetable = timetable->Build(trips, calendar, groups, chosen, order, city, agencies.timeZone, report);
        if (city.timetable->patterns.empty()) {
            city.timetable.reset(); // no trip runs on a known day: no timetable rather than an empty one
        } else {
            TFeedTable table(feed, "transfers.txt", warnings, report, false);
            city.timetable->walks = BuildWalks(*city.timetable, city, chosen, order, stops, groups,
                ReadFeedTransfers(table, stops), options.cancel);
        }
    }
    return city;
}

} // namespace kestrova::import
