#include "import/GtfsReader.h"

#include "import/TextRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace kestrova::import {

namespace {

// Counts warnings and shows the first few of each table.
class TWarnings {
public:
    TWarnings(const TReadOptions& options, TImportReport& report) : FOptions(options), FReport(report) {}

    void Add(const std::string& where, const std::string& text)
    {
        ++FReport.warnings;
        const std::string table = where.substr(0, where.rfind(':'));
        const std::size_t shown = FShown[table]++;
        if (!FOptions.warn)
            return;
        if (shown < FOptions.warningsPerTable)
            FOptions.warn(where + ": " + text);
        else if (shown == FOptions.warningsPerTable)
            FOptions.warn(table + ": further warnings of this table are only counted");
    }

private:
    const TReadOptions& FOptions;
    TImportReport& FReport;
    std::map<std::string, std::size_t> FShown;
};

// One table of the feed: its header and a reader over its records.
class TTable {
public:
    // An optional table that the feed lacks reads as one without rows.
    TTable(TFeedSource& feed, const std::string& name, TWarnings& warnings, TImportReport& report, bool required = true)
        : FName(feed.Describe(name)), FWarnings(warnings), FReport(report)
    {
        auto source = feed.Table(name);
        if (!source && !required)
            return;
        if (!source)
            throw EImportError(FName + ": the feed has no " + name + ", which it needs");
        FReader.emplace(std::move(source), FName);
        if (!Next(true))
            throw EImportError(FName + ": the table is empty (no header line)");
        for (std::size_t i = 0; i < FReader->Fields().size(); ++i)
            FColumns.emplace(TidyName(FReader->Fields()[i]), static_cast<int>(i));
    }

    [[nodiscard]] int Column(const std::string& name) const
    {
        const auto it = FColumns.find(name);
        return it == FColumns.end() ? -1 : it->second;
    }
    int Need(const std::string& name) const
    {
        const int column = Column(name);
        if (column < 0)
            throw EImportError(FName + ":1: the required column " + name + " is missing");
        return column;
    }

    // The next record; a record spoilt by a bad quote is warned about and
    // skipped, and a line holding nothing but blanks is skipped quietly.
    bool Next(bool header = false)
    {
        if (!FReader)
            return false;
        while (true) {
            try {
                if (!FReader->NextRecord())
                    return false;
                if (header || !IsBlank())
                    return true;
            } catch (const TCsvReader::ECsvRowError& e) {
                if (header)
                    throw EImportError(e.what());
                if (e.Line() > FQuietUpTo)
                    FWarnings.Add(Where(e.Line()), "malformed line skipped (text after the closing quote of a field)");
            } catch (const ECsvError& e) {
                throw EImportError(e.what());
            }
        }
    }

    [[nodiscard]] std::string_view Get(int column) const
    {
        const auto& fields = FReader->Fields();
        if (column < 0 || static_cast<std::size_t>(column) >= fields.size())
            return {};
        return fields[static_cast<std::size_t>(column)];
    }
    // A text field as UTF-8. Feeds that are not UTF-8 are almost always
    // Latin-1 (or its Windows form), and such text with accents is hardly
    // ever valid UTF-8 by chance; so a field that is not valid UTF-8 is read
    // as Latin-1, with one warning per table and a count in the summary.
    // Refusing the file would lose a whole city over one accent.
    [[nodiscard]] std::string Text(int column)
    {
        const std::string_view raw = Get(column);
        if (IsUtf8(raw))
            return std::string(raw);
        if (FLatin1++ == 0)
            Warn("text that is not valid UTF-8 is read as Latin-1 (here and in any further such field of this table)");
        ++FReport.latin1Fields;
        return Latin1ToUtf8(raw);
    }
    [[nodiscard]] std::string Where(std::uint64_t line) const { return FName + ":" + std::to_string(line); }
    [[nodiscard]] std::string Where() const { return Where(FReader->Line()); }
    void Warn(const std::string& text) const { FWarnings.Add(Where(), text); }
    [[nodiscard]] TCsvReader& Reader() { return *FReader; }

    [[nodiscard]] const std::string& Name() const { return FName; }
    // Lines up to this one were warned about by an earlier reading.
    void QuietUpTo(std::uint64_t line) { FQuietUpTo = line; }

private:
    bool IsBlank() const
    {
        const auto& fields = FReader->Fields();
        return std::all_of(fields.begin(), fields.end(), [](std::string_view field) {
            return field.find_first_not_of(" \t") == std::string_view::npos;
        });
    }

