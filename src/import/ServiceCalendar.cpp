/*
 * Turns the week rows and dated exceptions of a transit feed into a count of running days and a
 * bit set of those days for each service. Read first gathers both tables into maps and only then
 * computes from them. The counts come from arithmetic on the weeks, corrected by the exceptions;
 * the bit sets are filled day by day and then patched by the same exceptions. Dates are handled as
 * day numbers from DayNumber throughout, so spans and weekdays are plain integer arithmetic.
 */
#include "import/ServiceCalendar.h"

#include "base/CivilDate.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

namespace kestrova::import {

namespace {

// The weekdays and dates of one calendar.txt row.
struct TWeek {
    std::array<bool, 7> runs{}; // Monday first
    std::int64_t first = 0;
    // With last before first, a default week holds no day at all.
    std::int64_t last = -1;

    // Monday = 0.
    static int Weekday(std::int64_t day) { return static_cast<int>(((day % 7) + 7 + 3) % 7); } // 1970-01-01 was a Thursday

    [[nodiscard]] bool RunsOn(std::int64_t day) const { return day >= first && day <= last && runs[static_cast<std::size_t>(Weekday(day))]; }

    // Counts without walking the days, so a row spanning centuries costs no more than one spanning
    // a week. Ten days from a Thursday hold two Fridays (offset 1 < 10 % 7 = 3, so 1 + 1) but one
    // Monday (offset 4, so 1 + 0).
    [[nodiscard]] std::uint64_t Days() const
    {
        if (last < first)
            return 0;
        const std::int64_t span = last - first + 1;
        std::uint64_t days = 0;
        for (int w = 0; w < 7; ++w)
            if (runs[static_cast<std::size_t>(w)]) {
                // Days of weekday w in [first, last]: whole weeks, and one
                // more when it falls in the part week left at the start.
                const int offset = (w - Weekday(first) + 7) % 7;
                days += static_cast<std::uint64_t>(span / 7) + (offset < span % 7 ? 1U : 0U);
            }
        return days;
    }
};

} // namespace

std::optional<std::int64_t> TServiceCalendar::DayNumber(std::string_view date)
{
    date = TrimBlanks(date);
    if (date.size() != 8)
        return std::nullopt;
    const auto number = ParseNumber<std::int64_t>(date);
    // A leading plus would fill one of the eight characters and leave only seven digits for the
    // date.
    if (!number || date.front() == '+')
        return std::nullopt;
    // The digits split by position: 20240315 gives year 2024, month 202403 % 100 = 3 and day 15.
    const std::int64_t y = *number / 10000;
    const unsigned m = static_cast<unsigned>(*number / 100 % 100);
    const unsigned d = static_cast<unsigned>(*number % 100);
    return DaysFromCivil(y, m, d);
}

TServiceCalendar TServiceCalendar::Read(TFeedSource& feed, TFeedWarnings& warnings, TImportReport& report)
{
    TIdMap<TWeek> weeks;
    {
        TFeedTable table(feed, "calendar.txt", warnings, report, false);
        const int id = table.Column("service_id");
        static const char* const dayNames[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
        std::array<int, 7> dayColumns{};
        for (std::size_t w = 0; w < 7; ++w)
            dayColumns[w] = table.Column(dayNames[w]);
        const int start = table.Column("start_date");
        const int end = table.Column("end_date");
        // Without a service_id column no row could be tied to a service, so none is read.
        while (id >= 0 && table.Next()) {
            const std::string_view service = TrimBlanks(table.Get(id));
            const auto first = DayNumber(table.Get(start));
            const auto last = DayNumber(table.Get(end));
            if (service.empty() || !first || !last) {
                table.Warn("calendar row without a service_id or a valid start_date and end_date skipped");
                continue;
            }
            TWeek week;
            for (std::size_t w = 0; w < 7; ++w)
                week.runs[w] = TrimBlanks(table.Get(dayColumns[w])) == "1";
            week.first = *first;
            week.last = *last;
            // emplace leaves an existing entry alone, which is what makes the first row of a
            // service win.
            if (!weeks.emplace(std::string(service), week).second)
                table.Warn("service_id " + std::string(service) + " given twice; the later row is skipped");
        }
    }
    // The last word on each (service, date): the exceptions in a map, so
    // that the row order does not count (of two rows for one day, removal
    // wins).
    std::map<std::pair<std::string, std::int64_t>, bool> exceptions; // -> runs
    {
        TFeedTable table(feed, "calendar_dates.txt", warnings, report, false);
        const int id = table.Column("service_id");
        const int date = table.Column("date");
        const int type = table.Column("exception_type");
        while (id >= 0 && table.Next()) {
            const std::string_view service = TrimBlanks(table.Get(id));
            const auto day = DayNumber(table.Get(date));
            const std::string_view kind = TrimBlanks(table.Get(type));
            if (service.empty() || !day || (kind != "1" && kind != "2")) {
                table.Warn("calendar_dates row without a service_id, a valid date or exception_type 1 or 2 skipped");
                continue;
            }
            // A first row sets the entry. After that only a removal changes it, so 1 then 2 and 2
            // then 1 both end as false.
            const auto [at, added] = exceptions.emplace(std::make_pair(std::string(service), *day), kind == "1");
            if (!added && kind == "2")
                at->second = false;
        }
    }
    TServiceCalendar calendar;
    // The count is capped before narrowing, as a huge date range could overflow 32 bits. A week
    // with no running day still gets an entry of 0, which is enough for Given() to be true.
    for (const auto& [service, week] : weeks)
        calendar.FDays[service] = static_cast<std::uint32_t>(std::min<std::uint64_t>(week.Days(), UINT32_MAX));
    for (const auto& [key, runs] : exceptions) {
        const auto week = weeks.find(key.first);
        const bool byWeek = week != weeks.end() && week->second.RunsOn(key.second);
        // Creates a zero entry for a service that appears only in calendar_dates.txt.
        std::uint32_t& days = calendar.FDays[key.first];
        // Only an exception that differs from the week changes the count: adding a Monday to a
        // service that already runs that Monday must not count it twice, nor may removing a day it
        // never ran lower the count.
        if (runs && !byWeek && days < UINT32_MAX)
            ++days;
        else if (!runs && byWeek && days > 0)
            --days;
    }
    // The bit sets: each service from the first to the last day it may run
    // (its week's dates and its added days), cut at MaxSpanDays.
    TIdMap<std::pair<std::int64_t, std::int64_t>> spans;
    // A week that ends before it starts gets no span here, so it cannot stretch the set of a
    // service that has added dates.
    for (const auto& [service, week] : weeks)
        if (week.last >= week.first)
            spans[service] = {week.first, week.last};
    for (const auto& [key, runs] : exceptions)
        if (runs) {
            // A service without a usable week starts with a span of the one added day, which its
            // further added days widen.
            auto [at, added] = spans.try_emplace(key.first, key.second, key.second);
            at->second.first = std::min(at->second.first, key.second);
            at->second.second = std::max(at->second.second, key.second);
        }
    for (auto& [service, span] : spans) {
        // The cut keeps the earliest days. It touches only the bit sets; the counts in FDays still
        // cover the whole range.
        span.second = std::min(span.second, span.first + MaxSpanDays - 1);
        TServiceDays set;
        set.first = span.first;
        // One byte for each eight days begun: a span of 10 days takes 9 / 8 + 1 = 2 bytes.
        set.bits.assign(static_cast<std::size_t>((span.second - span.first) / 8 + 1), 0);
        // The loop is clipped to the span because the week may run on past the cut, where the set
        // has no bytes.
        const auto week = weeks.find(service);
        if (week != weeks.end())
            for (std::int64_t day = std::max(week->second.first, span.first); day <= std::min(week->second.last, span.second); ++day)
                if (week->second.RunsOn(day))
                    set.bits[static_cast<std::size_t>((day - span.first) / 8)] |= static_cast<std::uint8_t>(1U << ((day - span.first) % 8));
        calendar.FSets.emplace(service, std::move(set));
    }
    // Has to follow the filling above, since a removal clears a bit that the week has set.
    for (const auto& [key, runs] : exceptions) {
        const auto set = calendar.FSets.find(key.first);
        if (set == calendar.FSets.end())
            continue;
        const std::int64_t d = key.second - set->second.first;
        // Skips dates before the set or past its last byte: removals outside the span and days
        // lost to the cut.
        if (d < 0 || d / 8 >= static_cast<std::int64_t>(set->second.bits.size()))
            continue;
        const auto bit = static_cast<std::uint8_t>(1U << (d % 8));
        auto& byte = set->second.bits[static_cast<std::size_t>(d / 8)];
        byte = static_cast<std::uint8_t>(runs ? (byte | bit) : (byte & ~bit));
    }
    return calendar;
}

// The pointer leads into FSets, so it is valid only while this calendar lives and is not changed.
const TServiceDays* TServiceCalendar::DaysSetOf(std::string_view service) const
{
    const auto found = FSets.find(TrimBlanks(service));
    return found == FSets.end() ? nullptr : &found->second;
}

std::uint32_t TServiceCalendar::DaysOf(std::string_view service) const
{
    // Read stores the ids trimmed, so the lookup has to trim as well.
    const auto found = FDays.find(TrimBlanks(service));
    return found == FDays.end() ? 0 : found->second;
}

} // namespace kestrova::import
