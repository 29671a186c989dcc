#include "transit/TTimedRouter.h"

#include "transit/TRouteIndex.h"
#include "transit/TServiceClock.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace kestrova {

// The search runs in rounds: round k finds what k rides reach. Each round
// scans the routes (a pattern's trips that keep their order, see
// TRouteIndex) stopping at the stations the round before improved, from
// the first such row on, riding the first trip that can be caught there
// and switching to an earlier one where one can be caught further on; then
// it changes at each station reached (after the station's change time) and
// walks from it to its neighbours (one walk between two rides).
//
// Once the destination is reached, a station is left alone where even the
// shortest rides and walks from it (a lower bound from Dijkstra's search
// over the hops of the hours searched) cannot beat that time. The routes
// to the destination are scanned first in each round, so that its time
// bounds the rest of the round.
//
// Arriving by a moment is the same search run backwards in time: from the
// destination, routes are scanned against their direction, a trip is
// "boarded" where a rider would leave it and "left" where a rider would
// board it, and times are negated, so that in both directions a smaller
// time is better. Times of the search are seconds from the asked moment
// (negated backwards), which keeps them small.
//
// Over a window of departures the search runs once per departure, from
// the last to the first, keeping its labels: a plan found for a later
// departure serves an earlier one too, so each run only finds plans that
// arrive earlier than any from later departures, with as many rides. A
// run after the first rides only the routes leaving at its start: the
// others catch the trips they caught in the run before.

namespace {

constexpr std::int32_t Never = std::numeric_limits<std::int32_t>::max() / 2;
// A plan may arrive at most this long after the last moment asked for
// (or leave this long before, arriving by).
constexpr std::int32_t Horizon = 30 * 3600;
constexpr std::int32_t MaxWindow = 24 * 3600;
constexpr std::uint32_t MaxRounds = 16;
// How far past the moment (or the window) the search bounds plans by the
// rides of those hours alone.
constexpr std::int32_t Near = 3 * 3600;

// How a station was reached by a ride: the trip's run and the rows (as
// the trip runs) boarded and left.
struct TRideFrom {
    std::uint32_t route = 0;
    std::uint32_t trip = 0; // into the route's trips
    std::int32_t runStart = 0; // the run's first departure
    std::uint32_t day = 0;     // into the search's days
    std::uint32_t boardRow = 0;
    std::uint32_t alightRow = 0;
};

// How a station became a place to board from: the start (station is
// NoStation), a change after a ride to it (walk < 0), or a walk from
// station after a ride there.
struct TReadyFrom {
    std::uint32_t station = TRouteIndex::NoStation;
    std::int32_t walk = -1;
};

struct TStep {
    bool walk = false;
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    std::int32_t seconds = 0;
    TRideFrom ride;
};

template <bool Reverse>
class TSearch {
public:
    TSearch(const TTimetable& timetable, const TRouteIndex& index, std::vector<std::int64_t> days,
        std::vector<std::int32_t> dayRel, std::int64_t base, std::uint32_t source, std::uint32_t target,
        std::uint32_t rounds, std::int32_t limit, std::int32_t near, bool window)
        : FTimetable(timetable)
        , FIndex(index)
        , FDays(std::move(days))
        , FDayRel(std::move(dayRel))
        , FBase(base)
        , FSource(source)
        , FTarget(target)
        , FRounds(rounds)
        , FLimit(limit)
        , FStations(index.Stations())
        , FRide((rounds + 1) * FStations, Never)
        , FUpRide((rounds + 1) * FStations, Never)
        , FReady((rounds + 1) * FStations, Never)
        , FUpReady((rounds + 1) * FStations, Never)
        , FReadyBefore(window ? (rounds + 1) * FStations : 0, Never)
        , FReadyRun(window ? (rounds + 1) * FStations : 0, 0)
        , FRideFrom((rounds + 1) * FStations)
        , FReadyFrom((rounds + 1) * FStations)
        , FTargetAt(rounds + 1, Never)
        , FUpTarget(rounds + 1, Never)
        , FTargetFrom(rounds + 1)
        , FMarked(FStations, 0)
        , FImproved(FStations, 0)
        , FMarkedRows(index.Routes(), {NoRow, NoRow})
        , FToTarget(index.Routes(), 0)
        , FBoardHere(FStations, 0)
        , FNear(near)
        , FRuns(static_cast<std::size_t>(index.Services()) * FDays.size(), 0)
    {
        AddNearLowerBounds();
        const auto toTarget = [&](std::uint32_t station) {
            for (const TRouteIndex::TStop& stop : FIndex.StopsAt(station))
                FToTarget[stop.route] = 1;
        };
        toTarget(FTarget);
        for (const TRouteIndex::TEdge& walk : Reverse ? FIndex.WalksFrom(FTarget) : FIndex.WalksTo(FTarget))
            toTarget(walk.station);
    }

