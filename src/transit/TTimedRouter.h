#pragma once

// Trips by the clock: the earliest arrival from one station to another
// when leaving at a moment, or the latest departure when arriving by one,
// with any number of changes and walks between nearby stations. For each
// number of changes the best plan is kept, so that a rider can trade one
// more change for an earlier arrival; over a window of departures, every
// plan that no other beats in departure, arrival and changes at once.

#include "transit/TTimetable.h"

#include <cstdint>
#include <vector>

namespace kestrova {

// One leg of a timed plan: a ride on one trip from a boarding row to an
// alighting row of its pattern, or a walk between two stations.
struct TTimedLeg {
    enum class TKind : std::uint8_t { Ride, Walk };
    TKind kind = TKind::Ride;
    std::int64_t fromSid = 0;
    std::int64_t toSid = 0;
    std::int64_t departure = 0; // moments, seconds since the epoch
    std::int64_t arrival = 0;
    // A ride's trip: its pattern, the trip, the service day its times
    // count from, and the rows boarded and left at.
    TPatternId pattern;
    const TTimedTrip* trip = nullptr;
    std::int64_t serviceDay = 0;
    std::uint32_t boardRow = 0;
    std::uint32_t alightRow = 0;
};

struct TTimedPlan {
    std::int64_t departure = 0; // the moment the first leg leaves
    std::int64_t arrival = 0;   // the moment the last leg arrives
    std::uint32_t changes = 0;  // rides minus one (0 for a walk alone)
    std::vector<TTimedLeg> legs;
};

struct TTimedQuery {
    std::int64_t from = 0; // station sid
    std::int64_t to = 0;   // station sid
    std::int64_t moment = 0; // leave at, or arrive by (seconds since the epoch)
    bool arriveBy = false;
    // Plans leaving within this many seconds after `moment` (arriving
    // within it before `moment` when arriving by); 0: the moment alone.
    std::int32_t window = 0;
    std::uint32_t maxChanges = 7;
};

class TTimedRouter {
public:
    explicit TTimedRouter(const TTimetable& timetable);

    // The plans for a query, by departure, then by changes; none when the
    // stations are not joined within the timetable's days. Where the two
    // stations are a walk apart, a walk alone (one walk leg, no ride,
    // changes 0) is one of the plans.
    [[nodiscard]] std::vector<TTimedPlan> Plan(const TTimedQuery& query) const;

private:
    const TTimetable& FTimetable;
};

} // namespace kestrova
