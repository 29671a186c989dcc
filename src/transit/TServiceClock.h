#pragma once

// Local time in a feed's time zone, read through ICU's zone data rather
// than the TZ variable (which is one for the whole process): the service
// day a moment falls on, and the moment a service-day time stands for.
// A GTFS time counts from noon minus twelve hours, so that on the day the
// clocks change, 08:00:00 is still eight hours after the day's start by the
// clock of the day before, and a day may have 23 or 25 hours.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

class TServiceClock {
public:
    // A zone by its IANA name ("America/New_York"); a name ICU does not
    // know is read as UTC (Known() is then false).
    explicit TServiceClock(std::string_view zone);
    ~TServiceClock();
    TServiceClock(const TServiceClock& other);
    TServiceClock& operator=(const TServiceClock&) = delete;

    [[nodiscard]] bool Known() const { return FKnown; }

    // A local date and clock time.
    struct TLocal {
        std::int64_t day = 0;     // days since 1970-01-01
        std::int32_t seconds = 0; // since the local midnight, by the clock
    };

    // The local date and clock time of a moment (seconds since the epoch).
    [[nodiscard]] TLocal Local(std::int64_t instant) const;

    // The moment of a local date and clock time. A clock time the change
    // of the clocks skips or repeats is taken by the offset before it.
    [[nodiscard]] std::int64_t Instant(std::int64_t day, std::int32_t seconds) const;

    // The moment service day `day` starts: its local noon minus 12 hours.
    [[nodiscard]] std::int64_t DayStart(std::int64_t day) const;

    // The moment a time of a service day stands for.
    [[nodiscard]] std::int64_t At(std::int64_t day, std::int32_t time) const { return DayStart(day) + time; }

    // The system clock, as a moment.
    static std::int64_t Now();

    // "YYYY-MM-DD" of a day and back; nothing for text that is no date
    // of the years 1900 to 2999.
    static std::string DateText(std::int64_t day);
    static std::optional<std::int64_t> ParseDate(std::string_view text);
    // "HH:MM" (00:00 to 23:59) in seconds, and seconds as "HH:MM".
    static std::optional<std::int32_t> ParseClock(std::string_view text);
    static std::string ClockText(std::int32_t seconds);

private:
    std::int32_t OffsetAt(std::int64_t seconds, bool local) const;

    struct TZone; // ICU's zone, kept out of this header
    std::unique_ptr<TZone> FZone;
    bool FKnown = false;
};

} // namespace kestrova
