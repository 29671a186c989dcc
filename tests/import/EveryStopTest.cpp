// What a rider finds after an import: every stop a trip lets riders board,
// a station by each of its names, and the same database whatever the order
// of the feed's rows.

#include "FeedFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>

namespace kestrova::import::test {
namespace {

using TNames = std::vector<std::string>;

// B41 runs Alder Road - Dock Street, with a branch to Kings Plaza and a
// short turn at Cedar Square. Two routes are named 7: one with two
// patterns that equally many trips follow, one at a second Elm Park far
// away. The ferry F calls at a complex of three names joined through
// transfers.txt. The two JAMAICA AV stops are one name spelled two ways.
TFiles BranchedFeed()
{
    // Trips t1 to t4 give B41's main pattern two trips each way, against one each way for the
    // branch in t5 and t6, and t7 is the short turn. The ferry leaves from P and comes back to W.
    // No trip calls at Q, which belongs to the complex only through its transfer from W.
    return {
        {"agency.txt", "agency_id,agency_name,agency_url,agency_timezone\n"
                       "RT,River Transit,http://rt.example,Europe/Berlin\nHB,Harbour Boats,http://hb.example,Europe/Berlin\n"},
        {"stops.txt", "stop_id,stop_name,stop_lat,stop_lon\n"
                      "A,Alder Road,52.000,13.000\nB,Birch Lane,52.010,13.000\nC,Cedar Square,52.020,13.000\n"
                      "D,Dock Street,52.030,13.000\nK,Kings Plaza,52.030,13.010\n"
                      "J1,JAMAICA AV /153 ST,52.020,13.020\nJ2,JAMAICA AV/153 ST,52.0202,13.0202\n"
                      "E1,Elm Park,52.040,13.000\nE2,Elm Park,52.100,13.100\nG,Gate,52.060,13.060\n"
                      "P,Park Place,52.050,13.050\nW,World Trade Center,52.0502,13.0502\nQ,Chambers St,52.0504,13.0504\n"},
        {"routes.txt", "route_id,agency_id,route_short_name,route_long_name,route_type\n"
                       "R1,RT,B41,,3\nR2,RT,7,,3\nR3,RT,7,,3\nR4,HB,F,,4\n"},
        {"trips.txt", "route_id,service_id,trip_id,direction_id\n"
                      "R1,S,t1,0\nR1,S,t2,0\nR1,S,t3,1\nR1,S,t4,1\nR1,S,t5,0\nR1,S,t6,1\nR1,S,t7,0\n"
                      "R2,S,u1,0\nR2,S,u2,0\nR3,S,x1,0\nR3,S,x2,1\nR4,S,y1,0\nR4,S,y2,1\n"},
        {"stop_times.txt", "trip_id,stop_id,stop_sequence\n"
                           "t1,A,1\nt1,B,2\nt1,C,3\nt1,D,4\nt2,A,1\nt2,B,2\nt2,C,3\nt2,D,4\n"
                           "t3,D,1\nt3,C,2\nt3,B,3\nt3,A,4\nt4,D,1\nt4,C,2\nt4,B,3\nt4,A,4\n"
                           "t5,A,1\nt5,B,2\nt5,C,3\nt5,K,4\nt6,K,1\nt6,C,2\nt6,B,3\nt6,A,4\nt7,A,1\nt7,B,2\nt7,C,3\n"
                           "u1,C,1\nu1,J1,2\nu1,E1,3\nu2,C,1\nu2,G,2\nu2,E1,3\n"
                           "x1,E2,1\nx1,G,2\nx2,G,1\nx2,E2,2\ny1,P,1\ny1,D,2\ny2,D,1\ny2,W,2\n"},
        {"transfers.txt", "from_stop_id,to_stop_id,transfer_type\nP,W,2\nW,Q,2\n"},
    };
}

// Every table with its rows (not the header) put in another order.
TFiles Reordered(TFiles files, const std::function<void(std::vector<std::string>&)>& reorder)
{
    // The map is a copy of the caller's, so its texts can be changed in place.
    for (auto& [name, text] : files) {
        std::istringstream in(text);
        std::string header;
        // The header is taken off first, as it names the columns and must stay the first line.
        std::getline(in, header);
        std::vector<std::string> rows;
        for (std::string row; std::getline(in, row);)
            rows.push_back(row);
        // The callback may move rows about as it likes. The line ends that getline removed are
        // added again below.
        reorder(rows);
        text = header + "\n";
        for (const std::string& row : rows)
            text += row + "\n";
    }
    return files;
}

TEST(EveryStop, BranchesAreLinesShortTurnsAddNothingAndEveryNameFindsItsStation)
{
    // The three names in alphabetical order, joined with slashes, whichever stop the transfers
    // begin with.
    const std::string complex = "Chambers St/Park Place/World Trade Center";
    // Each case is a function run on a finished import, so the same checks serve both orders of
    // the rows.
    const struct {
        const char* what;
        std::function<void(TCityView&, const TImported&)> check;
    } cases[] = {
        {"a branch variant becomes a line, named by its own end",
         [](TCityView& city, const TImported& imported) {
             EXPECT_EQ(city.Stops("B41 (to Kings Plaza)"), (TNames{"Alder Road", "Birch Lane", "Cedar Square", "Kings Plaza"}));
             // The flag asks for the way back, which trip t6 supplies: the same four stops from
             // the other end.
             EXPECT_EQ(city.Stops("B41 (to Kings Plaza)", true), (TNames{"Kings Plaza", "Cedar Square", "Birch Lane", "Alder Road"}));
             EXPECT_EQ(city.LinesAt("Kings Plaza"), TNames{"B41 (to Kings Plaza)"});
             EXPECT_EQ(imported.report.stopsLeftOut, 0U);
         }},
        {"a short turn inside the main pattern adds nothing; tied patterns go by stop_id",
         [](TCityView& city, const TImported& imported) {
             EXPECT_EQ(city.Stops("B41"), (TNames{"Alder Road", "Birch Lane", "Cedar Square", "Dock Street"}));
             // Trips u1 (C, J1, E1) and u2 (C, G, E1) are one trip each. By stop_id G comes before
             // J1, so u2's pattern is the plain 7 and u1's becomes the variant via JAMAICA AV/153
             // ST. The other plain 7 is route R3.
             EXPECT_EQ(city.LinesOfArea("River Transit"), (TNames{"7", "7", "7 (via JAMAICA AV/153 ST)", "B41", "B41 (to Kings Plaza)"}));
             EXPECT_EQ(imported.report.variantLines, (std::vector<TOfRoute<TVariantLine>>{
                 {"7", {{"7 (via JAMAICA AV/153 ST)", 1}}}, {"B41", {{"B41 (to Kings Plaza)", 1}}}}));
         }},
        {"a complex is found by each of its names",
         [&](TCityView& city, const TImported& imported) {
             // The last name is in small letters, so the search must also ignore case.
             for (const char* name : {"Park Place", "World Trade Center", "chambers st"})
                 EXPECT_EQ(city.Search(name), TNames{complex}) << name;
             // The ferry is found at the joined station, although it uses one stop for leaving,
             // another for arriving, and never the third.
             EXPECT_EQ(city.LinesAt(complex), TNames{"F"});
             EXPECT_EQ(city.Letter(complex), "C");
             EXPECT_EQ(city.DirectLines(complex, "Dock Street"), TNames{"F"});
             EXPECT_EQ(imported.report.joinedNames,
                 (std::vector<TJoinedStation>{{complex, {"Chambers St", "Park Place", "World Trade Center"}}}));
         }},
        {"a spelling tie is broken the same way in any order; a second Elm Park is named apart",
         [](TCityView& city, const TImported& imported) {
             // One stop has each spelling, so neither is more frequent. The chosen one is J2's,
             // although trip u1 calls at J1.
             EXPECT_EQ(city.Search("JAMAICA"), TNames{"JAMAICA AV/153 ST"});
             // Stops E1 and E2 share a name but lie far apart. E2 is served by R3 and gets that
             // line's name in brackets, while E1 keeps the plain name.
             EXPECT_EQ(city.Search("Elm Park"), (TNames{"Elm Park", "Elm Park (7)"}));
             EXPECT_EQ(city.LinesAt("Elm Park"), (TNames{"7", "7 (via JAMAICA AV/153 ST)"}));
             EXPECT_EQ(imported.report.renamed, (std::vector<TRenamedStation>{{"Elm Park", "Elm Park (7)"}}));
         }},
    };
    const TFiles orders[] = {BranchedFeed(),
        Reordered(BranchedFeed(), [](std::vector<std::string>& rows) { std::reverse(rows.begin(), rows.end()); })};
    // Taken by reference, because the trace below tells the two orders apart by the address of the
    // element.
    for (const TFiles& feed : orders) {
        kestrova::test::TempFolder dir;
        const std::string db = (dir.Path() / "city.db").string();
        const TImported imported = Import(feed, db);
        TCityView city(db, imported.result.cid);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (&feed == &orders[0] ? "" : ", rows reversed"));
            c.check(city, imported);
        }
    }
}

