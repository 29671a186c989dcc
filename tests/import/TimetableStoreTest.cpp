// The feed's times kept in the city: every trip rebuilt from the stored
// timetable equals the feed's, frequencies are run out or kept as a
// headway, and --no-times or a feed without a calendar leaves no timetable.

#include "FeedFixture.h"
#include "support/TempFolder.h"
#include "transit/TTimetable.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace kestrova::import::test {
namespace {

// Line 1 with trips of three shapes of times (two trips share one), a row
// passed without stopping, a stop only for setting down, a trip past
// midnight and headsigns; line 2 runs by frequencies.
TFiles TimedFeed()
{
    // Stops and routes come from the base feed; the files set below replace its own or are added
    // to it.
    TFiles feed = BaseFeed();
    feed["agency.txt"] = "agency_id,agency_name,agency_url,agency_timezone\nRT,River Transit,http://rt.example,America/New_York\n";
    // Weekdays from Monday 5 to Friday 30 January 2026, the two days the test later expects as
    // first and last.
    feed["calendar.txt"] = "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
                           "S,1,1,1,1,1,0,0,20260105,20260130\n";
    // t4 runs the way of t1 and t2 under another headsign, so headsigns have to be kept by trip
    // and not by line. t3 and u2 have none and come back with empty brackets.
    feed["trips.txt"] = "route_id,service_id,trip_id,direction_id,trip_headsign\n"
                        "R1,S,t1,0,Dock Street\nR1,S,t2,0,Dock Street\nR1,S,t3,1,\nR1,S,t4,0,Dock St Night\n"
                        "R2,S,u1,0,Fir Hill\nR2,S,u2,1,\n";
    // t2 repeats t1 exactly one hour later, with the same steps and the same flags, which is what
    // lets the two share a profile. Fields left empty for pickup and drop-off count as 0. t4
    // starts at 24:50 and so passes 25:00 without starting again from 0.
    feed["stop_times.txt"] =
        "trip_id,stop_id,stop_sequence,arrival_time,departure_time,pickup_type,drop_off_type\n"
        "t1,A,1,08:00:00,08:00:00,0,1\nt1,B,2,08:05:00,08:06:00,,\nt1,C,3,08:10:00,08:10:00,,\nt1,D,4,08:15:00,08:15:00,1,0\n"
        "t2,A,1,09:00:00,09:00:00,0,1\nt2,B,2,09:05:00,09:06:00,,\nt2,C,3,09:10:00,09:10:00,,\nt2,D,4,09:15:00,09:15:00,1,0\n"
        "t3,D,1,10:00:00,10:00:00,,\nt3,C,2,10:07:00,10:07:00,1,1\nt3,B,3,10:10:00,10:10:00,,\nt3,A,4,10:15:00,10:15:00,,\n"
        "t4,A,1,24:50:00,24:50:00,,\nt4,B,2,24:55:00,24:55:00,,\nt4,C,3,25:00:00,25:00:00,0,1\nt4,D,4,25:05:00,25:05:00,,\n"
        "u1,C,1,08:00:00,08:00:00,,\nu1,E,2,08:05:00,08:05:00,,\nu1,F,3,08:10:00,08:10:00,,\n"
        "u2,F,1,09:00:00,09:00:00,,\nu2,E,2,09:05:00,09:05:00,,\nu2,C,3,09:10:00,09:10:00,,\n";
    // With exact_times 1, u1 becomes separate runs every 1200 seconds from 06:00: at 06:00, 06:20
    // and 06:40, with none at the end time 07:00. With 0, u2 stays one trip with a headway of 600
    // seconds. The stop times of u1 then serve only for the steps between its stops; its own 08:00
    // start is not a run.
    feed["frequencies.txt"] = "trip_id,start_time,end_time,headway_secs,exact_times\n"
                              "u1,06:00:00,07:00:00,1200,1\nu2,07:00:00,20:00:00,600,0\n";
    return feed;
}

// Closing works only after all statements of the connection are finalized, as sqlite3_close
// otherwise refuses and leaves it open. That is why the tests finalize theirs before the handle
// goes out of scope.
struct TDbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using TDb = std::unique_ptr<sqlite3, TDbCloser>;

// Opens read-only, so a wrong path can't create an empty database. SQLite usually gives a handle
// even when opening fails, and that one needs closing too, so the handle is owned in either case.
TDb OpenDb(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    return TDb(db);
}

// Table and key names can't be bound as parameters and are put into the text, so callers pass
// literals; only the id is bound. An id without a row gives "?", which shows up in the compared
// line.
std::string NameOf(sqlite3* db, const char* table, const char* key, std::int64_t id)
{
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = std::string("select name from ") + table + " where " + key + "=?";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    sqlite3_bind_int64(stmt, 1, id);
    // The name is copied here because SQLite's text pointer is no longer valid once the statement
    // is finalized.
    std::string name = sqlite3_step(stmt) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)) : "?";
    sqlite3_finalize(stmt);
    return name;
}

