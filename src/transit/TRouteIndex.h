#pragma once

// The timetable as the trip planner searches it, built once per timetable.
//
// Stations are numbered densely. A pattern's trips are cut into routes: a
// route's trips keep their order at every row (none leaves a row, or
// reaches it, before a trip listed ahead of it), so that the first trip of
// a route to leave a row after a moment is found by a binary search over
// that row's times, and a rider on one of its trips can only gain by
// changing to an earlier trip of it further on. Feeds where trips of one
// pattern pass each other (an express run on the same stops, a slow night
// run) give a pattern several routes. A trip at a headway is a route of
// its own: its runs keep their order among themselves, and it is searched
// by arithmetic.
//
// A trip's times are read through a copy kept here: per trip its first
// departure and where its shape of times starts, and per shape the offset
// of each row's arrival and departure and whether a rider may board and
// alight there.
//
// For each pair of stations that a pattern serves one after the other (a
// hop), the shortest ride between them is kept, over the whole day and per
// hour of the service day the rides leave in, so that a search can bound
// from below how long any plan from a station to its destination takes,
// and bound it closer with the rides of the hours it searches alone (a
// timetable's slow rush-hour runs then count as slow).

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

    // A trip of a route: its first departure, where its shape's rows
    // start, its place among its pattern's trips and its service.
    struct TTripTimes {
        std::int32_t departure = 0;
        std::uint32_t rows = 0;
        std::uint32_t trip = 0;
        TServiceId service;
    };
    struct TStop {
        std::uint32_t route = 0;
        std::uint32_t row = 0;
    };
    struct TEdge {
        std::uint32_t station = 0;
        std::int32_t seconds = 0;
    };
    // A hop from (or to) a station: the station at its other end and the
    // hop's number.
    struct THop {
        std::uint32_t station = 0;
        std::uint32_t hop = 0;
    };
    // Hours of the service day kept apart for the hops; rides leaving
    // later count in the last.
    static constexpr std::uint32_t HourBands = 48;
    // A hop with no ride in an hour.
    static constexpr std::uint16_t NoRide = UINT16_MAX;
    // Per row of a route: the smallest and largest departure offset of its
    // trips where a rider may board there, and arrival offset where a rider
    // may alight, from each trip's first departure.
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

    // The routes stopping at a station, and the rows where they do.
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
    // The hops from a station to the next station of a pattern, and to a
    // station from the one before it.
    [[nodiscard]] std::span<const THop> HopsFrom(std::uint32_t station) const
    {
        return Slice(FHopsFrom, FHopFromStart, station);
    }
    [[nodiscard]] std::span<const THop> HopsTo(std::uint32_t station) const
    {
        return Slice(FHopsTo, FHopToStart, station);
    }
    [[nodiscard]] std::uint32_t Hops() const { return static_cast<std::uint32_t>(FShortestHop.size()); }
    // The shortest ride of each hop, in seconds.
    [[nodiscard]] std::span<const std::int32_t> ShortestHops() const { return FShortestHop; }
    // The shortest ride of each hop by the trips leaving it in an hour of
    // their service day (below HourBands), in seconds (at most NoRide - 1);
    // NoRide where none does.
    [[nodiscard]] std::span<const std::uint16_t> HopsInHour(std::uint32_t hour) const
    {
        return std::span<const std::uint16_t>(FHopInHour.data() + static_cast<std::size_t>(hour) * Hops(), Hops());
    }
    [[nodiscard]] std::int32_t ChangeTime(std::uint32_t station) const { return FChangeTime[station]; }

    [[nodiscard]] std::uint32_t Patterns() const { return FPatterns; }
    [[nodiscard]] std::uint32_t Routes() const { return static_cast<std::uint32_t>(FRoutePattern.size()); }
    [[nodiscard]] std::uint32_t PatternOf(std::uint32_t route) const { return FRoutePattern[route]; }
    // A route's station per row (NoStation where the city has none).
    [[nodiscard]] std::span<const std::uint32_t> RowStations(std::uint32_t route) const
    {
        return Slice(FRowStations, FPatternRowStart, FRoutePattern[route]);
    }
    [[nodiscard]] std::span<const TRowBounds> RowBounds(std::uint32_t route) const
    {
        return Slice(FRowBounds, FRouteRowStart, route);
    }
    // The route's trips, by first departure.
    [[nodiscard]] std::span<const TTripTimes> Trips(std::uint32_t route) const
    {
        return Slice(FTrips, FTripStart, route);
    }
    // The first departures of the route's trips, side by side.
    [[nodiscard]] std::span<const std::int32_t> Departures(std::uint32_t route) const
    {
        return Slice(FDepartures, FTripStart, route);
    }
    // Whether the route is one trip run at a headway.
    [[nodiscard]] bool AtHeadway(std::uint32_t route) const { return (FRouteKind[route] & HeadwayRoute) != 0; }
    // Where the shapes of the route's trips start, each once, where they
    // are few (MaxShapesKept or fewer); none where they are more.
    static constexpr std::size_t MaxShapesKept = 8;
    [[nodiscard]] std::span<const std::uint32_t> Shapes(std::uint32_t route) const
    {
        return Slice(FShapes, FShapeStart, route);
    }
    // One more than the largest service number of any trip.
    [[nodiscard]] std::uint32_t Services() const { return FServices; }
    // The first departure of the route's first trip, and the latest first
    // departure (or end of a run at a headway) of its trips.
    [[nodiscard]] std::int32_t FirstTrip(std::uint32_t route) const { return FSpan[route].first; }
    [[nodiscard]] std::int32_t LastTrip(std::uint32_t route) const { return FSpan[route].second; }

    // A trip's arrival and departure at a row (below its pattern's rows),
    // from the start of its service day, whether or not a rider may alight
    // or board there.
    [[nodiscard]] std::int32_t Arrival(const TTripTimes& trip, std::uint32_t row) const
    {
        return trip.departure + FArrival[trip.rows + row];
    }
    [[nodiscard]] std::int32_t Departure(const TTripTimes& trip, std::uint32_t row) const
    {
        return trip.departure + FDeparture[trip.rows + row];
    }
    [[nodiscard]] bool Boards(const TTripTimes& trip, std::uint32_t row) const
    {
        return (FFlags[trip.rows + row] & MayBoard) != 0;
    }
    [[nodiscard]] bool Alights(const TTripTimes& trip, std::uint32_t row) const
    {
        return (FFlags[trip.rows + row] & MayAlight) != 0;
    }

    // The bytes this index holds.
    [[nodiscard]] std::size_t Bytes() const;