    std::string FName;
    TWarnings& FWarnings;
    TImportReport& FReport;
    std::optional<TCsvReader> FReader;
    std::map<std::string, int> FColumns;
    std::size_t FLatin1 = 0;
    std::uint64_t FQuietUpTo = 0;
};

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

template <typename T>
std::optional<T> ParseNumber(std::string_view text)
{
    text = Trim(text);
    T value{};
    const char* begin = text.data();
    if (!text.empty() && text.front() == '+')
        ++begin;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

struct TStringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
template <typename V>
using TIdMap = std::unordered_map<std::string, V, TStringHash, std::equal_to<>>;

struct TRoute {
    std::string id;
    std::string name;
    std::string longName;
    std::string desc;
    std::size_t agency = 0;
    int type = -1;
    std::optional<double> sortOrder;
    std::uint64_t line = 0; // in routes.txt, for warnings about the route
};

struct TTrip {
    std::int32_t route = 0;
    std::int8_t direction = -1; // -1: none given
    std::uint8_t state = 0;     // 0 unseen, 1 finished, 2 skipped
    bool warned = false;        // about a bad row
};

struct TStop {
    std::string name;
    std::optional<std::pair<double, double>> position;
    std::int32_t parent = -1;
    int locationType = 0;
};

struct TPatternHash {
    std::size_t operator()(const std::vector<std::int32_t>& stations) const
    {
        std::size_t h = stations.size();
        for (const std::int32_t s : stations)
            h ^= static_cast<std::size_t>(s) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};

struct TPatternUse {
    std::uint32_t trips = 0;
    std::uint64_t firstSeen = 0;
};

// A station as stops are merged into it, before it is known whether a line
// stops there.
struct TGroup {
    std::map<std::string, std::pair<std::size_t, std::size_t>> spellings; // tidy name -> places, first seen
};

// Sets of numbers 0..n-1 that can be joined.
class TUnionFind {
public:
    explicit TUnionFind(std::size_t size) : FParent(size)
    {
        for (std::size_t i = 0; i < size; ++i)
            FParent[i] = i;
    }
    std::size_t Find(std::size_t i)
    {
        while (FParent[i] != i) {
            FParent[i] = FParent[FParent[i]];
            i = FParent[i];
        }
        return i;
    }
    // Joins the sets of two roots; returns the root of the joined set.
    std::size_t Join(std::size_t a, std::size_t b)
    {
        FParent[b] = a;
        return a;
    }

private:
    std::vector<std::size_t> FParent;
};

class TFeedMapper {
public:
    TFeedMapper(TFeedSource& feed, const TReadOptions& options, TImportReport& report)
        : FFeed(feed), FOptions(options), FReport(report), FWarnings(options, report)
    {
    }

    TCityModel Run()
    {
        ReadAgencies();
        ReadRoutes();
        ReadTrips();
        ReadStops();
        ReadStopTimes();
        return Build();
    }

private:
    void ReadAgencies()
    {
        TTable table(FFeed, "agency.txt", FWarnings, FReport);
        const int id = table.Column("agency_id");
        const int name = table.Column("agency_name");
        while (table.Next()) {
            const std::string agencyId(Trim(table.Get(id)));
            if (FAgencyIndex.count(agencyId)) {
                table.Warn("agency_id " + agencyId + " given twice; the later row is skipped");
                continue;
            }
            FAgencyIndex.emplace(agencyId, FAgencyNames.size());
            std::string agencyName = TidyName(table.Text(name));
            if (agencyName.empty())
                agencyName = agencyId.empty() ? "Agency " + std::to_string(FAgencyNames.size() + 1) : agencyId;
            FAgencyNames.push_back(agencyName);
        }
        if (FAgencyNames.empty())
            FAgencyNames.emplace_back("Agency");
    }

    void ReadRoutes()
    {
        TTable table(FFeed, "routes.txt", FWarnings, FReport);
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
            route.id = std::string(Trim(table.Get(id)));
            if (route.id.empty()) {
                table.Warn("route without route_id skipped");
                continue;
            }
            if (FRouteIndex.count(route.id)) {
                table.Warn("route_id " + route.id + " given twice; the later row is skipped");
                continue;
            }
            route.name = TidyName(table.Text(shortName));
            route.longName = TidyName(table.Text(longName));
            route.desc = std::string(Trim(table.Text(desc)));
            route.line = table.Reader().Line();
            if (route.name.empty())
                route.name = route.longName;
            if (route.name.empty())
                route.name = route.id;
            const std::string agencyId(Trim(table.Get(agency)));
            const auto found = FAgencyIndex.find(agencyId);
            if (found != FAgencyIndex.end())
                route.agency = found->second;
            else if (!agencyId.empty())
                table.Warn("unknown agency_id " + agencyId + "; the route is listed under the first agency");
            route.type = ParseNumber<int>(table.Get(type)).value_or(-1);
            if (const auto order = ParseNumber<double>(table.Get(sortOrder)))
                route.sortOrder = *order;
            FRouteIndex.emplace(route.id, FRoutes.size());
            FRoutes.push_back(std::move(route));
        }
        FReport.routes = FRoutes.size();
        FRoutesTable = table.Name();
        FRouteTrips.assign(FRoutes.size(), 0);
        FRouteRepeats.assign(FRoutes.size(), 0);
        FRoutePatterns.resize(FRoutes.size());
    }

    void ReadTrips()
    {
        TTable table(FFeed, "trips.txt", FWarnings, FReport);
        const int route = table.Need("route_id");
        const int id = table.Need("trip_id");
        const int direction = table.Column("direction_id");
        while (table.Next()) {
            const std::string_view tripId = Trim(table.Get(id));
            if (tripId.empty()) {
                table.Warn("trip without trip_id skipped");
                continue;
            }
            const auto found = FRouteIndex.find(Trim(table.Get(route)));
            if (found == FRouteIndex.end()) {
                table.Warn("trip " + std::string(tripId) + " of unknown route " + std::string(Trim(table.Get(route))) + " skipped");
                continue;
            }
            TTrip trip;
            trip.route = static_cast<std::int32_t>(found->second);
            const std::string_view dir = Trim(table.Get(direction));
            if (dir == "0" || dir == "1")
                trip.direction = static_cast<std::int8_t>(dir[0] - '0');
            else if (!dir.empty())
                table.Warn("direction_id " + std::string(dir) + " is neither 0 nor 1; the trip is taken without direction");
            if (!FTripIndex.emplace(std::string(tripId), static_cast<std::int32_t>(FTrips.size())).second) {
                table.Warn("trip_id " + std::string(tripId) + " given twice; the later row is skipped");
                continue;
            }
            ++FRouteTrips[found->second];
            FTrips.push_back(trip);
        }
        FReport.trips = FTrips.size();
    }

    void ReadStops()
    {
        TTable table(FFeed, "stops.txt", FWarnings, FReport);
        const int id = table.Need("stop_id");
        const int name = table.Need("stop_name");
        const int lat = table.Column("stop_lat");
        const int lon = table.Column("stop_lon");
        const int type = table.Column("location_type");
        const int parent = table.Column("parent_station");
        std::vector<std::string> parentIds;
        while (table.Next()) {
            const std::string stopId(Trim(table.Get(id)));
            if (stopId.empty()) {
                table.Warn("stop without stop_id skipped");
                continue;
            }
            if (FStopIndex.count(stopId)) {
                table.Warn("stop_id " + stopId + " given twice; the later row is skipped");
                continue;
            }
            TStop stop;
            stop.name = TidyName(table.Text(name));
            const auto la = ParseNumber<double>(table.Get(lat));
            const auto lo = ParseNumber<double>(table.Get(lon));
            if (la && lo && std::abs(*la) <= 90.0 && std::abs(*lo) <= 180.0 && (*la != 0.0 || *lo != 0.0))
                stop.position = std::make_pair(*la, *lo);
            stop.locationType = ParseNumber<int>(table.Get(type)).value_or(0);
            FStopIndex.emplace(stopId, static_cast<std::int32_t>(FStops.size()));
            FStops.push_back(std::move(stop));
            FStopLines.push_back(table.Reader().Line());
            parentIds.emplace_back(Trim(table.Get(parent)));
        }
        for (std::size_t i = 0; i < FStops.size(); ++i) {
            if (parentIds[i].empty())
                continue;
            const auto found = FStopIndex.find(parentIds[i]);
            if (found != FStopIndex.end() && found->second != static_cast<std::int32_t>(i))
                FStops[i].parent = found->second;
            else
                FWarnings.Add(table.Where(FStopLines[i]), "unknown parent_station " + parentIds[i] + "; the stop stands alone");
        }
        GroupStops(table);
    }

    // The place a stop belongs to as a rider sees it: its parent station
    // when it has one, else the stop itself.
    std::size_t Unit(std::size_t stop) const
    {
        const std::int32_t parent = FStops[stop].parent;
        if (parent >= 0 && FStops[static_cast<std::size_t>(parent)].locationType == 1)
            return static_cast<std::size_t>(parent);
        return stop;
    }

    // A place riders know by one name: a parent station with its platforms,
    // or a stop standing alone.
    struct TUnit {
        std::size_t stop; // the station's row, or the stop's own
        std::string name;
        std::string key;
        std::optional<std::pair<double, double>> position;
    };

    // Merges stops into stations, so that the result does not depend on
    // the order of the rows:
    //  - the platforms of a parent station are one place;
    //  - places of one name (as MergeKey reads it) join pairwise, the
    //    closest pair first, and two groups join only when every place of
    //    one lies within the merge distance of every place of the other;
    //    a place without a position joins the largest group of its name;
    //  - an in-station transfer of transfers.txt (type 0 or 2) between two
    //    stops within the merge distance joins their groups, whatever the
    //    names.
    void GroupStops(const TTable& table)
    {
        FStationOfStop.assign(FStops.size(), -1);
        FStopServed.assign(FStops.size(), false);
        std::vector<std::int32_t> unitOfPlace(FStops.size(), -1);
        std::vector<TUnit> units;
        const auto boardable = [&](std::size_t stop) {
            const int type = FStops[stop].locationType;
            return type == 0 || type == 1; // entrances, nodes, boarding areas: riders do not board there by name
        };
        for (std::size_t i = 0; i < FStops.size(); ++i) {
            const std::size_t place = Unit(i);
            if (!boardable(i) || unitOfPlace[place] >= 0)
                continue;
            const std::string& name = FStops[place].name.empty() ? FStops[i].name : FStops[place].name;
            if (name.empty()) {
                FWarnings.Add(table.Where(FStopLines[i]), "stop without a name skipped");
                continue;
            }
            auto position = FStops[place].position ? FStops[place].position : FStops[i].position;
            if (!position && FReport.stopsWithoutPosition++ == 0)
                FWarnings.Add(table.Where(FStopLines[place]),
                    "stop without a usable stop_lat/stop_lon (empty, not a number, out of range or 0,0); such a stop "
                    "merges with the stops of its name wherever they are (all of them are counted in the summary)");
            unitOfPlace[place] = static_cast<std::int32_t>(units.size());
            units.push_back({place, name, MergeKey(name), position});
        }

        TUnionFind groups(units.size());
        std::unordered_map<std::string, std::vector<std::size_t>> byKey;
        for (std::size_t u = 0; u < units.size(); ++u)
            byKey[units[u].key].push_back(u);
        for (const auto& [key, members] : byKey)
            JoinByName(units, members, groups);
        ReadTransfers(units, unitOfPlace, groups);

        std::vector<std::int32_t> groupOfRoot(units.size(), -1);
        std::vector<std::int32_t> groupOfUnit(units.size(), -1);
        for (std::size_t u = 0; u < units.size(); ++u) {
            std::int32_t& group = groupOfRoot[groups.Find(u)];
            if (group < 0) {
                group = static_cast<std::int32_t>(FGroups.size());
                FGroups.emplace_back();
            }
            groupOfUnit[u] = group;
            auto& spelling = FGroups[static_cast<std::size_t>(group)].spellings.emplace(units[u].name, std::make_pair(std::size_t{0}, u)).first->second;
            ++spelling.first;
        }
        for (std::size_t i = 0; i < FStops.size(); ++i)
            if (boardable(i) && unitOfPlace[Unit(i)] >= 0)
                FStationOfStop[i] = groupOfUnit[static_cast<std::size_t>(unitOfPlace[Unit(i)])];
    }

    // Joins places of one name: closest pairs first, a join only when the
    // two groups stay within the merge distance throughout.
    void JoinByName(const std::vector<TUnit>& units, const std::vector<std::size_t>& members, TUnionFind& groups) const
    {
        const double limit = FOptions.mergeDistance;
        std::vector<std::size_t> placed;
        std::vector<std::size_t> unplaced;
        for (const std::size_t u : members)
            (units[u].position ? placed : unplaced).push_back(u);
        const auto at = [&](std::size_t u) { return *units[u].position; };
        std::sort(placed.begin(), placed.end(), [&](std::size_t a, std::size_t b) { return at(a) < at(b); });

        struct TPair {
            double metres;
            std::size_t a, b; // a before b in placed's order
        };
        std::vector<TPair> pairs;
        // A degree of latitude is at least this long, so rows further apart
        // in latitude cannot be within the limit.
        const double latitudeSpan = limit / 111'000.0;
        for (std::size_t i = 0; i < placed.size(); ++i)
            for (std::size_t j = i + 1; j < placed.size() && at(placed[j]).first - at(placed[i]).first <= latitudeSpan; ++j) {
                const double metres = DistanceMetres(at(placed[i]).first, at(placed[i]).second, at(placed[j]).first, at(placed[j]).second);
                if (metres <= limit)
                    pairs.push_back({metres, i, j});
            }
        // Ties go by position, never by row order.
        std::sort(pairs.begin(), pairs.end(), [](const TPair& x, const TPair& y) {
            return x.metres != y.metres ? x.metres < y.metres : x.a != y.a ? x.a < y.a : x.b < y.b;
        });
        std::unordered_map<std::size_t, std::vector<std::size_t>> held; // root -> places
        for (const std::size_t u : placed)
            held[u] = {u};
        for (const TPair& pair : pairs) {
            const std::size_t a = groups.Find(placed[pair.a]);
            const std::size_t b = groups.Find(placed[pair.b]);
            if (a == b)
                continue;
            const bool close = std::all_of(held[a].begin(), held[a].end(), [&](std::size_t x) {
                return std::all_of(held[b].begin(), held[b].end(), [&](std::size_t y) {
                    return DistanceMetres(at(x).first, at(x).second, at(y).first, at(y).second) <= limit;
                });
            });
            if (!close)
                continue;
            const std::size_t root = groups.Join(a, b);
            auto& into = held[root];
            auto& from = held[root == a ? b : a];
            into.insert(into.end(), from.begin(), from.end());
            held.erase(root == a ? b : a);
        }
        if (unplaced.empty())
            return;
        // The largest group; ties: the one lying furthest south-west, so
        // that the choice does not follow the row order either.
        std::size_t target = unplaced.front();
        std::size_t best = 0;
        for (const std::size_t u : placed) {
            const std::size_t size = held[groups.Find(u)].size();
            if (size > best) {
                best = size;
                target = u;
            }
        }
        for (const std::size_t u : unplaced)
            groups.Join(groups.Find(target), groups.Find(u));
    }

    // In-station transfers join the stations of their two stops.
    void ReadTransfers(const std::vector<TUnit>& units, const std::vector<std::int32_t>& unitOfPlace, TUnionFind& groups)
    {
        TTable table(FFeed, "transfers.txt", FWarnings, FReport, false);
        const int from = table.Column("from_stop_id");
        const int to = table.Column("to_stop_id");
        const int type = table.Column("transfer_type");
        while (table.Next()) {
            const std::string_view fromId = Trim(table.Get(from));
            const std::string_view toId = Trim(table.Get(to));
            const std::string_view kind = Trim(table.Get(type));
            if (fromId.empty() || toId.empty() || fromId == toId || !(kind.empty() || kind == "0" || kind == "2"))
                continue; // names no two stops (one between trips or routes only), or is timed or not possible
            const auto a = FStopIndex.find(fromId);
            const auto b = FStopIndex.find(toId);
            if (a == FStopIndex.end() || b == FStopIndex.end()) {
                table.Warn("transfer from " + std::string(fromId) + " to " + std::string(toId) + " names an unknown stop_id; ignored");
                continue;
            }
            const auto ua = unitOfPlace[Unit(static_cast<std::size_t>(a->second))];
            const auto ub = unitOfPlace[Unit(static_cast<std::size_t>(b->second))];
            if (ua < 0 || ub < 0)
                continue;
            const auto position = [&](std::int32_t stop, std::int32_t unit) {
                const auto& own = FStops[static_cast<std::size_t>(stop)].position;
                return own ? own : units[static_cast<std::size_t>(unit)].position;
            };
            const auto pa = position(a->second, ua);
            const auto pb = position(b->second, ub);
            if (!pa || !pb || DistanceMetres(pa->first, pa->second, pb->first, pb->second) > FOptions.mergeDistance)
                continue;
            const std::size_t ra = groups.Find(static_cast<std::size_t>(ua));
            const std::size_t rb = groups.Find(static_cast<std::size_t>(ub));
            if (ra != rb) {
                groups.Join(ra, rb);
                ++FReport.transferMerges;
            }
        }
    }

    // stop_times, streamed. Rows of one trip normally follow each other; a
    // trip is finished when the next trip starts. If a finished trip shows
    // up again the file is not grouped by trip, and it is read once more in
    // shares of trips small enough to hold at once (one share when the
    // whole file fits). The shares come from an estimate of the rows; when
    // a share turns out to hold more than the budget, the reading starts
    // over with twice as many.
    void ReadStopTimes()
    {
        if (!ReadStopTimesPass(true, 1, 0)) {
            const std::uint64_t budget = std::max<std::uint64_t>(FOptions.openRowBudget, 1);
            // Trips do not split evenly into shares: leave some room.
            const auto rows = static_cast<std::uint64_t>(static_cast<double>(FReport.stopTimes) * 1.1) + 1;
            std::uint64_t shares = std::max<std::uint64_t>(1, (rows + budget - 1) / budget);
            std::size_t passes = 1;
            while (true) {
                ResetPatterns();
                bool fits = true;
                for (std::uint64_t share = 0; share < shares && fits; ++share) {
                    ++passes;
                    fits = ReadStopTimesPass(false, shares, share);
                }
                if (fits)
                    break;
                shares *= 2;
            }
            FReport.stopTimePasses = passes;
        }
        WarnAboutRepeatedSequences();
    }

    // Forgets what the grouped reading took before it found the file was
    // not grouped; the reading in shares takes every trip afresh.
    void ResetPatterns()
    {
        for (auto& uses : FRoutePatterns)
            uses.clear();
        for (TTrip& trip : FTrips)
            trip.state = 0;
        FStopServed.assign(FStopServed.size(), false);
        FRouteRepeats.assign(FRouteRepeats.size(), 0);
        FReport.tripsSkipped = 0;
        FReport.tripsRepeatingSequence = 0;
    }

    void WarnAboutRepeatedSequences()
    {
        for (std::size_t r = 0; r < FRoutes.size(); ++r)
            if (FRouteRepeats[r])
                WarnRoute(r, std::to_string(FRouteRepeats[r]) + " trip(s) give a stop_sequence twice; their rows of one "
                    "stop_sequence are taken in the order of the file");
    }

    void WarnRoute(std::size_t route, const std::string& text)
    {
        FWarnings.Add(FRoutesTable + ":" + std::to_string(FRoutes[route].line), "route " + FRoutes[route].name + ": " + text);
    }

    // One reading of stop_times. grouped: each trip is finished when the
    // next starts; returns false when the file turns out not to be grouped
    // by trip. Otherwise only the trips of one share are taken, all held
    // until the end of the file; returns false when they are more rows than
    // the budget (unless every share is down to a single trip).
    bool ReadStopTimesPass(bool grouped, std::uint64_t shares, std::uint64_t share)
    {
        TTable table(FFeed, "stop_times.txt", FWarnings, FReport);
        const int tripCol = table.Need("trip_id");
        const int stopCol = table.Need("stop_id");
        const int seqCol = table.Need("stop_sequence");
        const int pickupCol = table.Column("pickup_type");
        const int dropOffCol = table.Column("drop_off_type");
        // Each fault is warned about once, however often the file is read:
        // a malformed line by the first reading that gets to it, an unknown
        // trip once, a trip's bad row once per trip.
        table.QuietUpTo(FStopTimesLinesSeen);
        const auto seen = [&] { FStopTimesLinesSeen = std::max(FStopTimesLinesSeen, table.Reader().Line()); };
        const std::uint64_t budget = shares < FTrips.size() ? FOptions.openRowBudget : UINT64_MAX;
        std::uint64_t held = 0;

        // Rows of the trips being read, by trip number: a plain index, as
        // in a file sorted by stop or time nearly every row changes trip.
        std::vector<std::vector<std::pair<std::int64_t, std::int32_t>>> open(grouped ? 0 : FTrips.size());
        std::vector<std::pair<std::int64_t, std::int32_t>> groupedRows;
        std::vector<std::pair<std::int64_t, std::int32_t>>* rows = nullptr;
        std::string currentId;
        std::int32_t current = -1; // trip being read; -1 while rows are skipped
        bool haveCurrent = false;
        std::uint64_t count = 0;
        std::uint64_t lastBytes = 0;
        auto& reader = table.Reader();
        const std::uint64_t total = reader.TotalBytes();

        const auto finishCurrent = [&] {
            if (grouped && current >= 0 && rows)
                FinishTrip(current, *rows);
        };

        while (table.Next()) {
            ++count;
            if (FOptions.progress && reader.BytesRead() != lastBytes) {
                lastBytes = reader.BytesRead();
                FOptions.progress(lastBytes, total);
            }
            const std::string_view tripId = Trim(table.Get(tripCol));
            if (!haveCurrent || tripId != currentId) {
                finishCurrent();
                haveCurrent = true;
                currentId.assign(tripId);
                current = -1;
                rows = nullptr;
                // A share is the trips whose id hashes to it: the rows of
                // other shares are passed over without looking the id up.
                if (!grouped && TStringHash{}(tripId) % shares != share)
                    continue;
                const auto found = FTripIndex.find(tripId);
                if (found == FTripIndex.end()) {
                    if (FUnknownTrips.insert(std::string(tripId)).second)
                        table.Warn("stop times of unknown trip " + std::string(tripId) + " skipped");
                    continue;
                }
                const std::int32_t trip = found->second;
                if (grouped && FTrips[static_cast<std::size_t>(trip)].state == 1) {
                    FReport.stopTimes = EstimateRows(count, reader);
                    seen();
                    return false; // not grouped by trip
                }
                if (FTrips[static_cast<std::size_t>(trip)].state == 2)
                    continue;
                current = trip;
                rows = grouped ? &groupedRows : &open[static_cast<std::size_t>(trip)];
            }
            if (current < 0)
                continue;
            const auto stop = FStopIndex.find(Trim(table.Get(stopCol)));
            const auto sequence = ParseNumber<std::int64_t>(table.Get(seqCol));
            std::string fault;
            if (stop == FStopIndex.end())
                fault = "unknown stop_id " + std::string(Trim(table.Get(stopCol)));
            else if (FStationOfStop[static_cast<std::size_t>(stop->second)] < 0)
                fault = "stop_id " + std::string(Trim(table.Get(stopCol))) + " is not a stop riders can board at";
            else if (!sequence)
                fault = "stop_sequence " + std::string(table.Get(seqCol)) + " is not a whole number";
            if (!fault.empty()) {
                TTrip& trip = FTrips[static_cast<std::size_t>(current)];
                if (!trip.warned)
                    table.Warn("trip " + currentId + ": " + fault + "; the trip is skipped");
                trip.warned = true;
                trip.state = 2;
                ++FReport.tripsSkipped;
                rows->clear();
                rows->shrink_to_fit();
                current = -1;
                rows = nullptr;
                continue;
            }
            // A row where no one may board or alight is a point the vehicle
            // passes: held (for the stop_sequence check) but no stop.
            const bool passing = Trim(table.Get(pickupCol)) == "1" && Trim(table.Get(dropOffCol)) == "1";
            rows->emplace_back(*sequence, passing ? -1 - stop->second : stop->second);
            if (!grouped && ++held > budget) {
                seen();
                return false;
            }
        }
        if (FOptions.progress)
            FOptions.progress(reader.BytesRead(), total);
        if (grouped) {
            finishCurrent();
        } else {
            for (std::size_t trip = 0; trip < open.size(); ++trip)
                if (!open[trip].empty()) {
                    FinishTrip(static_cast<std::int32_t>(trip), open[trip]);
                    std::vector<std::pair<std::int64_t, std::int32_t>>().swap(open[trip]);
                }
        }
        if (share == 0)
            FReport.stopTimes = count;
        FStopTimesLinesSeen = UINT64_MAX;
        return true;
    }

    static std::uint64_t EstimateRows(std::uint64_t rows, const TCsvReader& reader)
    {
        if (reader.TotalBytes() == 0 || reader.BytesRead() == 0)
            return rows * 4;
        const double perByte = static_cast<double>(rows) / static_cast<double>(std::max<std::uint64_t>(reader.BytesUsed(), 1));
        return static_cast<std::uint64_t>(perByte * static_cast<double>(reader.TotalBytes())) + 1;
    }

    void FinishTrip(std::int32_t trip, std::vector<std::pair<std::int64_t, std::int32_t>>& rows)
    {
        TTrip& t = FTrips[static_cast<std::size_t>(trip)];
        t.state = 1;
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        const bool repeats = std::adjacent_find(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            return a.first == b.first;
        }) != rows.end();
        if (repeats) {
            ++FRouteRepeats[static_cast<std::size_t>(t.route)];
            ++FReport.tripsRepeatingSequence;
        }
        FScratch.clear();
        for (const auto& row : rows) {
            if (row.second < 0)
                continue; // passing without a stop
            FStopServed[static_cast<std::size_t>(row.second)] = true;
            const std::int32_t station = FStationOfStop[static_cast<std::size_t>(row.second)];
            if (FScratch.empty() || FScratch.back() != station)
                FScratch.push_back(station);
        }
        rows.clear();
        if (FScratch.size() < 2) {
            ++FReport.tripsSkipped;
            return;
        }
        auto [it, added] = FPatternIndex.emplace(FScratch, static_cast<std::int32_t>(FPatterns.size()));
        if (added)
            FPatterns.push_back(FScratch);
        const std::uint64_t key = (static_cast<std::uint64_t>(t.direction + 1) << 32) | static_cast<std::uint32_t>(it->second);
        TPatternUse& use = FRoutePatterns[static_cast<std::size_t>(t.route)][key];
        if (use.trips++ == 0)
            use.firstSeen = FSeen++;
    }

    struct TCandidate {
        std::int32_t pattern = -1;
        TPatternUse use;
    };

    // The pattern most trips follow; ties: the longest, then the first seen.
    TCandidate Best(const std::unordered_map<std::uint64_t, TPatternUse>& uses, const std::function<bool(int, std::int32_t)>& accept) const
    {
        TCandidate best;
        for (const auto& [key, use] : uses) {
            const int direction = static_cast<int>(key >> 32) - 1;
            const auto pattern = static_cast<std::int32_t>(key & 0xffffffffU);
            if (!accept(direction, pattern))
                continue;
            if (best.pattern < 0) {
                best = {pattern, use};
                continue;
            }
            const std::size_t length = FPatterns[static_cast<std::size_t>(pattern)].size();
            const std::size_t bestLength = FPatterns[static_cast<std::size_t>(best.pattern)].size();
            if (use.trips != best.use.trips ? use.trips > best.use.trips
                                            : length != bestLength ? length > bestLength : use.firstSeen < best.use.firstSeen)
                best = {pattern, use};
        }
        return best;
    }

    // True when a pattern runs against the given one: along the stations
    // the two share, it mostly goes backwards.
    bool RunsOtherWay(const std::vector<std::int32_t>& pattern, const std::vector<std::int32_t>& against) const
    {
        std::unordered_map<std::int32_t, std::size_t> position;
        for (std::size_t i = 0; i < against.size(); ++i)
            position.emplace(against[i], i);
        std::optional<std::size_t> last;
        int forward = 0;
        int backward = 0;
        for (const std::int32_t station : pattern) {
            const auto found = position.find(station);
            if (found == position.end())
                continue;
            if (last && found->second > *last)
                ++forward;
            else if (last && found->second < *last)
                ++backward;
            last = found->second;
        }
        return backward > forward;
    }

    struct TChosenLine {
        std::size_t route;
        std::vector<std::int32_t> go;
        std::vector<std::int32_t> back;
    };

    std::vector<TChosenLine> ChooseLines()
    {
        std::vector<TChosenLine> chosen;
        for (std::size_t r = 0; r < FRoutes.size(); ++r) {
            const auto& uses = FRoutePatterns[r];
            if (FRouteTrips[r] == 0) {
                FReport.noTrips.push_back(FRoutes[r].name);
                continue;
            }
            if (uses.empty()) {
                FReport.noStops.push_back(FRoutes[r].name);
                continue;
            }
            const bool directed = std::any_of(uses.begin(), uses.end(), [](const auto& entry) { return (entry.first >> 32) != 0; });
            TChosenLine line{r, {}, {}};
            if (directed) {
                const TCandidate go = Best(uses, [](int direction, std::int32_t) { return direction == 0; });
                const TCandidate back = Best(uses, [](int direction, std::int32_t) { return direction == 1; });
                if (go.pattern >= 0)
                    line.go = FPatterns[static_cast<std::size_t>(go.pattern)];
                if (back.pattern >= 0)
                    (go.pattern >= 0 ? line.back : line.go) = FPatterns[static_cast<std::size_t>(back.pattern)];
            } else {
                const TCandidate go = Best(uses, [](int, std::int32_t) { return true; });
                line.go = FPatterns[static_cast<std::size_t>(go.pattern)];
                const TCandidate back = Best(uses, [&](int, std::int32_t pattern) {
                    return pattern != go.pattern && RunsOtherWay(FPatterns[static_cast<std::size_t>(pattern)], line.go);
                });
                if (back.pattern >= 0)
                    line.back = FPatterns[static_cast<std::size_t>(back.pattern)];
            }
            chosen.push_back(std::move(line));
        }
        return chosen;
    }

    // Area names and order for each chosen line.
    std::vector<std::string> AreaOfLines(const std::vector<TChosenLine>& lines, bool chinese, std::map<std::string, std::string>& order)
    {
        std::set<std::size_t> agencies;
        for (const auto& line : lines)
            agencies.insert(FRoutes[line.route].agency);
        TAreaMode mode = FOptions.areas;
        if (mode == TAreaMode::Auto) {
            mode = agencies.size() > 1 ? TAreaMode::Agency : TAreaMode::Prefix;
            if (mode == TAreaMode::Prefix) {
                // Numbered lines in one band against all the rest tells a
                // rider nothing the names do not; the route type does.
                std::set<std::string> groups;
                for (const auto& line : lines)
                    groups.insert(PrefixArea(FRoutes[line.route].name, chinese).second);
                const bool numbersAndRest = groups.size() == 2 && groups.begin()->front() == '0' && *groups.rbegin() == OtherKey;
                if (groups.size() < 2 || numbersAndRest)
                    mode = TAreaMode::Type;
            }
        }
        // Name prefixes that differ only in letter case are one area, named
        // as most of its lines spell it.
        std::map<std::string, std::map<std::string, std::size_t>> prefixSpellings;
        if (mode == TAreaMode::Prefix)
            for (const auto& line : lines) {
                const auto [name, key] = PrefixArea(FRoutes[line.route].name, chinese);
                ++prefixSpellings[key][name];
            }
        std::vector<std::string> names;
        for (const auto& line : lines) {
            const TRoute& route = FRoutes[line.route];
            std::pair<std::string, std::string> area;
            switch (mode) {
            case TAreaMode::Agency: {
                char key[16];
                std::snprintf(key, sizeof key, "%08zu", route.agency);
                area = {FAgencyNames[route.agency], key};
                break;
            }
            case TAreaMode::Prefix: {
                area = PrefixArea(route.name, chinese);
                std::size_t most = 0;
                for (const auto& [spelling, count] : prefixSpellings[area.second])
                    if (count > most) {
                        most = count;
                        area.first = spelling;
                    }
                break;
            }
            default: area = TypeArea(route.type, chinese); break;
            }
            order.emplace(area.first, area.second);
            names.push_back(area.first);
        }
        FReport.areaMode = mode == TAreaMode::Agency ? "agency" : mode == TAreaMode::Prefix ? "prefix" : "type";
        return names;
    }

    static constexpr const char* OtherKey = "2";

    // The area of a line by the start of its name: bands of one hundred for
    // numbers ("100–199"), the leading letters for names such as "M15" (as
    // the feed spells them), and one more area for the rest. Second: a key
    // that sorts the areas and is the same for prefixes in any letter case.
    static std::pair<std::string, std::string> PrefixArea(const std::string& name, bool chinese)
    {
        const std::string suffix = chinese ? "\xE8\xB7\xAF" : ""; // 路
        std::size_t digits = 0;
        while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9')
            ++digits;
        if (digits > 0) {
            const std::string number = name.substr(0, std::min<std::size_t>(digits, 9));
            const long band = std::stol(number) / 100;
            char key[32];
            std::snprintf(key, sizeof key, "0%09ld", band);
            const std::string from = band == 0 ? "1" : std::to_string(band * 100);
            return {from + "\xE2\x80\x93" + std::to_string(band * 100 + 99) + suffix, key};
        }
        std::size_t end = 0;
        while (end < name.size() && name[end] != ' ' && !(name[end] >= '0' && name[end] <= '9'))
            ++end;
        const std::size_t digit = end < name.size() && name[end] == ' ' ? end + 1 : end; // "BRT 1" as "BRT1"
        if (end > 0 && digit < name.size() && name[digit] >= '0' && name[digit] <= '9') {
            const std::string prefix = name.substr(0, end);
            return {prefix, "1" + MergeKey(prefix)};
        }
        return {chinese ? "\xE5\x85\xB6\xE4\xBB\x96\xE7\xBA\xBF\xE8\xB7\xAF" : "Other lines", OtherKey}; // 其他线路
    }

    static std::pair<std::string, std::string> TypeArea(int type, bool chinese)
    {
        struct TName {
            int type;
            const char* english;
            const char* chinese;
        };
        static const TName names[] = {
            {0, "Tram", "\xE6\x9C\x89\xE8\xBD\xA8\xE7\x94\xB5\xE8\xBD\xA6"},       // 有轨电车
            {1, "Metro", "\xE5\x9C\xB0\xE9\x93\x81"},                              // 地铁
            {2, "Rail", "\xE9\x93\x81\xE8\xB7\xAF"},                               // 铁路
            {3, "Bus", "\xE5\x85\xAC\xE4\xBA\xA4"},                                // 公交
            {4, "Ferry", "\xE8\xBD\xAE\xE6\xB8\xA1"},                              // 轮渡
            {5, "Cable tram", "\xE7\xB4\xA2\xE9\x81\x93\xE7\x94\xB5\xE8\xBD\xA6"}, // 索道电车
            {6, "Aerial lift", "\xE7\xB4\xA2\xE9\x81\x93"},                        // 索道
            {7, "Funicular", "\xE7\xBC\x86\xE8\xBD\xA6"},                    // 缆车
            {11, "Trolleybus", "\xE6\x97\xA0\xE8\xBD\xA8\xE7\x94\xB5\xE8\xBD\xA6"}, // 无轨电车
            {12, "Monorail", "\xE5\x8D\x95\xE8\xBD\xA8"},                           // 单轨
        };
        // Extended route types come in hundreds: 100 rail, 200 coach, 400
        // urban rail, 700 bus, 900 tram, 1000 water, 1300 aerial, 1400
        // funicular.
        int basic = type;
        if (type >= 100) {
            switch (type / 100) {
            case 1: case 3: basic = 2; break;
            case 2: case 7: case 8: basic = type / 100 == 8 ? 11 : 3; break;
            case 4: case 5: case 6: basic = 1; break;
            case 9: basic = 0; break;
            case 10: case 12: basic = 4; break;
            case 13: basic = 6; break;
            case 14: basic = 7; break;
            default: basic = -1;
            }
        }
        for (const TName& name : names)
            if (name.type == basic) {
                char key[16];
                std::snprintf(key, sizeof key, "%04d", basic);
                return {chinese ? name.chinese : name.english, key};
            }
        return {chinese ? "\xE5\x85\xB6\xE4\xBB\x96" : "Other", "9999"}; // 其他
    }

    TCityModel Build()
    {
        std::vector<TChosenLine> chosen = ChooseLines();
        if (chosen.empty())
            throw EImportError("the feed has no route with trips and stops; nothing to import");

        std::size_t han = 0;
        for (const auto& line : chosen)
            han += HasHan(FRoutes[line.route].name) || HasHan(FRoutes[line.route].longName);
        const bool chinese = han * 2 > chosen.size();

        std::map<std::string, std::string> areaOrder;
        const std::vector<std::string> areaNames = AreaOfLines(chosen, chinese, areaOrder);

        // Lines in the order riders look for them: by area, then the feed's
        // own order when it gives one, then by name.
        std::vector<std::size_t> order(chosen.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const std::string& areaA = areaOrder[areaNames[a]];
            const std::string& areaB = areaOrder[areaNames[b]];
            if (areaA != areaB)
                return areaA < areaB;
            if (areaNames[a] != areaNames[b])
                return areaNames[a] < areaNames[b];
            const TRoute& ra = FRoutes[chosen[a].route];
            const TRoute& rb = FRoutes[chosen[b].route];
            if (ra.sortOrder.has_value() != rb.sortOrder.has_value())
                return ra.sortOrder.has_value();
            if (ra.sortOrder && *ra.sortOrder != *rb.sortOrder)
                return *ra.sortOrder < *rb.sortOrder;
            if (ra.name != rb.name)
                return NaturalLess(ra.name, rb.name);
            return false;
        });

        TCityModel city;
        std::map<std::string, std::size_t> areaIndex;
        std::vector<std::string> sortedAreas;
        for (const auto& [name, key] : areaOrder)
            sortedAreas.push_back(name);
        std::sort(sortedAreas.begin(), sortedAreas.end(), [&](const std::string& a, const std::string& b) {
            return areaOrder[a] != areaOrder[b] ? areaOrder[a] < areaOrder[b] : a < b;
        });
        for (const std::string& name : sortedAreas) {
            areaIndex.emplace(name, city.areas.size());
            city.areas.push_back(name);
        }

        // Stations that lines stop at, with the lines serving each.
        std::unordered_map<std::int32_t, std::vector<std::size_t>> linesAt;
        std::vector<std::int32_t> usedGroups;
        for (std::size_t position = 0; position < order.size(); ++position) {
            const TChosenLine& line = chosen[order[position]];
            for (const auto* stations : {&line.go, &line.back})
                for (const std::int32_t g : *stations) {
                    auto& at = linesAt[g];
                    if (at.empty())
                        usedGroups.push_back(g);
                    if (at.empty() || at.back() != position)
                        at.push_back(position);
                }
        }

        WarnAboutLeftOut(chosen, usedGroups);
        const std::vector<std::string> names = StationNames(usedGroups, linesAt, chosen, order);
        std::unordered_map<std::int32_t, std::size_t> stationOf;
        std::vector<std::size_t> stationOrder(usedGroups.size());
        std::vector<std::string> letters(usedGroups.size());
        for (std::size_t i = 0; i < usedGroups.size(); ++i) {
            stationOrder[i] = i;
            letters[i] = IndexLetter(names[i]);
        }
        // Stations by index letter, then name: the letter pages list them in
        // this order.
        std::sort(stationOrder.begin(), stationOrder.end(), [&](std::size_t a, std::size_t b) {
            if (letters[a].empty() != letters[b].empty())
                return !letters[a].empty();
            if (letters[a] != letters[b])
                return letters[a] < letters[b];
            return NaturalLess(names[a], names[b]);
        });
        for (const std::size_t i : stationOrder) {
            stationOf.emplace(usedGroups[i], city.stations.size());
            city.stations.push_back({names[i], letters[i], linesAt[usedGroups[i]]});
        }

        for (std::size_t position = 0; position < order.size(); ++position) {
            const TChosenLine& line = chosen[order[position]];
            const TRoute& route = FRoutes[line.route];
            TCityModel::TLine out;
            out.name = route.name;
            out.area = areaIndex.at(areaNames[order[position]]);
            for (const std::int32_t g : line.go)
                out.go.push_back(stationOf.at(g));
            for (const std::int32_t g : line.back)
                out.back.push_back(stationOf.at(g));
            std::string remark;
            if (!route.longName.empty())
                remark = RemarkText(route.longName);
            if (!route.desc.empty() && route.desc != route.longName)
                remark += (remark.empty() ? "" : "<br/>") + RemarkText(route.desc);
            out.remark = remark;
            city.lines.push_back(std::move(out));
        }

        FReport.agencies = FAgencyNames.size();
        std::size_t stopsUsed = 0;
        std::set<std::int32_t> groups(usedGroups.begin(), usedGroups.end());
        for (std::size_t s = 0; s < FStops.size(); ++s)
            if (FStopServed[s] && groups.count(FStationOfStop[s]))
                ++stopsUsed;
        FReport.stops = stopsUsed;
        FReport.stopsMerged = stopsUsed > city.stations.size() ? stopsUsed - city.stations.size() : 0;
        return city;
    }

