/*
 * Checks that a numbered command with KEY=VALUE parameters, run on a worker, yields the same page
 * as a direct call to the page builder. The harness runs the worker and collects its result, while
 * Expected builds the counterpart on the same connection. Further tests cover numbers without a
 * page, failing lookups and the change of city.
 */
#include "transit/TBusDAL.h"
#include "pages/TBusPages.h"
#include "support/TestDb.h"
#include "WorkerHarness.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

class TBusTest : public ::testing::Test {
protected:
    // City and folder must match what the harness uses, 420 and /opt/kestrova, or the pages would
    // differ for reasons unrelated to the command.
    std::string Expected(const std::function<std::string(TBusPages&)>& page)
    {
        TBusDAL store(FWorkers.Connection());
        store.CityID = 420;
        TBusPages pages(store, "/opt/kestrova/");
        return page(pages);
    }

    // Declared before the workers, so the database exists when they open it and is destroyed after
    // them.
    test::TestDb FDb{test::SmallCitySql()};
    test::WorkerHarness FWorkers{FDb.Path()};
};

TEST_F(TBusTest, EachCommandCompletesWithItsPage)
{
    struct Case {
        std::int32_t command;
        std::vector<std::string> params;
        std::function<std::string(TBusPages&)> page;
    };
    // The rows also pin how parameters are read: the key "line" in small letters is accepted, and
    // a missing Mudi counts as empty text.
    const std::vector<Case> cases = {
        {1, {}, [](TBusPages& p) { return p.ViewLineIndex(); }},
        {2, {"Area=思明区"}, [](TBusPages& p) { return p.ViewLineArea("思明区"); }},
        {3, {"line=1路"}, [](TBusPages& p) { return p.ViewLine("1路"); }},
        {4, {"Line=路"}, [](TBusPages& p) { return p.SearchLine("路"); }},
        {5, {}, [](TBusPages& p) { return p.ViewStationIndex(); }},
        {6, {"Station=文灶"}, [](TBusPages& p) { return p.ViewStation("文灶"); }},
        {7, {"Station=湖"}, [](TBusPages& p) { return p.SearchStation("湖"); }},
        {8, {"Letter=L"}, [](TBusPages& p) { return p.ViewGJLetter("L"); }},
        {9, {}, [](TBusPages& p) { return p.ViewHCIndex(); }},
        // The destination line may come first; the departure is still Chufa.
        {10, {"Mudi=湖滨", "Chufa=轮"}, [](TBusPages& p) { return p.ViewSearchHC("轮", "湖滨"); }},
        {11, {"Chufa=轮渡", "Mudi=湖滨南路"}, [](TBusPages& p) { return p.ViewHC("轮渡", "湖滨南路"); }},
        {11, {"Chufa=轮渡"}, [](TBusPages& p) { return p.ViewHC("轮渡", ""); }},
    };
    for (const Case& c : cases) {
        const auto result = FWorkers.Run(c.command, c.params);
        // Stops at a lookup that did not complete, since its page would be empty and the
        // comparisons below would only hide the failure text.
        ASSERT_TRUE(result.completed) << c.command << ": " << result.failure;
        EXPECT_EQ(result.index, c.command);
        EXPECT_EQ(result.page, Expected(c.page)) << "command " << c.command;
        EXPECT_NE(result.page.find("/opt/kestrova/data/style.css"), std::string::npos);
    }
}

TEST_F(TBusTest, CommandsOutsideTheTableCompleteWithTheEmptyPage)
{
    for (const std::int32_t command : {0, 15, -1}) {
        const auto result = FWorkers.Run(command);
        EXPECT_TRUE(result.completed);
        // The number comes back unchanged, even a negative one, so the caller can tell which
        // command the empty page belongs to.
        EXPECT_EQ(result.index, command);
        EXPECT_EQ(result.page, "");
    }
}

TEST_F(TBusTest, AFailingLookupRaisesNoCompletion)
{
    FDb.Exec("update bus set line1='1|x|' where bid=1;");
    const auto broken = FWorkers.Run(3, {"Line=1路"});
    EXPECT_FALSE(broken.completed);
    EXPECT_NE(broken.failure, "");
    // Dropped while the connection is open, so the next lookup fails in the query itself and its
    // message names the table.
    FDb.Exec("drop table area;");
    const auto missing = FWorkers.Run(1);
    EXPECT_FALSE(missing.completed);
    EXPECT_NE(missing.failure.find("area"), std::string::npos);
}

TEST_F(TBusTest, SetCityIDScopesTheStoreAndRaisesDoSetCity)
{
    auto bus = TBus::Create(FWorkers.Connection());
    std::int32_t raised = 0;
    bus->DoSetCity = [&](TBus&, std::int32_t city) { raised = city; };
    bus->SetCityID(421);
    EXPECT_EQ(raised, 421);
    EXPECT_EQ(bus->CityID(), 421);
    // The small city's rows all belong to 420, so the same kind of search in 421 finds no line and
    // the page has no heading.
    EXPECT_EQ(FWorkers.Run(4, {"Line="}, 421).page.find("<h3>"), std::string::npos);
}

} // namespace
} // namespace kestrova
