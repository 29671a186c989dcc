#include "transit/TTimedRouter.h"

#include "transit/TRouteIndex.h"
#include "transit/TServiceClock.h"

#include <algorithm>
#include <limits>

namespace kestrova {

// The search runs in rounds: round k finds what k rides reach. Each round
// scans the patterns stopping at the stations the round before improved,
// from the first such row on, riding the first trip that can be caught
// there and switching to an earlier one where one can be caught further
// on; then it changes at each station reached (after the station's change
// time) and walks from it to its neighbours (one walk between two rides).
//
// Arriving by a moment is the same search run backwards in time: from the
// destination, patterns are scanned against their direction, a trip is
// "boarded" where a rider would leave it and "left" where a rider would
// board it, and times are negated, so that in both directions a smaller
// time is better. Times of the search are seconds from the asked moment
// (negated backwards), which keeps them small.
//
// Over a window of departures the search runs once per departure, from
// the last to the first, keeping its labels: a plan found for a later
// departure serves an earlier one too, so each run only finds plans that
// arrive earlier than any from later departures, with as many rides.

namespace {

constexpr std::int32_t Never = std::numeric_limits<std::int32_t>::max() / 2;
// A plan may arrive at most this long after the last moment asked for
// (or leave this long before, arriving by).
constexpr std::int32_t Horizon = 30 * 3600;
constexpr std::int32_t MaxWindow = 24 * 3600;
constexpr std::uint32_t MaxRounds = 16;

// How a station was reached by a ride: the trip's run and the rows (as
// the trip runs) boarded and left.
struct TRideFrom {
    std::uint32_t pattern = 0;
    std::uint32_t trip = 0;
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
        std::uint32_t rounds, std::int32_t limit)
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
        , FRideFrom((rounds + 1) * FStations)
        , FReadyFrom((rounds + 1) * FStations)
        , FTargetAt(rounds + 1, Never)
        , FUpTarget(rounds + 1, Never)
        , FTargetFrom(rounds + 1)
        , FMarked(FStations, 0)
        , FImproved(FStations, 0)
        , FFirstRow(index.Patterns(), NoRow)
    {
    }