    // The spelling most of a station's places use; ties: the first in
    // stops.txt.
    std::string StationName(std::int32_t group) const
    {
        std::string name;
        std::pair<std::size_t, std::size_t> best{0, 0};
        for (const auto& [spelling, use] : FGroups[static_cast<std::size_t>(group)].spellings)
            if (use.first > best.first || (use.first == best.first && use.second < best.second)) {
                best = use;
                name = spelling;
            }
        return name;
    }

    // Lines left with one direction (a loop needs no other) and stations
    // that only the less common trip variants of a line serve: both are
    // warned about once per route, as they lose what riders may look for.
    void WarnAboutLeftOut(const std::vector<TChosenLine>& chosen, const std::vector<std::int32_t>& used)
    {
        const std::unordered_set<std::int32_t> kept(used.begin(), used.end());
        std::unordered_set<std::int32_t> leftOut;
        for (const TChosenLine& line : chosen) {
            const TRoute& route = FRoutes[line.route];
            if (line.back.empty() && line.go.front() != line.go.back()) {
                FReport.oneDirection.push_back(route.name);
                WarnRoute(line.route, "only one direction has trips with two stops or more; the line has no return");
            }
            std::set<std::string> names;
            for (const auto& [key, use] : FRoutePatterns[line.route])
                for (const std::int32_t g : FPatterns[key & 0xffffffffU])
                    if (!kept.count(g)) {
                        leftOut.insert(g);
                        names.insert(StationName(g));
                    }
            if (names.empty())
                continue;
            std::string list;
            std::size_t listed = 0;
            for (const std::string& name : names)
                if (listed++ < 10)
                    list += (list.empty() ? "" : ", ") + name;
            if (names.size() > 10)
                list += ", \xE2\x80\xA6"; // …
            WarnRoute(line.route, std::to_string(names.size()) + " stop(s) left out, served only by less common trip variants: " + list);
        }
        FReport.stopsLeftOut = leftOut.size();
    }

