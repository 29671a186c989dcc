#pragma once

// The days each service of a feed runs, read from calendar.txt and
// calendar_dates.txt: how often a trip runs over the feed's dates, so that
// a pattern run every weekday counts for more than one run twice a day at
// weekends; and, for the timetable, the days themselves as bit sets.

#include "import/FeedData.h"
#include "import/FeedTable.h"

#include <cstdint>
#include <optional>
#include <vector>
#include <string_view>

namespace kestrova::import {

// The days one service runs: bit d of the set (bit d % 8 of byte d / 8)
// is the day first + d.
struct TServiceDays {
    std::int64_t first = 0;
    std::vector<std::uint8_t> bits;
};

class TServiceCalendar {
public:
    // A service's days are kept over at most this span (ten years and a
    // bit); a hostile calendar cannot make the sets large.
    static constexpr std::int64_t MaxSpanDays = 3700;

    // Reads calendar.txt, then calendar_dates.txt (both optional; a bad row
    // is warned about and skipped).
    static TServiceCalendar Read(TFeedSource& feed, TFeedWarnings& warnings, TImportReport& report);

    // True when the feed has a calendar with at least one service.
    [[nodiscard]] bool Given() const { return !FDays.empty(); }

    // The days a service runs over the feed's dates: the days of the week
    // calendar.txt gives between its start_date and end_date, with the
    // days calendar_dates.txt adds (exception_type 1) and removes (2). 0
    // for a service the calendar does not know.
    [[nodiscard]] std::uint32_t DaysOf(std::string_view service) const;

    // The days a service runs, as a bit set; nothing for a service the
    // calendar does not know or that runs on no day.
    [[nodiscard]] const TServiceDays* DaysSetOf(std::string_view service) const;

    // A day number (days since 1970-01-01) of a YYYYMMDD date; nothing when
    // the text is no such date.
    static std::optional<std::int64_t> DayNumber(std::string_view date);

private:
    TIdMap<std::uint32_t> FDays;
    TIdMap<TServiceDays> FSets;
};

} // namespace kestrova::import