    // One run from a start (in the search's time); each plan it finds that
    // beats those of earlier runs in arrival, for its number of rides.
    void Run(std::int32_t start, std::vector<TTimedPlan>& plans)
    {
        const std::vector<std::int32_t> before = FTargetAt;
        std::vector<std::uint32_t> marked;
        TryReady(0, FSource, start, TReadyFrom{}, marked);
        for (const TRouteIndex::TEdge& walk : Walks(FSource))
            TryReady(0, walk.station, start + walk.seconds, TReadyFrom{FSource, walk.seconds}, marked);
        for (std::uint32_t k = 1; k <= FRounds && !marked.empty(); ++k) {
            std::vector<std::uint32_t> patterns;
            for (const std::uint32_t s : marked) {
                FMarked[s] = 0;
                for (const TRouteIndex::TStop& stop : FIndex.StopsAt(s)) {
                    std::uint32_t& first = FFirstRow[stop.pattern];
                    if (first == NoRow)
                        patterns.push_back(stop.pattern);
                    if (first == NoRow || (Reverse ? stop.row > first : stop.row < first))
                        first = stop.row;
                }
            }
            marked.clear();
            std::vector<std::uint32_t> improved;
            for (const std::uint32_t p : patterns) {
                Scan(p, FFirstRow[p], k, improved);
                FFirstRow[p] = NoRow;
            }
            for (const std::uint32_t s : improved) {
                FImproved[s] = 0;
                const std::int32_t at = FRide[k * FStations + s];
                if (s == FTarget)
                    TryTarget(k, at, TReadyFrom{s, -1});
                TryReady(k, s, at + FIndex.ChangeTime(s), TReadyFrom{s, -1}, marked);
                for (const TRouteIndex::TEdge& walk : Walks(s)) {
                    if (walk.station == FTarget)
                        TryTarget(k, at + walk.seconds, TReadyFrom{s, walk.seconds});
                    TryReady(k, walk.station, at + walk.seconds, TReadyFrom{s, walk.seconds}, marked);
                }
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

    std::span<const TRouteIndex::TEdge> Walks(std::uint32_t station) const
    {
        return Reverse ? FIndex.WalksTo(station) : FIndex.WalksFrom(station);
    }

    std::int32_t SearchTime(std::int64_t relative) const
    {
        return static_cast<std::int32_t>(Reverse ? -relative : relative);
    }

    // A trip's time at a row where a rider may board it (alight from it),
    // from the start of its service day; NoTime where the rider may not.
    std::int32_t BoardTime(std::uint32_t p, std::uint32_t t, std::uint32_t row) const
    {
        return FIndex.BoardTime(FIndex.Trips(p)[t], row);
    }

    std::int32_t AlightTime(std::uint32_t p, std::uint32_t t, std::uint32_t row) const
    {
        return FIndex.AlightTime(FIndex.Trips(p)[t], row);
    }

    // The time a run boards (in the search's sense) at a row, if it may;
    // `shift` is how much later the run starts than the trip's first
    // departure (not 0 only for runs at a headway).
    bool Enter(std::uint32_t p, std::uint32_t t, std::uint32_t row, std::int32_t shift, std::uint32_t day, std::int32_t& at) const
    {
        const std::int32_t time = Reverse ? AlightTime(p, t, row) : BoardTime(p, t, row);
        if (time == TStopTime::NoTime)
            return false;
        at = SearchTime(static_cast<std::int64_t>(FDayRel[day]) + shift + time);
        return true;
    }

    // The time a run is left (in the search's sense) at a row, if it may.
    bool Leave(std::uint32_t p, std::uint32_t t, std::uint32_t row, std::int32_t shift, std::uint32_t day, std::int32_t& at) const
    {
        const std::int32_t time = Reverse ? BoardTime(p, t, row) : AlightTime(p, t, row);
        if (time == TStopTime::NoTime)
            return false;
        at = SearchTime(static_cast<std::int64_t>(FDayRel[day]) + shift + time);
        return true;
    }

    // The run that can be boarded at a row at `ready` or after and is
    // there first, if it is there before `best`.
    // `riding` (or nullptr) is the run ridden, whose neighbours in the
    // pattern's trips are where the search starts on its day, instead of
    // a binary search over them all.
    bool FirstRun(std::uint32_t p, std::uint32_t row, std::int32_t ready, std::int32_t& best, TRideFrom& found,
        const TRideFrom* riding) const
    {
        const TRouteIndex::TRowBounds bounds = FIndex.RowBounds(p)[row];
        const std::int32_t low = Reverse ? bounds.minArrival : bounds.minDeparture;
        const std::int32_t high = Reverse ? bounds.maxArrival : bounds.maxDeparture;
        if (low == TRouteIndex::NoOffset)
            return false;
        const std::vector<TTimedTrip>& trips = FTimetable.Patterns()[p].trips;
        const auto byDeparture = [](const TTimedTrip& trip, std::int64_t value) { return trip.departure < value; };
        bool any = false;
        const std::int64_t firstTrip = FIndex.FirstTrip(p);
        const std::int64_t lastTrip = FIndex.LastTrip(p);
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
            if (Reverse ? FIndex.AlightSorted(p, row) : FIndex.BoardSorted(p, row)) {
                // No trip overtakes another at this row: the first one
                // there at `ready` or after that runs on the day is the
                // best of the day (backwards: the last one there at
                // -`ready` or before).
                const auto keys = FIndex.Trips(p);
                const auto time = [&](std::size_t t) {
                    return Reverse ? FIndex.AlightTime(keys[t], row) : FIndex.BoardTime(keys[t], row);
                };
                const auto at = [&](std::size_t t) { return SearchTime(rel + time(t)); };
                // The first trip whose time there is past `bound` (at or
                // past it, forwards).
                const std::int64_t bound = Reverse ? -static_cast<std::int64_t>(ready) - rel : static_cast<std::int64_t>(ready) - rel;
                std::size_t lo = 0;
                std::size_t hi = trips.size();
                if (riding && riding->day == d) {
                    // The run ridden is there after `ready` (before it,
                    // backwards), so the answer is at most a few trips
                    // away from it.
                    lo = riding->trip;
                    hi = riding->trip + 1;
                    if constexpr (!Reverse) {
                        while (lo > 0 && time(lo - 1) >= bound)
                            --lo;
                        hi = lo;
                    } else {
                        while (hi < trips.size() && time(hi) <= bound)
                            ++hi;
                        lo = hi;
                    }
                }
                while (lo < hi) {
                    const std::size_t mid = lo + (hi - lo) / 2;
                    if (Reverse ? time(mid) <= bound : time(mid) < bound)
                        lo = mid + 1;
                    else
                        hi = mid;
                }
                if constexpr (!Reverse) {
                    for (std::size_t t = lo; t < trips.size() && at(t) < best; ++t) {
                        if (trips[t].headway > 0 || !FTimetable.Runs(trips[t].service, FDays[d]))
                            continue;
                        best = at(t);
                        found = {p, static_cast<std::uint32_t>(t), trips[t].departure, d, row, row};
                        any = true;
                        break;
                    }
                } else {
                    for (std::size_t t = lo; t > 0 && at(t - 1) < best; --t) {
                        if (trips[t - 1].headway > 0 || !FTimetable.Runs(trips[t - 1].service, FDays[d]))
                            continue;
                        best = at(t - 1);
                        found = {p, static_cast<std::uint32_t>(t - 1), trips[t - 1].departure, d, row, row};
                        any = true;
                        break;
                    }
                }
            } else if constexpr (!Reverse) {
                // Departs at rel + departure + offset >= ready.
                const std::int64_t earliest = ready - rel - high;
                auto first = trips.begin();
                if (riding && riding->day == d) {
                    first += riding->trip;
                    while (first != trips.begin() && (first - 1)->departure >= earliest)
                        --first;
                } else {
                    first = std::lower_bound(trips.begin(), trips.end(), earliest, byDeparture);
                }
                for (auto it = first; it != trips.end(); ++it) {
                    if (rel + it->departure + low >= best)
                        break;
                    if (it->headway > 0 || !FTimetable.Runs(it->service, FDays[d]))
                        continue;
                    std::int32_t at = 0;
                    const auto t = static_cast<std::uint32_t>(it - trips.begin());
                    if (Enter(p, t, row, 0, d, at) && at >= ready && at < best) {
                        best = at;
                        found = {p, t, it->departure, d, row, row};
                        any = true;
                    }
                }
            } else {
                // Arrives at rel + departure + offset <= -ready.
                const std::int64_t latest = -static_cast<std::int64_t>(ready) - rel - low;
                auto it = trips.begin();
                if (riding && riding->day == d) {
                    it += riding->trip + 1;
                    while (it != trips.end() && it->departure <= latest)
                        ++it;
                } else {
                    it = std::upper_bound(trips.begin(), trips.end(), latest,
                        [](std::int64_t value, const TTimedTrip& trip) { return value < trip.departure; });
                }
                while (it != trips.begin()) {
                    --it;
                    if (-(rel + it->departure + high) >= best)
                        break;
                    if (it->headway > 0 || !FTimetable.Runs(it->service, FDays[d]))
                        continue;
                    std::int32_t at = 0;
                    const auto t = static_cast<std::uint32_t>(it - trips.begin());
                    if (Enter(p, t, row, 0, d, at) && at >= ready && at < best) {
                        best = at;
                        found = {p, t, it->departure, d, row, row};
                        any = true;
                    }
                }
            }
            // Runs at a headway: the first run there at `ready` or after.
            for (const std::uint32_t h : FIndex.HeadwayTrips(p)) {
                const TTimedTrip& trip = trips[h];
                if (!FTimetable.Runs(trip.service, FDays[d]))
                    continue;
                std::int32_t first = 0;
                if (!Enter(p, h, row, 0, d, first))
                    continue;
                const std::int64_t runs = (static_cast<std::int64_t>(trip.end) - trip.departure) / trip.headway;
                if (runs < 0)
                    continue;
                // Backwards, later runs come first in the search's time.
                std::int64_t n = 0;
                if (!Reverse) {
                    n = ready <= first ? 0 : (static_cast<std::int64_t>(ready) - first + trip.headway - 1) / trip.headway;
                    if (n > runs)
                        continue;
                } else {
                    // at(n) = first - n * headway >= ready: the latest run.
                    if (first < ready)
                        continue;
                    n = std::min(runs, (static_cast<std::int64_t>(first) - ready) / trip.headway);
                }
                const std::int64_t at = Reverse ? first - n * trip.headway : first + n * trip.headway;
                if (at < best) {
                    best = static_cast<std::int32_t>(at);
                    found = {p, h, static_cast<std::int32_t>(trip.departure + n * trip.headway), d, row, row};
                    any = true;
                }
            }
        }
        return any;
    }

    void Scan(std::uint32_t p, std::uint32_t startRow, std::uint32_t k, std::vector<std::uint32_t>& improved)
    {
        const auto stations = FIndex.RowStations(p);
        const std::vector<TTimedTrip>& trips = FTimetable.Patterns()[p].trips;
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
            std::int32_t currentAt = Never;
            if (riding) {
                const std::int32_t shift = current.runStart - trips[current.trip].departure;
                std::int32_t at = 0;
                if (Leave(p, current.trip, row, shift, current.day, at) && at < FUpRide[k * FStations + s]
                    && at < FUpTarget[k] && at < FLimit) {
                    FRide[k * FStations + s] = at;
                    for (std::uint32_t j = k; j <= FRounds; ++j)
                        FUpRide[j * FStations + s] = std::min(FUpRide[j * FStations + s], at);
                    TRideFrom& from = FRideFrom[k * FStations + s];
                    from = current;
                    (Reverse ? from.boardRow : from.alightRow) = row;
                    if (!FImproved[s]) {
                        FImproved[s] = 1;
                        improved.push_back(s);
                    }
                }
                // Where the trip cannot be boarded, its other time there
                // says whether an earlier one can be caught.
                if (!Enter(p, current.trip, row, shift, current.day, currentAt)
                    && !Leave(p, current.trip, row, shift, current.day, currentAt))
                    currentAt = Never;
            }
            // A run can be caught here only from the round before, and an
            // earlier one than the run ridden only if the rider is there
            // before it.
            const std::int32_t ready = FReady[(k - 1) * FStations + s];
            if (ready >= currentAt || row + 1 == (Reverse ? 1U : rows))
                continue;
            std::int32_t best = currentAt;
            TRideFrom found;
            const bool exact = riding && trips[current.trip].headway == 0;
            if (FirstRun(p, row, ready, best, found, exact ? &current : nullptr)) {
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
        if (at >= FUpReady[k * FStations + s] || at >= FLimit || at >= FUpTarget[std::min(k + 1, FRounds)])
            return;
        FReady[k * FStations + s] = at;
        FReadyFrom[k * FStations + s] = from;
        for (std::uint32_t j = k; j <= FRounds; ++j)
            FUpReady[j * FStations + s] = std::min(FUpReady[j * FStations + s], at);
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
            const TRideFrom& ride = FRideFrom[round * FStations + at];
            const auto rowStations = FIndex.RowStations(ride.pattern);
            const std::uint32_t boardAt = rowStations[ride.boardRow];
            const std::uint32_t alightAt = rowStations[ride.alightRow];
            steps.push_back({false, boardAt, alightAt, 0, ride});
            // Where the ride was boarded from, in the search's sense.
            const std::uint32_t entered = Reverse ? alightAt : boardAt;
            const TReadyFrom& from = FReadyFrom[(round - 1) * FStations + entered];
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
                const TTimedTrip& trip = FTimetable.Patterns()[ride.pattern].trips[ride.trip];
                const std::int64_t start = FBase + FDayRel[ride.day] + ride.runStart - trip.departure;
                leg.pattern = TPatternId(ride.pattern);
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
    // Per round and station: the best time reached by a ride in that
    // round, the best in that round or before, and the same for being
    // ready to board.
    std::vector<std::int32_t> FRide;
    std::vector<std::int32_t> FUpRide;
    std::vector<std::int32_t> FReady;
    std::vector<std::int32_t> FUpReady;
    std::vector<TRideFrom> FRideFrom;
    std::vector<TReadyFrom> FReadyFrom;
    std::vector<std::int32_t> FTargetAt;
    std::vector<std::int32_t> FUpTarget;
    std::vector<TReadyFrom> FTargetFrom;
    std::vector<std::uint8_t> FMarked;
    std::vector<std::uint8_t> FImproved;
    std::vector<std::uint32_t> FFirstRow;
};

// The moments a rider can leave the origin in a window (or reach the
// destination in it, arriving by): the runs boarding there or at a
// station a walk away, less the walk.
std::vector<std::int64_t> MomentsIn(const TTimetable& timetable, const TRouteIndex& index, std::uint32_t station,
    bool arriveBy, std::int64_t low, std::int64_t high, const std::vector<std::int64_t>& days,
    const std::vector<std::int64_t>& dayStart)
{
    std::vector<std::int64_t> moments;
    std::vector<TRouteIndex::TEdge> places{{station, 0}};
    for (const TRouteIndex::TEdge& walk : arriveBy ? index.WalksTo(station) : index.WalksFrom(station))
        places.push_back(walk);
    for (const TRouteIndex::TEdge& place : places)
        for (const TRouteIndex::TStop& stop : index.StopsAt(place.station)) {
            const TTimedPattern& pattern = timetable.Patterns()[stop.pattern];
            if (arriveBy ? stop.row == 0 : stop.row + 1 >= pattern.stations.size())
                continue;
            for (std::size_t d = 0; d < days.size(); ++d)
                for (const TTimedTrip& trip : pattern.trips) {
                    if (!timetable.Runs(trip.service, days[d]))
                        continue;
                    const TStopTime time = timetable.TimeAt(trip, stop.row);
                    if (arriveBy ? !time.Alights() : !time.Boards())
                        continue;
                    const std::int64_t first = dayStart[d] + (arriveBy ? time.arrival + place.seconds : time.departure - place.seconds);
                    const std::int64_t last = trip.headway > 0 ? first + (trip.end - trip.departure) : first;
                    const std::int64_t step = trip.headway > 0 ? trip.headway : 1;
                    std::int64_t at = first;
                    if (at < low)
                        at += (low - at + step - 1) / step * step;
                    for (; at <= last && at <= high; at += step)
                        moments.push_back(at);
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
    TSearch<Reverse> search(timetable, index, days, dayRel, query.moment, source, target, rounds, limit);
    std::vector<TTimedPlan> plans;
    if (window == 0) {
        search.Run(0, plans);
    } else {
        // From the last departure to the first (backwards: from the first
        // arrival to the last), each in the search's own time.
        const std::vector<std::int64_t> moments = MomentsIn(timetable, index, source, Reverse, low, high, days, dayStart);
        std::vector<std::int32_t> starts;
        for (const std::int64_t moment : moments)
            starts.push_back(static_cast<std::int32_t>(Reverse ? query.moment - moment : moment - query.moment));
        std::sort(starts.rbegin(), starts.rend());
        for (const std::int32_t start : starts)
            search.Run(start, plans);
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
    return query.arriveBy ? Search<true>(FTimetable, index, query, to, from) : Search<false>(FTimetable, index, query, from, to);
}

} // namespace kestrova
