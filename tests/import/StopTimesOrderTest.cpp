// stop_times.txt in any row order, at any size, gives the same city and the
// exact number of rows read.

#include "FeedFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace kestrova::import::test {
namespace {

using TNames = std::vector<std::string>;

struct TRow {
    std::string trip, stop, sequence, time;
    std::string Text() const { return trip + "," + stop + "," + sequence + "," + time + "\n"; }
};

// The base feed's stop times as rows.
std::vector<TRow> Rows()
{
    std::vector<TRow> rows;
    std::istringstream in(BaseFeed()["stop_times.txt"]);
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        TRow row;
        std::getline(fields, row.trip, ',');
        std::getline(fields, row.stop, ',');
        std::getline(fields, row.sequence, ',');
        std::getline(fields, row.time, ',');
        rows.push_back(row);
    }
    return rows;
}

std::vector<TRow> Reordered(std::vector<TRow> rows, const std::string& order)
{
    if (order == "one trip in two blocks") {
        // t1's last two rows come after every other trip.
        std::stable_partition(rows.begin(), rows.end(), [](const TRow& row) {
            return !(row.trip == "t1" && (row.sequence == "3" || row.sequence == "4"));
        });
    } else if (order == "interleaved") {
        std::stable_sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) { return a.sequence < b.sequence; });
    } else if (order == "sorted by stop") {
        std::stable_sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) { return a.stop < b.stop; });
    } else if (order == "sorted by time") {
        std::stable_sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) { return a.time < b.time; });
    }
    return rows;
}

struct TCitySeen {
    std::vector<TNames> lines;
    TNames stations;
    bool operator==(const TCitySeen&) const = default;
};

TCitySeen Look(TCityView& city)
{
    TCitySeen seen;
    for (const char* line : {"1", "2"})
        for (const bool back : {false, true})
            seen.lines.push_back(city.Stops(line, back));
    seen.stations = city.Stations();
    return seen;
}

TEST(StopTimesOrder, AnyOrderAndRowBudgetGiveTheSameCityAndTheExactRowCount)
{
    const TCitySeen expected{{{"Alder Road", "Birch Lane", "Cedar Square", "Dock Street"},
                                 {"Dock Street", "Cedar Square", "Birch Lane", "Alder Road"},
                                 {"Cedar Square", "Elm Park", "Fir Hill"},
                                 {"Fir Hill", "Elm Park", "Cedar Square"}},
        {"Alder Road", "Birch Lane", "Cedar Square", "Dock Street", "Elm Park", "Fir Hill"}};
    // t2 is cut to its first two stops, so line 1's outbound stops are
    // t1's: were t1's later rows lost, line 1 would end at Birch Lane.
    std::vector<TRow> rows = Rows();
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const TRow& row) {
        return row.trip == "t2" && (row.sequence == "3" || row.sequence == "4");
    }), rows.end());
    const std::uint64_t budgets[] = {TReadOptions{}.openRowBudget, 3};
    for (const char* order : {"grouped", "one trip in two blocks", "interleaved", "sorted by stop", "sorted by time"})
        for (const std::uint64_t budget : budgets) {
            SCOPED_TRACE(std::string(order) + ", row budget " + std::to_string(budget));
            TFiles feed = BaseFeed();
            feed["stop_times.txt"] = "trip_id,stop_id,stop_sequence,arrival_time\n";
            for (const TRow& row : Reordered(rows, order))
                feed["stop_times.txt"] += row.Text();
            TReadOptions options;
            options.openRowBudget = budget;
            kestrova::test::TempFolder dir;
            const std::string db = (dir.Path() / "city.db").string();
            const TImported imported = Import(feed, db, "Riverton", options);
            EXPECT_EQ(imported.report.stopTimes, rows.size());
            EXPECT_EQ(imported.warnings, TNames{});
            TCityView city(db, imported.result.cid);
            EXPECT_EQ(Look(city), expected) << testing::PrintToString(Look(city).lines);
        }
}

TEST(StopTimesOrder, AFileNotGroupedByTripIsReadInSharesWithinTheRowBudget)
{
    // 40 trips of line 1 from Alder Road to Birch Lane, rows interleaved:
    // the grouped reading stops at row 41, early in a file of 80 rows.
    TFiles feed = BaseFeed();
    std::string first;
    std::string second;
    for (int i = 0; i < 40; ++i) {
        const std::string trip = "x" + std::to_string(i);
        feed["trips.txt"] += "R1,S," + trip + ",0\n";
        first += trip + ",A,1\n";
        second += trip + ",B,2\n";
    }
    feed["stop_times.txt"] = "trip_id,stop_id,stop_sequence\n" + first + second + "u1,C,1\nu1,E,2\n";
    TReadOptions options;
    options.openRowBudget = 10;
    TImportReport report;
    std::vector<std::string> warnings;
    const TCityModel city = ReadFeedFiles(feed, options, report, warnings);
    EXPECT_EQ(report.stopTimes, 82U);
    EXPECT_GE(report.stopTimePasses, 1U + 82 / 10); // at most ten rows held at once
    ASSERT_EQ(city.lines.size(), 2U);
    EXPECT_EQ(city.lines[0].go.size(), 2U);
}

} // namespace
} // namespace kestrova::import::test
