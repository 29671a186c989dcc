// Grouping a handful of stops into stations, in either row order.

#include "import/StopGrouping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace kestrova::import {
namespace {

// One row of a case's table. The last three fields have defaults, so {"X1", "Mill Lane", 0} is a
// plain stop without a parent. The pointers are to string literals, so they stay valid in a
// reversed copy.
struct TStopRow {
    const char* id;
    const char* name;
    double north = 0; // metres north of a fixed point; NaN: no position
    // The cases use 0 for a platform, 1 for the parent station and 2 for an entrance.
    int type = 0;
    const char* parent = "";
};

// NaN is not equal even to itself, so StopsOf has to find it with std::isnan; a test with == would
// never match.
constexpr double NoPosition = std::numeric_limits<double>::quiet_NaN();

// Builds the table in two passes, because a row may name a parent that comes after it: P1 is
// listed before P, and reversing the rows puts E and P2 before P instead. Once every id is in the
// index, the second pass can turn parent ids into row numbers. A parent that is not among the rows
// makes at() throw.
TStops StopsOf(const std::vector<TStopRow>& rows)
{
    TStops stops;
    stops.table = "stops.txt";
    for (const TStopRow& row : rows) {
        // Taken before the row is pushed, so the size is the number this row is about to get, 0
        // for the first.
        stops.index.emplace(row.id, static_cast<std::int32_t>(stops.rows.size()));
        TStop stop;
        stop.name = row.name;
        // The longitude is fixed, so two stops are as far apart as their north values differ. A
        // stop at 250 gets latitude 52 + 250 / 111195, about 52.00225.
        if (!std::isnan(row.north))
            stop.position = std::make_pair(52.0 + row.north / 111'195.0, 13.0);
        stop.locationType = row.type;
        stops.rows.push_back(stop);
        stops.lines.push_back(stops.lines.size() + 2);
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (*rows[i].parent)
            stops.rows[i].parent = stops.index.at(rows[i].parent);
    return stops;
}

struct TGrouped {
    std::string stations; // "A B|C": the stop ids of each station
    std::string spelling; // the name of the station of one stop
};

// Runs the grouping with the default merge distance and turns the result into text a case can
// state. Both ends of each transfer, and spellingOf, must be ids among the rows, or at() throws.
TGrouped Group(const std::vector<TStopRow>& rows, const std::vector<std::pair<const char*, const char*>>& transfers,
    const std::string& spellingOf)
{
    const TStops stops = StopsOf(rows);
    TReadOptions options;
    TImportReport report;
    TFeedWarnings warnings(options, report);
    std::vector<TTransfer> links;
    for (const auto& [from, to] : transfers)
        links.push_back({stops.index.at(from), stops.index.at(to)});
    const TStopGroups groups = GroupStops(stops, PlacesOfStops(stops, warnings, report), links, options.mergeDistance, report);

    std::map<std::int32_t, std::vector<std::string>> members;
    // StopsOf keeps the row order, so i is the same stop in rows and in stationOfStop. A negative
    // number means the stop is in no station, as with the entrance E, and its id is left out of
    // the text.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (groups.stationOfStop[i] >= 0)
            members[groups.stationOfStop[i]].emplace_back(rows[i].id);
    std::vector<std::string> stations;
    for (auto& [group, ids] : members) {
        // Ids are sorted within a station, and below the stations among themselves, so the text
        // shows neither group numbers nor row order: {C} and {B, A} give "A B|C".
        std::sort(ids.begin(), ids.end());
        std::string text;
        for (const std::string& id : ids)
            text += (text.empty() ? "" : " ") + id;
        stations.push_back(text);
    }
    std::sort(stations.begin(), stations.end());
    TGrouped result;
    for (const std::string& station : stations)
        result.stations += (result.stations.empty() ? "" : "|") + station;
    const std::int32_t first = groups.stationOfStop[static_cast<std::size_t>(stops.index.at(spellingOf))];
    // A stop in no station leaves the spelling empty.
    if (first >= 0)
        result.spelling = StationName(groups.groups[static_cast<std::size_t>(first)]);
    return result;
}

// Distances and counts are chosen so that another rule would show. X2 is 250 m from X1 and 300 m
// from X3, so joining X2 with X3 first would give "X1|X2 X3". M5, 5 km off, must not count for the
// spelling: near M1, MAIN ST has two stops against one each for the others, but M5 would make it a
// tie with Main St. C2 does the same for Chambers St. Y4 goes to Y1 and Y2, as Y3 is alone.
TEST(StopGrouping, StationsDoNotDependOnTheRowOrder)
{
    const struct {
        const char* what;
        std::vector<TStopRow> stops;
        std::vector<std::pair<const char*, const char*>> transfers;
        const char* stations;
        // In byte order small letters come after capitals, so of the two equally long spellings
        // "Oak Road" is the last.
        const char* spelling; // of the first stop's station
    } cases[] = {
        {"the closest pair joins first; the far end stays apart",
            {{"X1", "Mill Lane", 0}, {"X2", "Mill Lane", 250}, {"X3", "Mill Lane", 550}}, {}, "X1 X2|X3", "Mill Lane"},
        {"names as a rider reads them; the spelling most stops use",
            {{"M1", "Main St", 0}, {"M2", "MAIN ST", 100}, {"M3", "main st", 150}, {"M4", "MAIN ST", 120},
                {"M5", "Main St", 5000}},
            {}, "M1 M2 M3 M4|M5", "MAIN ST"},
        {"platforms of a parent station are one station; an entrance is none",
            {{"P1", "Central 1", 0, 0, "P"}, {"P", "Central", 100, 1}, {"P2", "Central 2", 300, 0, "P"},
                {"E", "Central Exit", 150, 2, "P"}},
            {}, "P P1 P2", "Central"},
        {"a stop without a position joins the largest group of its name",
            {{"Y4", "Yard", NoPosition}, {"Y1", "Yard", 0}, {"Y2", "Yard", 100}, {"Y3", "Yard", 5000}}, {},
            "Y1 Y2 Y4|Y3", "Yard"},
        {"an in-station transfer joins other names within the merge distance only; the station has both names",
            {{"A", "Alpha", 0}, {"A2", "Alpha", 50}, {"B", "Beta", 200}, {"C", "Gamma", 1000}}, {{"A", "B"}, {"C", "A"}},
            "A A2 B|C", "Alpha/Beta"},
        {"a joined station's names: the one most stops use first",
            {{"C1", "Chambers St", 0}, {"B1", "Brooklyn Bridge-City Hall", 50}, {"B2", "Brooklyn Bridge-City Hall", 60},
                {"C2", "Chambers St", 5000}},
            {{"C1", "B1"}}, "B1 B2 C1|C2", "Brooklyn Bridge-City Hall/Chambers St"},
        {"a joined station's names: a name inside another is not repeated",
            {{"L1", "59 St", 0}, {"L2", "Lexington Av/59 St", 100}, {"L3", "Court St", 150}}, {{"L1", "L2"}, {"L2", "L3"}},
            "L1 L2 L3", "Court St/Lexington Av/59 St"},
        {"a spelling tie: the shorter", {{"J1", "JAMAICA AV /153 ST", 0}, {"J2", "JAMAICA AV/153 ST", 30}}, {}, "J1 J2",
            "JAMAICA AV/153 ST"},
        {"a spelling tie of one length: the last in byte order", {{"O1", "Oak Road", 0}, {"O2", "OAK ROAD", 30}}, {},
            "O1 O2", "Oak Road"},
        {"spaces inside a word do not count; between digits they do",
            {{"V1", "BAY VIEW", 0}, {"V2", "BAYVIEW", 40}, {"V3", "BAY VIEW", 60}, {"N1", "Gate 1 23", 0},
                {"N2", "Gate 12 3", 50}},
            {}, "N1|N2|V1 V2 V3", "BAY VIEW"},
    };
    for (const auto& c : cases) {
        const std::vector<TStopRow> reversed(c.stops.rbegin(), c.stops.rend());
        for (const auto* rows : {&c.stops, &reversed}) {
            SCOPED_TRACE(std::string(c.what) + (rows == &reversed ? ", rows reversed" : ""));
            // The id comes from the unreversed list in both runs, so the spelling is asked of the
            // same stop. Transfers name ids, not row numbers, and need no reversing.
            const TGrouped grouped = Group(*rows, c.transfers, c.stops.front().id);
            EXPECT_EQ(grouped.stations, c.stations);
            EXPECT_EQ(grouped.spelling, c.spelling);
        }
    }
}

// Swapped streets have equally long names, so with one stop each the last in byte order wins: "W
// 72 ST/BROADWAY" over "BROADWAY/W 72 ST". "Gre/Hall" is there because cutting "Great Hall" at its
// inner "at" would leave the same two parts.
TEST(StopGrouping, ACornerWrittenEitherWayIsOneNameNearbyOnly)
{
    const struct {
        const char* what;
        std::vector<TStopRow> stops;
        const char* stations;
        const char* spelling; // of the first stop's station
    } cases[] = {
        {"the streets swapped 13 m apart", {{"A", "BROADWAY/W 72 ST", 0}, {"B", "W 72 ST/BROADWAY", 13}}, "A B",
            "W 72 ST/BROADWAY"},
        {"\"&\", \" at \" and \"/\" are one corner; the spelling most stops use",
            {{"A", "Oak Av & 5 St", 0}, {"B", "5 St at Oak Av", 40}, {"C", "5 ST/OAK AV", 80}, {"D", "5 St/Oak Av", 90},
                {"E", "5 St/Oak Av", 100}},
            "A B C D E", "5 St/Oak Av"},
        {"the same swap across town stays two", {{"A", "BROADWAY/W 72 ST", 0}, {"B", "W 72 ST/BROADWAY", 3000}}, "A|B",
            "BROADWAY/W 72 ST"},
        {"other streets are other corners; \"at\" inside a word cuts nothing",
            {{"A", "Oak Av/5 St", 0}, {"B", "Oak Av/6 St", 20}, {"C", "Great Hall", 30}, {"D", "Gre/Hall", 40}}, "A|B|C|D",
            "Oak Av/5 St"},
        {"a cut with nothing on one side is no corner", {{"A", "Pier/", 0}, {"B", "/Pier", 20}}, "A|B", "Pier/"},
    };
    for (const auto& c : cases) {
        const std::vector<TStopRow> reversed(c.stops.rbegin(), c.stops.rend());
        for (const auto* rows : {&c.stops, &reversed}) {
            SCOPED_TRACE(std::string(c.what) + (rows == &reversed ? ", rows reversed" : ""));
            // Without transfers, names and distances alone decide what joins.
            const TGrouped grouped = Group(*rows, {}, c.stops.front().id);
            EXPECT_EQ(grouped.stations, c.stations);
            EXPECT_EQ(grouped.spelling, c.spelling);
        }
    }
}

} // namespace
} // namespace kestrova::import
