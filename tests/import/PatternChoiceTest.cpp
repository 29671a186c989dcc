// Choosing a line's two directions from the patterns of a few trips.

#include "import/PatternChoice.h"
#include "import/TextRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kestrova::import {
namespace {

// The patterns of one route's trips as "direction:stations" ("-" for no
// direction_id), one letter a station: {"0:ABC", "1:CBA"}.
void AddTrips(TPatterns& patterns, std::size_t route, const std::vector<std::string>& trips)
{
    // Routes may be added in any order: the vector grows to reach the given index and never
    // shrinks, and routes skipped on the way get an entry without patterns. A second call for the
    // same route adds to its counts.
    if (patterns.ofRoute.size() <= route)
        patterns.ofRoute.resize(route + 1);
    for (const std::string& trip : trips) {
        // The first character must be '-' or a digit. '-' becomes -1, the value for a trip without
        // direction_id.
        const int direction = trip[0] == '-' ? -1 : trip[0] - '0';
        std::vector<std::int32_t> stations;
        // Skips the direction and the colon, so "0:ABD" gives the stations {0, 1, 3}. These
        // numbers are positions in the groups that Letters() builds, so a letter outside A to Z
        // would point at no group.
        for (const char c : trip.substr(2))
            stations.push_back(c - 'A');
        // The id offered is the size of patterns.stations before the push below, so a new
        // pattern's id is its position there. For stations already seen, emplace changes nothing
        // and returns the old entry with its id. Two routes or two directions with the same
        // stations therefore share one id.
        const auto [it, added] = patterns.index.emplace(stations, static_cast<std::int32_t>(patterns.stations.size()));
        // The stations are stored just for a new pattern: pushing them for a known one would shift
        // later ids away from their positions.
        if (added)
            patterns.stations.push_back(stations);
        // The upper 32 bits hold the direction plus one, the lower 32 the pattern id. Adding one
        // keeps the key free of negative values: -1, 0 and 1 become 0, 1 and 2. For {"0:ABC",
        // "1:CBA"} the second trip has direction 1 and pattern 1, so its key is (2 << 32) | 1. The
        // same stations in two directions are thus counted apart.
        const std::uint64_t key = (static_cast<std::uint64_t>(direction + 1) << 32) | static_cast<std::uint32_t>(it->second);
        // A repeated trip text raises the count under the same key. Trips and days rise together
        // here, so the tables below can't show a pattern with many trips on few days.
        ++patterns.ofRoute[route][key].trips;
        ++patterns.ofRoute[route][key].days;
    }
}

// Puts the whole list under route 0, the only row in most of the tests' route tables. Pattern ids
// follow the first appearance of each pattern in the list, so another order of trips gives other
// ids.
TPatterns PatternsOf(const std::vector<std::string>& trips)
{
    TPatterns patterns;
    AddTrips(patterns, 0, trips);
    return patterns;
}

// Stations A to Z, each named and keyed by its letter.
TStopGroups Letters()
{
    TStopGroups groups;
    // The groups must be added in alphabetical order: a group's index is then its letter minus
    // 'A', the numbering AddTrips uses. No positions are set here; the test of stops across the
    // street adds them itself.
    for (char c = 'A'; c <= 'Z'; ++c) {
        groups.groups.emplace_back();
        groups.groups.back().spellings[std::string(1, c)] = 1;
        // Keys that sort like the letters make ties predictable: between ABD and ACD with equal
        // trips and length, B comes before C, so the table expects ABD.
        groups.groups.back().key = std::string(1, c);
    }
    return groups;
}

// Turns station numbers back into the letters of the tables, {0, 1, 3} into "ABD". An empty list
// gives "", which is how a line without a return matches an expected back of "".
std::string Letters(const std::vector<std::int32_t>& stations)
{
    std::string text;
    for (const std::int32_t s : stations)
        text += static_cast<char>('A' + s);
    return text;
}

// Each route's joins of the summary as "route: stops -> line", "; " between
// them, so that a table row reads as one line of text.
std::vector<std::string> JoinedText(const TImportReport& report)
{
    // Routes and their joins keep the report's order, so comparing this text checks the order as
    // well as the content. Two joins of route 9 read as "9: U -> 9; V, W, X, Y, Z -> 9".
    std::vector<std::string> joined;
    for (const TOfRoute<TStopsJoined>& route : report.variantsJoined) {
        std::string text = route.route + ":";
        for (std::size_t j = 0; j < route.items.size(); ++j) {
            // The first join follows the colon after a space, later ones follow a semicolon.
            text += j ? "; " : " ";
            for (std::size_t k = 0; k < route.items[j].stations.size(); ++k)
                text += (k ? ", " : "") + route.items[j].stations[k];
            text += " -> " + route.items[j].line;
        }
        joined.push_back(text);
    }
    return joined;
}

TEST(PatternChoice, EachDirectionIsThePatternMostTripsFollowAndVariantsWithStopsOfTheirOwnAreLines)
{
    // Each row gives the trips of a single route and the lines expected from them. Rows without
    // direction_id check that the two ways are told apart by the order of stations alone.
    const struct {
        const char* what;
        // One entry is one trip, so repeating a pattern gives it weight: {"0:ABCD", "0:ABCD",
        // "0:ABXD"} makes ABCD the majority with two trips to one.
        std::vector<std::string> trips;
        const char* go;
        const char* back;
        // An empty middle part means the variant has no return, as in "ACD||via C". The list is
        // compared in order, so a row also fixes which variant comes first.
        std::vector<std::string> variants; // "go|back|what sets it apart"
    } cases[] = {
        {"directions given; a short turn adds nothing", {"0:ABCD", "0:ABC", "0:ABCD", "1:DCBA"}, "ABCD", "DCBA", {}},
        {"only direction 1 has trips: it is the one direction", {"1:DCBA", "1:DCBA"}, "DCBA", "", {}},
        {"equal trips: the longer pattern", {"0:BC", "0:ABCD"}, "ABCD", "", {}},
        // Ties never follow the order trips come in.
        {"equal trips and length: the stations' keys", {"0:ABD", "0:ACD"}, "ABD", "", {"ACD||via C"}},
        {"equal trips and length, other order", {"0:ACD", "0:ABD"}, "ABD", "", {"ACD||via C"}},
        // Without direction_id the return is the most common pattern running
        // the other way, not the second most common one.
        {"no direction: a short turn is no return", {"-:ABCD", "-:ABCD", "-:ABC", "-:ABC", "-:DCBA"}, "ABCD", "DCBA", {}},
        {"no direction: a return that leaves out stations", {"-:ABCDE", "-:ABCDE", "-:ECA"}, "ABCDE", "ECA", {}},
        {"no direction, one way only", {"-:ABC", "-:BCD"}, "ABC", "", {"BCD||to D"}},
        {"a branch is a line with both its directions, named by its own end",
            {"0:ABCD", "0:ABCD", "1:DCBA", "1:DCBA", "0:ABCX", "1:XCBA"}, "ABCD", "DCBA", {"ABCX|XCBA|to X"}},
        {"an extension beyond the start is named by its start", {"0:BCD", "0:BCD", "1:DCB", "1:DCB", "1:DCBA", "0:ABCD"},
            "BCD", "DCB", {"ABCD|DCBA|from A"}},
        {"a detour is named by its first stop of its own", {"0:ABCD", "0:ABCD", "0:ABXD"}, "ABCD", "", {"ABXD||via X"}},
        {"short turns at either end add nothing", {"0:ABCD", "0:ABCD", "0:ABCD", "0:BC", "0:CD", "1:DCBA", "1:CB"}, "ABCD",
            "DCBA", {}},
        {"the variant most trips follow first; the next adds only what is left",
            {"0:ABCD", "0:ABCD", "0:ABCD", "0:ABCXY", "0:ABCX", "0:ABCX"}, "ABCD", "", {"ABCX||to X", "ABCXY||to Y"}},
        {"a direction 1 variant alone is the line's one direction", {"0:ABC", "0:ABC", "1:CBA", "1:XBA"}, "ABC", "CBA",
            {"XBA||from X"}},
        {"without direction_id a variant runs the way of the main line", {"-:ABCD", "-:ABCD", "-:DCBA", "-:XCBA", "-:ABCX"},
            "ABCD", "DCBA", {"ABCX|XCBA|to X"}},
        {"the return runs the outbound's branch back, not the other direction's majority",
            {"0:ABCD", "0:ABCD", "0:ABCD", "1:DCBA", "1:DCBA", "1:XCBA", "1:XCBA", "1:XCBA"}, "ABCD", "DCBA", {"XCBA||from X"}},
        {"without direction_id likewise",
            {"-:ABCD", "-:ABCD", "-:ABCD", "-:DCBA", "-:DCBA", "-:XCBA", "-:XCBA", "-:XCBA"}, "ABCD", "DCBA", {"XCBA||from X"}},
        {"an extension holding the whole outbound and a stretch beyond is not its return",
            {"0:ABCD", "0:ABCD", "0:ABCD", "0:ABCD", "1:DCBE", "1:DCBE", "1:DCBE", "1:DCBAUVWXYZ", "1:DCBAUVWXYZ"}, "ABCD",
            "DCBE", {"DCBAUVWXYZ||to Z"}},
        {"of the ways back from the outbound's end, the one to its start, though fewer trips follow it",
            {"0:ABCD", "0:ABCD", "0:ABCD", "1:DCBA", "1:DCBA", "1:DCBXY", "1:DCBXY", "1:DCBXY"}, "ABCD", "DCBA",
            {"DCBXY||to Y"}},
        {"none to its start: the more common way back from its end, not the closer match",
            {"0:ABCDE", "0:ABCDE", "0:ABCDE", "0:ABCDE", "1:EDCFG", "1:EDCFG", "1:EDCFG", "1:EDCBH", "1:EDCBH"}, "ABCDE",
            "EDCFG", {"EDCBH||to H"}},
        {"a rare run is no return, however well it matches",
            {"0:ABCD", "0:ABCD", "1:DCB", "1:DCB", "1:DCB", "1:DCB", "1:DCB", "1:DCBA"}, "ABCD", "DCB", {}},
        {"two variants of one end are numbered apart", {"0:ABC", "0:ABC", "0:ABC", "0:ABYX", "0:ABYX", "0:ABZX", "0:ABZX"},
            "ABC", "",
            {"ABYX||to X", "ABZX||to X 2"}},
    };
    // One route serves all rows. Its trip count need not match the patterns, but it must not be
    // zero: the last test expects a route with zero trips in report.noTrips and without a line.
    TRoutes routes;
    routes.rows.resize(1);
    routes.trips = {1};
    for (const auto& c : cases)
        for (const bool mainOnly : {false, true}) {
            // Each row runs twice. With mainOnly the main line must keep the same two directions
            // and the variants must be gone, so leaving variants out can't alter the main choice.
            SCOPED_TRACE(std::string(c.what) + (mainOnly ? ", main pattern only" : ""));
            TImportReport report;
            const std::vector<TChosenLine> lines = ChooseLines(routes, PatternsOf(c.trips), Letters(), mainOnly, report);
            // The lines below read lines[0], so an empty result has to stop the test here. That
            // also skips the remaining rows.
            ASSERT_GE(lines.size(), 1U);
            EXPECT_EQ(Letters(lines[0].go), c.go);
            EXPECT_EQ(Letters(lines[0].back), c.back);
            // The main line comes first and has no label; the loop below relies on this when it
            // takes whatever follows as a variant.
            EXPECT_EQ(lines[0].variant, "");
            std::vector<std::string> variants;
            // A number is written only when it isn't zero. Of two variants that both end at X, the
            // first reads "to X" and the second, with number 2, "to X 2".
            for (std::size_t i = 1; i < lines.size(); ++i)
                variants.push_back(Letters(lines[i].go) + "|" + Letters(lines[i].back) + "|" + lines[i].variant
                    + (lines[i].number ? " " + std::to_string(lines[i].number) : ""));
            EXPECT_EQ(variants, mainOnly ? std::vector<std::string>{} : c.variants);
            // The report counts the variant lines without the main line, so under mainOnly the
            // count must be zero.
            EXPECT_EQ(report.variantLineCount, variants.size());
        }
}

// A trip list with each pattern n times: Times(3, "0:ABC").
std::vector<std::string> Times(int n, const std::string& trip)
{
    // Round brackets choose the constructor that takes a count and a value. n must not be
    // negative, since the cast would turn it into a huge size.
    return std::vector<std::string>(static_cast<std::size_t>(n), trip);
}

// Joining inserts stops into the main line, so the expected go may be a sequence no trip runs.
// Twenty trips ABCDE and one XCDE give ABXCDE: X goes directly before C, the first station of the
// line its run reaches. The rows also hold pairs on both sides of a limit: a run past the terminus
// joins with 1 trip beside 20 but stays a line with 3, and a local run joins with 2 trips beside
// 10 but stays a line with 4.
TEST(PatternChoice, AMinorVariantJoinsTheLineItBelongsToAndABranchStaysALine)
{
    using TTrips = std::vector<std::vector<std::string>>;
    const struct {
        const char* what;
        // A list of lists, so that Times() and single trips can be mixed in one row; the loop
        // below flattens it before building patterns.
        TTrips trips;
        const char* go;
        const char* back;
        std::vector<std::string> variants; // "go|back|what sets it apart"
        // The text after the arrow names the line that took the stops. A branch is named with its
        // label, as in "9: Z -> 9 (to Y)", where Z went to the branch and not to the main line.
        std::vector<std::string> joined;   // the summary's list
    } cases[] = {
        {"a detour of one stop on one trip in eleven joins the line, in its place",
            {Times(10, "0:ABCD"), {"0:ABXCD"}, Times(10, "1:DCBA")}, "ABXCD", "DCBA", {}, {"9: X -> 9"}},
        {"its return's stops join the return", {Times(10, "0:ABCD"), Times(10, "1:DCBA"), {"0:ABCDX", "1:XDCBA"}},
            "ABCDX", "XDCBA", {}, {"9: X -> 9"}},
        {"a return's stop of its own joins the return",
            {Times(10, "0:ABCD"), Times(10, "1:DCBA"), {"0:ABXCD", "1:DCXYBA"}}, "ABXCD", "DCXYBA", {}, {"9: X, Y -> 9"}},
        {"a stop before the first joins at the start", {Times(20, "0:BCD"), {"0:ABCD"}}, "ABCD", "", {}, {"9: A -> 9"}},
        {"a short run's own first stop joins before the station it reaches, not at the line's start",
            {Times(20, "0:ABCDE"), {"0:XCDE"}}, "ABXCDE", "", {}, {"9: X -> 9"}},
        {"a branch many trips follow stays a line", {Times(6, "0:ABCD"), Times(4, "0:ABCX")}, "ABCD", "", {"ABCX||to X"}, {}},
        {"a rare run adding many stops stays a line", {Times(20, "0:ABCD"), {"0:ABWXYZ"}}, "ABCD", "", {"ABWXYZ||to Z"}, {}},
        {"a minor variant of a branch joins the branch", {Times(10, "0:ABCD"), Times(5, "0:ABCXY"), {"0:ABCXZY"}}, "ABCD",
            "", {"ABCXZY||to Y"}, {"9: Z -> 9 (to Y)"}},
        {"a local run between two stations of the line joins it in order, whatever it adds",
            {Times(10, "0:ABG"), Times(10, "1:GBA"), Times(2, "0:ABCDEFG"), Times(2, "1:GFEDCBA")}, "ABCDEFG", "GFEDCBA",
            {}, {"9: C, D, E, F -> 9"}},
        {"a local run between the stations of a branch joins the branch",
            {Times(10, "0:ABCD"), Times(8, "0:ABXZ"), Times(2, "0:ABVWXYUZ")}, "ABCD", "", {"ABVWXYUZ||to Z"},
            {"9: V, W, Y, U -> 9 (to Z)"}},
        {"a detour skipping stations of the line is no local run: it stays a line",
            {Times(10, "0:ABCDEFG"), Times(2, "0:ABWXYZFG")}, "ABCDEFG", "", {"ABWXYZFG||via W"}, {}},
        {"a few trips running on past the terminus join the line at that end, whatever they add",
            {Times(20, "0:ABCD"), Times(20, "1:DCBA"), {"0:VWXYZABCD"}}, "VWXYZABCD", "DCBA", {},
            {"9: V, W, X, Y, Z -> 9"}},
        {"and beyond the end, also on a line with a stop of a minor run joined",
            {Times(20, "0:ABCD"), Times(20, "1:DCBA"), {"0:ABCDVWXYZ"}, Times(2, "0:ABUCD")}, "ABUCDVWXYZ", "DCBA", {},
            {"9: U -> 9; V, W, X, Y, Z -> 9"}},
        {"more trips make it a line", {Times(20, "0:ABCD"), Times(20, "1:DCBA"), Times(3, "0:VWXYZABCD")}, "ABCD", "DCBA",
            {"VWXYZABCD||from V"}, {}},
        {"a run out along the line to a branch of its own is no extension",
            {Times(20, "0:ABCD"), Times(20, "1:DCBA"), {"0:ABCVWXYZ"}}, "ABCD", "DCBA", {"ABCVWXYZ||to Z"}, {}},
        {"a local run that many trips follow stays a line", {Times(10, "0:ABG"), Times(4, "0:ABCDEFG")}, "ABG", "",
            {"ABCDEFG||via C"}, {}},
    };
    TRoutes routes;
    routes.rows.resize(1);
    // This name appears on both sides of the arrows in the joined texts: as the route and as the
    // start of the line's name.
    routes.rows[0].name = "9";
    routes.trips = {1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> trips;
        for (const auto& some : c.trips)
            trips.insert(trips.end(), some.begin(), some.end());
        // The second pass feeds the same trips backwards, which can give the patterns other ids.
        // Both passes expect the same result, so a choice that leans on ids or on input order
        // fails here.
        for (const bool reversed : {false, true}) {
            if (reversed)
                std::reverse(trips.begin(), trips.end());
            TImportReport report;
            // mainOnly is false because joins and variants are the subject. Letters() sets no
            // positions, so these rows rest on the order of stations and the trip counts, not on
            // distance.
            const std::vector<TChosenLine> lines = ChooseLines(routes, PatternsOf(trips), Letters(), false, report);
            ASSERT_GE(lines.size(), 1U);
            EXPECT_EQ(Letters(lines[0].go), c.go);
            EXPECT_EQ(Letters(lines[0].back), c.back);
            std::vector<std::string> variants;
            for (std::size_t i = 1; i < lines.size(); ++i)
                variants.push_back(Letters(lines[i].go) + "|" + Letters(lines[i].back) + "|" + lines[i].variant
                    + (lines[i].number ? " " + std::to_string(lines[i].number) : ""));
            EXPECT_EQ(variants, c.variants);
            // Checked for rows with no joins too: an empty list there proves that a run kept as a
            // line isn't also reported as joined.
            EXPECT_EQ(JoinedText(report), c.joined);
        }
    }
}

// The rare run neither becomes a line nor adds stops to route 9: its main line stays ABCD and the
// summary names S as the line that has the stops. With 1 trip beside 20 the run is left to S; with
// 1 beside 10 it stays a line, though S serves the same stations.
TEST(PatternChoice, APartTimeRunAlongAnotherRouteIsLeftToIt)
{
    using TTrips = std::vector<std::vector<std::string>>;
    const struct {
        const char* what;
        TTrips nine; // route 9's trips
        // These trips go in as route 1. What S serves decides the outcome: with CWXYZ it covers W,
        // X, Y and Z, with CWXY it lacks Z, and route 9 then keeps its variant to Z.
        TTrips other; // route S's
        std::vector<std::string> variants; // route 9's: "go|back|what sets it apart"
        // Covers both routes, unlike the variants above. In the last row S's own rare run adds X,
        // Y and Z to S, while route 9 gives nothing away.
        std::vector<std::string> joined;
    } cases[] = {
        {"its stations of its own are left to the route serving them", {Times(20, "0:ABCD"), {"0:ABCWXYZ"}},
            {Times(5, "0:CWXYZ")}, {}, {"9: W, X, Y, Z -> S"}},
        {"a station only it serves keeps it a line", {Times(20, "0:ABCD"), {"0:ABCWXYZ"}}, {Times(5, "0:CWXY")},
            {"ABCWXYZ||to Z"}, {}},
        {"more trips make it a line", {Times(10, "0:ABCD"), {"0:ABCWXYZ"}}, {Times(5, "0:CWXYZ")}, {"ABCWXYZ||to Z"},
            {}},
        // Neither route leaves its stations to the other's part-time run.
        {"another route's part-time run is not enough", {Times(20, "0:ABCD"), {"0:ABCWXYZ"}},
            {Times(20, "0:CW"), {"0:CWXYZ"}}, {"ABCWXYZ||to Z"}, {"S: X, Y, Z -> S"}},
    };
    TRoutes routes;
    routes.rows.resize(2);
    // The row order must match the route indexes passed to AddTrips below: 0 for "9" and 1 for
    // "S".
    routes.rows[0].name = "9";
    routes.rows[1].name = "S";
    routes.trips = {1, 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> nine;
        for (const auto& some : c.nine)
            nine.insert(nine.end(), some.begin(), some.end());
        std::vector<std::string> other;
        for (const auto& some : c.other)
            other.insert(other.end(), some.begin(), some.end());
        for (const bool reversed : {false, true}) {
            // Each list is reversed on its own, so the order of trips within a route changes while
            // route 9 is still added first.
            if (reversed) {
                std::reverse(nine.begin(), nine.end());
                std::reverse(other.begin(), other.end());
            }
            // Both routes go into one set of patterns before the choice, because what happens to
            // route 9's run depends on the stations S serves.
            TPatterns patterns;
            AddTrips(patterns, 0, nine);
            AddTrips(patterns, 1, other);
            TImportReport report;
            const std::vector<TChosenLine> lines = ChooseLines(routes, patterns, Letters(), false, report);
            // At least one line for each of the two routes is expected, with route 9's main line
            // in front.
            ASSERT_GE(lines.size(), 2U);
            EXPECT_EQ(Letters(lines[0].go), "ABCD");
            std::vector<std::string> variants;
            // S's lines are in the same result, so the route is checked before a line counts as a
            // variant of 9.
            for (std::size_t i = 1; i < lines.size(); ++i)
                if (lines[i].route == 0)
                    variants.push_back(Letters(lines[i].go) + "|" + Letters(lines[i].back) + "|" + lines[i].variant);
            EXPECT_EQ(variants, c.variants);
            EXPECT_EQ(JoinedText(report), c.joined);
        }
    }
}

TEST(PatternChoice, ABranchsReturnIsFoundByTheStopsAcrossTheStreet)
{
    // Stations a kilometre apart along a street, but for the one placed
    // near another: X and Y, the two sides of a branch's end, have names
    // of their own.
    using TTrips = std::vector<std::vector<std::string>>;
    // Each row moves one station next to another and gives the branch trips that are added to the
    // main line's. At 60 and 140 metres X and Y pair the two directions into one line; at 400
    // metres they stay two lines, the return named by its start, "from Y".
    const struct {
        const char* what;
        char station;
        char near;
        double apartMetres;
        TTrips trips;
        std::vector<std::string> variants;
    } cases[] = {
        {"a stop across the street is the same for pairing", 'Y', 'X', 60,
            {Times(6, "0:ABCX"), Times(6, "1:YCBA")}, {"ABCX|YCBA|to X"}},
        {"as far as a block and a half", 'Y', 'X', 140, {Times(6, "0:ABCX"), Times(6, "1:YCBA")}, {"ABCX|YCBA|to X"}},
        {"a stop farther away is not", 'Y', 'X', 400, {Times(6, "0:ABCX"), Times(6, "1:YCBA")},
            {"ABCX||to X", "YCBA||from Y"}},
        // Every variant along the line passes C: that pairs nothing.
        {"a station of the line near a branch's own stop pairs nothing", 'T', 'C', 100,
            {Times(8, "1:TCBA"), Times(5, "0:ABT"), Times(7, "0:ABCDX"), Times(7, "1:XDCBA")},
            {"ABT|TCBA|to T", "ABCDX|XDCBA|to X"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TStopGroups groups = Letters();
        // A step of 0.01 degrees of latitude is about 1.1 km, far beyond the distances tested, so
        // only the moved station has a close neighbour. The move must follow this loop, which
        // would otherwise overwrite it. For Y beside X at 60 metres, Y takes X's latitude, 40.23,
        // and lies 60 / 85000, about 0.0007 degrees, further east.
        for (std::size_t g = 0; g < groups.groups.size(); ++g)
            groups.groups[g].positions = {{40.0 + 0.01 * static_cast<double>(g), -74.0}};
        // A degree of longitude is some 85 km there.
        groups.groups[static_cast<std::size_t>(c.station - 'A')].positions = {
            {40.0 + 0.01 * (c.near - 'A'), -74.0 + c.apartMetres / 85000.0}};
        // Ten trips each way outnumber any single branch pattern in the rows, which keeps ABCD and
        // DCBA the main line throughout.
        std::vector<std::string> trips = Times(10, "0:ABCD");
        const std::vector<std::string> back = Times(10, "1:DCBA");
        trips.insert(trips.end(), back.begin(), back.end());
        for (const auto& some : c.trips)
            trips.insert(trips.end(), some.begin(), some.end());
        TRoutes routes;
        routes.rows.resize(1);
        routes.trips = {1};
        // The reversal puts the returns and branches ahead of the main line's trips, so pairing
        // can't depend on which direction is met first.
        for (const bool reversed : {false, true}) {
            if (reversed)
                std::reverse(trips.begin(), trips.end());
            TImportReport report;
            // Takes the groups with positions, not a fresh Letters(), as the distances are what
            // the rows vary.
            const std::vector<TChosenLine> lines = ChooseLines(routes, PatternsOf(trips), groups, false, report);
            ASSERT_GE(lines.size(), 1U);
            EXPECT_EQ(Letters(lines[0].go) + "|" + Letters(lines[0].back), "ABCD|DCBA");
            std::vector<std::string> variants;
            for (std::size_t i = 1; i < lines.size(); ++i)
                variants.push_back(Letters(lines[i].go) + "|" + Letters(lines[i].back) + "|" + lines[i].variant);
            EXPECT_EQ(variants, c.variants);
        }
    }
}

TEST(PatternChoice, AVariantsNameSaysWhatItIsInTheCitysLanguage)
{
    // Only the name is filled in: LineName is given a chosen line directly, so no trips or
    // patterns are needed.
    TRoutes routes;
    routes.rows.resize(1);
    routes.rows[0].name = "B41";
    const struct {
        // The label is stored with an English first word, which the Chinese name replaces. Only
        // that leading word counts: in "to via Street" the "via" belongs to the station's name and
        // must stay in both languages.
        const char* variant;
        // Zero means no number. Any other number follows the closing bracket, after a space in
        // both languages.
        int number;
        const char* english;
        const char* chinese;
    } cases[] = {
        {"", 0, "B41", "B41"},
        {"to Kings Plaza", 0, "B41 (to Kings Plaza)", "B41（往Kings Plaza）"},
        {"to Kings Plaza", 2, "B41 (to Kings Plaza) 2", "B41（往Kings Plaza） 2"},
        {"from Avenue J", 0, "B41 (from Avenue J)", "B41（自Avenue J）"},
        {"via Avenue J", 3, "B41 (via Avenue J) 3", "B41（经Avenue J） 3"},
        {"to via Street", 0, "B41 (to via Street)", "B41（往via Street）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        // Route 0 with one station out and no return; the expected names depend on the route's
        // name, the label and the number.
        const TChosenLine line{0, {0}, {}, c.variant, c.number};
        EXPECT_EQ(LineName(line, routes, TLanguage::English), c.english);
        EXPECT_EQ(LineName(line, routes, TLanguage::Chinese), c.chinese);
    }
    // The numbered one sorts after the first of its label.
    EXPECT_TRUE(NaturalLess("B41 (to Kings Plaza)", "B41 (to Kings Plaza) 2"));
}

TEST(PatternChoice, RoutesWithoutTripsOrStopsAreListedNotChosen)
{
    TRoutes routes;
    routes.rows.resize(3);
    routes.rows[0].name = "1";
    routes.rows[1].name = "2";
    routes.rows[2].name = "3";
    // Route "1" has trips and a pattern, "2" has no trips, and "3" has a trip but no pattern. The
    // three rows thus cover a chosen line and both reasons for leaving a route out.
    routes.trips = {2, 0, 1};
    // Fills route 0 alone; the resize below gives the other two routes entries without patterns.
    TPatterns patterns = PatternsOf({"0:AB"});
    patterns.ofRoute.resize(3); // route 3's trips had no usable stops
    TImportReport report;
    const std::vector<TChosenLine> lines = ChooseLines(routes, patterns, Letters(), false, report);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].route, 0U);
    // Route "2" has no patterns either, yet it must appear only here and not in noStops: a route
    // is listed under one reason, and having no trips comes first.
    EXPECT_EQ(report.noTrips, std::vector<std::string>{"2"});
    EXPECT_EQ(report.noStops, std::vector<std::string>{"3"});
}

} // namespace
} // namespace kestrova::import
