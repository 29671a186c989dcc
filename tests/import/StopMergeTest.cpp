// Which stops become one station: names as a rider reads them, the nearest
// group first whatever the row order, in-station transfers, and points
// where no one gets on or off.

#include "FeedFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace kestrova::import::test {
namespace {

using TNames = std::vector<std::string>;

// "lat,lon" the given metres north of Cedar Square (52.020, 13.000).
std::string North(double metres)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.7f,13.000", 52.020 + metres / 111'195.0);
    return text;
}

struct TCity {
    kestrova::test::TempFolder dir;
    TImported imported;
    std::unique_ptr<TCityView> view;
    explicit TCity(const TFiles& feed)
    {
        const std::string db = (dir.Path() / "city.db").string();
        imported = Import(feed, db);
        view = std::make_unique<TCityView>(db, imported.result.cid);
    }
};

// Line 3 runs from a stop near Cedar Square to Gate, 2 km north.
TFiles WithLine3(const std::string& stopRow, const std::string& transfers = "")
{
    TFiles feed = BaseFeed();
    feed["stops.txt"] += stopRow + "G,Gate,52.040,13.000\n";
    feed["routes.txt"] += "R3,RT,3,,3\n";
    feed["trips.txt"] += "R3,S,w1,0\nR3,S,w2,1\n";
    feed["stop_times.txt"] += "w1,X,1\nw1,G,2\nw2,G,1\nw2,X,2\n";
    if (!transfers.empty())
        feed["transfers.txt"] = "from_stop_id,to_stop_id,transfer_type,min_transfer_time\n" + transfers;
    return feed;
}

TEST(StopMerge, NamesAsARiderReadsThemMergeNearbyOnly)
{
    const char* names[] = {"Cedar Square /North", "Cedar Square/ North", "Cedar  Square/North", "CEDAR SQUARE/NORTH"};
    for (const char* name : names)
        for (const double metres : {40.0, 1000.0}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(metres) + " m");
            TFiles feed = WithLine3("X," + std::string(name) + "," + North(metres) + "\n");
            // Two stops spell the name "Cedar Square/North": the station
            // takes that spelling.
            std::string& stops = feed["stops.txt"];
            stops.replace(stops.find("Cedar Square,"), 13, "Cedar Square/North,");
            stops += "Y,Cedar Square/North," + North(20) + "\n";
            TCity city(feed);
            if (metres < 400) {
                EXPECT_EQ(city.view->LinesAt("Cedar Square/North"), (TNames{"1", "2", "3"}));
                EXPECT_EQ(city.view->Stations().size(), 7U);
            } else {
                EXPECT_EQ(city.view->LinesAt("Cedar Square/North"), (TNames{"1", "2"}));
                EXPECT_EQ(city.view->Stations().size(), 8U);
            }
        }
}

TEST(StopMerge, EachStopJoinsTheNearestGroupWhateverTheRowOrder)
{
    // Three "Main Gate" stops: one 91 m north of the first, one 349 m
    // south; the two outer ones are 440 m apart. Taken in the order 0, 349,
    // 91, a rule that joins the first group in reach pairs 0 with 349.
    TFiles feed = BaseFeed();
    feed["routes.txt"] += "R3,RT,3,,3\nR4,RT,4,,3\nR5,RT,5,,3\n";
    feed["trips.txt"] += "R3,S,w1,0\nR4,S,x1,0\nR5,S,y1,0\n";
    feed["stop_times.txt"] += "w1,M0,1\nw1,A,2\nx1,M91,1\nx1,A,2\ny1,M349,1\ny1,A,2\n";
    std::vector<std::string> stops = {"M0,Main Gate," + North(0) + "\n", "M349,Main Gate," + North(-349) + "\n",
        "M91,Main Gate," + North(91) + "\n"};
    std::sort(stops.begin(), stops.end());
    do {
        TFiles ordered = feed;
        for (const std::string& row : stops)
            ordered["stops.txt"] += row;
        SCOPED_TRACE(ordered["stops.txt"]);
        TCity city(ordered);
        EXPECT_EQ(city.view->LinesAt("Main Gate"), (TNames{"3", "4"}));
        EXPECT_EQ(city.view->LinesAt("Main Gate (5)"), TNames{"5"});
    } while (std::next_permutation(stops.begin(), stops.end()));
}

