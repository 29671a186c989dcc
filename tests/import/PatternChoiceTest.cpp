// Choosing a line's two directions from the patterns of a few trips.

#include "import/PatternChoice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::import {
namespace {

// The patterns of one route's trips, given in the order the trips are
// finished as "direction:stations" ("-" for no direction_id), one letter a
// station: {"0:ABC", "1:CBA"}.
TPatterns PatternsOf(const std::vector<std::string>& trips)
{
    TPatterns patterns;
    patterns.ofRoute.resize(1);
    for (const std::string& trip : trips) {
        const int direction = trip[0] == '-' ? -1 : trip[0] - '0';
        std::vector<std::int32_t> stations;
        for (const char c : trip.substr(2))
            stations.push_back(c - 'A');
        const auto [it, added] = patterns.index.emplace(stations, static_cast<std::int32_t>(patterns.stations.size()));
        if (added)
            patterns.stations.push_back(stations);
        const std::uint64_t key = (static_cast<std::uint64_t>(direction + 1) << 32) | static_cast<std::uint32_t>(it->second);
        TPatternUse& use = patterns.ofRoute[0][key];
        if (use.trips++ == 0)
            use.firstSeen = patterns.seen++;
    }
    return patterns;
}

std::string Letters(const std::vector<std::int32_t>& stations)
{
    std::string text;
    for (const std::int32_t s : stations)
        text += static_cast<char>('A' + s);
    return text;
}

TEST(PatternChoice, EachDirectionIsThePatternMostTripsFollow)
{
    const struct {
        const char* what;
        std::vector<std::string> trips;
        const char* go;
        const char* back;
    } cases[] = {
        {"directions given", {"0:ABCD", "0:ABC", "0:ABCD", "1:DCBA"}, "ABCD", "DCBA"},
        {"only direction 1 has trips: it is the one direction", {"1:DCBA", "1:DCBA"}, "DCBA", ""},
        {"equal trips: the longer pattern", {"0:BC", "0:ABCD"}, "ABCD", ""},
        {"equal trips and length: the first seen", {"0:ABD", "0:ACD"}, "ABD", ""},
        {"equal trips and length, other order", {"0:ACD", "0:ABD"}, "ACD", ""},
        // Without direction_id the return is the most common pattern running
        // the other way, not the second most common one.
        {"no direction: a short turn is no return", {"-:ABCD", "-:ABCD", "-:ABC", "-:ABC", "-:DCBA"}, "ABCD", "DCBA"},
        {"no direction: a return that leaves out stations", {"-:ABCDE", "-:ABCDE", "-:ECA"}, "ABCDE", "ECA"},
        {"no direction, one way only", {"-:ABC", "-:BCD"}, "ABC", ""},
    };
    TRoutes routes;
    routes.rows.resize(1);
    routes.trips = {1};
    for (const auto& c : cases) {
        TImportReport report;
        const std::vector<TChosenLine> lines = ChooseLines(routes, PatternsOf(c.trips), report);
        ASSERT_EQ(lines.size(), 1U) << c.what;
        EXPECT_EQ(Letters(lines[0].go), c.go) << c.what;
        EXPECT_EQ(Letters(lines[0].back), c.back) << c.what;
    }
}

TEST(PatternChoice, RoutesWithoutTripsOrStopsAreListedNotChosen)
{
    TRoutes routes;
    routes.rows.resize(3);
    routes.rows[0].name = "1";
    routes.rows[1].name = "2";
    routes.rows[2].name = "3";
    routes.trips = {2, 0, 1};
    TPatterns patterns = PatternsOf({"0:AB"});
    patterns.ofRoute.resize(3); // route 3's trips had no usable stops
    TImportReport report;
    const std::vector<TChosenLine> lines = ChooseLines(routes, patterns, report);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].route, 0U);
    EXPECT_EQ(report.noTrips, std::vector<std::string>{"2"});
    EXPECT_EQ(report.noStops, std::vector<std::string>{"3"});
}

} // namespace
} // namespace kestrova::import
