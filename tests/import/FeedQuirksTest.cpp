// Feeds with the quirks of real published data, imported and then read back
// through the program's transit store.

#include "FeedFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace kestrova::import::test {
namespace {

using TNames = std::vector<std::string>;

// Replaces whole tables and adds those not yet there. To extend a table, a caller passes the base
// text with its new rows joined on.
TFiles With(TFiles files, const TFiles& changes)
{
    for (const auto& [name, text] : changes)
        files[name] = text;
    return files;
}

// One odd feed together with what the store must show after its import. The checks run against a
// city read back from the database, not against the model in memory.
struct TQuirk {
    const char* name;
    TFiles feed;
    std::function<void(TCityView&, const TImported&)> check;
    // Compared in order and by count, so an empty list means that the import must not warn at all.
    TNames warnings = {}; // each expected warning ends with its text
};

// The checks are called after this function has returned, so the lambdas must capture line1 and
// line1Back by value; a reference would dangle.
std::vector<TQuirk> Quirks()
{
    const TNames line1 = {"Alder Road", "Birch Lane", "Cedar Square", "Dock Street"};
    const TNames line1Back = {"Dock Street", "Cedar Square", "Birch Lane", "Alder Road"};
    return {
        {"byte-order mark and CRLF in every table", WithBomAndCrlf(BaseFeed()),
         [=](TCityView& city, const TImported&) {
             // A byte-order mark left in place would become part of the first column name, and a
             // carriage return would stick to the last field of each row.
             EXPECT_EQ(city.Stops("1"), line1);
             EXPECT_EQ(city.Stops("1", true), line1Back);
             EXPECT_EQ(city.Stops("2"), (TNames{"Cedar Square", "Elm Park", "Fir Hill"}));
         }},
        {"quoted fields with commas and quotes, columns in another order",
         With(BaseFeed(), {{"stops.txt", "stop_lon,stop_name,stop_id,stop_lat\n"
                                         "13.000,Alder Road,A,52.000\n"
                                         "13.000,\"Birch Lane, \"\"North\"\"\",B,52.010\n"
                                         "13.000,Cedar Square,C,52.020\n"
                                         "13.000,Dock Street,D,52.030\n"
                                         "13.010,Elm Park,E,52.020\n"
                                         "13.020,Fir Hill,F,52.020\n"}}),
         [=](TCityView& city, const TImported&) {
             // Within a quoted field a doubled quote stands for one quote and a comma is plain
             // text. The columns are also shuffled, so they must be found by their header names
             // and not by position.
             EXPECT_EQ(city.Stops("1"), (TNames{"Alder Road", "Birch Lane, \"North\"", "Cedar Square", "Dock Street"}));
             EXPECT_EQ(city.LinesAt("Birch Lane, \"North\""), TNames{"1"});
         }},
        {"no direction_id: the commonest pattern and the commonest running the other way",
         With(BaseFeed(), {{"trips.txt", "route_id,service_id,trip_id\nR1,S,t1\nR1,S,t2\nR1,S,t3\nR1,S,t4\nR2,S,u1\nR2,S,u2\n"},
                           {"stop_times.txt", BaseFeed()["stop_times.txt"] + "t4,A,1\nt4,B,2\n"}}),
         [=](TCityView& city, const TImported&) {
             // Route 1 has A-B-C-D twice, D-C-B-A once and the short A-B once. The first is the
             // commonest and becomes outbound; of the two that occur once, only D-C-B-A runs the
             // other way and can be the return.
             EXPECT_EQ(city.Stops("1"), line1);
             EXPECT_EQ(city.Stops("1", true), line1Back);
             EXPECT_EQ(city.Stops("2", true), (TNames{"Fir Hill", "Elm Park", "Cedar Square"}));
         }},
        {"parent stations: platforms of one station are one stop",
         With(BaseFeed(), {{"stops.txt", "stop_id,stop_name,stop_lat,stop_lon,location_type,parent_station\n"
                                         "A,Alder Road,52.000,13.000,,\n"
                                         "B,Birch Lane,52.010,13.000,,\n"
                                         "CS,Cedar Square,52.020,13.000,1,\n"
                                         "C,Cedar Square Platform 1,52.0201,13.000,0,CS\n"
                                         "C2,Cedar Sq. Platform 2,52.0202,13.000,0,CS\n"
                                         "CX,Cedar Square Exit,52.0203,13.000,2,CS\n"
                                         "D,Dock Street,52.030,13.000,,\n"
                                         "E,Elm Park,52.020,13.010,,\n"
                                         "F,Fir Hill,52.020,13.020,,\n"},
                           {"stop_times.txt", "trip_id,stop_id,stop_sequence\n"
                                              "t1,A,1\nt1,B,2\nt1,C,3\nt1,D,4\nt2,A,1\nt2,B,2\nt2,C,3\nt2,D,4\nt3,D,1\nt3,C,2\nt3,B,3\nt3,A,4\n"
                                              "u1,C2,1\nu1,E,2\nu1,F,3\nu2,F,1\nu2,E,2\nu2,C2,3\n"}}),
         [=](TCityView& city, const TImported& imported) {
             EXPECT_EQ(city.Stops("1"), line1);
             EXPECT_EQ(city.LinesAt("Cedar Square"), (TNames{"1", "2"}));
             EXPECT_EQ(city.Stations().size(), 6U);
             // Two platforms in use become one stop, which counts as one merge. The exit CX is on
             // no trip and adds nothing.
             EXPECT_EQ(imported.report.stopsMerged, 1U);
         }},
        {"one name on both sides of the street is one stop, far apart it is two",
         With(BaseFeed(), {{"stops.txt", BaseFeed()["stops.txt"] + "B2,Birch Lane,52.0101,13.0005\nE2,Elm Park,52.070,13.000\nG,Gate,52.080,13.000\n"},
                           {"routes.txt", BaseFeed()["routes.txt"] + "R3,RT,3,,3\n"},
                           {"trips.txt", BaseFeed()["trips.txt"] + "R3,S,w1,0\n"},
                           {"stop_times.txt", "trip_id,stop_id,stop_sequence\n"
                                              "t1,A,1\nt1,B,2\nt1,C,3\nt1,D,4\nt2,A,1\nt2,B,2\nt2,C,3\nt2,D,4\nt3,D,1\nt3,C,2\nt3,B2,3\nt3,A,4\n"
                                              "u1,C,1\nu1,E,2\nu1,F,3\nu2,F,1\nu2,E,2\nu2,C,3\nw1,E2,1\nw1,G,2\n"}}),
         [=](TCityView& city, const TImported& imported) {
             // The return trip t3 calls at B2, about 36 metres from B, and still has to show the
             // same Birch Lane as the outbound trips.
             EXPECT_EQ(city.Stops("1", true), line1Back);
             EXPECT_EQ(city.LinesAt("Birch Lane"), TNames{"1"});
             EXPECT_EQ(city.LinesAt("Elm Park"), TNames{"2"});
             // The two Elm Parks lie more than 5 km apart and stay separate. One keeps the plain
             // name, and the other gets the line that serves it in brackets, so that a lookup by
             // name finds just one of them.
             EXPECT_EQ(city.LinesAt("Elm Park (3)"), TNames{"3"});
             EXPECT_EQ(city.Stops("3"), (TNames{"Elm Park (3)", "Gate"}));
             EXPECT_EQ(imported.report.renamed, (std::vector<TRenamedStation>{{"Elm Park", "Elm Park (3)"}}));
         },
         {"routes.txt:4: route 3: only one direction has trips with two stops or more; the line has no return"}},
        {"names differing only in letter case or spacing are one stop",
         With(BaseFeed(), {{"stops.txt", BaseFeed()["stops.txt"] + "C2,\"  CEDAR   square \",52.0201,13.0001\n"},
                           {"stop_times.txt", BaseFeed()["stop_times.txt"] + "u3,C2,1\nu3,E,2\nu3,F,3\n"},
                           {"trips.txt", BaseFeed()["trips.txt"] + "R2,S,u3,0\n"}}),
         [=](TCityView& city, const TImported&) {
             // C2 differs from C in capitals and in blanks before, between and after the words.
             // The stop keeps the spelling of C, and a station count of six shows that no seventh
             // one was made.
             EXPECT_EQ(city.LinesAt("Cedar Square"), (TNames{"1", "2"}));
             EXPECT_EQ(city.Stations().size(), 6U);
         }},
        {"a loop and routes with one direction",
         With(BaseFeed(), {{"routes.txt", BaseFeed()["routes.txt"] + "R3,RT,3,Circle,3\nR4,RT,4,,3\n"},
                           {"trips.txt", BaseFeed()["trips.txt"] + "R3,S,w1,0\nR4,S,x1,1\n"},
                           {"stop_times.txt", BaseFeed()["stop_times.txt"] + "w1,C,1\nw1,E,2\nw1,F,3\nw1,C,4\nx1,F,1\nx1,E,2\n"}}),
         [=](TCityView& city, const TImported& imported) {
             // The loop starts and ends at Cedar Square, and both calls must survive: joining
             // stops of one name must not drop the closing one.
             EXPECT_EQ(city.Stops("3"), (TNames{"Cedar Square", "Elm Park", "Fir Hill", "Cedar Square"}));
             EXPECT_EQ(city.Stops("3", true), TNames{});
             EXPECT_EQ(city.Stops("4"), (TNames{"Fir Hill", "Elm Park"})); // the only direction is shown as outbound
             EXPECT_EQ(city.Stops("4", true), TNames{});
             EXPECT_EQ(city.LinesAt("Cedar Square"), (TNames{"1", "2", "3"}));
             EXPECT_EQ(city.LinesAt("Fir Hill"), (TNames{"2", "3", "4"}));
             EXPECT_EQ(imported.report.oneDirection, TNames{"4"}); // the loop needs no return
         },
         {"routes.txt:5: route 4: only one direction has trips with two stops or more; the line has no return"}},
        {"ties between patterns: the longest; stop_sequence gaps and order",
         With(BaseFeed(), {{"stop_times.txt", "trip_id,stop_id,stop_sequence\n"
                                              "t1,C,30\nt1,A,10\nt1,B,20\n"
                                              "t2,A,5\nt2,B,6\nt2,C,7\nt2,D,8\n"
                                              "t3,D,1\nt3,C,2\nt3,B,3\nt3,A,4\n"
                                              "u1,C,1\nu1,E,2\nu2,F,1\nu2,E,2\nu2,C,3\n"}}),
         [=](TCityView& city, const TImported&) {
             // t1 is written as C, A, B but its numbers 30, 10, 20 sort it to A, B, C. It and t2
             // occur once each, so the tie goes to t2 with its four stops.
             EXPECT_EQ(city.Stops("1"), line1);
             // The only outbound trip ends at Elm Park while the return starts at Fir Hill. The
             // outbound list comes from its own trips and is not filled up from the longer return.
             EXPECT_EQ(city.Stops("2"), (TNames{"Cedar Square", "Elm Park"}));
         }},
        {"several agencies: one area each",
         With(BaseFeed(), {{"agency.txt", "agency_id,agency_name\nRT,River Transit\nHB,Harbour Boats\n"},
                           {"routes.txt", "route_id,agency_id,route_short_name,route_long_name,route_type\n"
                                          "R1,RT,1,,3\nR2,HB,F2,,4\n"}}),
         [=](TCityView& city, const TImported& imported) {
             // With two agencies in use the areas are named after them, even though names such as
             // 1 and F2 could also be grouped by prefix.
             EXPECT_EQ(imported.report.areaMode, "agency");
             EXPECT_EQ(city.Areas(), (TNames{"Harbour Boats", "River Transit"})); // by name, not row order
             EXPECT_EQ(city.LinesOfArea("Harbour Boats"), TNames{"F2"});
         }},
        {"one agency: areas by name prefix, numbers in bands of one hundred",
         With(BaseFeed(), {{"routes.txt", "route_id,agency_id,route_short_name,route_long_name,route_type\n"
                                          "R1,RT,BRT 1,,3\nR2,RT,120,,3\n"}}),
         [=](TCityView& city, const TImported& imported) {
             EXPECT_EQ(imported.report.areaMode, "prefix");
             // The literal is split because a hex escape takes in as many hex digits as follow, so
             // the 1 and the nines would become part of \x93. The three bytes are an en dash.
             // Route 120 falls into the band from 100 to 199.
             EXPECT_EQ(city.Areas(), (TNames{"100\xE2\x80\x93" "199", "BRT"}));
             EXPECT_EQ(city.LinesOfArea("BRT"), TNames{"BRT 1"});
         }},
        {"area names as the feed spells them; prefixes in any letter case are one area",
         With(BaseFeed(), {{"routes.txt", "route_id,agency_id,route_short_name,route_long_name,route_type\n"
                                          "R1,RT,Bx1,,3\nR2,RT,M15,,3\nR3,RT,bx3,,3\nR4,RT,Bx4,,3\n"},
                           {"trips.txt", BaseFeed()["trips.txt"] + "R3,S,w1,0\nR3,S,w2,1\nR4,S,x1,0\nR4,S,x2,1\n"},
                           {"stop_times.txt", BaseFeed()["stop_times.txt"] + "w1,A,1\nw1,B,2\nw2,B,1\nw2,A,2\n"
                                                                             "x1,A,1\nx1,B,2\nx2,B,1\nx2,A,2\n"}}),
         [=](TCityView& city, const TImported& imported) {
             EXPECT_EQ(imported.report.areaMode, "prefix");
             // Bx and bx are joined under the spelling Bx, which two of the three routes use.
             EXPECT_EQ(city.Areas(), (TNames{"Bx", "M"}));
             // bx3 comes after Bx4 although the feed lists it earlier: lines are sorted by name,
             // and a capital B comes before a small b in byte order.
             EXPECT_EQ(city.LinesOfArea("Bx"), (TNames{"Bx1", "Bx4", "bx3"}));
         }},
        {"numbered lines against the rest: areas by type; a renamed station lists its lines in natural order",
         [] {
             // Lines B, A, 20 and 3 (in the feed's own order) run between
             // two places named Gate, 11 km apart.
             TFiles feed = BaseFeed();
             feed["stops.txt"] += "G1,Gate,52.5,13.0\nG2,Gate,52.6,13.0\n";
             // route_sort_order gives B, A, 20, 3, which is neither the natural nor the
             // alphabetical order. A bracketed list that just followed the feed would therefore be
             // noticed.
             feed["routes.txt"] = "route_id,agency_id,route_short_name,route_long_name,route_type,route_sort_order\n"
                                  "R1,RT,1,,3,\nR2,RT,2,,3,\nRB,RT,B,,3,1\nRA,RT,A,,3,2\nR20,RT,20,,3,3\nR3,RT,3,,3,4\n";
             // For route 20 this adds trips go20 and back20, the first from G1 to G2 and the
             // second from G2 to G1. Both places are thus served by the same four lines.
             for (const std::string route : {"B", "A", "20", "3"}) {
                 feed["trips.txt"] += "R" + route + ",S,go" + route + ",0\nR" + route + ",S,back" + route + ",1\n";
                 feed["stop_times.txt"] += "go" + route + ",G1,1\ngo" + route + ",G2,2\nback" + route + ",G2,1\nback" + route + ",G1,2\n";
             }
             return feed;
         }(),
         [=](TCityView& city, const TImported& imported) {
             EXPECT_EQ(imported.report.areaMode, "type");
             EXPECT_EQ(city.Areas(), TNames{"Bus"});
             // Natural order compares 3 and 20 as numbers and puts them before the letters;
             // compared as plain text, 20 would come before 3.
             EXPECT_EQ(imported.report.renamed, (std::vector<TRenamedStation>{{"Gate", "Gate (3 20 A B)"}}));
             EXPECT_EQ(city.Stops("A"), (TNames{"Gate", "Gate (3 20 A B)"}));
         }},
        {"Chinese names: pinyin index letters and 路 bands",
         With(BaseFeed(), {{"stops.txt", "stop_id,stop_name,stop_lat,stop_lon\n"
                                         "A,轮渡,24.450,118.070\nB,中山路,24.455,118.080\nC,厦门大学,24.440,118.100\n"
                                         "D,1号码头,24.460,118.070\nE,白城,24.435,118.110\nF,胡里山,24.430,118.120\n"},
                           {"routes.txt", "route_id,agency_id,route_short_name,route_long_name,route_type\n"
                                          "R1,RT,1路,轮渡-1号码头,3\nR2,RT,120路,,3\n"}}),
         [=](TCityView& city, const TImported&) {
             EXPECT_EQ(city.Stops("1路"), (TNames{"轮渡", "中山路", "厦门大学", "1号码头"}));
             EXPECT_EQ(city.Letter("轮渡"), "L");
             EXPECT_EQ(city.Letter("中山路"), "Z");
             // The leading digit has no pinyin, so the letter comes from the next character, 号
             // (hao).
             EXPECT_EQ(city.Letter("1号码头"), "H");
             EXPECT_EQ(city.Letter("白城"), "B");
             // The suffix 路 is kept in the band names. The band from 1 comes before the band from
             // 100, and the literals are split for the same reason as the other en dash names
             // above.
             EXPECT_EQ(city.Areas(), (TNames{"1\xE2\x80\x93" "99路", "100\xE2\x80\x93" "199路"}));
         }},
    };
}

TEST(FeedQuirks, EachImportsAsTheRiderExpects)
{
    for (const TQuirk& quirk : Quirks()) {
        SCOPED_TRACE(quirk.name);
        // Each quirk gets a folder and a database of its own, so no city can leak into the next
        // case. Declared first, the folder outlives the view and its open connection.
        kestrova::test::TempFolder dir;
        const std::string db = (dir.Path() / "city.db").string();
        const TImported imported = Import(quirk.feed, db);
        // The loop below indexes both lists, so lengths that differ must end the test here. This
        // also keeps the remaining quirks from running.
        ASSERT_EQ(imported.warnings.size(), quirk.warnings.size()) << testing::PrintToString(imported.warnings);
        // Only the end is compared, so an expected text may leave out whatever the import puts in
        // front of it.
        for (std::size_t i = 0; i < quirk.warnings.size(); ++i)
            EXPECT_TRUE(imported.warnings[i].ends_with(quirk.warnings[i])) << imported.warnings[i];
        TCityView city(db, imported.result.cid);
        quirk.check(city, imported);
    }
}

TEST(FeedQuirks, StationsOfACityNeverShareAName)
{
    // Three places named "Main St" (in any letter case), each kilometres
    // from the others, and a stop the feed itself calls "Main St (4)".
    TFiles feed = BaseFeed();
    feed["stops.txt"] += "M1,Main St,52.10,13.0\nM2,MAIN ST,52.20,13.0\nM3,Main St,52.30,13.0\nM4,Main St (4),52.40,13.0\n";
    feed["routes.txt"] += "R3,RT,3,,3\nR4,RT,4,,3\n";
    feed["trips.txt"] += "R3,S,w1,0\nR4,S,x1,0\n";
    feed["stop_times.txt"] += "w1,M3,1\nw1,M1,2\nx1,M1,1\nx1,M2,2\nx1,M4,3\nx1,E,4\n";
    kestrova::test::TempFolder dir;
    const std::string db = (dir.Path() / "city.db").string();
    const TImported imported = Import(feed, db);
    TCityView city(db, imported.result.cid);
    TNames names = city.Stations();
    // adjacent_find sees only neighbours, so the names must be sorted for equal ones to meet.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << testing::PrintToString(names);
    EXPECT_EQ(city.LinesAt("Main St"), (TNames{"3", "4"})); // the one most lines serve keeps the name
    EXPECT_EQ(city.LinesAt("Main St (3)"), TNames{"3"});
    EXPECT_EQ(city.LinesAt("Main St (4)"), TNames{"4"});
    // The bracketed name is already taken in another letter case, so a number is added. M2 keeps
    // its own capitals, and M4 keeps the name the feed gave it.
    EXPECT_EQ(city.LinesAt("MAIN ST (4) 2"), TNames{"4"});
    EXPECT_EQ(city.Stops("4"), (TNames{"Main St", "MAIN ST (4) 2", "Main St (4)", "Elm Park"}));
}

TEST(FeedQuirks, StopTimesNotGroupedByTripGiveTheSameLines)
{
    // Rows of all trips interleaved; the reader holds only a share of the
    // trips at once and reads the file once per share.
    TFiles feed = BaseFeed();
    feed["trips.txt"] += "R1,S,t4,0\n";
    // t4 names an unknown stop in its first row and a good one six rows later. The whole trip has
    // to be dropped, with one warning, although its rows lie apart.
    feed["stop_times.txt"] = "trip_id,stop_id,stop_sequence\n"
                             "t4,NOWHERE,1\nt1,A,1\nt2,A,1\nt3,D,1\nu1,C,1\nu2,F,1\nt4,A,2\n"
                             "t1,B,2\nt2,B,2\nt3,C,2\nu1,E,2\nu2,E,2\n"
                             "t1,C,3\nt2,C,3\nt3,B,3\nu1,F,3\nu2,C,3\n"
                             "t1,D,4\nt2,D,4\nt3,A,4\n";
    TReadOptions options;
    // Far below the 20 rows of the table, so the six trips cannot be handled in one reading and
    // the code for several passes has to run.
    options.openRowBudget = 4;
    kestrova::test::TempFolder dir;
    const std::string db = (dir.Path() / "city.db").string();
    const TImported imported = Import(feed, db, "Riverton", options);
    EXPECT_GT(imported.report.stopTimePasses, 2U);
    // The table has 20 rows, and each must count once however often the file is read.
    EXPECT_EQ(imported.report.stopTimes, 20U);
    EXPECT_EQ(imported.warnings.size(), 1U) << testing::PrintToString(imported.warnings); // once, not once per reading
    TCityView city(db, imported.result.cid);
    EXPECT_EQ(city.Stops("1"), (TNames{"Alder Road", "Birch Lane", "Cedar Square", "Dock Street"}));
    EXPECT_EQ(city.Stops("1", true), (TNames{"Dock Street", "Cedar Square", "Birch Lane", "Alder Road"}));
    EXPECT_EQ(city.Stops("2", true), (TNames{"Fir Hill", "Elm Park", "Cedar Square"}));
}

TEST(FeedQuirks, TripSearchFindsDirectAndOneChangeTrips)
{
    kestrova::test::TempFolder dir;
    const std::string db = (dir.Path() / "city.db").string();
    const TImported imported = Import(BaseFeed(), db);
    TCityView city(db, imported.result.cid);
    EXPECT_EQ(city.DirectLines("Alder Road", "Dock Street"), TNames{"1"});
    EXPECT_EQ(city.DirectLines("Alder Road", "Fir Hill"), TNames{});
    // Cedar Square is the one stop the two lines share, so exactly one plan is possible.
    EXPECT_EQ(city.Changes("Alder Road", "Fir Hill"), TNames{"1 @ Cedar Square > 2"});
}

TEST(FeedQuirks, RemarkShowsTheFeedTextAndRunsNoMarkup)
{
    TFiles feed = BaseFeed();
    // The quoted fields hold markup, an entity, a line break and a comma. Expected in the store:
    // the ampersand of &lt; is escaped again and gives &amp;lt;, the opening bracket becomes &#60;
    // and the comma &#44;. The line break turns into <br/>, which also joins the long name and the
    // description.
    feed["routes.txt"] = "route_id,agency_id,route_short_name,route_long_name,route_desc,route_type\n"
                         "R1,RT,1,\"A & B <b>bold</b> &lt;i&gt;\",\"Mon-Fri\nnot holidays,查*公*交\",3\n"
                         "R2,RT,2,,,3\n";
    kestrova::test::TempFolder dir;
    const std::string db = (dir.Path() / "city.db").string();
    const TImported imported = Import(feed, db);
    TCityView city(db, imported.result.cid);
    // The store has cleaned the remark; the page inserts it as markup, which
    // a browser shows as the feed's text.
    EXPECT_EQ(city.Remark("1"), "A &amp; B &#60;b&gt;bold&#60;/b&gt; &amp;lt;i&amp;gt;<br/>Mon-Fri<br/>not holidays&#44;查*公*交");
    // Route 2 has neither a long name nor a description, so not even the joining <br/> may be left
    // over.
    EXPECT_EQ(city.Remark("2"), "");
}

} // namespace
} // namespace kestrova::import::test
