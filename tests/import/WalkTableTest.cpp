// Walks kept with the timetable: between stations near each other, as
// transfers.txt gives them (or bars them), the change time within a
// station, never to a station no trip stops at; a damaged walk table
// leaves the timetable without walks.

#include "FeedFixture.h"
#include "support/TempFolder.h"
#include "transit/TTimetable.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

namespace kestrova::import::test {
namespace {

// Ash Street with Birch Lane 300 m north and Dock Street 200 m east of it,
// Cedar Square 1 km north; Fir Hill, 100 m west of Ash Street, and Elm
// Park, 1 km west, have no trips.
TFiles WalkFeed(const std::string& transfers)
{
    // A and A2 carry the same name about 11 m apart, and the cases below expect them to act as one
    // station: no walk from Ash Street to itself is ever listed.
    TFiles feed;
    feed["agency.txt"] = "agency_id,agency_name,agency_url,agency_timezone\nRT,River Transit,http://rt.example,Europe/Berlin\n";
    // A thousandth of a degree of latitude is about 111 m, so 0.0027 puts Birch Lane 300 m north.
    // Longitude shrinks with the cosine of the latitude, about 0.616 at 52 degrees, so 0.00293
    // puts Dock Street 200 m east.
    feed["stops.txt"] = "stop_id,stop_name,stop_lat,stop_lon\n"
                        "A,Ash Street,52.0000,13.0000\nA2,Ash Street,52.0001,13.0000\nB,Birch Lane,52.0027,13.0000\n"
                        "C,Cedar Square,52.0090,13.0000\nD,Dock Street,52.0000,13.00293\nE,Elm Park,52.0000,12.9854\n"
                        "F,Fir Hill,52.0000,12.99854\n";
    feed["routes.txt"] = "route_id,agency_id,route_short_name,route_long_name,route_type\nR1,RT,1,,3\nR2,RT,2,,3\n";
    feed["calendar.txt"] = "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
                           "S,1,1,1,1,1,0,0,20260105,20260130\n";
    feed["trips.txt"] = "route_id,service_id,trip_id,direction_id\nR1,S,t1,0\nR2,S,u1,0\n";
    // Being served depends on this table alone: E and F have rows in stops.txt but no stop time
    // here. One trip calls at A and the other at A2, so Ash Street is served through both of its
    // stops.
    feed["stop_times.txt"] = "trip_id,stop_id,stop_sequence,arrival_time,departure_time\n"
                             "t1,A,1,08:00:00,08:00:00\nt1,C,2,08:10:00,08:10:00\n"
                             "u1,B,1,08:00:00,08:00:00\nu1,A2,2,08:03:00,08:03:00\nu1,D,3,08:05:00,08:05:00\n";
    // An empty argument leaves the file out altogether, so the plain case also covers a feed that
    // has no transfers.txt.
    if (!transfers.empty())
        feed["transfers.txt"] = "from_stop_id,to_stop_id,transfer_type,min_transfer_time\n" + transfers;
    return feed;
}

// Lets a unique_ptr close the connection on every way out, including the early return of a failed
// ASSERT. SQLite refuses to close while a statement is open, which is why Name finalizes its own.
struct TDbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};

std::string Name(sqlite3* db, std::int64_t sid)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "select name from station where sid=?", -1, &stmt, nullptr);
    sqlite3_bind_int64(stmt, 1, sid);
    // The text belongs to the statement, so it is copied into the string before the finalize below
    // frees it. A number without a station row shows as a question mark and makes the comparison
    // fail readably.
    std::string name = sqlite3_step(stmt) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)) : "?";
    sqlite3_finalize(stmt);
    return name;
}

// "Ash Street>Birch Lane 326" per walk, "Ash Street changes 180" per
// change time given, by station name.
std::vector<std::string> Walks(sqlite3* db, const TTimetable& timetable)
{
    // Only stations on some pattern are asked for walks. A walk to an unserved station would still
    // show, as the target of a served one.
    std::vector<std::string> walks;
    std::vector<std::int64_t> sids;
    for (const TTimedPattern& pattern : timetable.Patterns())
        for (const std::int64_t sid : pattern.stations)
            if (std::find(sids.begin(), sids.end(), sid) == sids.end())
                sids.push_back(sid);
    for (const std::int64_t sid : sids) {
        // Only a change time other than the default is listed, so most cases need not mention it.
        if (timetable.ChangeTime(sid) != TTimetable::DefaultChangeTime)
            walks.push_back(Name(db, sid) + " changes " + std::to_string(timetable.ChangeTime(sid)));
        for (const TWalk& walk : timetable.WalksFrom(sid))
            walks.push_back(Name(db, sid) + ">" + Name(db, walk.sid) + " " + std::to_string(walk.seconds));
    }
    // Sorted as text, because the order of patterns and station numbers is not what is tested; the
    // expected lists are sorted the same way.
    std::sort(walks.begin(), walks.end());
    return walks;
}

