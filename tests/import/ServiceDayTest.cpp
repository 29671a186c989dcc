// The service day: which trips leave from a moment on, read in the feed's
// time zone, with the previous day's trips past midnight, holidays, feeds
// of calendar_dates alone, dates past the end and the day the clocks change.

#include "FeedFixture.h"
#include "support/TempFolder.h"
#include "transit/TDepartures.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>

namespace kestrova::import::test {
namespace {

// Line 1 from Alder Road: a day trip at 08:00, a late one at 24:10 and an
// owl at 28:30, all of service W; a holiday trip at 10:00 of service H.
TFiles DayFeed(const std::string& calendar, const std::string& dates)
{
    TFiles feed = BaseFeed();
    feed["agency.txt"] = "agency_id,agency_name,agency_url,agency_timezone\nRT,River Transit,http://rt.example,America/New_York\n";
    feed["trips.txt"] = "route_id,service_id,trip_id,direction_id\nR1,W,day,0\nR1,W,late,0\nR1,W,owl,0\nR1,H,holiday,0\n"
                        "R2,W,u1,0\n";
    feed["stop_times.txt"] = "trip_id,stop_id,stop_sequence,arrival_time,departure_time\n";
    for (const auto& [trip, start] : {std::pair{"day", 8 * 60}, {"late", 24 * 60 + 10}, {"owl", 28 * 60 + 30}, {"holiday", 10 * 60}})
        for (int row = 0; row < 4; ++row) {
            char line[80];
            const int at = start + row * 5;
            std::snprintf(line, sizeof line, "%s,%c,%d,%02d:%02d:00,%02d:%02d:00\n", trip, "ABCD"[row], row + 1, at / 60,
                at % 60, at / 60, at % 60);
            feed["stop_times.txt"] += line;
        }
    feed["stop_times.txt"] += "u1,C,1,08:00:00,08:00:00\nu1,E,2,08:05:00,08:05:00\nu1,F,3,08:10:00,08:10:00\n";
    if (!calendar.empty())
        feed["calendar.txt"] = "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n" + calendar;
    feed["calendar_dates.txt"] = "service_id,date,exception_type\n" + dates;
    return feed;
}

// "MM-DD HH:MM (day MM-DD)": the local date and clock time a departure
// leaves at, and the service day it belongs to.
std::string DateText(std::int64_t day)
{
    // Days to civil date (Howard Hinnant's algorithm).
    day += 719468;
    const std::int64_t era = (day >= 0 ? day : day - 146096) / 146097;
    const auto doe = static_cast<unsigned>(day - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    char text[32];
    std::snprintf(text, sizeof text, "%02u-%02u", m, d);
    return text;
}

std::string Describe(const TServiceClock& clock, const TDeparture& d)
{
    const TServiceClock::TLocal local = clock.Local(d.instant);
    char text[16];
    std::snprintf(text, sizeof text, " %02d:%02d", local.seconds / 3600, local.seconds / 60 % 60);
    return DateText(local.day) + text + " (day " + DateText(d.serviceDay) + ")";
}

TEST(ServiceDay, DeparturesFromAMomentInTheFeedsTimeZone)
{
    constexpr std::int64_t Mar02 = 20514; // 2026-03-02, a Monday
    const std::string weekdays = "W,1,1,1,1,1,0,0,20260302,20260331\n";
    const struct {
        const char* what;
        std::string calendar;
        std::string dates;
        std::int64_t day;
        int hour, minute;
        std::vector<std::string> expected;
    } cases[] = {
        {"a weekday just after midnight: the day before's trips past 24:00 first", weekdays, "", Mar02 + 1, 0, 5,
            {"03-03 00:10 (day 03-02)", "03-03 04:30 (day 03-02)", "03-03 08:00 (day 03-03)"}},
        {"a trip past 28:00 belongs to the day before", weekdays, "", Mar02 + 1, 4, 0,
            {"03-03 04:30 (day 03-02)", "03-03 08:00 (day 03-03)", "03-04 00:10 (day 03-03)"}},
        {"a holiday removed by calendar_dates, another service added", weekdays,
            "W,20260304,2\nH,20260304,1\n", Mar02 + 2, 7, 0,
            {"03-04 10:00 (day 03-04)", "03-05 08:00 (day 03-05)", "03-06 00:10 (day 03-05)"}},
        {"a feed of calendar_dates alone", "", "W,20260303,1\n", Mar02 + 1, 7, 0,
            {"03-03 08:00 (day 03-03)", "03-04 00:10 (day 03-03)", "03-04 04:30 (day 03-03)"}},
        {"a date after the end: nothing", weekdays, "", Mar02 + 40, 7, 0, {}},
        {"the day the clocks go forward: times count from noon minus 12 hours",
            "W,1,1,1,1,1,1,1,20260302,20260331\n", "", Mar02 + 6, 5, 0,
            {"03-08 05:30 (day 03-07)", "03-08 08:00 (day 03-08)", "03-09 00:10 (day 03-08)"}},
        {"the night the clocks go forward, just after midnight", "W,1,1,1,1,1,1,1,20260302,20260331\n", "",
            Mar02 + 6, 0, 0, {"03-08 00:10 (day 03-07)", "03-08 05:30 (day 03-07)", "03-08 08:00 (day 03-08)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kestrova::test::TempFolder dir;
        const std::string path = (dir.Path() / "city.db").string();
        const TImported imported = Import(DayFeed(c.calendar, c.dates), path);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        const auto timetable = TTimetable::Load(db, imported.result.cid);
        sqlite3_close(db);
        ASSERT_TRUE(timetable);
        const TServiceClock clock(timetable->TimeZone());
        ASSERT_TRUE(clock.Known());
        // Alder Road: the city's station of that name.
        std::int64_t alder = 0;
        for (const TTimedPattern& pattern : timetable->Patterns())
            if (pattern.direction == 0 && !pattern.stations.empty() && pattern.trips.size() >= 1 && alder == 0
                && pattern.stations.size() == 4)
                alder = pattern.stations[0];
        const auto departures = DeparturesFrom(*timetable, clock, alder, clock.Instant(c.day, (c.hour * 60 + c.minute) * 60), 3);
        std::vector<std::string> got;
        for (const TDeparture& d : departures)
            got.push_back(Describe(clock, d));
        EXPECT_EQ(got, c.expected);
    }
}

TEST(ServiceDay, LocalTimeComesFromTheZoneNotTheProcess)
{
    // 2026-07-01 12:00 UTC is 08:00 in New York (summer time) and 20:00 in
    // Shanghai, whatever TZ the tests run under.
    const std::int64_t noonUtc = 20635LL * 86400 + 12 * 3600;
    const struct {
        const char* zone;
        std::int32_t seconds;
        bool known;
    } cases[] = {{"America/New_York", 8 * 3600, true}, {"Asia/Shanghai", 20 * 3600, true}, {"Mars/Olympus", 12 * 3600, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        const TServiceClock clock(c.zone);
        EXPECT_EQ(clock.Known(), c.known);
        EXPECT_EQ(clock.Local(noonUtc).seconds, c.seconds);
        EXPECT_EQ(clock.Local(noonUtc).day, 20635);
        EXPECT_EQ(clock.Instant(20635, c.seconds), noonUtc);
    }
    // A 23-hour service day in New York: 2026-03-08 starts at 23:00 the
    // evening before by the clock.
    const TServiceClock ny("America/New_York");
    EXPECT_EQ(ny.DayStart(20520) - ny.DayStart(20519), 23 * 3600);
}

} // namespace
} // namespace kestrova::import::test