    // One run from a start (in the search's time); each plan it finds that
    // beats those of earlier runs in arrival, for its number of rides.
    // `boards` (or nullptr) are the only routes, and their rows, where a
    // trip leaves at the start (or a walk after it): in a window, the runs
    // before this one have ridden the others from the same trips.
    void Run(std::int32_t start, std::vector<TTimedPlan>& plans, const std::vector<TRouteIndex::TStop>* boards = nullptr)
    {
        const std::vector<std::int32_t> before = FTargetAt;
        ++FRun;
        std::vector<std::uint32_t> marked;
        TryReady(0, FSource, start, TReadyFrom{}, marked);
        for (const TRouteIndex::TEdge& walk : Walks(FSource))
            TryReady(0, walk.station, start + walk.seconds, TReadyFrom{FSource, walk.seconds}, marked);
        for (std::uint32_t k = 1; k <= FRounds && !marked.empty(); ++k) {
            std::vector<std::uint32_t> routes;
            if (k == 1 && boards)
                for (const TRouteIndex::TStop& stop : *boards)
                    MarkRow(stop, routes);
            std::vector<std::uint32_t> boardable;
            for (const std::uint32_t s : marked) {
                FMarked[s] = 0;
                // Marked before the target's time of the round before was
                // known, and no longer of use.
                if (Hopeless(s, FReady[Slot(s, k - 1)], FUpTarget[k]))
                    continue;
                FBoardHere[s] = 1;
                boardable.push_back(s);
                if (k > 1 || !boards)
                    for (const TRouteIndex::TStop& stop : FIndex.StopsAt(s))
                        MarkRow(stop, routes);
            }
            marked.clear();
            // The routes to the target (or a walk from it) first, so that
            // the target's new time bounds the scans of the others, and
            // every station marked for the next round.
            std::stable_partition(routes.begin(), routes.end(), [&](std::uint32_t r) { return FToTarget[r] != 0; });
            std::vector<std::uint32_t> improved;
            bool reached = false;
            for (const std::uint32_t r : routes) {
                if (!reached && !FToTarget[r]) {
                    ReachTarget(k, improved);
                    reached = true;
                }
                Scan(r, FMarkedRows[r].first, FMarkedRows[r].second, k, improved);
                FMarkedRows[r] = {NoRow, NoRow};
            }
            if (!reached)
                ReachTarget(k, improved);
            for (const std::uint32_t s : boardable)
                FBoardHere[s] = 0;
            for (const std::uint32_t s : improved) {
                FImproved[s] = 0;
                const std::int32_t at = FRide[Slot(s, k)];
                TryReady(k, s, at + FIndex.ChangeTime(s), TReadyFrom{s, -1}, marked);
                for (const TRouteIndex::TEdge& walk : Walks(s))
                    TryReady(k, walk.station, at + walk.seconds, TReadyFrom{s, walk.seconds}, marked);
            }
            if (k == FRounds)
                for (const std::uint32_t s : marked)
                    FMarked[s] = 0;
        }
        for (std::uint32_t k = 1; k <= FRounds; ++k)
            if (FTargetAt[k] < before[k])
                plans.push_back(PlanOf(k));
    }

private:
    static constexpr std::uint32_t NoRow = UINT32_MAX;

    // The target from the stations a round's rides reached, by those rides
    // or a walk after them. Only routes stopping at the target or a walk
    // from it improve these stations.
    void ReachTarget(std::uint32_t k, const std::vector<std::uint32_t>& improved)
    {
        for (const std::uint32_t s : improved) {
            const std::int32_t at = FRide[Slot(s, k)];
            if (s == FTarget)
                TryTarget(k, at, TReadyFrom{s, -1});
            for (const TRouteIndex::TEdge& walk : Walks(s))
                if (walk.station == FTarget)
                    TryTarget(k, at + walk.seconds, TReadyFrom{s, walk.seconds});
        }
    }

    // Adds a row to the rows of its route to scan in the round.
    void MarkRow(const TRouteIndex::TStop& stop, std::vector<std::uint32_t>& routes)
    {
        auto& [first, last] = FMarkedRows[stop.route];
        if (first == NoRow) {
            routes.push_back(stop.route);
            first = last = stop.row;
        }
        if (Reverse ? stop.row > first : stop.row < first)
            first = stop.row;
        if (Reverse ? stop.row < last : stop.row > last)
            last = stop.row;
    }

    // Labels are kept per station and round, a station's rounds side by
    // side, as the search reads and writes them together: the best time
    // reached by a ride in that round (FRide), the best in that round or
    // before (FUpRide), and the same for being ready to board (FReady,
    // FUpReady).
    std::size_t Slot(std::uint32_t station, std::uint32_t round) const
    {
        return static_cast<std::size_t>(station) * (FRounds + 1) + round;
    }

    std::span<const TRouteIndex::TEdge> Walks(std::uint32_t station) const
    {
        return Reverse ? FIndex.WalksTo(station) : FIndex.WalksFrom(station);
    }

    // Whether a trip's service runs on a day of the search, looked up
    // once per query: trips of few services are looked at over and over.
    bool Runs(TServiceId service, std::uint32_t day) const
    {
        std::uint8_t& runs = FRuns[static_cast<std::size_t>(service.Value()) * FDays.size() + day];
        if (runs == 0)
            runs = FTimetable.Runs(service, FDays[day]) ? 2 : 1;
        return runs == 2;
    }

    std::int32_t SearchTime(std::int64_t relative) const
    {
        return static_cast<std::int32_t>(Reverse ? -relative : relative);
    }

