/*
 * Turns a timetable into flat arrays addressed by small numbers for stations, routes, rows and
 * hops. The constructor's order matters: AddRoutes needs the shapes from AddShapes, and AddStops
 * and AddHops need both the station numbers and the finished routes. Trips of a pattern are cut
 * into routes in which no later trip passes an earlier one. Tables of varying length come with a
 * start array that opens with 0 and gains an end mark per item, so item i covers start[i] up to,
 * but not including, start[i + 1].
 */
#include "transit/TRouteIndex.h"

#include <algorithm>
#include <set>

namespace kestrova {

namespace {

// How many of a pattern's latest routes a trip is tried against before it
// starts a route of its own: a route per trip stays correct, only slower,
// and a stranger's feed cannot make the cut take quadratic time.
constexpr std::size_t RoutesTried = 32;

// NoOffset marks a bound that is not set yet, so the first value becomes both bounds: 40 and then
// 25 leave low at 25 and high at 40.
void Widen(std::int32_t value, std::int32_t& low, std::int32_t& high)
{
    if (low == TRouteIndex::NoOffset || value < low)
        low = value;
    if (high == TRouteIndex::NoOffset || value > high)
        high = value;
}

} // namespace

TRouteIndex::TRouteIndex(const TTimetable& timetable)
    : FPatterns(static_cast<std::uint32_t>(timetable.Patterns().size()))
{
    AddStations(timetable);
    AddShapes(timetable);
    AddRoutes(timetable);
    AddStops();
    AddHops();
}

void TRouteIndex::AddStations(const TTimetable& timetable)
{
    // Stations in the order patterns first reach them.
    for (const TTimedPattern& pattern : timetable.Patterns())
        for (const std::int64_t sid : pattern.stations)
            if (sid != 0 && FStationOf.try_emplace(sid, static_cast<std::uint32_t>(FSids.size())).second)
                FSids.push_back(sid);
    FWalkFromStart.push_back(0);
    FWalkToStart.push_back(0);
    // This needs a pass of its own after the numbering, because a walk may lead to a station that
    // a later pattern introduces. Walks to or from a station that no pattern serves have no number
    // and are dropped.
    for (const std::int64_t sid : FSids) {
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
    FPatternRowStart.push_back(0);
    for (const TTimedPattern& pattern : timetable.Patterns()) {
        // Rows without a station stay in place as NoStation, so row numbers here keep matching the
        // rows of the shapes.
        for (const std::int64_t sid : pattern.stations)
            FRowStations.push_back(sid == 0 ? NoStation : StationOf(sid));
        FPatternRowStart.push_back(static_cast<std::uint32_t>(FRowStations.size()));
    }
}

void TRouteIndex::AddShapes(const TTimetable& timetable)
{
    // Each shape of times once, where a trip first uses it. A time the
    // feed leaves out is taken from the other one of the row (or the row
    // before), so that each row has one arrival and one departure to keep
    // trips in order by; the flags say whether a rider may use them.
    for (const TTimedPattern& pattern : timetable.Patterns())
        for (const TTimedTrip& trip : pattern.trips) {
            const std::uint32_t profile = trip.profile.Value();
            // The table grows to the highest profile seen; UINT32_MAX marks profiles whose times
            // are not stored yet.
            if (profile >= FShapeOf.size())
                FShapeOf.resize(profile + 1, UINT32_MAX);
            if (FShapeOf[profile] != UINT32_MAX)
                continue;
            // A shape is known by the position of its first row, which is why this must be taken
            // before the rows are appended.
            FShapeOf[profile] = static_cast<std::uint32_t>(FArrival.size());
            std::int32_t last = 0;
            for (std::size_t row = 0; row < pattern.stations.size(); ++row) {
                const TStopTime time = timetable.TimeAt(trip, row);
                std::int32_t arrival = time.arrival == TStopTime::NoTime ? time.departure : time.arrival;
                std::int32_t departure = time.departure == TStopTime::NoTime ? time.arrival : time.departure;
                // Offsets count from the trip's departure, so trips at other hours can share them.
                // For a trip leaving at 28800, a row with arrival 29100 and no departure stores
                // 300 for both; a following row without any time repeats 300.
                arrival = arrival == TStopTime::NoTime ? last : arrival - trip.departure;
                departure = departure == TStopTime::NoTime ? last : departure - trip.departure;
                last = departure;
                FArrival.push_back(arrival);
                FDeparture.push_back(departure);
                FFlags.push_back(static_cast<std::uint8_t>((time.Boards() ? MayBoard : 0) | (time.Alights() ? MayAlight : 0)));
            }
        }
}

// Valid only once AddShapes has stored the trip's profile. The index is the trip's position within
// its pattern.
TRouteIndex::TTripTimes TRouteIndex::TimesOf(const TTimedTrip& trip, std::uint32_t index) const
{
    return {trip.departure, FShapeOf[trip.profile.Value()], index, trip.service};
}

// True if the later trip is nowhere ahead of the earlier one, in arrivals or departures; equal
// times still keep the order.
bool TRouteIndex::KeepsOrder(const TTripTimes& before, const TTripTimes& after, std::size_t rows) const
{
    // With one shape all rows are shifted by the same amount, so comparing the departures settles
    // every row.
    if (before.rows == after.rows)
        return after.departure >= before.departure;
    for (std::uint32_t row = 0; row < rows; ++row)
        if (Arrival(after, row) < Arrival(before, row) || Departure(after, row) < Departure(before, row))
            return false;
    return true;
}

void TRouteIndex::AddRoutes(const TTimetable& timetable)
{
    FPatternRouteStart.push_back(0);
    FRouteRowStart.push_back(0);
    FTripStart.push_back(0);
    FShapeStart.push_back(0);
    const auto& patterns = timetable.Patterns();
    for (std::uint32_t p = 0; p < patterns.size(); ++p) {
        const TTimedPattern& pattern = patterns[p];
        // Trips in the pattern's order go to the first of its latest
        // routes whose last trip they do not pass.
        std::vector<std::vector<std::uint32_t>> routes;
        std::vector<std::uint32_t> headway;
        for (std::uint32_t t = 0; t < pattern.trips.size(); ++t) {
            const TTimedTrip& trip = pattern.trips[t];
            // A headway trip must stay alone, since AddRoute marks a route as HeadwayRoute only if
            // it holds a single trip. These routes follow the pattern's ordinary ones.
            if (trip.headway > 0) {
                headway.push_back(t);
                continue;
            }
            const TTripTimes times = TimesOf(trip, t);
            bool placed = false;
            // With 40 routes the scan starts at 8 and tries routes 8 to 39; with 32 or fewer it
            // starts at 0.
            for (std::size_t r = routes.size() > RoutesTried ? routes.size() - RoutesTried : 0; r < routes.size() && !placed; ++r) {
                // Comparing with the last trip is enough: that trip is already nowhere ahead of
                // those before it, row by row.
                const std::uint32_t last = routes[r].back();
                if (KeepsOrder(TimesOf(pattern.trips[last], last), times, pattern.stations.size())) {
                    routes[r].push_back(t);
                    placed = true;
                }
            }
            if (!placed)
                routes.push_back({t});
        }
        for (const auto& trips : routes)
            AddRoute(timetable, p, trips);
        for (const std::uint32_t t : headway)
            AddRoute(timetable, p, {t});
        FPatternRouteStart.push_back(static_cast<std::uint32_t>(FRoutePattern.size()));
    }
}

void TRouteIndex::AddRoute(const TTimetable& timetable, std::uint32_t pattern, const std::vector<std::uint32_t>& trips)
{
    const TTimedPattern& timed = timetable.Patterns()[pattern];
    const std::size_t rows = timed.stations.size();
    FRoutePattern.push_back(pattern);
    const std::size_t first = FRowBounds.size();
    FRowBounds.resize(first + rows);
    std::set<std::uint32_t> shapes;
    std::int32_t last = 0;
    for (const std::uint32_t t : trips) {
        const TTimedTrip& trip = timed.trips[t];
        const TTripTimes times = TimesOf(trip, t);
        FTrips.push_back(times);
        FDepartures.push_back(times.departure);
        // Ends as the highest service number plus one: services 0 to 4 give 5.
        FServices = std::max(FServices, trip.service.Value() + 1);
        // A headway trip stands for repeated runs, so it extends the span to its end and not just
        // to its first departure.
        last = std::max(last, trip.headway > 0 ? trip.end : trip.departure);
        // Bounds are offsets and depend on the shape alone, so further trips of a known shape
        // cannot change them.
        if (!shapes.insert(times.rows).second)
            continue;
        // A departure of 0 makes the time helpers return plain offsets from the start of a trip.
        const TTripTimes atZero{0, times.rows, t, trip.service};
        for (std::uint32_t row = 0; row < rows; ++row) {
            TRowBounds& bounds = FRowBounds[first + row];
            if (Boards(atZero, row))
                Widen(Departure(atZero, row), bounds.minDeparture, bounds.maxDeparture);
            if (Alights(atZero, row))
                Widen(Arrival(atZero, row), bounds.minArrival, bounds.maxArrival);
        }
    }
    FTripStart.push_back(static_cast<std::uint32_t>(FTrips.size()));
    FRouteRowStart.push_back(static_cast<std::uint32_t>(FRowBounds.size()));
    // Beyond the limit no shapes are stored, but the end mark is still pushed, so the route has an
    // empty slice and the slices of later routes stay aligned.
    if (shapes.size() <= MaxShapesKept)
        FShapes.insert(FShapes.end(), shapes.begin(), shapes.end());
    FShapeStart.push_back(static_cast<std::uint32_t>(FShapes.size()));
    FRouteKind.push_back(trips.size() == 1 && timed.trips[trips.front()].headway > 0 ? HeadwayRoute : 0);
    FSpan.emplace_back(trips.empty() ? 0 : timed.trips[trips.front()].departure, last);
}

void TRouteIndex::AddStops()
{
    // Stops are gathered per station first, because the loops run by pattern while FStops is laid
    // out by station. Each station's stops come out by rising route and then row, and a route that
    // calls twice at a station appears twice.
    std::vector<std::vector<TStop>> at(FSids.size());
    for (std::uint32_t p = 0; p < FPatterns; ++p) {
        const auto stations = Slice(FRowStations, FPatternRowStart, p);
        for (std::uint32_t route = FPatternRouteStart[p]; route < FPatternRouteStart[p + 1]; ++route)
            for (std::uint32_t row = 0; row < stations.size(); ++row)
                if (stations[row] != NoStation)
                    at[stations[row]].push_back({route, row});
    }
    FStopStart.push_back(0);
    for (const auto& stops : at) {
        FStops.insert(FStops.end(), stops.begin(), stops.end());
        FStopStart.push_back(static_cast<std::uint32_t>(FStops.size()));
    }
}

void TRouteIndex::AddHops()
{
    // Hops are numbered as routes first pass them.
    std::unordered_map<std::uint64_t, std::uint32_t> number;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ends;
    struct TRowHop {
        std::uint32_t fromRow = 0;
        std::uint32_t row = 0;
        std::uint32_t hop = 0;
    };
    std::vector<std::vector<TRowHop>> routeHops(Routes());
    for (std::uint32_t route = 0; route < Routes(); ++route) {
        const auto stations = RowStations(route);
        std::uint32_t fromRow = NoStation;
        for (std::uint32_t row = 0; row < stations.size(); ++row) {
            if (stations[row] == NoStation)
                continue;
            // Rows without a station are passed over, so A, none, B still makes the hop A to B. A
            // station repeated directly makes no hop, but the next hop then leaves from its later
            // row.
            if (fromRow != NoStation && stations[fromRow] != stations[row]) {
                // The from station fills the upper 32 bits and the to station the lower, so 3 to 5
                // and 5 to 3 are different hops.
                const std::uint64_t key = (static_cast<std::uint64_t>(stations[fromRow]) << 32) | stations[row];
                const auto [at, added] = number.try_emplace(key, static_cast<std::uint32_t>(ends.size()));
                if (added)
                    ends.emplace_back(stations[fromRow], stations[row]);
                routeHops[route].push_back({fromRow, row, at->second});
            }
            fromRow = row;
        }
    }
    const std::size_t hops = ends.size();
    FShortestHop.assign(hops, INT32_MAX);
    // NoRide means that no trip leaves on the hop in that hour. Rides are capped at NoRide - 1
    // below, so a long one cannot be mistaken for it.
    FHopInHour.assign(hops * HourBands, NoRide);
    const auto hourOf = [](std::int64_t time) {
        // Times below zero count in the first band and times past the last band in the last one,
        // which keeps the table index in range.
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(time / 3600, 0, HourBands - 1));
    };
    // A ride counts from the later of its times at the first station to the
    // earlier at the second, so that the hops along a ride add up to no
    // more than the ride, whatever the feed.
    for (std::uint32_t route = 0; route < Routes(); ++route) {
        const auto trips = Trips(route);
        for (const TTripTimes& trip : trips) {
            // A trip at a headway leaves each hop at each hour of its runs.
            const std::int32_t runs = AtHeadway(route) ? LastTrip(route) - trip.departure : 0;
            for (const TRowHop& at : routeHops[route]) {
                // Arriving at 100, leaving at 160 and reaching the next station at 400, to leave
                // it at 430, counts as 400 - 160 = 240 seconds. A negative result becomes 0.
                const std::int32_t leave = std::max(Arrival(trip, at.fromRow), Departure(trip, at.fromRow));
                const std::int32_t reach = std::min(Arrival(trip, at.row), Departure(trip, at.row));
                const std::int32_t seconds = std::clamp(reach - leave, 0, NoRide - 1);
                FShortestHop[at.hop] = std::min(FShortestHop[at.hop], seconds);
                const std::int64_t leaves = Departure(trip, at.fromRow);
                // Without a headway, runs is 0 and only the hour of departure is touched. A
                // departure at 3000 with 5000 seconds of runs covers hours 0, 1 and 2.
                for (std::uint32_t hour = hourOf(leaves); hour <= hourOf(leaves + runs); ++hour) {
                    // All hops of one hour lie side by side, so hops is the stride between hours.
                    std::uint16_t& inHour = FHopInHour[static_cast<std::size_t>(hour) * hops + at.hop];
                    inHour = std::min(inHour, static_cast<std::uint16_t>(seconds));
                }
            }
        }
    }
    // Sorts the hops by station through counting. Counts are stored one place up, and the running
    // sum turns them into starts: counts 2, 0, 3 become 0, 2, 2, 5. Each edge holds the station at
    // the other end and the hop's number, which stays the same in both directions.
    const auto fill = [&](std::vector<std::uint32_t>& start, std::vector<THop>& edges, bool forwards) {
        start.assign(FSids.size() + 1, 0);
        for (const auto& [from, to] : ends)
            ++start[(forwards ? from : to) + 1];
        for (std::size_t s = 0; s < FSids.size(); ++s)
            start[s + 1] += start[s];
        edges.resize(hops);
        // The write positions advance in a copy, because start itself has to keep the slice
        // limits.
        std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
        for (std::uint32_t hop = 0; hop < hops; ++hop) {
            const auto [from, to] = ends[hop];
            edges[next[forwards ? from : to]++] = {forwards ? to : from, hop};
        }
    };
    fill(FHopFromStart, FHopsFrom, true);
    fill(FHopToStart, FHopsTo, false);
}

// NoStation is the answer for a sid that is not in any pattern; AddStations relies on it to drop
// walks.
std::uint32_t TRouteIndex::StationOf(std::int64_t sid) const
{
    const auto found = FStationOf.find(sid);
    return found == FStationOf.end() ? NoStation : found->second;
}

// An estimate: vectors count with their capacity, and the map with a key, a value and two pointers
// per entry plus one pointer per bucket. A new table has to be added to this sum by hand.
std::size_t TRouteIndex::Bytes() const
{
    const auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
    return bytes(FSids) + FStationOf.size() * (sizeof(std::int64_t) + sizeof(std::uint32_t) + 2 * sizeof(void*))
        + FStationOf.bucket_count() * sizeof(void*) + bytes(FStopStart) + bytes(FStops) + bytes(FWalkFromStart)
        + bytes(FWalksFrom) + bytes(FWalkToStart) + bytes(FWalksTo) + bytes(FHopFromStart) + bytes(FHopsFrom)
        + bytes(FHopToStart) + bytes(FHopsTo) + bytes(FShortestHop) + bytes(FHopInHour) + bytes(FChangeTime) + bytes(FPatternRowStart) + bytes(FRowStations)
        + bytes(FShapeOf) + bytes(FArrival) + bytes(FDeparture) + bytes(FFlags) + bytes(FPatternRouteStart)
        + bytes(FRoutePattern) + bytes(FRouteKind) + bytes(FShapeStart) + bytes(FShapes) + bytes(FSpan) + bytes(FRouteRowStart) + bytes(FRowBounds)
        + bytes(FTripStart) + bytes(FTrips) + bytes(FDepartures);
}

} // namespace kestrova