// Gives an empty string if the file cannot be opened, which the test below has to rule out.
std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EveryStop, AnyOrderOfTheRowsGivesTheSameDatabaseByteForByte)
{
    kestrova::test::TempFolder dir;
    // Each import goes into a file of its own, so each database is created new and owes nothing to
    // an earlier round.
    const auto import = [&](const TFiles& feed, const std::string& name) {
        const std::string db = (dir.Path() / name).string();
        Import(feed, db);
        return FileBytes(db);
    };
    const std::string expected = import(BranchedFeed(), "file-order.db");
    // Without this, two files that could not be read would count as equal.
    ASSERT_FALSE(expected.empty());
    // The fixed seed repeats the same shuffles on each run with the same standard library, so a
    // failing round can be run again.
    std::mt19937 random(27);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("shuffle " + std::to_string(round));
        // The generator is captured by reference and goes on from round to round. A copy would
        // give the same shuffle twelve times.
        const TFiles feed = Reordered(BranchedFeed(), [&](std::vector<std::string>& rows) {
            std::shuffle(rows.begin(), rows.end(), random);
        });
        // Compared inside EXPECT_TRUE, so a failure names the round without printing two databases
        // as text.
        EXPECT_TRUE(import(feed, "shuffled-" + std::to_string(round) + ".db") == expected);
    }
}

} // namespace
} // namespace kestrova::import::test
