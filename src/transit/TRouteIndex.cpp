#include "transit/TRouteIndex.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace kestrova {

namespace {

void Widen(std::int32_t value, std::int32_t& low, std::int32_t& high)
{
    if (low == TRouteIndex::NoOffset || value < low)
        low = value;
    if (high == TRouteIndex::NoOffset || value > high)
        high = value;
}

} // namespace

TRouteIndex::TRouteIndex(const TTimetable& timetable)
{
    const auto& patterns = timetable.Patterns();
    // Stations in the order patterns first reach them.
    for (const TTimedPattern& pattern : patterns)
        for (const std::int64_t sid : pattern.stations)
            if (sid != 0 && FStationOf.try_emplace(sid, static_cast<std::uint32_t>(FSids.size())).second)
                FSids.push_back(sid);

    FStopStart.push_back(0);
    FWalkFromStart.push_back(0);
    FWalkToStart.push_back(0);
    for (const std::int64_t sid : FSids) {
        for (const TPatternRow& at : timetable.At(sid))
            FStops.push_back({at.pattern.Value(), at.row});
        FStopStart.push_back(static_cast<std::uint32_t>(FStops.size()));
        for (const TWalk& walk : timetable.WalksFrom(sid))
            if (const std::uint32_t to = StationOf(walk.sid); to != NoStation)
                FWalksFrom.push_back({to, walk.seconds});
        FWalkFromStart.push_back(static_cast<std::uint32_t>(FWalksFrom.size()));
        for (const TWalk& walk : timetable.WalksTo(sid))
            if (const std::uint32_t from = StationOf(walk.sid); from != NoStation)
                FWalksTo.push_back({from, walk.seconds});
        FWalkToStart.push_back(static_cast<std::uint32_t>(FWalksTo.size()));
        FChangeTime.push_back(timetable.ChangeTime(sid));
    }

    FRowStart.push_back(0);
    FHeadwayStart.push_back(0);
    FTripStart.push_back(0);
    // Each shape of times once, where a trip first uses it.
    std::unordered_map<std::uint32_t, std::uint32_t> shapeRows;
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        const TTimedPattern& pattern = patterns[p];
        const std::size_t first = FRowStations.size();
        for (const std::int64_t sid : pattern.stations)
            FRowStations.push_back(sid == 0 ? NoStation : StationOf(sid));
        FRowBounds.resize(FRowStations.size());
        // The bounds come from the profiles the trips use, each once.
        std::set<std::uint32_t> profiles;
        std::int32_t lastEnd = 0;
        for (std::size_t t = 0; t < pattern.trips.size(); ++t) {
            const TTimedTrip& trip = pattern.trips[t];
            if (trip.headway > 0) {
                FHeadwayTrips.push_back(static_cast<std::uint32_t>(t));
                lastEnd = std::max(lastEnd, trip.end);
            }
            if (!profiles.insert(trip.profile.Value()).second)
                continue;
            for (std::size_t row = 0; row < pattern.stations.size(); ++row) {
                const TStopTime time = timetable.TimeAt(trip, row);
                TRowBounds& bounds = FRowBounds[first + row];
                if (time.departure != TStopTime::NoTime)
                    Widen(time.departure - trip.departure, bounds.minDeparture, bounds.maxDeparture);
                if (time.arrival != TStopTime::NoTime)
                    Widen(time.arrival - trip.departure, bounds.minArrival, bounds.maxArrival);
            }
        }
        FRowStart.push_back(static_cast<std::uint32_t>(FRowStations.size()));
        for (const TTimedTrip& trip : pattern.trips) {
            const auto [shape, added] = shapeRows.try_emplace(trip.profile.Value(), static_cast<std::uint32_t>(FBoardOffset.size()));
            if (added)
                for (std::size_t row = 0; row < pattern.stations.size(); ++row) {
                    const TStopTime time = timetable.TimeAt(trip, row);
                    FBoardOffset.push_back(time.Boards() ? time.departure - trip.departure : TStopTime::NoTime);
                    FAlightOffset.push_back(time.Alights() ? time.arrival - trip.departure : TStopTime::NoTime);
                }
            FTrips.push_back({trip.departure, shape->second});
        }
        FTripStart.push_back(static_cast<std::uint32_t>(FTrips.size()));
        AddRowOrder(static_cast<std::uint32_t>(p));
        FHeadwayStart.push_back(static_cast<std::uint32_t>(FHeadwayTrips.size()));
        if (pattern.trips.empty())
            FSpan.emplace_back(0, 0);
        else
            FSpan.emplace_back(pattern.trips.front().departure, std::max(pattern.trips.back().departure, lastEnd));
    }
}

void TRouteIndex::AddRowOrder(std::uint32_t pattern)
{
    const std::uint32_t firstRow = FRowStart[pattern];
    const auto rows = static_cast<std::uint32_t>(FRowStart[pattern + 1] - firstRow);
    const std::span<const TTripTimes> trips = Trips(pattern);
    FRowOrder.resize(FRowStations.size(), BoardInOrder | AlightInOrder);
    for (std::uint32_t row = 0; row < rows; ++row) {
        std::uint8_t& order = FRowOrder[firstRow + row];
        for (std::size_t t = 0; t < trips.size(); ++t) {
            const std::int32_t board = BoardTime(trips[t], row);
            const std::int32_t alight = AlightTime(trips[t], row);
            if (board == TStopTime::NoTime || (t > 0 && board < BoardTime(trips[t - 1], row)))
                order &= static_cast<std::uint8_t>(~BoardInOrder);
            if (alight == TStopTime::NoTime || (t > 0 && alight < AlightTime(trips[t - 1], row)))
                order &= static_cast<std::uint8_t>(~AlightInOrder);
        }
    }
}

std::uint32_t TRouteIndex::StationOf(std::int64_t sid) const
{
    const auto found = FStationOf.find(sid);
    return found == FStationOf.end() ? NoStation : found->second;
}

std::size_t TRouteIndex::Bytes() const
{
    const auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
    return bytes(FSids) + FStationOf.size() * (sizeof(std::int64_t) + sizeof(std::uint32_t) + 2 * sizeof(void*))
        + FStationOf.bucket_count() * sizeof(void*) + bytes(FStopStart) + bytes(FStops) + bytes(FWalkFromStart)
        + bytes(FWalksFrom) + bytes(FWalkToStart) + bytes(FWalksTo) + bytes(FChangeTime) + bytes(FRowStart)
        + bytes(FRowStations) + bytes(FRowBounds) + bytes(FHeadwayStart) + bytes(FHeadwayTrips) + bytes(FSpan)
        + bytes(FRowOrder)
        + bytes(FTripStart) + bytes(FTrips) + bytes(FBoardOffset) + bytes(FAlightOffset);
}

} // namespace kestrova
