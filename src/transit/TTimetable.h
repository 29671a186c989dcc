#pragma once

// A city's timetable as the importer stored it, held in memory: each
// pattern (one line, one direction, one sequence of stops) with its trips
// sorted by first departure, time profiles shared by trips of one shape of
// times, and the days each service runs as bit sets. Times are seconds from
// the start of the service day (noon minus twelve hours, local time); days
// are days since 1970-01-01.

#include "transit/TStrongIndex.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace kestrova {

class TRouteIndex;

using TServiceId = TStrongIndex<struct TServiceTag, std::uint32_t>;
using TProfileId = TStrongIndex<struct TProfileTag, std::uint32_t>;
using TPatternId = TStrongIndex<struct TPatternTag, std::uint32_t>;

// One run of a pattern. A trip with a headway runs every headway seconds
// from departure to end, at no exact times.
struct TTimedTrip {
    TServiceId service;
    std::int32_t departure = 0; // of the first row
    TProfileId profile;
    std::int32_t headsign = -1; // -1: none given
    std::int32_t headway = 0;
    std::int32_t end = 0;
};

struct TStopTime {
    static constexpr std::int32_t NoTime = INT32_MIN;
    std::int32_t arrival = NoTime;
    std::int32_t departure = NoTime;
    std::uint8_t flags = 0; // pickup_type, drop_off_type << 2

    [[nodiscard]] bool Boards() const { return (flags & 3) != 1 && departure != NoTime; }
    [[nodiscard]] bool Alights() const { return ((flags >> 2) & 3) != 1 && arrival != NoTime; }
};

struct TTimedPattern {
    std::int64_t bid = 0;
    std::uint8_t direction = 0;          // 0: the line's go stations, 1: back
    std::vector<std::int64_t> stations;  // sid per row; 0 where the city has no station
    std::vector<TTimedTrip> trips;       // by departure
};

// A walk from one station to another (or, read the other way, to one from
// another), in seconds.
struct TWalk {
    std::int64_t sid = 0;
    std::int32_t seconds = 0;
};

// Where a pattern stops at a station: the pattern and the row.
struct TPatternRow {
    TPatternId pattern;
    std::uint32_t row = 0;
};

class TTimetable {
public:
    // The timetable of city cid; nothing when the database has none for
    // it, or when what it holds does not hang together (a damaged or
    // made-up database shows no times rather than wrong ones).
    static std::optional<TTimetable> Load(sqlite3* db, std::int64_t cid);

    [[nodiscard]] const std::string& TimeZone() const { return FTimeZone; }
    [[nodiscard]] std::int64_t FirstDay() const { return FFirstDay; }
    [[nodiscard]] std::int64_t LastDay() const { return FLastDay; }

    [[nodiscard]] bool Runs(TServiceId service, std::int64_t day) const;

    [[nodiscard]] const std::vector<TTimedPattern>& Patterns() const { return FPatterns; }
    [[nodiscard]] const TTimedPattern& Pattern(TPatternId id) const { return FPatterns[id.Value()]; }

    // The trip's time at one row of its pattern (row < the pattern's rows).
    [[nodiscard]] TStopTime TimeAt(const TTimedTrip& trip, std::size_t row) const;

    // The patterns stopping at a station, each row once.
    [[nodiscard]] std::span<const TPatternRow> At(std::int64_t sid) const;

    [[nodiscard]] std::string_view Headsign(std::int32_t headsign) const;

    // The walks from a station to others, and to it from others (sid is
    // then where the walk starts); none where the city keeps no walks.
    [[nodiscard]] std::span<const TWalk> WalksFrom(std::int64_t sid) const;
    [[nodiscard]] std::span<const TWalk> WalksTo(std::int64_t sid) const;

    // The time a rider needs to change from one trip to another at a
    // station: the feed's own where it gives one, else a minute.
    static constexpr std::int32_t DefaultChangeTime = 60;
    [[nodiscard]] std::int32_t ChangeTime(std::int64_t sid) const;

    // What the trip planner searches, built once, by the first planner
    // that asks, and kept with the timetable.
    [[nodiscard]] const TRouteIndex& RouteIndex() const;

    // Calls visit(trip) for each trip of the pattern running on day, in
    // order of first departure.
    template <typename TVisit>
    void ForTripsOn(TPatternId pattern, std::int64_t day, TVisit&& visit) const
    {
        for (const TTimedTrip& trip : FPatterns[pattern.Value()].trips)
            if (Runs(trip.service, day))
                visit(trip);
    }

private:
    struct TServiceDays {
        std::int64_t first = 0;
        std::vector<std::uint8_t> bits;
    };

    std::string FTimeZone;
    std::int64_t FFirstDay = 0;
    std::int64_t FLastDay = -1;
    std::vector<TServiceDays> FServices;
    // Profiles flattened: profile p's rows are [FProfileStart[p], FProfileStart[p + 1]).
    std::vector<std::uint32_t> FProfileStart;
    std::vector<std::int32_t> FArrival;
    std::vector<std::int32_t> FDeparture;
    std::vector<std::uint8_t> FFlags;
    std::vector<TTimedPattern> FPatterns;
    std::vector<std::string> FHeadsigns;
    std::unordered_map<std::int64_t, std::vector<TPatternRow>> FAtStation;
    std::unordered_map<std::int64_t, std::vector<TWalk>> FWalksFrom;
    std::unordered_map<std::int64_t, std::vector<TWalk>> FWalksTo;
    std::unordered_map<std::int64_t, std::int32_t> FChangeTime;
    struct TRouteIndexSlot;
    std::shared_ptr<TRouteIndexSlot> FRouteIndex;

    bool LoadWalks(sqlite3* db, std::int64_t cid);
};

} // namespace kestrova