    // Whether a label at a station in the search's time can still lead to
    // a plan arriving before `bound`: the shortest rides and walks from it
    // to the target take at least its lower bound.
    // Before the target is reached there is no bound; where the bound is
    // past the near rides, the bounds of the whole day's rides count.
    bool Hopeless(std::uint32_t s, std::int32_t at, std::int32_t bound) const
    {
        if (bound >= Never)
            return false;
        if (bound <= FNear)
            return static_cast<std::int64_t>(at) + FNearLower[s] >= bound;
        if (FLower.empty())
            FLower = LowerBounds(FIndex.ShortestHops());
        return static_cast<std::int64_t>(at) + FLower[s] >= bound;
    }

    // A lower bound of the time from each station to the target (from the
    // origin to each station, backwards): the shortest rides between
    // stations and the walks, without waits or change times.
    // Lower bounds of the time from each station to the target (from the
    // origin to each station, backwards): Dijkstra's search over the hops,
    // at the given seconds (Never: not ridden), and the walks, without
    // waits or change times.
    std::vector<std::int32_t> LowerBounds(std::span<const std::int32_t> hopSeconds) const
    {
        // The queue holds buckets of 32 seconds, each a list through
        // `entries`; a station taken from a bucket before its bound there is
        // final is taken again when it improves, so the bounds are exact.
        constexpr std::int32_t Width = 32;
        std::vector<std::int32_t> lower(FStations, Never);
        std::vector<std::int32_t> taken(FStations, -1);
        std::vector<std::uint32_t> head(static_cast<std::size_t>(FLimit / Width) + 1, UINT32_MAX);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> entries; // station, next in its bucket
        entries.reserve(static_cast<std::size_t>(FStations) * 2);
        const auto reach = [&](std::uint32_t station, std::int32_t to) {
            if (to < lower[station] && to < FLimit) {
                lower[station] = to;
                const auto bucket = static_cast<std::size_t>(to / Width);
                entries.emplace_back(station, head[bucket]);
                head[bucket] = static_cast<std::uint32_t>(entries.size() - 1);
            }
        };
        reach(FTarget, 0);
        for (std::size_t bucket = 0; bucket < head.size(); ++bucket)
            while (head[bucket] != UINT32_MAX) {
                const std::uint32_t s = entries[head[bucket]].first;
                head[bucket] = entries[head[bucket]].second;
                const std::int32_t at = lower[s];
                // Improved into a later entry, or taken at this bound.
                if (static_cast<std::size_t>(at / Width) != bucket || taken[s] == at)
                    continue;
                taken[s] = at;
                for (const TRouteIndex::THop& hop : Reverse ? FIndex.HopsFrom(s) : FIndex.HopsTo(s))
                    if (hopSeconds[hop.hop] != Never)
                        reach(hop.station, at + hopSeconds[hop.hop]);
                for (const TRouteIndex::TEdge& walk : Reverse ? FIndex.WalksFrom(s) : FIndex.WalksTo(s))
                    reach(walk.station, at + walk.seconds);
            }
        return lower;
    }

    // The lower bounds from the rides within the search's first `FNear`
    // seconds: a plan arriving by then rides no other. A hop's ride there
    // is the shortest of those leaving it in the hours of the service days
    // that the search's first `FNear` seconds cover.
    void AddNearLowerBounds()
    {
        std::vector<bool> hours(TRouteIndex::HourBands, false);
        for (const std::int32_t rel : FDayRel) {
            // Search times 0 to FNear are, from the day's start, these.
            const std::int64_t low = Reverse ? -static_cast<std::int64_t>(rel) - FNear : -static_cast<std::int64_t>(rel);
            const std::int64_t high = low + FNear;
            if (high < 0)
                continue;
            const auto first = static_cast<std::uint32_t>(std::clamp<std::int64_t>(low / 3600, 0, TRouteIndex::HourBands - 1));
            const auto last = static_cast<std::uint32_t>(std::clamp<std::int64_t>(high / 3600, 0, TRouteIndex::HourBands - 1));
            for (std::uint32_t hour = first; hour <= last; ++hour)
                hours[hour] = true;
        }
        std::vector<std::int32_t> seconds(FIndex.Hops(), Never);
        for (std::uint32_t hour = 0; hour < TRouteIndex::HourBands; ++hour) {
            if (!hours[hour])
                continue;
            const std::span<const std::uint16_t> inHour = FIndex.HopsInHour(hour);
            for (std::size_t hop = 0; hop < inHour.size(); ++hop)
                if (inHour[hop] != TRouteIndex::NoRide)
                    seconds[hop] = std::min(seconds[hop], static_cast<std::int32_t>(inHour[hop]));
        }
        FNearLower = LowerBounds(seconds);
    }

    // The time a trip's run, `shift` seconds after its first departure,
    // is boarded (in the search's sense: left, backwards) at a row, if a
    // rider may.
    bool Enter(const TRouteIndex::TTripTimes& trip, std::uint32_t row, std::int32_t shift, std::uint32_t day, std::int32_t& at) const
    {
        if (Reverse ? !FIndex.Alights(trip, row) : !FIndex.Boards(trip, row))
            return false;
        at = SearchTime(static_cast<std::int64_t>(FDayRel[day]) + shift + (Reverse ? FIndex.Arrival(trip, row) : FIndex.Departure(trip, row)));
        return true;
    }