TEST(StopMerge, InStationTransfersMergeStopsOfOtherNames)
{
    const struct {
        const char* name;
        double metres;
        std::string transfers; // empty: no transfers.txt
        bool merged;
    } cases[] = {
        {"no transfers.txt", 100, "", false},
        {"recommended transfer", 100, "X,C,0,\n", true},
        {"transfer type left empty", 100, "C,X,,\n", true},
        {"transfer with a minimum time", 100, "X,C,2,180\n", true},
        {"timed transfer between trips", 100, "X,C,1,\n", false},
        {"transfer not possible", 100, "X,C,3,\n", false},
        {"too far apart", 450, "X,C,2,300\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCity city(WithLine3("X,Cedar Sq Station," + North(c.metres) + "\n", c.transfers));
        // A merged station is named by both names, and found by each.
        const std::string joined = "Cedar Sq Station/Cedar Square";
        EXPECT_EQ(city.view->LinesAt(c.merged ? joined : "Cedar Square"), (c.merged ? TNames{"1", "2", "3"} : TNames{"1", "2"}));
        EXPECT_EQ(city.view->Stops("3"), (TNames{c.merged ? joined : "Cedar Sq Station", "Gate"}));
        EXPECT_EQ(city.view->Search("Cedar Square"), (c.merged ? TNames{joined} : TNames{"Cedar Square"}));
        EXPECT_EQ(city.view->Search("cedar sq station"), (c.merged ? TNames{joined} : TNames{"Cedar Sq Station"}));
        EXPECT_EQ(city.imported.report.joinedNames,
            (c.merged ? std::vector<TJoinedStation>{{joined, {"Cedar Sq Station", "Cedar Square"}}}
                      : std::vector<TJoinedStation>{}));
        EXPECT_EQ(city.imported.report.transferMerges, c.merged ? 1U : 0U);
        EXPECT_EQ(city.imported.warnings, TNames{});
    }
}

TEST(StopMerge, APointWhereNoOneGetsOnOrOffIsNoStop)
{
    // Every trip passes Yard without letting anyone on or off; line 1 lets
    // no one on at Dock Street, its last stop, which stays a stop.
    TFiles feed = BaseFeed();
    feed["stops.txt"] += "Y,Yard,52.025,13.000\nG,Gate,52.040,13.000\n";
    feed["routes.txt"] += "R3,RT,3,,3\n";
    feed["trips.txt"] += "R3,S,w1,0\nR3,S,w2,1\n";
    feed["stop_times.txt"] = "trip_id,stop_id,stop_sequence,pickup_type,drop_off_type\n"
                             "t1,A,1,0,1\nt1,B,2,,\nt1,C,3,0,0\nt1,Y,4,1,1\nt1,D,5,1,0\n"
                             "t3,D,1,0,1\nt3,Y,2,1,1\nt3,C,3,,\nt3,B,4,,\nt3,A,5,1,0\n"
                             "u1,C,1,,\nu1,E,2,,\nu1,F,3,,\nu2,F,1,,\nu2,E,2,,\nu2,C,3,,\n"
                             "w1,Y,1, 1 , 1 \nw1,E,2,,\nw1,G,3,,\nw2,G,1,,\nw2,E,2,,\nw2,Y,3,1,1\n";
    TCity city(feed);
    EXPECT_EQ(city.view->Stops("1"), (TNames{"Alder Road", "Birch Lane", "Cedar Square", "Dock Street"}));
    EXPECT_EQ(city.view->Stops("3"), (TNames{"Elm Park", "Gate"}));
    EXPECT_EQ(city.view->LinesAt("Yard"), TNames{});
    const TNames stations = city.view->Stations();
    EXPECT_EQ(std::count(stations.begin(), stations.end(), "Yard"), 0);
    EXPECT_EQ(city.view->Changes("Alder Road", "Gate"), TNames{}); // not "1 @ Yard > 3"
    EXPECT_EQ(city.imported.warnings, TNames{});
}

} // namespace
} // namespace kestrova::import::test
