#pragma once

// What a rider asks of a timetable: the departures at a station from a
// moment on, the first and last of each line there on a day, and a line's
// trips on a day. Days are service days: just after midnight the trips of
// the day before that run past 24:00 still count.

#include "transit/TServiceClock.h"
#include "transit/TTimetable.h"

#include <cstdint>
#include <vector>

namespace kestrova {

struct TDeparture {
    TPatternId pattern;
    std::uint32_t row = 0;
    const TTimedTrip* trip = nullptr;
    std::int64_t serviceDay = 0;
    std::int32_t time = 0;     // from the start of the service day
    std::int64_t instant = 0;  // the moment it leaves
};

// Departures at station sid (trips that let riders board there, not where
// they end) leaving at `from` or later, within two days, the first `count` of
// them by moment; runs at a headway (not at exact times) count at each
// headway.
std::vector<TDeparture> DeparturesFrom(const TTimetable& timetable, const TServiceClock& clock, std::int64_t sid,
    std::int64_t from, std::size_t count);

// The first and the last departure of each line and direction at station
// sid on service day `day`, by line and direction.
struct TFirstLast {
    std::int64_t bid = 0;
    std::uint8_t direction = 0;
    TDeparture first;
    TDeparture last;
};
std::vector<TFirstLast> FirstAndLast(const TTimetable& timetable, const TServiceClock& clock, std::int64_t sid,
    std::int64_t day);

// The trips of one line and direction running on service day `day`, by
// first departure.
struct TLineTrip {
    TPatternId pattern;
    const TTimedTrip* trip = nullptr;
};
std::vector<TLineTrip> LineTripsOn(const TTimetable& timetable, std::int64_t bid, std::uint8_t direction,
    std::int64_t day);

} // namespace kestrova