    // The time the run is left (in the search's sense) at a row, if a rider
    // may.
    bool Leave(const TRouteIndex::TTripTimes& trip, std::uint32_t row, std::int32_t shift, std::uint32_t day, std::int32_t& at) const
    {
        if (Reverse ? !FIndex.Boards(trip, row) : !FIndex.Alights(trip, row))
            return false;
        at = SearchTime(static_cast<std::int64_t>(FDayRel[day]) + shift + (Reverse ? FIndex.Departure(trip, row) : FIndex.Arrival(trip, row)));
        return true;
    }

    // The time the run passes a row in the search's sense, whether or not
    // a rider may board there: its trips keep their order by it.
    std::int32_t Passes(const TRouteIndex::TTripTimes& trip, std::uint32_t row, std::int32_t shift, std::uint32_t day) const
    {
        return SearchTime(static_cast<std::int64_t>(FDayRel[day]) + shift + (Reverse ? FIndex.Arrival(trip, row) : FIndex.Departure(trip, row)));
    }

    // The run of a route that can be boarded at a row at `ready` or after
    // and is there first, if it is there before `best`. `riding` (or
    // nullptr) is the run ridden: the route's trips keep their order, so
    // on its day no later one need be looked at.
    bool FirstRun(std::uint32_t r, std::uint32_t row, std::int32_t ready, std::int32_t& best, TRideFrom& found,
        const TRideFrom* riding) const
    {
        // The offsets of the row's times from the trips' first departures
        // where a rider may board (alight, backwards): from the route's few
        // shapes, which stay in cache, else from the route's row bounds.
        std::int32_t low = TRouteIndex::NoOffset;
        std::int32_t high = TRouteIndex::NoOffset;
        if (const auto shapes = FIndex.Shapes(r); !shapes.empty()) {
            for (const std::uint32_t rows : shapes) {
                const TRouteIndex::TTripTimes shape{0, rows, 0, {}};
                if (Reverse ? !FIndex.Alights(shape, row) : !FIndex.Boards(shape, row))
                    continue;
                const std::int32_t offset = Reverse ? FIndex.Arrival(shape, row) : FIndex.Departure(shape, row);
                low = low == TRouteIndex::NoOffset ? offset : std::min(low, offset);
                high = high == TRouteIndex::NoOffset ? offset : std::max(high, offset);
            }
            if (low == TRouteIndex::NoOffset)
                return false;
        } else {
            const TRouteIndex::TRowBounds bounds = FIndex.RowBounds(r)[row];
            low = Reverse ? bounds.minArrival : bounds.minDeparture;
            high = Reverse ? bounds.maxArrival : bounds.maxDeparture;
            if (low == TRouteIndex::NoOffset)
                return false;
        }
        const std::span<const TRouteIndex::TTripTimes> trips = FIndex.Trips(r);
        const std::int64_t firstTrip = FIndex.FirstTrip(r);
        const std::int64_t lastTrip = FIndex.LastTrip(r);
        const bool headway = FIndex.AtHeadway(r);
        bool any = false;
        const auto days = static_cast<std::uint32_t>(FDays.size());
        for (std::uint32_t i = 0; i < days; ++i) {
            // Days in the order their runs come in the search's time: a
            // day whose runs have all passed is skipped, and once a run is
            // found the days after cannot beat it.
            const std::uint32_t d = Reverse ? days - 1 - i : i;
            const std::int64_t rel = FDayRel[d];
            if (Reverse ? -(rel + firstTrip + low) < ready : rel + lastTrip + high < ready)
                continue;
            if (Reverse ? -(rel + lastTrip + high) >= best : rel + firstTrip + low >= best)
                break;
            if (headway) {
                any = FirstHeadwayRun(r, row, d, ready, best, found) || any;
                continue;
            }
            // The trips' first departures are in order, and a trip is at
            // the row within the row's offsets of its first departure:
            // from the first trip that could be there at `ready` or after
            // (backwards: the last one that could be there at -`ready` or
            // before) on to the first that is, runs on the day and may be
            // boarded there.
            const std::span<const std::int32_t> departures = FIndex.Departures(r);
            std::size_t lo = 0;
            std::size_t hi = trips.size();
            if (riding && riding->day == d)
                (Reverse ? lo : hi) = Reverse ? riding->trip : riding->trip + 1;
            // From there, the trips in the order the search's time takes
            // them (backwards it goes down along the trips).
            std::size_t count = 0;
            if constexpr (!Reverse) {
                const std::int64_t earliest = ready - rel - high;
                lo = static_cast<std::size_t>(std::lower_bound(departures.begin() + static_cast<std::ptrdiff_t>(lo),
                                                  departures.begin() + static_cast<std::ptrdiff_t>(hi), earliest)
                    - departures.begin());
                count = trips.size() - lo;
            } else {
                const std::int64_t latest = -static_cast<std::int64_t>(ready) - rel - low;
                hi = static_cast<std::size_t>(std::upper_bound(departures.begin() + static_cast<std::ptrdiff_t>(lo),
                                                  departures.begin() + static_cast<std::ptrdiff_t>(hi), latest)
                    - departures.begin());
                count = hi;
            }
            for (std::size_t n = 0; n < count; ++n) {
                const std::size_t t = Reverse ? hi - 1 - n : lo + n;
                const std::int32_t at = Passes(trips[t], row, 0, d);
                if (at < ready)
                    continue;
                if (at >= best)
                    break;
                if (!(Reverse ? FIndex.Alights(trips[t], row) : FIndex.Boards(trips[t], row)) || !Runs(trips[t].service, d))
                    continue;
                best = at;
                found = {r, static_cast<std::uint32_t>(t), trips[t].departure, d, row, row};
                any = true;
                break;
            }
        }
        return any;
    }

