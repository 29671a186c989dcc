/*
 * Checks that lookups running side by side do not disturb each other. Each command first runs
 * alone to record its result, then many copies start together on the same harness, and each must
 * reproduce the recorded completion, index and page. One command is made to fail, so failures are
 * compared under load too.
 */
#include "transit/TBusDAL.h"
#include "pages/TBusPages.h"
#include "support/TestDb.h"
#include "WorkerHarness.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Many workers at once on one connection: every completion must carry
// exactly the page that the same command yields alone.
TEST(Concurrency, TwoHundredWorkersEachGetTheirOwnPage)
{
    test::TestDb db(test::SmallCitySql());
    test::WorkerHarness workers(db.Path());

    const std::vector<std::pair<std::int32_t, std::vector<std::string>>> commands = {
        {1, {}},
        {2, {"Area=思明区"}},
        {3, {"Line=1路"}},
        {4, {"Line=路"}},
        {5, {}},
        {6, {"Station=文灶"}},
        {7, {"Station=湖"}},
        {8, {"Letter=L"}},
        {9, {}},
        {10, {"Chufa=轮", "Mudi=湖"}},
        {11, {"Chufa=轮渡", "Mudi=湖滨南路"}},
        {11, {"Chufa=轮渡", "Mudi=江头"}},
        {3, {"Line=1路x"}}, // a failing one: the line text below is broken
    };
    // Must come before the runs below: this line's name also matches the search for "路", so adding
    // it later would change that page between the two rounds.
    db.Exec("insert into bus values (9, 420, 1, '1路x', '1|oops|', '', '');");

    std::vector<test::WorkerHarness::Result> alone(commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i)
        alone[i] = workers.Run(commands[i].first, commands[i].second);
    // Relies on the failing command being last in the list.
    ASSERT_FALSE(alone.back().completed);

    // 208 is 16 rounds of the 13 commands, so each runs equally often.
    constexpr std::size_t Workers = 208;
    // Sized once up front, so the elements handed to running workers never move.
    std::vector<test::WorkerHarness::Result> results(Workers);
    for (std::size_t i = 0; i < Workers; ++i) {
        const auto& [command, params] = commands[i % commands.size()];
        workers.Start(command, params, results[i]);
    }
    ASSERT_TRUE(workers.WaitAll());
    for (std::size_t i = 0; i < Workers; ++i) {
        const auto& expected = alone[i % commands.size()];
        EXPECT_EQ(results[i].completed, expected.completed) << i;
        EXPECT_EQ(results[i].index, expected.index) << i;
        EXPECT_EQ(results[i].page, expected.page) << i;
    }
}

} // namespace
} // namespace kestrova
