#pragma once

// The days each service of a feed runs, read from calendar.txt and
// calendar_dates.txt: how often a trip runs over the feed's dates, so that
// a pattern run every weekday counts for more than one run twice a day at
// weekends. Only the number of days is kept.

#include "import/FeedData.h"
#include "import/FeedTable.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrova::import {

class TServiceCalendar {
public:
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

    // A day number (days since 1970-01-01) of a YYYYMMDD date; nothing when
    // the text is no such date.
    static std::optional<std::int64_t> DayNumber(std::string_view date);

private:
    TIdMap<std::uint32_t> FDays;
};

} // namespace kestrova::import
