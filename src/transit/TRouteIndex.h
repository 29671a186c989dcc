#pragma once

// The timetable as the trip planner searches it, built once per timetable:
// stations numbered densely, the patterns at each station, the walks and
// change times by those numbers, and per row of each pattern the earliest
// and latest offset any of its trips has there, so that the first trip to
// leave a row after a moment is found by a binary search over the trips'
// first departures and a short scan.

#include "transit/TTimetable.h"

#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrova {

class TRouteIndex {
public:
    static constexpr std::uint32_t NoStation = UINT32_MAX;
    // An offset bound of a row where no trip has the time.
    static constexpr std::int32_t NoOffset = INT32_MIN;

    struct TStop {
        std::uint32_t pattern = 0;
        std::uint32_t row = 0;
    };
    struct TEdge {
        std::uint32_t station = 0;
        std::int32_t seconds = 0;
    };
    // Per row: the smallest and largest departure and arrival of the
    // pattern's trips there, from each trip's first departure.
    struct TRowBounds {
        std::int32_t minDeparture = NoOffset;
        std::int32_t maxDeparture = NoOffset;
        std::int32_t minArrival = NoOffset;
        std::int32_t maxArrival = NoOffset;
    };

    explicit TRouteIndex(const TTimetable& timetable);

    [[nodiscard]] std::uint32_t Stations() const { return static_cast<std::uint32_t>(FSids.size()); }
    [[nodiscard]] std::uint32_t StationOf(std::int64_t sid) const;
    [[nodiscard]] std::int64_t Sid(std::uint32_t station) const { return FSids[station]; }

    [[nodiscard]] std::span<const TStop> StopsAt(std::uint32_t station) const
    {
        return Slice(FStops, FStopStart, station);
    }
    [[nodiscard]] std::span<const TEdge> WalksFrom(std::uint32_t station) const
    {
        return Slice(FWalksFrom, FWalkFromStart, station);
    }
    [[nodiscard]] std::span<const TEdge> WalksTo(std::uint32_t station) const
    {
        return Slice(FWalksTo, FWalkToStart, station);
    }
    [[nodiscard]] std::int32_t ChangeTime(std::uint32_t station) const { return FChangeTime[station]; }

    [[nodiscard]] std::uint32_t Patterns() const { return static_cast<std::uint32_t>(FRowStart.size() - 1); }
    [[nodiscard]] std::span<const std::uint32_t> RowStations(std::uint32_t pattern) const
    {
        return Slice(FRowStations, FRowStart, pattern);
    }
    [[nodiscard]] std::span<const TRowBounds> RowBounds(std::uint32_t pattern) const
    {
        return Slice(FRowBounds, FRowStart, pattern);
    }
    // The trips of a pattern that run at a headway (indexes into its trips).
    [[nodiscard]] std::span<const std::uint32_t> HeadwayTrips(std::uint32_t pattern) const
    {
        return Slice(FHeadwayTrips, FHeadwayStart, pattern);
    }

    // The first departure of the pattern's first trip, and the latest
    // first departure or end of a run at a headway of its trips (kept here,
    // beside each other, so that a look at a pattern reads no trip).
    [[nodiscard]] std::int32_t FirstTrip(std::uint32_t pattern) const { return FSpan[pattern].first; }
    [[nodiscard]] std::int32_t LastTrip(std::uint32_t pattern) const { return FSpan[pattern].second; }

    // The bytes this index holds.
    [[nodiscard]] std::size_t Bytes() const;

private:
    template <typename T>
    static std::span<const T> Slice(const std::vector<T>& values, const std::vector<std::uint32_t>& start, std::uint32_t i)
    {
        return std::span<const T>(values.data() + start[i], start[i + 1] - start[i]);
    }

    std::vector<std::int64_t> FSids;
    std::unordered_map<std::int64_t, std::uint32_t> FStationOf;
    std::vector<std::uint32_t> FStopStart;
    std::vector<TStop> FStops;
    std::vector<std::uint32_t> FWalkFromStart;
    std::vector<TEdge> FWalksFrom;
    std::vector<std::uint32_t> FWalkToStart;
    std::vector<TEdge> FWalksTo;
    std::vector<std::int32_t> FChangeTime;
    std::vector<std::uint32_t> FRowStart;
    std::vector<std::uint32_t> FRowStations;
    std::vector<TRowBounds> FRowBounds;
    std::vector<std::uint32_t> FHeadwayStart;
    std::vector<std::uint32_t> FHeadwayTrips;
    std::vector<std::pair<std::int32_t, std::int32_t>> FSpan;
};

} // namespace kestrova
