// Names a rider tells lines and stations apart by: routes of one short
// name by their long names, a further station of a name by all the routes
// that serve it.

#include "FeedFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace kestrova::import::test {
namespace {

using TNames = std::vector<std::string>;

TEST(LineNames, RoutesOfOneShortNameAndStationsOfOneNameAreToldApart)
{
    const struct {
        const char* what;
        std::string routes; // rows of routes.txt for R1 and R2
        TNames lines;
    } cases[] = {
        {"one short name, two long names", "R1,RT,S,42 St Shuttle,3\nR2,RT,S,Rockaway Park Shuttle,3\n",
            {"S 42 St Shuttle", "S Rockaway Park Shuttle"}},
        {"one short name, one long name: nothing tells them apart", "R1,RT,S,Shuttle,3\nR2,RT,S,Shuttle,3\n", {"S", "S"}},
        {"the long name only where it is the route's own", "R1,RT,S,,3\nR2,RT,S,Rockaway Park Shuttle,3\n",
            {"S", "S Rockaway Park Shuttle"}},
        {"short names apart: as they are", "R1,RT,1,Alder Road - Dock Street,3\nR2,RT,2,Cedar Square - Fir Hill,3\n",
            {"1", "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFiles feed = BaseFeed();
        feed["routes.txt"] = "route_id,agency_id,route_short_name,route_long_name,route_type\n" + c.routes;
        kestrova::test::TempFolder dir;
        const std::string db = (dir.Path() / "city.db").string();
        const TImported imported = Import(feed, db);
        TCityView view(db, imported.result.cid);
        TNames lines;
        for (const std::string& area : view.Areas())
            for (const std::string& line : view.LinesOfArea(area))
                lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(LineNames, AFurtherStationOfANameNamesEveryRouteServingIt)
{
    // Six routes stop at a second Cedar Square 5 km away, seven at the
    // first: the second's name lists all six.
    TFiles feed = BaseFeed();
    feed["stops.txt"] += "Z,Cedar Square,52.070,13.000\nY,Yard,52.080,13.000\n";
    for (int r = 3; r <= 13; ++r) {
        const std::string n = std::to_string(r);
        feed["routes.txt"] += "R" + n + ",RT," + n + ",,3\n";
        feed["trips.txt"] += "R" + n + ",S,v" + n + ",0\n";
        feed["stop_times.txt"] += "v" + n + (r <= 8 ? ",Z" : ",C") + ",1,,\nv" + n + ",Y,2,,\n";
    }
    kestrova::test::TempFolder dir;
    const std::string db = (dir.Path() / "city.db").string();
    const TImported imported = Import(feed, db);
    TCityView view(db, imported.result.cid);
    EXPECT_EQ(view.LinesAt("Cedar Square (3 4 5 6 7 8)"), (TNames{"3", "4", "5", "6", "7", "8"}));
}

} // namespace
} // namespace kestrova::import::test
