// Faults in a feed: what stops the import and what is only skipped.

#include "FeedFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrova::import::test {
namespace {

using TNames = std::vector<std::string>;

// Each case changes one table of the base feed and leaves the other tables whole. The fault has to
// arrive as an EImportError; an exception of another type is not caught here and fails the test.
TEST(FeedFaults, WhatMakesTheCityWrongStopsTheImportNamingFileAndLine)
{
    const struct {
        const char* name;
        std::string table;
        // Because empty means absent, a table that exists but holds nothing is written as a single
        // newline, as in the trips.txt case.
        std::string text; // empty: the table is left out
        std::string message;
    } cases[] = {
        {"missing table", "stops.txt", "", "the feed has no stops.txt"},
        {"missing required column", "stop_times.txt", "trip_id,stop_id\nt1,A\n", "stop_times.txt:1: the required column stop_sequence is missing"},
        {"no route name column", "routes.txt", "route_id,route_type\nR1,3\n", "routes.txt:1: the required column route_short_name or route_long_name"},
        {"quote left open", "stops.txt", "stop_id,stop_name\nA,Alder Road\nB,\"Birch\n", "stops.txt:3: a quoted field is not closed"},
        {"empty table", "trips.txt", "\n", "trips.txt: the table is empty"},
        {"no usable route", "stop_times.txt", "trip_id,stop_id,stop_sequence\n", "no route with trips and stops"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFiles files = BaseFeed();
        if (c.text.empty())
            files.erase(c.table);
        else
            files[c.table] = c.text;
        TImportReport report;
        std::vector<std::string> warnings;
        try {
            // Only a call that returns reaches ADD_FAILURE, which records the failure and lets the
            // remaining cases run.
            ReadFeedFiles(files, {}, report, warnings);
            ADD_FAILURE() << "imported";
        } catch (const EImportError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(FeedFaults, ABadRowIsWarnedAboutAndSkipped)
{
    TFiles files = BaseFeed();
    files["routes.txt"] += "R1,RT,1 again,,3\nR9,RT,9,,3\nR8,RT,8,,3\n";
    // R9 gets no trip at all, while R8 gets v1, whose only stop time has an unreadable sequence.
    // That is why route 9 ends up in noTrips and route 8 in noStops.
    files["trips.txt"] += "R7,S,x1,0\nR1,S,t9,0\nR8,S,v1,0\n";
    files["stops.txt"] += "G,\"Gate\"x,52.0,13.0\n";
    files["stop_times.txt"] += "t9,A,1\nt9,NOWHERE,2\nt9,C,3\nzz,A,1\nv1,A,x\n";
    TImportReport report;
    std::vector<std::string> warnings;
    const TCityModel city = ReadFeedFiles(files, {}, report, warnings);

    const auto warned = [&](const std::string& text) {
        return std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) { return w.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(warned("routes.txt:4: route_id R1 given twice")) << testing::PrintToString(warnings);
    EXPECT_TRUE(warned("trips.txt:7: trip x1 of unknown route R7 skipped"));
    EXPECT_TRUE(warned("stops.txt:8: malformed line skipped"));
    EXPECT_TRUE(warned("stop_times.txt:21: trip t9: unknown stop_id NOWHERE; the trip is skipped"));
    EXPECT_TRUE(warned("stop_times.txt:23: stop times of unknown trip zz skipped"));
    EXPECT_TRUE(warned("stop_times.txt:24: trip v1: stop_sequence x is not a whole number"));
    EXPECT_EQ(report.warnings, warnings.size());
    EXPECT_EQ(report.noTrips, TNames{"9"});
    EXPECT_EQ(report.noStops, TNames{"8"});
    EXPECT_EQ(report.tripsSkipped, 2U);
    // The second R1 row adds no line, and routes 8 and 9 have nothing to show, so only the two
    // base lines remain.
    ASSERT_EQ(city.lines.size(), 2U);
    EXPECT_EQ(city.lines[0].go.size(), 4U); // t9 did not count
}

TEST(FeedFaults, WhatIsLostOrGuessedIsWarnedAboutOnceAndCounted)
{
    TFiles files = BaseFeed();
    // Latin-1 names (CAFÉ SQ, Garçon Lane), stops without a usable position.
    files["stops.txt"] += "K,CAF\xC9 SQ,52.05,13.0\nL,Gar\xE7on Lane,,\nN,Nowhere,north,13.0\nH,Hazel Court,52.02,13.015\n";
    files["routes.txt"] += "R3,RT,3,,3\n";
    // Line 3 at CAFÉ SQ; u3 is the only trip of line 2 by Hazel Court.
    files["trips.txt"] += "R3,S,w1,0\nR3,S,w2,1\nR2,S,u3,0\nR2,S,u4,0\n \t \n";
    files["stop_times.txt"] += "w1,K,1\nw1,A,2\nw2,A,1\nw2,K,2\n"
                               "u3,C,1\nu3,E,2\nu3,H,3\nu3,F,4\nu4,C,1\nu4,E,2\nu4,F,3\n"
                               "   \n";
    // Two trips of line 1 give a stop_sequence twice.
    files["stop_times.txt"].replace(files["stop_times.txt"].find("t2,B,2"), 6, "t2,B,2,,\nt2,B,2");
    // Only the start of a row is replaced, so the old times end up behind the second new row. t3
    // then reads D 1, C 2, B 2, B 3, A 4, and the repeated B has to count once to give four stops.
    files["stop_times.txt"].replace(files["stop_times.txt"].find("t3,C,2"), 6, "t3,C,2,,\nt3,B,2");
    TImportReport report;
    std::vector<std::string> warnings;
    TReadOptions options;
    options.mainPatternOnly = true; // else u3 is a line of its own and Hazel Court is kept
    const TCityModel city = ReadFeedFiles(files, options, report, warnings);

    const std::string expected[] = {
        "stops.txt:8: text that is not valid UTF-8 is read as Latin-1",
        "stops.txt:9: stop without a usable stop_lat/stop_lon",
        "routes.txt:2: route 1: 2 trip(s) give a stop_sequence twice",
        "routes.txt:3: route 2: 1 stop(s) left out, served only by less common trip variants: Hazel Court",
    };
    // The loop below indexes both lists by the same i, so the test must end here if their lengths
    // differ.
    ASSERT_EQ(warnings.size(), std::size(expected)) << testing::PrintToString(warnings);
    for (std::size_t i = 0; i < warnings.size(); ++i)
        EXPECT_NE(warnings[i].find(expected[i]), std::string::npos) << warnings[i];
    EXPECT_EQ(report.warnings, warnings.size());
    // Stops K and L are both Latin-1, and L and N both lack a position, yet each pair gives one
    // warning, at the line where the trouble first appears.
    EXPECT_EQ(report.latin1Fields, 2U);
    EXPECT_EQ(report.stopsWithoutPosition, 2U);
    EXPECT_EQ(report.tripsRepeatingSequence, 2U);
    EXPECT_EQ(report.stopsLeftOut, 1U);
    EXPECT_EQ(report.stopTimes, 31U);
    // É is the single byte C9 in Latin-1 and the two bytes C3 89 in UTF-8, so the name must have
    // been converted and not just passed on.
    EXPECT_TRUE(std::any_of(city.stations.begin(), city.stations.end(), [](const auto& s) { return s.name == "CAF\xC3\x89 SQ"; }));
    ASSERT_EQ(city.lines.size(), 3U);
    EXPECT_EQ(city.lines[0].go.size(), 4U);   // the repeated rows are taken in file order
    EXPECT_EQ(city.lines[0].back.size(), 4U); // t3: D, C, B, A
}

TEST(FeedFaults, ManyBadRowsShowAFewWarningsAndCountAll)
{
    TFiles files = BaseFeed();
    // Each row names a different trip, so the limit has to hold per kind of warning and not per
    // trip.
    for (int i = 0; i < 50; ++i)
        files["stop_times.txt"] += "ghost" + std::to_string(i) + ",A,1\n";
    TImportReport report;
    std::vector<std::string> warnings;
    ReadFeedFiles(files, {}, report, warnings);
    EXPECT_EQ(report.warnings, 50U);
    EXPECT_EQ(warnings.size(), 11U); // ten, then a note that the rest are counted
}

} // namespace
} // namespace kestrova::import::test