// Hours aren't wrapped at 24, so times compare as the feed writes them: 90300 seconds give
// 25:05:00. A missing time gives "-".
std::string Clock(std::int32_t seconds)
{
    if (seconds == TStopTime::NoTime)
        return "-";
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// Each run as one line: "line dir (headsign): stop arrival departure flags; ...",
// and "every N s to HH:MM:SS" for a run at a headway.
std::vector<std::string> StoredRuns(sqlite3* db, const TTimetable& timetable)
{
    // Turns the loaded timetable back into text by way of names instead of ids, so the expected
    // lines can be written straight from the feed. A wrong stop, time, flag or headsign then shows
    // as a readable difference.
    std::vector<std::string> runs;
    for (const TTimedPattern& pattern : timetable.Patterns())
        for (const TTimedTrip& trip : pattern.trips) {
            std::string text = NameOf(db, "bus", "bid", pattern.bid) + " " + std::to_string(pattern.direction) + " ("
                + std::string(timetable.Headsign(trip.headsign)) + "):";
            for (std::size_t row = 0; row < pattern.stations.size(); ++row) {
                // Times come from TimeAt, row by row, so the test checks what a user of the
                // timetable gets and not how the store lays it out.
                const TStopTime time = timetable.TimeAt(trip, row);
                text += " " + NameOf(db, "station", "sid", pattern.stations[row]) + " " + Clock(time.arrival) + " "
                    + Clock(time.departure) + " " + std::to_string(time.flags) + ";";
            }
            // A trip with a headway stands for many runs but gives one line, its first run
            // followed by the interval and the end.
            if (trip.headway > 0)
                text += " every " + std::to_string(trip.headway) + " s to " + Clock(trip.end);
            runs.push_back(text);
        }
    // Sorted so that the comparison doesn't depend on the order of patterns or trips in the store.
    std::sort(runs.begin(), runs.end());
    return runs;
}

// Imports the feed, loads the timetable through the database and compares every run with lines
// written by hand. A loss at either end, in writing or in reading, fails here.
TEST(TimetableStore, EveryTripRebuiltFromTheStoreEqualsTheFeed)
{
    kestrova::test::TempFolder dir;
    const std::string path = (dir.Path() / "city.db").string();
    const TImported imported = Import(TimedFeed(), path);
    const TDb db = OpenDb(path);
    const auto timetable = TTimetable::Load(db.get(), imported.result.cid);
    // Everything below uses the timetable through this pointer, so the test has to stop when there
    // is none.
    ASSERT_TRUE(timetable);
    EXPECT_EQ(timetable->TimeZone(), "America/New_York");
    // Days are counted from 1 January 1970.
    EXPECT_EQ(timetable->FirstDay(), 20458); // 2026-01-05
    EXPECT_EQ(timetable->LastDay(), 20483);  // 2026-01-30, a Friday
    // The feed has a single service, so the first trip of the first pattern will do as well as any
    // other. Day 20463 lies between the first and last day, so only the weekday rule can exclude
    // it.
    EXPECT_TRUE(timetable->Runs(timetable->Patterns()[0].trips[0].service, 20458));
    EXPECT_FALSE(timetable->Runs(timetable->Patterns()[0].trips[0].service, 20463)); // a Saturday

    // Flags: pickup_type + 4 * drop_off_type; t1 and t2 share one profile.
    const std::string t1 = " Alder Road 08:00:00 08:00:00 4; Birch Lane 08:05:00 08:06:00 0;"
                           " Cedar Square 08:10:00 08:10:00 0; Dock Street 08:15:00 08:15:00 1;";
    const std::string t2 = " Alder Road 09:00:00 09:00:00 4; Birch Lane 09:05:00 09:06:00 0;"
                           " Cedar Square 09:10:00 09:10:00 0; Dock Street 09:15:00 09:15:00 1;";
    // A run of u1 from frequencies.txt, leaving Cedar Square at start.
    const auto u1 = [](std::int32_t start) {
        // Stops follow at 300 and 600 seconds after the start, the five-minute steps of u1 in
        // stop_times.txt.
        return " Cedar Square " + Clock(start) + " " + Clock(start) + " 0; Elm Park " + Clock(start + 300) + " "
            + Clock(start + 300) + " 0; Fir Hill " + Clock(start + 600) + " " + Clock(start + 600) + " 0;";
    };
    // The six trips of the feed give eight lines, as u1 is run out into three. Flag 5 at Cedar
    // Square on the way back is 1 + 4 * 1, neither picking up nor setting down: the row is kept
    // though the bus passes it.
    std::vector<std::string> expected = {
        "1 0 (Dock St Night): Alder Road 24:50:00 24:50:00 0; Birch Lane 24:55:00 24:55:00 0;"
        " Cedar Square 25:00:00 25:00:00 4; Dock Street 25:05:00 25:05:00 0;",
        "1 0 (Dock Street):" + t1,
        "1 0 (Dock Street):" + t2,
        "1 1 (): Dock Street 10:00:00 10:00:00 0; Cedar Square 10:07:00 10:07:00 5; Birch Lane 10:10:00 10:10:00 0;"
        " Alder Road 10:15:00 10:15:00 0;",
        "2 0 (Fir Hill):" + u1(6 * 3600),
        "2 0 (Fir Hill):" + u1(6 * 3600 + 1200),
        "2 0 (Fir Hill):" + u1(6 * 3600 + 2400),
        "2 1 (): Fir Hill 07:00:00 07:00:00 0; Elm Park 07:05:00 07:05:00 0; Cedar Square 07:10:00 07:10:00 0;"
        " every 600 s to 20:00:00",
    };
    // Sorted by the same rule as the stored runs; without this the order written above would
    // matter.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(StoredRuns(db.get(), *timetable), expected);
    EXPECT_EQ(imported.report.timeProfiles, 4U); // t1 and t2, t3, t4, u1 and u2 (the same steps both ways)
}

// Two causes have to end alike: times turned off by the option, and a feed from which no running
// day is known.
TEST(TimetableStore, NoTimesOrNoCalendarLeavesNoTimetable)
{
    const struct {
        const char* what;
        TFiles feed;
        bool times;
    } cases[] = {
        {"--no-times", TimedFeed(), false},
        {"no calendar: no trip runs on a known day", BaseFeed(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kestrova::test::TempFolder dir;
        const std::string path = (dir.Path() / "city.db").string();
        TReadOptions options;
        options.times = c.times;
        const TImported imported = Import(c.feed, path, "Riverton", options);
        const TDb db = OpenDb(path);
        // Load must report that there is no timetable, which callers can tell from a loaded one.
        EXPECT_FALSE(TTimetable::Load(db.get(), imported.result.cid));
        sqlite3_stmt* stmt = nullptr;
        // A failed load alone could also come from empty tables, so the schema itself is searched:
        // no table or index whose name begins with timetable may exist.
        sqlite3_prepare_v2(db.get(), "select count(*) from sqlite_master where name like 'timetable%'", -1, &stmt, nullptr);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(stmt, 0), 0);
        sqlite3_finalize(stmt);
    }
}

// Imports the same feed twice, with and without times, and compares the city's five tables as
// text. Whoever extends the import must keep times out of these tables and must not let them alter
// ids or the order of rows.
TEST(TimetableStore, TheCitysOwnTablesAreTheSameWithOrWithoutTimes)
{
    kestrova::test::TempFolder dir;
    const auto dump = [&](const std::string& name, bool times) {
        const std::string path = (dir.Path() / name).string();
        TReadOptions options;
        options.times = times;
        Import(TimedFeed(), path, "Riverton", options);
        const TDb db = OpenDb(path);
        std::string text;
        // The queries name no order, so the rows are compared in the order SQLite returns them,
        // along with every column.
        for (const char* sql : {"select * from province", "select * from city", "select * from area",
                                "select * from bus", "select * from station"}) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(db.get(), sql, -1, &stmt, nullptr);
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                    const unsigned char* value = sqlite3_column_text(stmt, c);
                    // SQLite gives a null pointer for NULL, which a string can't take, so the word
                    // stands in for it. The bar after each value keeps 1 and 23 apart from 12 and
                    // 3.
                    text += value ? reinterpret_cast<const char*>(value) : "NULL";
                    text += "|";
                }
                text += "\n";
            }
            sqlite3_finalize(stmt);
        }
        return text;
    };
    EXPECT_EQ(dump("with.db", true), dump("without.db", false));
}

