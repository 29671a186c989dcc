// The timetable pages: departures at a stop and a line's timetable, as
// golden pages in both languages through kestrova-query (which also refuses
// bad dates and times), and the eleven other pages of a city with a
// timetable, which differ from those of the same city without one only by
// the links to the new pages.

#include "../pages/ExpectedPages.h"
#include "FeedFixture.h"
#include "pages/TBusPages.h"
#include "pages/TTimePages.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"
#include "transit/TBusDAL.h"
#include "transit/TDbConnection.h"
#include "transit/TServiceClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace kestrova::import::test {
namespace {

namespace fs = std::filesystem;

// Line 1 (Alder Road - Dock Street) every 30 minutes on weekdays from
// 06:10, the last at 24:40 (00:40 the next morning), with a trip passing
// Birch Lane without stopping; line 2 from Cedar Square every 15 minutes
// 07:00-09:00 at exact times. Weekdays of January 2026, in New York.
TFiles TimedCity()
{
    TFiles feed = BaseFeed();
    feed["agency.txt"] = "agency_id,agency_name,agency_url,agency_timezone\nRT,River Transit,http://rt.example,America/New_York\n";
    feed["calendar.txt"] = "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
                           "S,1,1,1,1,1,0,0,20260105,20260130\n";
    std::string trips = "route_id,service_id,trip_id,direction_id,trip_headsign\n";
    std::string times = "trip_id,stop_id,stop_sequence,arrival_time,departure_time,pickup_type,drop_off_type\n";
    const auto clock = [](int minutes) {
        char text[32];
        std::snprintf(text, sizeof text, "%02d:%02d:00", minutes / 60, minutes % 60);
        return std::string(text);
    };
    for (int start = 6 * 60 + 10, n = 0; start <= 24 * 60 + 40; start += 30, ++n) {
        const std::string id = "g" + std::to_string(n);
        trips += "R1,S," + id + ",0," + (n % 2 ? "Dock Street" : "") + "\n";
        const char* stops = "ABCD";
        for (int row = 0; row < 4; ++row) {
            const bool pass = n == 3 && row == 1;
            times += id + "," + stops[row] + "," + std::to_string(row + 1) + "," + clock(start + row * 4) + ","
                + clock(start + row * 4) + (pass ? ",1,1\n" : ",,\n");
        }
        const std::string back = "b" + std::to_string(n);
        trips += "R1,S," + back + ",1,\n";
        for (int row = 0; row < 4; ++row)
            times += back + "," + "DCBA"[row] + "," + std::to_string(row + 1) + "," + clock(start + 5 + row * 4) + ","
                + clock(start + 5 + row * 4) + ",,\n";
    }
    trips += "R2,S,u1,0,Fir Hill\nR2,S,u2,1,\n";
    times += "u1,C,1,08:00:00,08:00:00,,\nu1,E,2,08:05:00,08:05:00,,\nu1,F,3,08:10:00,08:10:00,,\n"
             "u2,F,1,09:00:00,09:00:00,,\nu2,E,2,09:05:00,09:05:00,,\nu2,C,3,09:10:00,09:10:00,,\n";
    feed["trips.txt"] = trips;
    feed["stop_times.txt"] = times;
    feed["frequencies.txt"] = "trip_id,start_time,end_time,headway_secs,exact_times\nu1,07:00:00,09:00:00,900,1\n";
    return feed;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class TimePages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Folder = new kestrova::test::TempFolder();
        Timed = (Folder->Path() / "timed.db").string();
        Plain = (Folder->Path() / "plain.db").string();
        Import(TimedCity(), Timed);
        TReadOptions options;
        options.times = false;
        Import(TimedCity(), Plain, "Riverton", options);
    }
    static void TearDownTestSuite()
    {
        delete Folder;
        Folder = nullptr;
    }

    static kestrova::test::ToolRun Query(const std::string& lang, const std::vector<std::string>& command)
    {
        std::vector<std::string> args = {"--db", Timed, "--city", "1", "--app-dir", "/usr/lib/kestrova/", "--lang", lang};
        args.insert(args.end(), command.begin(), command.end());
        return kestrova::test::RunTool(KESTROVA_QUERY_TOOL, args);
    }

