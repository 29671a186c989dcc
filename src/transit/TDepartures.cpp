#include "transit/TDepartures.h"

#include <algorithm>
#include <map>

namespace kestrova {

namespace {

// The service days whose trips may leave on the local date of a moment: the
// date itself, the day after (a moment before the service day's start on
// the day the clocks change), and two days before for times past 24:00
// and 48:00.
constexpr std::int64_t DaysBefore = 2;
// Departures are looked for up to two days ahead, so that after a holiday
// without service the next day's still show.
constexpr std::int64_t LookAhead = 48 * 3600;

// Calls visit(departure) for each run of a trip at one row, on one day
// that starts at the moment `start` (read once per day: the zone's rules
// are the slow part).
template <typename TVisit>
void ForRuns(const TTimetable& timetable, std::int64_t start, const TPatternRow& at, const TTimedTrip& trip,
    std::int64_t day, TVisit&& visit)
{
    // Nobody boards where a trip ends, whatever its pickup_type says.
    if (at.row + 1 >= timetable.Pattern(at.pattern).stations.size())
        return;
    const TStopTime time = timetable.TimeAt(trip, at.row);
    if (!time.Boards())
        return;
    const std::int32_t step = trip.headway > 0 ? trip.headway : 1;
    const std::int32_t last = trip.headway > 0 ? time.departure + (trip.end - trip.departure) : time.departure;
    for (std::int32_t t = time.departure; t <= last; t += step)
        visit(TDeparture{at.pattern, at.row, &trip, day, t, start + t});
}

} // namespace

std::vector<TDeparture> DeparturesFrom(const TTimetable& timetable, const TServiceClock& clock, std::int64_t sid,
    std::int64_t from, std::size_t count)
{
    const std::int64_t today = clock.Local(from).day;
    std::int64_t starts[DaysBefore + 2];
    for (std::int64_t d = 0; d < DaysBefore + 2; ++d)
        starts[d] = clock.DayStart(today - DaysBefore + d);
    const auto byMoment = [](const TDeparture& a, const TDeparture& b) {
        return a.instant != b.instant ? a.instant < b.instant : a.pattern < b.pattern;
    };
    std::vector<TDeparture> found;
    for (const TPatternRow& at : timetable.At(sid))
        for (std::int64_t day = today - DaysBefore; day <= today + 1; ++day)
            timetable.ForTripsOn(at.pattern, day, [&](const TTimedTrip& trip) {
                ForRuns(timetable, starts[day - today + DaysBefore], at, trip, day, [&](const TDeparture& d) {
                    if (d.instant >= from && d.instant < from + LookAhead) {
                        found.push_back(d);
                        // Only the first count are kept: the list is cut
                        // back whenever it grows to a few times that.
                        if (found.size() >= 4 * count + 64) {
                            std::nth_element(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(count), found.end(), byMoment);
                            found.resize(count);
                        }
                    }
                });
            });
    if (found.size() > count) {
        std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(count), found.end(), byMoment);
        found.resize(count);
    } else {
        std::sort(found.begin(), found.end(), byMoment);
    }
    return found;
}

std::vector<TFirstLast> FirstAndLast(const TTimetable& timetable, const TServiceClock& clock, std::int64_t sid,
    std::int64_t day)
{
    std::map<std::pair<std::int64_t, std::uint8_t>, TFirstLast> lines;
    const std::int64_t start = clock.DayStart(day);
    for (const TPatternRow& at : timetable.At(sid)) {
        const TTimedPattern& pattern = timetable.Pattern(at.pattern);
        timetable.ForTripsOn(at.pattern, day, [&](const TTimedTrip& trip) {
            ForRuns(timetable, start, at, trip, day, [&](const TDeparture& d) {
                const auto key = std::make_pair(pattern.bid, pattern.direction);
                auto [it, added] = lines.try_emplace(key, TFirstLast{pattern.bid, pattern.direction, d, d});
                if (!added) {
                    if (d.time < it->second.first.time)
                        it->second.first = d;
                    if (d.time > it->second.last.time)
                        it->second.last = d;
                }
            });
        });
    }
    std::vector<TFirstLast> out;
    for (auto& [key, value] : lines)
        out.push_back(value);
    return out;
}

std::vector<TLineTrip> LineTripsOn(const TTimetable& timetable, std::int64_t bid, std::uint8_t direction,
    std::int64_t day)
{
    std::vector<TLineTrip> trips;
    const auto& patterns = timetable.Patterns();
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        if (patterns[p].bid != bid || patterns[p].direction != direction)
            continue;
        const TPatternId id(static_cast<std::uint32_t>(p));
        timetable.ForTripsOn(id, day, [&](const TTimedTrip& trip) { trips.push_back({id, &trip}); });
    }
    std::stable_sort(trips.begin(), trips.end(), [](const TLineTrip& a, const TLineTrip& b) {
        return a.trip->departure < b.trip->departure;
    });
    return trips;
}

} // namespace kestrova
