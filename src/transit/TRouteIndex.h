#pragma once

// The timetable as the trip planner searches it, built once per timetable:
// stations numbered densely, the patterns at each station, the walks and
// change times by those numbers, and per row of each pattern the earliest
// and latest offset any of its trips has there, so that the first trip to
// leave a row after a moment is found by a binary search over the trips'
// first departures and a short scan.
//
// The search reads a trip's times through a copy kept here: per trip its
// first departure and where its shape of times starts, side by side in
// the pattern's order, and per shape the offset of each row where a rider
// may board and alight, so that the binary searches over a pattern's trips
// touch few cache lines and a time is read without a call.
//
// A row whose trips keep their order there (no trip overtakes another, and
// each may be boarded, or left, there) is marked, so that the first trip
// there after a moment is a binary search over the trips of that row.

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

    struct TTripTimes {
        std::int32_t departure = 0; // the trip's first departure
        std::uint32_t rows = 0;     // where its shape's rows start
    };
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

    // The pattern's trips, in its order.
    [[nodiscard]] std::span<const TTripTimes> Trips(std::uint32_t pattern) const
    {
        return Slice(FTrips, FTripStart, pattern);
    }
    // A trip's time at a row (below the pattern's rows) where a rider may
    // board (alight), from the start of its service day; TStopTime::NoTime
    // where it has none there or a rider may not.
    [[nodiscard]] std::int32_t BoardTime(const TTripTimes& trip, std::uint32_t row) const
    {
        const std::int32_t offset = FBoardOffset[trip.rows + row];
        return offset == TStopTime::NoTime ? offset : trip.departure + offset;
    }
    [[nodiscard]] std::int32_t AlightTime(const TTripTimes& trip, std::uint32_t row) const
    {
        const std::int32_t offset = FAlightOffset[trip.rows + row];
        return offset == TStopTime::NoTime ? offset : trip.departure + offset;
    }

    // Whether the row's boarding (alighting) times of the pattern's trips
    // are all there (and a rider may board, or alight, there) and do not
    // go down from one trip to the next, in the trips' order.
    [[nodiscard]] bool BoardSorted(std::uint32_t pattern, std::uint32_t row) const
    {
        return (FRowOrder[FRowStart[pattern] + row] & BoardInOrder) != 0;
    }
    [[nodiscard]] bool AlightSorted(std::uint32_t pattern, std::uint32_t row) const
    {
        return (FRowOrder[FRowStart[pattern] + row] & AlightInOrder) != 0;
    }

    // The bytes this index holds.
    [[nodiscard]] std::size_t Bytes() const;

private:
    static constexpr std::uint8_t BoardInOrder = 1;
    static constexpr std::uint8_t AlightInOrder = 2;

    void AddRowOrder(std::uint32_t pattern);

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
    std::vector<std::uint8_t> FRowOrder;
    std::vector<std::uint32_t> FTripStart;
    std::vector<TTripTimes> FTrips;
    std::vector<std::int32_t> FBoardOffset;
    std::vector<std::int32_t> FAlightOffset;
};

} // namespace kestrova
