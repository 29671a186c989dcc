#pragma once

// Walks between the city's stations, kept with the timetable for the trip
// planner: the walks transfers.txt gives between stops of two stations (and
// the time it gives for changing within one station), and walks to the
// stations nearby. Only stations some timed trip stops at are joined.

#include "import/CityModel.h"
#include "import/FeedData.h"
#include "import/FeedTable.h"

#include <functional>
#include <optional>
#include <vector>

namespace kestrova::import {

// How walks are reckoned: stations up to MaxMetres apart (straight line)
// are a walk of that distance times Detour, at MetresPerSecond. A station
// keeps at most MaxPerStation walks, those of transfers.txt first, then the
// nearest; the neighbour search looks at no more than MaxCandidates
// stations around each, so a feed of thousands of stations at one spot
// costs no more than a real city.
struct TWalkRules {
    static constexpr double MaxMetres = 400.0;
    static constexpr double MetresPerSecond = 1.2;
    static constexpr double Detour = 1.3;
    static constexpr std::size_t MaxPerStation = 12;
    static constexpr std::size_t MaxCandidates = 256;
    // A transfer between stops without positions and without a time.
    static constexpr std::int32_t UnknownTransfer = 120;
    static constexpr std::int32_t MaxSeconds = 3600;
};

// A row of transfers.txt between two known stops.
struct TFeedTransfer {
    std::int32_t from = 0;
    std::int32_t to = 0;
    int kind = 0; // transfer_type: 0, 1 and 2 may be walked, 3 may not
    std::optional<std::int32_t> minTime;
};

// Every row of transfers.txt naming two known stops and a transfer_type
// of 0 to 3 (empty: 0). Rows naming unknown stops are left out without a
// warning: reading the stations already warned about them.
std::vector<TFeedTransfer> ReadFeedTransfers(TFeedTable& table, const TStops& stops);

// The walks between the stations of the timetable (city station indexes),
// sorted by from, then to; a walk from a station to itself is its change
// time.
std::vector<TCityTimetable::TWalk> BuildWalks(const TCityTimetable& timetable, const TCityModel& city,
    const std::vector<TChosenLine>& chosen, const std::vector<std::size_t>& order, const TStops& stops,
    const TStopGroups& groups, const std::vector<TFeedTransfer>& transfers, const std::function<void()>& cancel = {});

} // namespace kestrova::import