    // The first run of a trip at a headway there at `ready` or after on a
    // day, if it is there before `best`.
    bool FirstHeadwayRun(std::uint32_t r, std::uint32_t row, std::uint32_t d, std::int32_t ready, std::int32_t& best,
        TRideFrom& found) const
    {
        const TRouteIndex::TTripTimes& times = FIndex.Trips(r).front();
        const TTimedTrip& trip = FTimetable.Patterns()[FIndex.PatternOf(r)].trips[times.trip];
        if (!Runs(times.service, d))
            return false;
        std::int32_t first = 0;
        if (!Enter(times, row, 0, d, first))
            return false;
        const std::int64_t runs = (static_cast<std::int64_t>(trip.end) - trip.departure) / trip.headway;
        if (runs < 0)
            return false;
        // Backwards, later runs come first in the search's time.
        std::int64_t n = 0;
        if (!Reverse) {
            n = ready <= first ? 0 : (static_cast<std::int64_t>(ready) - first + trip.headway - 1) / trip.headway;
            if (n > runs)
                return false;
        } else {
            // at(n) = first - n * headway >= ready: the latest run.
            if (first < ready)
                return false;
            n = std::min(runs, (static_cast<std::int64_t>(first) - ready) / trip.headway);
        }
        const std::int64_t at = Reverse ? first - n * trip.headway : first + n * trip.headway;
        if (at >= best)
            return false;
        best = static_cast<std::int32_t>(at);
        found = {r, 0, static_cast<std::int32_t>(trip.departure + n * trip.headway), d, row, row};
        return true;
    }

    // Rides the route from its first marked row on. Past the last marked
    // row nothing more can be boarded, so the scan ends there unless a trip
    // is ridden, and ends where that trip is past the target's best time.
    void Scan(std::uint32_t r, std::uint32_t startRow, std::uint32_t lastRow, std::uint32_t k, std::vector<std::uint32_t>& improved)
    {
        const auto stations = FIndex.RowStations(r);
        const auto trips = FIndex.Trips(r);
        const std::uint32_t rows = static_cast<std::uint32_t>(stations.size());
        bool riding = false;
        TRideFrom current;
        for (std::uint32_t i = 0; i < rows; ++i) {
            if (Reverse ? i > startRow : startRow + i >= rows)
                break;
            const std::uint32_t row = Reverse ? startRow - i : startRow + i;
            const std::uint32_t s = stations[row];
            if (s == TRouteIndex::NoStation)
                continue;
            const bool pastMarks = Reverse ? row < lastRow : row > lastRow;
            if (pastMarks && !riding)
                break;
            std::int32_t currentAt = Never;
            if (riding) {
                const TRouteIndex::TTripTimes& trip = trips[current.trip];
                const std::int32_t shift = current.runStart - trip.departure;
                std::int32_t at = 0;
                if (Leave(trip, row, shift, current.day, at) && at < FLimit && !Hopeless(s, at, FUpTarget[k])
                    && at < FUpRide[Slot(s, k)]) {
                    FRide[Slot(s, k)] = at;
                    for (std::uint32_t j = k; j <= FRounds; ++j)
                        FUpRide[Slot(s, j)] = std::min(FUpRide[Slot(s, j)], at);
                    TRideFrom& from = FRideFrom[Slot(s, k)];
                    from = current;
                    (Reverse ? from.boardRow : from.alightRow) = row;
                    if (!FImproved[s]) {
                        FImproved[s] = 1;
                        improved.push_back(s);
                    }
                }
                currentAt = Passes(trip, row, shift, current.day);
                if (pastMarks && currentAt >= FUpTarget[k])
                    break;
            }
            // A run can be caught here only at a station reached in the
            // round before (a station reached before that, or in a run
            // from a later start, catches the trips it caught then), and
            // an earlier one than the run ridden only if the rider is there
            // before it.
            if (pastMarks || !FBoardHere[s])
                continue;
            const std::int32_t ready = FReady[Slot(s, k - 1)];
            if (ready >= currentAt || row + 1 == (Reverse ? 1U : rows) || Hopeless(s, ready, FUpTarget[k]))
                continue;
            std::int32_t best = currentAt;
            TRideFrom found;
            if (FirstRun(r, row, ready, best, found, riding && !FIndex.AtHeadway(r) ? &current : nullptr)) {
                // A trip the rider could catch here before this run (from
                // a later start) was ridden on from here then, in this
                // round: neither it nor the later trip ridden now reaches
                // anything sooner.
                if (!FReadyBefore.empty() && best >= FReadyBefore[Slot(s, k - 1)]) {
                    riding = false;
                    continue;
                }
                current = found;
                (Reverse ? current.alightRow : current.boardRow) = row;
                riding = true;
            }
        }
    }
    void TryReady(std::uint32_t k, std::uint32_t s, std::int32_t at, TReadyFrom from, std::vector<std::uint32_t>& marked)
    {
        // Useless where the target is already reached as soon with one
        // more ride.
        if (at >= FUpReady[Slot(s, k)] || at >= FLimit || Hopeless(s, at, FUpTarget[std::min(k + 1, FRounds)]))
            return;
        if (!FReadyRun.empty() && FReadyRun[Slot(s, k)] != FRun) {
            FReadyRun[Slot(s, k)] = FRun;
            FReadyBefore[Slot(s, k)] = FReady[Slot(s, k)];
        }
        FReady[Slot(s, k)] = at;
        FReadyFrom[Slot(s, k)] = from;
        for (std::uint32_t j = k; j <= FRounds; ++j)
            FUpReady[Slot(s, j)] = std::min(FUpReady[Slot(s, j)], at);
        if (k < FRounds && !FMarked[s]) {
            FMarked[s] = 1;
            marked.push_back(s);
        }
    }

