#pragma once

// The plain data that the stages of an import hand each other: the rows
// taken from the feed's tables, the stations the stops are grouped into,
// the stop sequences the trips follow and the lines chosen from them.
// Numbers index the vectors: a route is its index in TRoutes::rows, a stop
// its index in TStops::rows, a station its index in TStopGroups::groups.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrova::import {

// Lets a map keyed by std::string be searched with a string_view, so that
// looking up an id read from a row makes no copy.
struct TStringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
template <typename V>
using TIdMap = std::unordered_map<std::string, V, TStringHash, std::equal_to<>>;

struct TAgencies {
    TIdMap<std::size_t> index; // agency_id -> names
    std::vector<std::string> names;
    std::string lang; // the agency_lang most agencies give (ties: the first in byte order)
    std::string timeZone; // the first agency's agency_timezone
};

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

struct TRoutes {
    TIdMap<std::size_t> index; // route_id -> rows
    std::vector<TRoute> rows;
    std::vector<std::size_t> trips; // trips of each route in trips.txt
    std::string table;              // routes.txt as messages name it
};

struct TTrip {
    std::int32_t route = 0;
    std::int8_t direction = -1; // -1: none given
    std::uint8_t state = 0;     // while stop_times is read: 0 unseen, 1 finished, 2 skipped
    bool warned = false;        // about a bad row
    std::uint32_t days = 1;     // the days its service runs; 1 without a calendar
    std::int32_t service = -1;  // into TTrips::services
    std::int32_t headsign = -1; // into TTrips::headsigns; -1: none given
};

struct TTrips {
    TIdMap<std::int32_t> index; // trip_id -> rows
    std::vector<TTrip> rows;
    // service_id and trip_headsign texts, each kept once.
    TIdMap<std::int32_t> serviceIndex;
    std::vector<std::string> services;
    TIdMap<std::int32_t> headsignIndex;
    std::vector<std::string> headsigns;
};

struct TStop {
    std::string name;
    std::optional<std::pair<double, double>> position;
    std::int32_t parent = -1;
    int locationType = 0;
};

struct TStops {
    TIdMap<std::int32_t> index;      // stop_id -> rows
    std::vector<TStop> rows;
    std::vector<std::uint64_t> lines; // of each row in stops.txt
    std::string table;                // stops.txt as messages name it
};

// An in-station transfer of transfers.txt between two known stops.
struct TTransfer {
    std::int32_t from = 0;
    std::int32_t to = 0;
};

// A station as stops are merged into it, before it is known whether a line
// stops there.
struct TStopGroup {
    std::map<std::string, std::size_t> spellings; // tidy name -> places using it
    std::string key; // the smallest stop_id in it: names the station whatever the row order
    std::vector<std::pair<double, double>> positions; // of its places that have one (latitude, longitude)
};

struct TStopGroups {
    std::vector<TStopGroup> groups;
    std::vector<std::int32_t> stationOfStop; // group of each stop; -1 where riders do not board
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
    std::uint64_t days = 0; // the trips counted over the days each runs (= trips without a calendar)
};

// A route's uses of patterns, keyed by (direction_id + 1) << 32 | pattern.
using TPatternUses = std::unordered_map<std::uint64_t, TPatternUse>;

constexpr int DirectionOfKey(std::uint64_t key) { return static_cast<int>(key >> 32) - 1; }
constexpr std::int32_t PatternOfKey(std::uint64_t key) { return static_cast<std::int32_t>(key & 0xffffffffU); }

// The station sequences the trips follow, each kept once, and how many
// trips of each route follow which.
struct TPatterns {
    std::unordered_map<std::vector<std::int32_t>, std::int32_t, TPatternHash> index;
    std::vector<std::vector<std::int32_t>> stations;
    std::vector<TPatternUses> ofRoute;
    std::vector<bool> stopServed;          // some trip stops there
    std::vector<std::size_t> routeRepeats; // trips of each route giving a stop_sequence twice
};

// A line as it will be shown: a route with the station sequences of its two
// directions (back may be empty). A trip variant serving stations the
// route's main line does not is a line of its own; variant says what sets
// it apart ("Kings Plaza", "via Avenue J") and is empty for the main line.
struct TChosenLine {
    std::size_t route;
    std::vector<std::int32_t> go;
    std::vector<std::int32_t> back;
    std::string variant;
    int number = 0; // a second variant of one label: 2, and so on
};

// The stations the chosen lines stop at, in the order the lines (as they
// will be listed) first reach them, and the lines (list positions,
// ascending) stopping at each.
struct TUsedStations {
    std::vector<std::int32_t> groups;
    std::unordered_map<std::int32_t, std::vector<std::size_t>> linesAt;
};

} // namespace kestrova::import
