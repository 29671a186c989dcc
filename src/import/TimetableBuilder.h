#pragma once

// Collecting the feed's times while stop_times is read, trip by trip, into
// the compact form the city keeps: each trip as its row sequence, its first
// departure and a time profile shared by trips of the same shape of times.

#include "import/CityModel.h"
#include "import/FeedData.h"
#include "import/ServiceCalendar.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrova::import {

class TTimetableBuilder {
public:
    // One row of a trip as read: the stop, the times (seconds from the
    // start of the service day, or TCityTimetable::NoTime) and the flags.
    struct TRowTimes {
        std::int32_t stop = 0;
        std::int32_t arrival = TCityTimetable::NoTime;
        std::int32_t departure = TCityTimetable::NoTime;
        std::uint8_t flags = 0;
    };

    explicit TTimetableBuilder(std::size_t trips);

    // A finished trip's rows in stop_sequence order. A trip whose first or
    // last row has no time is left out of the timetable (it keeps its place
    // in the city).
    void AddTrip(std::int32_t trip, const std::vector<TRowTimes>& rows);

    // Forgets every trip, for a fresh reading of stop_times.
    void Reset();

    // A row of frequencies.txt, already checked.
    void AddFrequency(std::int32_t trip, std::int32_t start, std::int32_t end, std::int32_t headway, bool exact);

    // The timetable in the city's indexes. chosen and order are the lines
    // as the city lists them (city line k is chosen[order[k]]).
    TCityTimetable Build(const TTrips& trips, const TServiceCalendar& calendar, const TStopGroups& groups,
        const std::vector<TChosenLine>& chosen, const std::vector<std::size_t>& order, const TCityModel& city,
        std::string timeZone, TImportReport& report) const;

    // A GTFS time "H:MM:SS" (hours may pass 24) in seconds; nothing for
    // text that is no such time. Times up to a week are taken.
    static std::optional<std::int32_t> ParseTime(std::string_view text);

private:
    struct TTripTimes {
        std::int32_t rows = -1; // into FRowSequences; -1: not timed
        std::int32_t profile = 0;
        std::int32_t departure = 0;
    };
    struct TFrequency {
        std::int32_t trip, start, end, headway;
        bool exact;
    };
    struct TVectorHash {
        std::size_t operator()(const std::vector<std::int32_t>& values) const;
    };

    std::vector<TTripTimes> FTrips;
    std::unordered_map<std::vector<std::int32_t>, std::int32_t, TVectorHash> FSequenceIndex; // stops of the rows
    std::vector<const std::vector<std::int32_t>*> FSequences;
    std::unordered_map<std::vector<std::int32_t>, std::int32_t, TVectorHash> FProfileIndex; // (arrival, departure, flags) per row
    std::vector<const std::vector<std::int32_t>*> FProfiles;
    std::vector<TFrequency> FFrequencies;
    std::vector<std::int32_t> FScratch;
};

} // namespace kestrova::import