    // A name for each used station such that no two stations of the city
    // share one: the first station of a name (the one most lines serve)
    // keeps it; a further station of that name, kilometres from the first,
    // gets the lines serving it added in natural order: "86 St (4 5 6)".
    std::vector<std::string> StationNames(const std::vector<std::int32_t>& used,
        std::unordered_map<std::int32_t, std::vector<std::size_t>>& linesAt,
        const std::vector<TChosenLine>& chosen, const std::vector<std::size_t>& order)
    {
        std::vector<std::string> names(used.size());
        std::map<std::string, std::vector<std::size_t>> byKey;
        for (std::size_t i = 0; i < used.size(); ++i) {
            names[i] = StationName(used[i]);
            byKey[MergeKey(names[i])].push_back(i);
        }
        std::set<std::string> taken;
        std::vector<std::size_t> further;
        for (auto& [key, members] : byKey) {
            std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
                return linesAt[used[a]].size() > linesAt[used[b]].size();
            });
            taken.insert(key);
            further.insert(further.end(), members.begin() + 1, members.end());
        }
        std::sort(further.begin(), further.end());
        for (const std::size_t i : further) {
            const std::string plain = names[i];
            std::vector<std::string> serving;
            for (const std::size_t position : linesAt[used[i]])
                serving.push_back(FRoutes[chosen[order[position]].route].name);
            std::sort(serving.begin(), serving.end(), [](const std::string& a, const std::string& b) {
                return NaturalLess(a, b) || (!NaturalLess(b, a) && a < b);
            });
            serving.erase(std::unique(serving.begin(), serving.end()), serving.end());
            std::string lineNames;
            for (std::size_t k = 0; k < serving.size() && k < 4; ++k)
                lineNames += (k ? " " : "") + serving[k];
            if (serving.size() > 4)
                lineNames += " \xE2\x80\xA6"; // …
            std::string name = plain + " (" + lineNames + ")";
            for (int n = 2; taken.count(MergeKey(name)); ++n)
                name = plain + " (" + lineNames + ") " + std::to_string(n);
            taken.insert(MergeKey(name));
            names[i] = name;
            FReport.renamed.push_back(plain + " -> " + name);
        }
        return names;
    }

    TFeedSource& FFeed;
    const TReadOptions& FOptions;
    TImportReport& FReport;
    TWarnings FWarnings;

    TIdMap<std::size_t> FAgencyIndex;
    std::vector<std::string> FAgencyNames;
    TIdMap<std::size_t> FRouteIndex;
    std::vector<TRoute> FRoutes;
    std::vector<std::size_t> FRouteTrips;
    std::vector<std::size_t> FRouteRepeats; // trips giving a stop_sequence twice
    std::string FRoutesTable;
    TIdMap<std::int32_t> FTripIndex;
    std::vector<TTrip> FTrips;
    std::set<std::string> FUnknownTrips;
    std::uint64_t FStopTimesLinesSeen = 0; // by any reading of stop_times so far
    TIdMap<std::int32_t> FStopIndex;
    std::vector<TStop> FStops;
    std::vector<std::uint64_t> FStopLines;
    std::vector<TGroup> FGroups;
    std::vector<std::int32_t> FStationOfStop;
    std::vector<bool> FStopServed;

    std::unordered_map<std::vector<std::int32_t>, std::int32_t, TPatternHash> FPatternIndex;
    std::vector<std::vector<std::int32_t>> FPatterns;
    std::vector<std::unordered_map<std::uint64_t, TPatternUse>> FRoutePatterns;
    std::vector<std::int32_t> FScratch;
    std::uint64_t FSeen = 0;
};

} // namespace

TCityModel ReadFeed(TFeedSource& feed, const TReadOptions& options, TImportReport& report)
{
    report = TImportReport{};
    return TFeedMapper(feed, options, report).Run();
}

} // namespace kestrova::import