// Imports the city twice into one file, the second time as a replacement, and checks that nothing
// of the first timetable is left beside the new one.
TEST(TimetableStore, ReplacingTheCityReplacesItsTimetable)
{
    kestrova::test::TempFolder dir;
    const std::string path = (dir.Path() / "city.db").string();
    Import(TimedFeed(), path);
    const TImported again = Import(TimedFeed(), path, "Riverton", {}, true);
    const TDb db = OpenDb(path);
    sqlite3_stmt* stmt = nullptr;
    // One row whose cid is the new city's proves both halves: a leftover row would make the count
    // 2, and a lost timetable would make it 0.
    sqlite3_prepare_v2(db.get(), "select count(*), min(cid) from timetable", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 1);
    EXPECT_EQ(sqlite3_column_int(stmt, 1), again.result.cid);
    sqlite3_finalize(stmt);
    // The row alone isn't enough; the parts belonging to it have to load as well.
    EXPECT_TRUE(TTimetable::Load(db.get(), again.result.cid));
}

// A made-up or damaged timetable is no timetable: every number is checked
// before it is used, and nothing is read past a blob's end.
TEST(TimetableStore, ADamagedTimetableIsNone)
{
    // Each statement breaks one rule and leaves the rest of the timetable as imported. Those
    // without a condition change every row of their table. The last one sets a direction other
    // than the 0 and 1 of the feed.
    const char* damages[] = {
        "update timetable_pattern set trips = x'ff' where pattern = 0",                // a number cut short
        "update timetable_pattern set trips = x'05000000' where pattern = 0",          // an unknown service
        "update timetable_pattern set trips = x'0000ffffffff0f0000' where pattern = 0", // an unknown profile
        "update timetable_pattern set stations = x'01' where pattern = 0",             // rows unlike its profile's
        "update timetable_profile set times = x'40' where profile = 0",                // a flag no row has
        "update timetable_service set service = 7 where service = 0",                  // numbers with a gap
        "update timetable_service set days = zeroblob(100000)",                        // days without end
        "update timetable_pattern set direction = 2",
    };
    // Every damage gets a freshly imported database, so none can hide behind the one before it.
    for (const char* damage : damages) {
        SCOPED_TRACE(damage);
        kestrova::test::TempFolder dir;
        const std::string path = (dir.Path() / "city.db").string();
        const TImported imported = Import(TimedFeed(), path);
        sqlite3* db = nullptr;
        // Opened for writing, unlike in the other tests, as the damage is done through this
        // handle.
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        const TDb owner(db);
        // Loading has to work before the damage; otherwise the refusal afterwards would prove
        // nothing.
        ASSERT_TRUE(TTimetable::Load(db, imported.result.cid));
        // An update that matches no row also returns SQLITE_OK. The timetable would then still
        // load and the next check would fail, so a statement that no longer fits the schema's
        // numbering doesn't go unnoticed.
        ASSERT_EQ(sqlite3_exec(db, damage, nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_FALSE(TTimetable::Load(db, imported.result.cid));
    }
}

} // namespace
} // namespace kestrova::import::test