    static inline kestrova::test::TempFolder* Folder = nullptr;
    static inline std::string Timed;
    static inline std::string Plain;
};

// Golden files in tests/pages/times; KESTROVA_WRITE_GOLDEN=1 writes them anew.
TEST_F(TimePages, PagesMatchTheirGoldenFiles)
{
    const fs::path folder = fs::path(KESTROVA_SOURCE_DIR) / "tests/pages/times";
    const bool write = std::getenv("KESTROVA_WRITE_GOLDEN") != nullptr;
    const auto at = [](const char* date, const char* time) {
        TTimeChoice when;
        when.day = TServiceClock::ParseDate(date);
        if (time)
            when.seconds = TServiceClock::ParseClock(time);
        return when;
    };
    const struct {
        const char* name;
        bool departures;
        const char* what; // the stop or the line
        TTimeChoice when;
    } pages[] = {
        // Just after midnight: the day before's last trips first.
        {"departures-after-midnight", true, "Cedar Square", at("2026-01-07", "00:05")},
        {"departures-morning", true, "Cedar Square", at("2026-01-07", "07:20")},
        {"departures-ended", true, "Cedar Square", at("2026-02-02", "08:00")},
        {"timetable", false, "1", at("2026-01-07", nullptr)},
        {"timetable-weekend", false, "2", at("2026-01-10", nullptr)},
    };
    auto connection = TDbConnection::Open(Timed);
    TBusDAL store(connection);
    store.CityID = 1;
    for (const auto& [lang, language] : {std::pair{"en", TLanguage::English}, {"zh", TLanguage::Chinese}})
        for (const auto& page : pages) {
            SCOPED_TRACE(std::string(lang) + "-" + page.name);
            TTimePages pagesOf(store, "/usr/lib/kestrova/", language);
            const std::string text = page.departures ? pagesOf.ViewDepartures(page.what, page.when)
                                                     : pagesOf.ViewTimetable(page.what, page.when);
            const fs::path file = folder / (std::string(lang) + "-" + page.name + ".html");
            if (write) {
                fs::create_directories(folder);
                std::ofstream(file, std::ios::binary) << text;
            }
            EXPECT_TRUE(expected::SamePage(ReadFile(file), text));
        }
}