    void TryTarget(std::uint32_t k, std::int32_t at, TReadyFrom from)
    {
        if (at >= FUpTarget[k] || at >= FLimit)
            return;
        FTargetAt[k] = at;
        FTargetFrom[k] = from;
        for (std::uint32_t j = k; j <= FRounds; ++j)
            FUpTarget[j] = std::min(FUpTarget[j], at);
    }

    // The steps of the plan that reaches the target in k rides, in the
    // order a rider takes them.
    std::vector<TStep> StepsOf(std::uint32_t k) const
    {
        std::vector<TStep> steps;
        TReadyFrom end = FTargetFrom[k];
        std::uint32_t at = end.station;
        if (end.walk >= 0)
            steps.push_back(Reverse ? TStep{true, FTarget, at, end.walk, {}} : TStep{true, at, FTarget, end.walk, {}});
        for (std::uint32_t round = k; round > 0; --round) {
            const TRideFrom& ride = FRideFrom[Slot(at, round)];
            const auto rowStations = FIndex.RowStations(ride.route);
            const std::uint32_t boardAt = rowStations[ride.boardRow];
            const std::uint32_t alightAt = rowStations[ride.alightRow];
            steps.push_back({false, boardAt, alightAt, 0, ride});
            // Where the ride was boarded from, in the search's sense.
            const std::uint32_t entered = Reverse ? alightAt : boardAt;
            const TReadyFrom& from = FReadyFrom[Slot(entered, round - 1)];
            if (from.station == TRouteIndex::NoStation)
                break; // the start
            if (from.walk >= 0)
                steps.push_back(Reverse ? TStep{true, entered, from.station, from.walk, {}}
                                        : TStep{true, from.station, entered, from.walk, {}});
            at = from.walk >= 0 ? from.station : entered;
        }
        if (!Reverse)
            std::reverse(steps.begin(), steps.end());
        return steps;
    }

    TTimedPlan PlanOf(std::uint32_t k) const
    {
        const std::vector<TStep> steps = StepsOf(k);
        TTimedPlan plan;
        std::uint32_t rides = 0;
        for (const TStep& step : steps) {
            TTimedLeg leg;
            leg.fromSid = FIndex.Sid(step.from);
            leg.toSid = step.to == TRouteIndex::NoStation ? 0 : FIndex.Sid(step.to);
            if (step.walk) {
                leg.kind = TTimedLeg::TKind::Walk;
                // A walk leaves when the ride before it arrives; the first
                // walk leaves so as to reach the first ride as it leaves.
                if (!plan.legs.empty()) {
                    leg.departure = plan.legs.back().arrival;
                    leg.arrival = leg.departure + step.seconds;
                }
                leg.arrival = leg.departure + step.seconds;
            } else {
                ++rides;
                const TRideFrom& ride = step.ride;
                const std::uint32_t pattern = FIndex.PatternOf(ride.route);
                const TTimedTrip& trip = FTimetable.Patterns()[pattern].trips[FIndex.Trips(ride.route)[ride.trip].trip];
                const std::int64_t start = FBase + FDayRel[ride.day] + ride.runStart - trip.departure;
                leg.pattern = TPatternId(pattern);
                leg.trip = &trip;
                leg.serviceDay = FDays[ride.day];
                leg.boardRow = ride.boardRow;
                leg.alightRow = ride.alightRow;
                leg.departure = start + FTimetable.TimeAt(trip, ride.boardRow).departure;
                leg.arrival = start + FTimetable.TimeAt(trip, ride.alightRow).arrival;
                if (plan.legs.size() == 1 && plan.legs.front().kind == TTimedLeg::TKind::Walk) {
                    TTimedLeg& walk = plan.legs.front();
                    walk.departure = leg.departure - (walk.arrival - walk.departure);
                    walk.arrival = leg.departure;
                }
            }
            plan.legs.push_back(leg);
        }
        plan.changes = rides > 0 ? rides - 1 : 0;
        if (!plan.legs.empty()) {
            plan.departure = plan.legs.front().departure;
            plan.arrival = plan.legs.back().arrival;
        }
        return plan;
    }

