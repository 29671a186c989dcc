#include "support/TestDb.h"
#include "WorkerHarness.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Workers that all start on a fresh connection race to the city's first
// lookup: the shared index must be built once, safely, and every page must
// be the one the same command yields alone.
TEST(Concurrency, WorkersRacingToTheFirstLookupOfTwoCitiesShareOneIndex)
{
    test::TestDb db(test::SmallCitySql() + R"sql(
insert into area values (3, 1, 421, '同安区');
insert into bus values (1, 421, 3, '1路', '30|31|', '31|30|', '');
insert into station values (30, 421, '轮渡', '1|', 'L'), (31, 421, '同安', '1|', 'T');
)sql");
    const std::vector<std::pair<std::int32_t, std::vector<std::string>>> commands = {
        {3, {"Line=1路"}},
        {6, {"Station=文灶"}},
        {7, {"Station=湖"}},
        {8, {"Letter=L"}},
        {11, {"Chufa=轮渡", "Mudi=湖滨南路"}},
        {11, {"Chufa=轮渡", "Mudi=江头"}},
        {4, {"Line=路"}},
    };
    const std::int32_t cities[] = {420, 421};

    std::vector<test::WorkerHarness::Result> alone;
    {
        test::WorkerHarness workers(db.Path());
        for (const std::int32_t city : cities) {
            for (const auto& [command, params] : commands)
                alone.push_back(workers.Run(command, params, city));
        }
    }
    for (const auto& result : alone)
        ASSERT_TRUE(result.completed) << result.failure;

    test::WorkerHarness workers(db.Path()); // a new connection: no index yet
    constexpr std::size_t Rounds = 8;
    const std::size_t perRound = alone.size();
    std::vector<test::WorkerHarness::Result> results(Rounds * perRound);
    for (std::size_t i = 0; i < results.size(); ++i) {
        const std::size_t k = i % perRound;
        const auto& [command, params] = commands[k % commands.size()];
        workers.Start(command, params, results[i], cities[k / commands.size()]);
    }
    ASSERT_TRUE(workers.WaitAll());
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto& expected = alone[i % perRound];
        EXPECT_TRUE(results[i].completed) << i << ": " << results[i].failure;
        EXPECT_EQ(results[i].page, expected.page) << i;
    }
}

} // namespace
} // namespace kestrova
