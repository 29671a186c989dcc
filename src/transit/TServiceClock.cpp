/*
 * Converts between moments in epoch seconds and local days and clock times through an ICU zone
 * held by each object, and reads and writes dates and clock times as text. Local and Instant are
 * the two directions, and both get the zone's offset from OffsetAt, one by the moment and the
 * other by the wall clock. DayStart goes through Instant at noon. The text functions and Now are
 * static and use no zone.
 */
#include "transit/TServiceClock.h"

#include "base/CivilDate.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace kestrova {

namespace {

// Plain division rounds toward zero, which would put moments before 1970 in the wrong day: for -1
// and 86400 this gives -1, not 0, so Local reads second 86399 of day -1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

} // namespace

struct TServiceClock::TZone {
    std::unique_ptr<icu::TimeZone> zone;
};

TServiceClock::TServiceClock(std::string_view zone)
    : FZone(std::make_unique<TZone>())
{
    const icu::UnicodeString name = icu::UnicodeString::fromUTF8(icu::StringPiece(zone.data(), static_cast<std::int32_t>(zone.size())));
    FZone->zone.reset(icu::TimeZone::createTimeZone(name));
    // ICU answers an unrecognised name with its unknown zone rather than null, so the comparison
    // is what detects one.
    FKnown = FZone->zone && *FZone->zone != icu::TimeZone::getUnknown();
    if (!FKnown)
        FZone->zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
}

// Defined here because unique_ptr can only delete TZone where the type is complete.
TServiceClock::~TServiceClock() = default;

TServiceClock::TServiceClock(const TServiceClock& other)
    : FZone(std::make_unique<TZone>()), FKnown(other.FKnown)
{
    FZone->zone.reset(other.FZone->zone->clone());
}

std::int32_t TServiceClock::OffsetAt(std::int64_t seconds, bool local) const
{
    std::int32_t raw = 0;
    std::int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // ICU takes milliseconds and returns both offsets in milliseconds; the flag says whether the
    // time given is wall time or UTC.
    FZone->zone->getOffset(static_cast<UDate>(seconds) * 1000.0, local ? 1 : 0, raw, dst, status);
    if (U_FAILURE(status))
        return 0;
    return (raw + dst) / 1000;
}

TServiceClock::TLocal TServiceClock::Local(std::int64_t instant) const
{
    const std::int64_t local = instant + OffsetAt(instant, false);
    const std::int64_t day = FloorDiv(local, 86400);
    return {day, static_cast<std::int32_t>(local - day * 86400)};
}

std::int64_t TServiceClock::Instant(std::int64_t day, std::int32_t seconds) const
{
    const std::int64_t local = day * 86400 + seconds;
    // Here the wall clock is counted as if it were UTC, so the offset has to be looked up by local
    // time; a UTC lookup could land on the wrong side of a clock change.
    return local - OffsetAt(local, true);
}

std::int64_t TServiceClock::DayStart(std::int64_t day) const
{
    // If the clocks go from UTC-5 to UTC-4 before noon, noon is 16:00 UTC and the day starts at
    // 04:00 UTC, which is 23:00 the evening before.
    return Instant(day, 12 * 3600) - 12 * 3600;
}

std::int64_t TServiceClock::Now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string TServiceClock::DateText(std::int64_t day)
{
    // Days to civil date (Howard Hinnant's algorithm).
    const std::int64_t z = day + 719468;
    const std::int64_t era = FloorDiv(z, 146097);
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March, so a leap day ends the year, and January and February (10 and 11)
    // belong to the next civil year. Day 0 gives yoe 369, doy 306 and mp 10: 1970-01-01.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
    return text;
}

std::optional<std::int64_t> TServiceClock::ParseDate(std::string_view text)
{
    // The length is tested first, so the fixed positions read below exist.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    int parts[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8};
    const std::size_t lengths[3] = {4, 2, 2};
    for (int i = 0; i < 3; ++i)
        for (std::size_t k = 0; k < lengths[i]; ++k) {
            const char c = text[starts[i] + k];
            if (c < '0' || c > '9')
                return std::nullopt;
            parts[i] = parts[i] * 10 + (c - '0');
        }
    const int y = parts[0];
    const unsigned m = static_cast<unsigned>(parts[1]);
    const unsigned d = static_cast<unsigned>(parts[2]);
    if (y < 1900 || y > 2999)
        return std::nullopt;
    return DaysFromCivil(y, m, d);
}

std::optional<std::int32_t> TServiceClock::ParseClock(std::string_view text)
{
    if (text.size() != 5 || text[2] != ':')
        return std::nullopt;
    for (const std::size_t i : {0U, 1U, 3U, 4U})
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    const int h = (text[0] - '0') * 10 + (text[1] - '0');
    const int m = (text[3] - '0') * 10 + (text[4] - '0');
    if (h > 23 || m > 59)
        return std::nullopt;
    return (h * 60 + m) * 60;
}

std::string TServiceClock::ClockText(std::int32_t seconds)
{
    char text[16];
    // Hours are not wrapped at 24 and odd seconds are dropped: 91859 gives 25:30.
    std::snprintf(text, sizeof text, "%02d:%02d", seconds / 3600, seconds / 60 % 60);
    return text;
}

} // namespace kestrova