private:
    static constexpr std::uint8_t MayBoard = 1;
    static constexpr std::uint8_t MayAlight = 2;
    static constexpr std::uint8_t HeadwayRoute = 1;

    void AddStations(const TTimetable& timetable);
    void AddShapes(const TTimetable& timetable);
    void AddRoutes(const TTimetable& timetable);
    void AddRoute(const TTimetable& timetable, std::uint32_t pattern, const std::vector<std::uint32_t>& trips);
    void AddStops();
    void AddHops();
    // A trip (the index-th of its pattern) as the search reads it.
    [[nodiscard]] TTripTimes TimesOf(const TTimedTrip& trip, std::uint32_t index) const;
    [[nodiscard]] bool KeepsOrder(const TTripTimes& before, const TTripTimes& after, std::size_t rows) const;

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
    std::vector<std::uint32_t> FHopFromStart;
    std::vector<THop> FHopsFrom;
    std::vector<std::uint32_t> FHopToStart;
    std::vector<THop> FHopsTo;
    std::vector<std::int32_t> FShortestHop;
    std::vector<std::uint16_t> FHopInHour; // by hour, then hop
    std::vector<std::int32_t> FChangeTime;
    std::uint32_t FPatterns = 0;
    std::vector<std::uint32_t> FPatternRowStart;
    std::vector<std::uint32_t> FRowStations;
    // Where each profile's rows start in the shape arrays (UINT32_MAX: no
    // trip uses it).
    std::vector<std::uint32_t> FShapeOf;
    std::vector<std::int32_t> FArrival;
    std::vector<std::int32_t> FDeparture;
    std::vector<std::uint8_t> FFlags;
    std::vector<std::uint32_t> FPatternRouteStart;
    std::vector<std::uint32_t> FRoutePattern;
    std::vector<std::uint8_t> FRouteKind;
    std::vector<std::uint32_t> FShapeStart;
    std::vector<std::uint32_t> FShapes;
    std::uint32_t FServices = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> FSpan;
    std::vector<std::uint32_t> FRouteRowStart;
    std::vector<TRowBounds> FRowBounds;
    std::vector<std::uint32_t> FTripStart;
    std::vector<TTripTimes> FTrips;
    std::vector<std::int32_t> FDepartures;
};

} // namespace kestrova