TEST_F(TimePages, BadDatesAndTimesAreRefused)
{
    const struct {
        std::vector<std::string> command;
        const char* message;
    } cases[] = {
        {{"12", "Station=Cedar Square", "Date=2026-02-30"}, "Date=2026-02-30 is not a date; give YYYY-MM-DD"},
        {{"12", "Station=Cedar Square", "Time=24:00"}, "Time=24:00 is not a time of day; give HH:MM"},
        {{"13", "Line=1", "Date=20260107"}, "is not a date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto run = Query("en", c.command);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.out.empty());
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST_F(TimePages, NowIsReadInTheFeedsTimeZone)
{
    // Without a date: today in New York, whatever TZ says; through the
    // tool, as the command it is.
    const auto run = Query("en", {"13", "Line=1"});
    ASSERT_EQ(run.status, 0) << run.err;
    const TServiceClock newYork("America/New_York");
    const std::string today = TServiceClock::DateText(newYork.Local(TServiceClock::Now()).day);
    const std::string yesterday = TServiceClock::DateText(newYork.Local(TServiceClock::Now()).day - 1);
    EXPECT_TRUE(run.out.find("Timetable of 1 (" + today + ")") != std::string::npos
        || run.out.find("Timetable of 1 (" + yesterday + ")") != std::string::npos); // midnight passing meanwhile
}

// The eleven page kinds of the city with its times differ from those of
// the city without only by the links to the timetable pages and the trip
// choice page's form for trips by the clock.
TEST_F(TimePages, OtherPagesDifferOnlyByTheLinks)
{
    const std::regex links("<p class=\"shike\"><a href=\"javascript:void\\(0\\);\" onclick=\"window\\.external\\."
                           "DoView(Departures|Timetable)\\('[^']*'(,'')+\\)\">[^<]*</a></p>"
                           "|<form class=\"shike\" id=\"_timed\".*?</form>");
    for (const TLanguage language : {TLanguage::English, TLanguage::Chinese}) {
        const auto pagesOf = [&](const std::string& db) {
            auto connection = TDbConnection::Open(db);
            TBusDAL store(connection);
            store.CityID = 1;
            TBusPages pages(store, "/usr/lib/kestrova/", language);
            return std::vector<std::string>{pages.ViewLineIndex(), pages.ViewLineArea("Other lines"), pages.ViewLine("1"),
                pages.SearchLine("1"), pages.ViewStationIndex(), pages.ViewStation("Cedar Square"),
                pages.SearchStation("Cedar"), pages.ViewGJLetter("C"), pages.ViewHCIndex(),
                pages.ViewSearchHC("Alder", "Fir"), pages.ViewHC("Alder Road", "Fir Hill")};
        };
        const std::vector<std::string> timed = pagesOf(Timed);
        const std::vector<std::string> plain = pagesOf(Plain);
        ASSERT_EQ(timed.size(), plain.size());
        std::size_t linked = 0;
        for (std::size_t i = 0; i < timed.size(); ++i) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            const std::string stripped = std::regex_replace(timed[i], links, "");
            linked += stripped != timed[i];
            EXPECT_TRUE(expected::SamePage(plain[i], stripped));
            EXPECT_EQ(plain[i].find("DoViewDepartures"), std::string::npos);
        }
        EXPECT_EQ(linked, 4U); // the line, stop, trip choice and trip pages
    }
}

// A line's timetable around the days New York's clocks change, where a
// service day has 23 or 25 hours: a service time counts from noon minus
// twelve hours, so on 8 March 2026 the day starts at 23:00 the evening
// before and 01:00 is 00:00 by the clock; on 1 November it starts at the
// first of the two 01:00s, and 01:00 is the second. The days next to a
// change, and the days far from one, each follow the clock of their own.
TEST_F(TimePages, TimetableCellsFollowTheClockAroundItsChanges)
{
    TFiles feed = BaseFeed();
    feed["agency.txt"] = "agency_id,agency_name,agency_url,agency_timezone\nRT,River Transit,http://rt.example,America/New_York\n";
    feed["calendar.txt"] = "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
                           "S,1,1,1,1,1,1,1,20260301,20261115\n";
    feed["trips.txt"] = "route_id,service_id,trip_id,direction_id\nR2,S,a,0\nR2,S,b,0\nR2,S,c,0\n";
    feed["stop_times.txt"] = "trip_id,stop_id,stop_sequence,arrival_time,departure_time\n"
                             "a,C,1,01:00:00,01:00:00\na,E,2,01:05:00,01:05:00\na,F,3,01:10:00,01:10:00\n"
                             "b,C,1,08:00:00,08:00:00\nb,E,2,08:05:00,08:05:00\nb,F,3,08:10:00,08:10:00\n"
                             "c,C,1,25:00:00,25:00:00\nc,E,2,25:05:00,25:05:00\nc,F,3,25:10:00,25:10:00\n";
    const std::string database = (Folder->Path() / "clocks.db").string();
    Import(feed, database, "Clockton");
    auto connection = TDbConnection::Open(database);
    TBusDAL store(connection);
    store.CityID = 1;
    TTimePages pages(store, "/usr/lib/kestrova/", TLanguage::English);
    const struct {
        const char* date;
        const char* cells; // the first stop's row
    } cases[] = {
        {"2026-03-01", "01:00 08:00 01:00 (next day)"},
        {"2026-03-07", "01:00 08:00 01:00 (next day)"},
        {"2026-03-08", "00:00 08:00 01:00 (next day)"},
        {"2026-03-09", "01:00 08:00 01:00 (next day)"},
        {"2026-10-31", "01:00 08:00 01:00 (next day)"},
        {"2026-11-01", "01:00 08:00 01:00 (next day)"},
        {"2026-11-02", "01:00 08:00 01:00 (next day)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        TTimeChoice when;
        when.day = TServiceClock::ParseDate(c.date);
        const std::string page = pages.ViewTimetable("2", when);
        const std::regex row("<tr><th>Cedar Square</th>(.*?)</tr>");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(page, found, row)) << page;
        std::string cells = std::regex_replace(found[1].str(), std::regex("</td><td>"), " ");
        cells = std::regex_replace(cells, std::regex("</?(td|small)>"), "");
        EXPECT_EQ(cells, c.cells);
    }
}

} // namespace
} // namespace kestrova::import::test