TEST(WalkTable, WalksBetweenStations)
{
    // The walks present without any transfers. Birch Lane and Dock Street belong here too: 300 m
    // and 200 m at a right angle are about 361 m, still under 400.
    const std::vector<std::string> near = {"Ash Street>Birch Lane 320", "Ash Street>Dock Street 218",
        "Birch Lane>Ash Street 320", "Birch Lane>Dock Street 392", "Dock Street>Ash Street 218", "Dock Street>Birch Lane 392"};
    // Builds a case's list from the common one: adds the new entries, drops those equal to the
    // second argument, then sorts to match Walks. Replacing a time therefore takes both, the new
    // entry and the old one to drop.
    const auto with = [&](std::vector<std::string> more, const std::string& without = "") {
        std::vector<std::string> all = near;
        all.insert(all.end(), more.begin(), more.end());
        all.erase(std::remove(all.begin(), all.end(), without), all.end());
        std::sort(all.begin(), all.end());
        return all;
    };
    const struct {
        const char* what;
        std::string transfers;
        std::vector<std::string> expected;
    } cases[] = {
        {"stations within 400 m, none further; none to a station without trips", "", with({})},
        {"a timed transfer between far stations, one way", "A,C,2,600\n", with({"Ash Street>Cedar Square 600"})},
        {"a transfer without a time is walked at its distance", "C,A2,0,\n", with({"Cedar Square>Ash Street 1079"})},
        {"the feed's time replaces the distance's", "D,A,1,60\n", with({"Dock Street>Ash Street 60"}, "Dock Street>Ash Street 218")},
        {"transfer_type 3 bars a walk one way", "B,A,3,\n", with({}, "Birch Lane>Ash Street 320")},
        {"a time within one station is its change time", "A,A2,2,180\n", with({"Ash Street changes 180"})},
        {"a transfer to a stop no trip serves is no walk", "A,E,2,60\nE,A,2,60\n", with({})},
        {"unknown stops and kinds are left out", "A,X,2,60\nA,C,7,60\n", with({})},
    };
    // Each case imports into a fresh folder, so no walk can carry over. The trace names the case,
    // since all of them fail on the same lines.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kestrova::test::TempFolder dir;
        const std::string path = (dir.Path() / "city.db").string();
        const TImported imported = Import(WalkFeed(c.transfers), path);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        // Declared after the folder and before the timetable, so the connection closes after the
        // timetable is gone and before the folder is.
        const std::unique_ptr<sqlite3, TDbCloser> owner(db);
        const auto timetable = TTimetable::Load(db, imported.result.cid);
        ASSERT_TRUE(timetable);
        EXPECT_EQ(Walks(db, *timetable), c.expected);
    }
}

// A walk table that does not hang together leaves the timetable, without
// walks; --no-times leaves no walk table at all.
TEST(WalkTable, ADamagedWalkTableIsNoWalks)
{
    // Each statement hits every row of the table. 100000 seconds is more than a day, which has
    // 86400.
    const char* damages[] = {
        "update timetable_walk set seconds = -1",
        "update timetable_walk set seconds = 100000",
        "update timetable_walk set to_sid = 999999",                              // a station no trip serves
        "insert into timetable_walk select cid, from_sid, to_sid, 5 from timetable_walk", // a pair twice
    };
    for (const char* damage : damages) {
        SCOPED_TRACE(damage);
        kestrova::test::TempFolder dir;
        const std::string path = (dir.Path() / "city.db").string();
        const TImported imported = Import(WalkFeed(""), path);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        const std::unique_ptr<sqlite3, TDbCloser> owner(db);
        // Shows that there are walks before the damage; otherwise the empty list expected below
        // would prove nothing.
        ASSERT_FALSE(Walks(db, *TTimetable::Load(db, imported.result.cid)).empty());
        ASSERT_EQ(sqlite3_exec(db, damage, nullptr, nullptr, nullptr), SQLITE_OK);
        // Loaded anew, since the first load read the table before it was damaged.
        const auto timetable = TTimetable::Load(db, imported.result.cid);
        ASSERT_TRUE(timetable);
        EXPECT_EQ(Walks(db, *timetable), std::vector<std::string>{});
    }
    kestrova::test::TempFolder dir;
    const std::string path = (dir.Path() / "city.db").string();
    TReadOptions options;
    options.times = false;
    // The transfer would give a walk if times were read, so the missing table is due to the option
    // and not to an empty feed.
    Import(WalkFeed("A,C,2,600\n"), path, "Riverton", options);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const std::unique_ptr<sqlite3, TDbCloser> owner(db);
    // The query must fail outright: a table that exists but has no rows would return SQLITE_OK.
    EXPECT_NE(sqlite3_exec(db, "select * from timetable_walk", nullptr, nullptr, nullptr), SQLITE_OK);
}

} // namespace
} // namespace kestrova::import::test