    const TTimetable& FTimetable;
    const TRouteIndex& FIndex;
    const std::vector<std::int64_t> FDays;
    const std::vector<std::int32_t> FDayRel;
    const std::int64_t FBase;
    const std::uint32_t FSource;
    const std::uint32_t FTarget;
    const std::uint32_t FRounds;
    const std::int32_t FLimit;
    const std::uint32_t FStations;
    // The labels (by Slot) and how each was reached.
    std::vector<std::int32_t> FRide;
    std::vector<std::int32_t> FUpRide;
    std::vector<std::int32_t> FReady;
    std::vector<std::int32_t> FUpReady;
    // Over a window: the ready label before the run being run first
    // changed it, and the run that last did (runs are numbered from 1).
    std::vector<std::int32_t> FReadyBefore;
    std::vector<std::uint32_t> FReadyRun;
    std::uint32_t FRun = 0;
    std::vector<TRideFrom> FRideFrom;
    std::vector<TReadyFrom> FReadyFrom;
    std::vector<std::int32_t> FTargetAt;
    std::vector<std::int32_t> FUpTarget;
    std::vector<TReadyFrom> FTargetFrom;
    std::vector<std::uint8_t> FMarked;
    std::vector<std::uint8_t> FImproved;
    // Per route: the first and last row (as the search runs) at a
    // station marked for the round.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> FMarkedRows;
    // Per route: whether it stops at the target or a walk from it.
    std::vector<std::uint8_t> FToTarget;
    // Per station: whether it was marked for the round being run.
    std::vector<std::uint8_t> FBoardHere;
    const std::int32_t FNear;
    std::vector<std::int32_t> FNearLower;
    mutable std::vector<std::int32_t> FLower;
    // Per service and day of the search: 0 not looked up yet, 1 runs not,
    // 2 runs.
    mutable std::vector<std::uint8_t> FRuns;
};

// The moments a rider can leave the origin in a window (or reach the
// destination in it, arriving by): the runs boarding there or at a
// station a walk away, less the walk.
struct TMoment {
    std::int64_t at = 0;
    TRouteIndex::TStop stop; // the route boarded then, and where
    auto operator<=>(const TMoment& other) const
    {
        return std::tie(at, stop.route, stop.row) <=> std::tie(other.at, other.stop.route, other.stop.row);
    }
    bool operator==(const TMoment& other) const
    {
        return at == other.at && stop.route == other.stop.route && stop.row == other.stop.row;
    }
};

std::vector<TMoment> MomentsIn(const TTimetable& timetable, const TRouteIndex& index, std::uint32_t station,
    bool arriveBy, std::int64_t low, std::int64_t high, const std::vector<std::int64_t>& days,
    const std::vector<std::int64_t>& dayStart)
{
    std::vector<TMoment> moments;
    std::vector<TRouteIndex::TEdge> places{{station, 0}};
    for (const TRouteIndex::TEdge& walk : arriveBy ? index.WalksTo(station) : index.WalksFrom(station))
        places.push_back(walk);
    for (const TRouteIndex::TEdge& place : places)
        for (const TRouteIndex::TStop& stop : index.StopsAt(place.station)) {
            const std::size_t rows = index.RowStations(stop.route).size();
            if (arriveBy ? stop.row == 0 : stop.row + 1 >= rows)
                continue;
            const TTimedPattern& pattern = timetable.Patterns()[index.PatternOf(stop.route)];
            for (std::size_t d = 0; d < days.size(); ++d)
                for (const TRouteIndex::TTripTimes& times : index.Trips(stop.route)) {
                    if (arriveBy ? !index.Alights(times, stop.row) : !index.Boards(times, stop.row))
                        continue;
                    if (!timetable.Runs(times.service, days[d]))
                        continue;
                    const TTimedTrip& trip = pattern.trips[times.trip];
                    const std::int64_t first = dayStart[d]
                        + (arriveBy ? index.Arrival(times, stop.row) + place.seconds : index.Departure(times, stop.row) - place.seconds);
                    if (first > high && trip.headway == 0)
                        continue;
                    const std::int64_t last = trip.headway > 0 ? first + (trip.end - trip.departure) : first;
                    const std::int64_t step = trip.headway > 0 ? trip.headway : 1;
                    std::int64_t at = first;
                    if (at < low)
                        at += (low - at + step - 1) / step * step;
                    for (; at <= last && at <= high; at += step)
                        moments.push_back({at, stop});
                }
        }
    std::sort(moments.begin(), moments.end());
    moments.erase(std::unique(moments.begin(), moments.end()), moments.end());
    return moments;
}

// Leaves the plans that no other beats in departure, arrival and changes
// at once (one of those that are the same in all three), by departure,
// then by changes.
std::vector<TTimedPlan> Undominated(std::vector<TTimedPlan> plans)
{
    std::sort(plans.begin(), plans.end(), [](const TTimedPlan& a, const TTimedPlan& b) {
        if (a.departure != b.departure)
            return a.departure < b.departure;
        if (a.changes != b.changes)
            return a.changes < b.changes;
        return a.arrival < b.arrival;
    });
    std::vector<TTimedPlan> kept;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        bool beaten = false;
        for (std::size_t j = 0; j < plans.size() && !beaten; ++j) {
            if (i == j)
                continue;
            const TTimedPlan& a = plans[i];
            const TTimedPlan& b = plans[j];
            const bool noWorse = b.departure >= a.departure && b.arrival <= a.arrival && b.changes <= a.changes;
            const bool same = b.departure == a.departure && b.arrival == a.arrival && b.changes == a.changes;
            beaten = noWorse && (!same || j < i);
        }
        if (!beaten)
            kept.push_back(std::move(plans[i]));
    }
    return kept;
}

