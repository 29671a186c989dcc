#pragma once

#include <cstdint>
#include <optional>

namespace kestrova {

// The number of days from 1970-01-01 to the date y-m-d of the proleptic
// Gregorian calendar, or nothing when m-d is no day of that year (month 13,
// 31 April, 29 February of a common year). The feed's calendar and the
// service clock count days the same way through this one function; each
// caller bounds the year itself.
inline std::optional<std::int64_t> DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    static constexpr unsigned monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (m < 1 || m > 12 || d < 1 || d > monthDays[m - 1] || (m == 2 && d == 29 && !leap))
        return std::nullopt;
    // Howard Hinnant's days-from-civil: years counted from March, so the
    // leap day is the last day of its year.
    const std::int64_t yy = m <= 2 ? y - 1 : y;
    const std::int64_t era = (yy >= 0 ? yy : yy - 399) / 400;
    const auto yoe = static_cast<unsigned>(yy - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

} // namespace kestrova
