#pragma once

#include "base/Language.h"
#include "pages/PageCatalog.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrova {

class TBusStore;

// When a timetable page is asked for: a local date, and for departures a
// clock time (seconds since midnight), in the feed's time zone. Without
// them, now.
struct TTimeChoice {
    std::optional<std::int64_t> day;
    std::optional<std::int32_t> seconds;
    std::int64_t now = 0; // the system clock, as a moment
};

// The pages of a city's timetable: the departures at a stop (the next of
// each line and direction, earlier and later, first and last bus of the
// day) and a line's timetable for a date (both directions, stops down,
// trips across). A date outside the dates the timetable covers shows a
// notice and no times.
class TTimePages {
public:
    TTimePages(TBusStore& store, std::string appPath, TLanguage language = TLanguage::Chinese);

    std::string ViewDepartures(const std::string& station, const TTimeChoice& when);
    std::string ViewTimetable(const std::string& line, const TTimeChoice& when);

private:
    TBusStore& FStore;
    std::string FAppPath;
    TLanguage FLanguage;
    const TPageTexts& FTexts;
};

} // namespace kestrova
