#pragma once

#include "base/Language.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::import {

// How the lines of a city are grouped into areas.
enum class TAreaMode { Auto, Agency, Prefix, Type };

// A city's timetable as the database holds it, in the city model's
// indexes. Times are seconds from the start of the service day (noon minus
// twelve hours), as the feed gives them; days are days since 1970-01-01.
struct TCityTimetable {
    // A time a row does not give (an intermediate stop without times).
    static constexpr std::int32_t NoTime = INT32_MIN;
    // Row flags: pickup_type in the low two bits, drop_off_type above.
    static constexpr std::uint8_t NoPickup = 1;
    static constexpr std::uint8_t NoDropOff = 1 << 2;

    struct TService {
        std::int64_t first = 0;
        std::vector<std::uint8_t> bits; // bit d: runs on day first + d
    };
    // The shape of a trip's times: per row arrival and departure from the
    // trip's first departure (or NoTime), and the flags. Trips of one shape
    // share one profile.
    struct TProfile {
        std::vector<std::int32_t> arrival;
        std::vector<std::int32_t> departure;
        std::vector<std::uint8_t> flags;
        bool operator==(const TProfile&) const = default;
    };
    struct TTrip {
        std::int32_t service = 0;   // into services
        std::int32_t departure = 0; // of the first row
        std::int32_t profile = 0;   // into profiles
        std::int32_t headsign = -1; // into headsigns; -1: the last stop's name
        std::int32_t headway = 0;   // > 0: runs every headway seconds up to end (not at exact times)
        std::int32_t end = 0;
    };
    // The trips of one line and direction along one sequence of rows; trips
    // sorted by first departure.
    struct TPattern {
        std::size_t line = 0;
        int direction = 0; // 0 along the line's go stations, 1 back
        std::vector<std::int64_t> stations; // per row: a city station index, -1 where the city has none
        std::vector<TTrip> trips;
    };
    // A walk between two city stations (indexes) in seconds; from a
    // station to itself: the time to change trips there.
    struct TWalk {
        std::int64_t from = 0;
        std::int64_t to = 0;
        std::int32_t seconds = 0;
    };
    std::string timeZone;
    std::int64_t firstDay = 0;
    std::int64_t lastDay = -1;
    std::vector<TService> services;
    std::vector<TProfile> profiles;
    std::vector<TPattern> patterns;
    std::vector<std::string> headsigns;
    std::vector<TWalk> walks; // by from, then to
};

// One city as the database holds it, before numbers are given: areas,
// lines with their two stop sequences, and stations. Indexes refer into
// the vectors; the writer turns them into row numbers in this order.
struct TCityModel {
    struct TLine {
        std::string name;
        std::size_t area = 0;
        std::vector<std::size_t> go;   // station indexes, riding order
        std::vector<std::size_t> back; // station indexes, riding order
        std::string remark;            // safe markup
    };
    struct TStation {
        std::string name;
        std::string letter;
        std::vector<std::size_t> lines; // line indexes, ascending
    };
    std::vector<std::string> areas;
    std::vector<TLine> lines;
    std::vector<TStation> stations;
    std::optional<TCityTimetable> timetable; // none: the feed's times are left out
};

// What an import found, for the summary.
// A station named apart from another of the same name.
struct TRenamedStation {
    std::string from; // the name it shares
    std::string to;   // its own, "86 St (4 5 6)"
    bool operator==(const TRenamedStation&) const = default;
};

// A station joined from stops of several names, named by all of them.
struct TJoinedStation {
    std::string name;              // "A/B"
    std::vector<std::string> from; // the names it was joined from
    bool operator==(const TJoinedStation&) const = default;
};

// A trip variant made a line of its own, with the stops only it serves.
struct TVariantLine {
    std::string line;
    std::size_t stops = 0;
    bool operator==(const TVariantLine&) const = default;
};

// The stops of a minor trip variant that joined a line.
struct TStopsJoined {
    std::vector<std::string> stations;
    std::string line;
    bool operator==(const TStopsJoined&) const = default;
};

// What one route's trip variants became: lines of their own, or stops
// joined to a line.
template <typename T>
struct TOfRoute {
    std::string route;
    std::vector<T> items;
    bool operator==(const TOfRoute&) const = default;
};

struct TImportReport {
    std::string areaMode;                  // "agency", "prefix" or "type"
    std::size_t agencies = 0;
    std::size_t routes = 0;                // rows of routes.txt taken
    std::size_t trips = 0;                 // rows of trips.txt taken
    std::uint64_t stopTimes = 0;           // rows of stop_times.txt read
    std::size_t stops = 0;                 // stops that lines stop at
    std::size_t stopsMerged = 0;           // of those, merged into another's station
    std::size_t tripsSkipped = 0;          // trips with a bad row or under two stops
    std::size_t stopTimePasses = 1;        // >1 when stop_times was not grouped by trip
    std::vector<TRenamedStation> renamed;  // "86 St", now "86 St (4 5 6)"
    std::vector<std::string> noTrips;      // routes without any trip
    std::vector<std::string> noStops;      // routes whose trips have no usable stops
    std::vector<std::string> oneDirection; // lines left with one direction (loops aside)
    std::size_t latin1Fields = 0;          // text fields not valid UTF-8, read as Latin-1
    std::size_t stopsWithoutPosition = 0;  // stops (or stations) without usable coordinates
    std::size_t tripsRepeatingSequence = 0; // trips giving one stop_sequence twice
    std::size_t stopsLeftOut = 0;          // stations only less common trip variants serve
    std::size_t transferMerges = 0;        // stations joined through transfers.txt
    std::vector<TOfRoute<TVariantLine>> variantLines; // per route: B41 (to Kings Plaza), 22 stops
    std::size_t variantLineCount = 0;      // lines made for trip variants
    std::vector<TOfRoute<TStopsJoined>> variantsJoined; // per route: minor variants' stops joined to a line
    std::vector<TJoinedStation> joinedNames; // stations of several names
    std::uint64_t warnings = 0;
    std::size_t timedTrips = 0;            // trips in the timetable (frequency runs counted once each)
    std::size_t timeProfiles = 0;          // distinct shapes of times they share
};

struct TReadOptions {
    TAreaMode areas = TAreaMode::Auto;
    // The language of the caller's messages. The names the import makes up
    // (areas such as "100–199" and "Other lines", variant labels) follow
    // the feed instead (see FeedLanguage), whatever this says.
    std::optional<TLanguage> language;
    // Stops of one name further apart than this are different stations;
    // stops linked by an in-station transfer merge up to this distance.
    double mergeDistance = 400.0;
    // When stop_times is not grouped by trip, rows of this many stop times
    // at most are held at once; the file is read again for each share.
    std::uint64_t openRowBudget = 4'000'000;
    // Called with (bytes read, bytes in all) while stop_times is read.
    std::function<void(std::uint64_t, std::uint64_t)> progress;
    // Called from every long step of the import (reading each table,
    // grouping the stops, choosing the lines, writing) at least every
    // 100 ms; throwing from it stops the import and nothing is written.
    std::function<void()> cancel;
    // Receives each warning about a skipped row (file:line: text).
    std::function<void(const std::string&)> warn;
    // Warnings shown per table; the rest are only counted.
    std::size_t warningsPerTable = 10;
    // One line per route from its most common patterns only, leaving out
    // the stops that only its other trip variants serve.
    bool mainPatternOnly = false;
    // Keep the feed's times as the city's timetable.
    bool times = true;
};

} // namespace kestrova::import
