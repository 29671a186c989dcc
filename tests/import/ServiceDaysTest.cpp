// The main pattern of a line counts trips over the days they run when the
// feed has a calendar.

#include "FeedFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace kestrova::import::test {
namespace {

using TNames = std::vector<std::string>;

// Line 1: two trips a day on weekdays (service W) by Cedar Square, three a
// day at weekends (service E) by Elm Park.
TFiles WeekFeed(const std::string& calendar, const std::string& dates)
{
    TFiles feed = BaseFeed();
    feed["trips.txt"] = "route_id,service_id,trip_id,direction_id\n"
                        "R1,W,t1,0\nR1,W,t2,0\nR1,W,t3,1\nR2,W,u1,0\nR2,W,u2,1\nR1,E,e1,0\nR1,E,e2,0\nR1,E,e3,0\n";
    for (const char* trip : {"e1", "e2", "e3"})
        feed["stop_times.txt"] += std::string(trip) + ",A,1,,\n" + trip + ",B,2,,\n" + trip + ",E,3,,\n" + trip + ",D,4,,\n";
    // Empty text adds no file at all, rather than one with a header and no rows; the same goes for
    // the dates below.
    if (!calendar.empty())
        feed["calendar.txt"] = "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n" + calendar;
    if (!dates.empty())
        feed["calendar_dates.txt"] = "service_id,date,exception_type\n" + dates;
    return feed;
}

TEST(ServiceDays, TheMainPatternIsTheOneRunMostOverTheFeedsDays)
{
    const TNames weekday = {"Alder Road", "Birch Lane", "Cedar Square", "Dock Street"};
    const TNames weekend = {"Alder Road", "Birch Lane", "Elm Park", "Dock Street"};
    // 2026-01-05 is a Monday.
    const std::string week = "W,1,1,1,1,1,0,0,20260105,20260111\nE,0,0,0,0,0,1,1,20260105,20260111\n";
    // Days times trips decide each case. The plain week gives W 5 x 2 = 10 runs and E 2 x 3 = 6.
    // From 7 January to 22 March W has 53 days and E 22, so 106 against 66. Four days removed
    // leave W 1 x 2 = 2 against 6. The added dates bring E to six different days, 6 x 3 = 18
    // against 10. 30 February and the seven-digit date remove nothing, so 10 against 6 stands.
    const struct {
        const char* what;
        std::string calendar;
        std::string dates;
        TNames go;
    } cases[] = {
        {"no calendar: by trips", "", "", weekend},
        {"calendar.txt: 5 weekdays x 2 trips beat 2 weekend days x 3", week, "", weekday},
        {"over many weeks, with a part week at each end",
            "W,1,1,1,1,1,0,0,20260107,20260322\nE,0,0,0,0,0,1,1,20260107,20260322\n", "", weekday},
        {"calendar_dates.txt alone",
            "", "W,20260105,1\nW,20260106,1\nW,20260107,1\nW,20260108,1\nW,20260109,1\nE,20260110,1\nE,20260111,1\n", weekday},
        {"days removed by calendar_dates.txt", week, "W,20260105,2\nW,20260106,2\nW,20260107,2\nW,20260108,2\n", weekend},
        {"days added by calendar_dates.txt; a day given twice counts once", week,
            "E,20260105,1\nE,20260106,1\nE,20260107,1\nE,20260107,1\nE,20260108,1\nE,20260110,1\n", weekend},
        {"a removal wins over an addition of the same day, in either order", week,
            "W,20260105,2\nW,20260106,2\nW,20260107,2\nW,20260108,1\nW,20260108,2\n", weekend},
        {"a bad date is skipped", week, "W,20260230,2\nW,2026015,2\n", weekday},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, so no import meets the city.db of the case before.
        kestrova::test::TempFolder dir;
        const std::string db = (dir.Path() / "city.db").string();
        const TImported imported = Import(WeekFeed(c.calendar, c.dates), db);
        TCityView view(db, imported.result.cid);
        // The two patterns differ in their third stop alone, so the list shows which service won.
        EXPECT_EQ(view.Stops("1"), c.go);
    }
}

} // namespace
} // namespace kestrova::import::test