template <bool Reverse>
std::vector<TTimedPlan> Search(const TTimetable& timetable, const TRouteIndex& index, const TTimedQuery& query,
    std::uint32_t source, std::uint32_t target)
{
    const TServiceClock clock(timetable.TimeZone());
    const std::int32_t window = std::clamp(query.window, 0, MaxWindow);
    const std::int64_t low = Reverse ? query.moment - window : query.moment;
    const std::int64_t high = Reverse ? query.moment : query.moment + window;
    // The service days whose trips may run in the search: two before the
    // first date (for times past 24:00 and 48:00) to one after the last,
    // within the timetable's days.
    std::vector<std::int64_t> days;
    std::vector<std::int64_t> dayStart;
    std::vector<std::int32_t> dayRel;
    const std::int64_t firstDay = std::max(clock.Local(low).day - (Reverse ? 3 : 2), timetable.FirstDay());
    const std::int64_t lastDay = std::min(clock.Local(high).day + (Reverse ? 1 : 2), timetable.LastDay());
    for (std::int64_t day = firstDay; day <= lastDay; ++day) {
        days.push_back(day);
        dayStart.push_back(clock.DayStart(day));
        dayRel.push_back(static_cast<std::int32_t>(dayStart.back() - query.moment));
    }
    if (days.empty())
        return {};
    const std::uint32_t rounds = std::min(query.maxChanges, MaxRounds - 1) + 1;
    const std::int32_t limit = window + Horizon;
    TSearch<Reverse> search(timetable, index, days, dayRel, query.moment, source, target, rounds, limit, window + Near, window > 0);
    std::vector<TTimedPlan> plans;
    if (window == 0) {
        search.Run(0, plans);
    } else {
        // From the last departure to the first (backwards: from the first
        // arrival to the last), so that the search's own time goes down
        // from run to run. The first run rides every route; each one after
        // it only those that leave at its start.
        const std::vector<TMoment> moments = MomentsIn(timetable, index, source, Reverse, low, high, days, dayStart);
        const auto moment = [&](std::size_t i) -> const TMoment& { return moments[Reverse ? i : moments.size() - 1 - i]; };
        std::vector<TRouteIndex::TStop> boards;
        for (std::size_t i = 0; i < moments.size();) {
            const std::int64_t at = moment(i).at;
            boards.clear();
            std::size_t j = i;
            for (; j < moments.size() && moment(j).at == at; ++j)
                boards.push_back(moment(j).stop);
            search.Run(static_cast<std::int32_t>(Reverse ? query.moment - at : at - query.moment), plans, i == 0 ? nullptr : &boards);
            i = j;
        }
        // A run also finds plans leaving (arriving) after the window, which
        // the runs before it could not beat; they are not the window's.
        std::erase_if(plans, [&](const TTimedPlan& plan) {
            return Reverse ? plan.arrival < low || plan.arrival > high : plan.departure < low || plan.departure > high;
        });
    }
    return Undominated(std::move(plans));
}

} // namespace

TTimedRouter::TTimedRouter(const TTimetable& timetable)
    : FTimetable(timetable)
{
}

std::vector<TTimedPlan> TTimedRouter::Plan(const TTimedQuery& query) const
{
    const TRouteIndex& index = FTimetable.RouteIndex();
    const std::uint32_t from = index.StationOf(query.from);
    const std::uint32_t to = index.StationOf(query.to);
    if (from == TRouteIndex::NoStation || to == TRouteIndex::NoStation || from == to)
        return {};
    std::vector<TTimedPlan> plans
        = query.arriveBy ? Search<true>(FTimetable, index, query, to, from) : Search<false>(FTimetable, index, query, from, to);
    // Stations a walk apart: walking is a plan too, leaving at the moment
    // (arriving by it), and no ride it beats is kept.
    const auto walks = index.WalksFrom(from);
    const auto walk = std::find_if(walks.begin(), walks.end(), [&](const TRouteIndex::TEdge& edge) { return edge.station == to; });
    if (walk != walks.end()) {
        TTimedLeg leg;
        leg.kind = TTimedLeg::TKind::Walk;
        leg.fromSid = query.from;
        leg.toSid = query.to;
        leg.departure = query.arriveBy ? query.moment - walk->seconds : query.moment;
        leg.arrival = leg.departure + walk->seconds;
        TTimedPlan plan;
        plan.departure = leg.departure;
        plan.arrival = leg.arrival;
        plan.legs.push_back(leg);
        plans.push_back(std::move(plan));
        plans = Undominated(std::move(plans));
    }
    return plans;
}

} // namespace kestrova
