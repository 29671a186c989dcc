#include "query/TCitySession.h"

#include "base/AppPath.h"
#include "base/DatabaseError.h"
#include "settings/TIniOptions.h"
#include "support/TempFolder.h"
#include "support/TestDb.h"
#include "threads/TQueueDispatcher.h"
#include "WorkerHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace kestrova {
namespace {

// A session over the small city, with the program's folder (and so its
// settings file) in a fresh temporary folder.
class CitySession : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppPath(FApp.Path().string());
        TBaseThread::SetMainDispatcher(FDispatcher);
        FDb.Exec("insert into city values (420, 1, '厦门'), (421, 1, '泉州');");
    }
    void TearDown() override
    {
        FDispatcher->Shutdown();
        TBaseThread::SetMainDispatcher(nullptr);
    }

    test::TempFolder FApp;
    test::TestDb FDb{test::SmallCitySql()};
    std::shared_ptr<TQueueDispatcher> FDispatcher = std::make_shared<TQueueDispatcher>();
    TIniOptions FCity;
    TCitySession FSession{FCity};
};

// The city is looked up, saved, and only then taken; a save that fails
// leaves the current city as it was; a city not in the database gets 0.
TEST_F(CitySession, ChangingTheCitySavesFirstThenTakesIt)
{
    EXPECT_THROW(FSession.ChangeCity("泉州"), EDatabaseError); // no database yet
    FSession.Open(FDb.Path());
    EXPECT_FALSE(FSession.Reopen(FDb.Path()));

    FSession.ChangeCity("泉州");
    EXPECT_EQ(FSession.CityName(), "泉州");
    EXPECT_EQ(FSession.CityID(), 421);
    TIniOptions saved;
    saved.LoadFromFile(SettingsFile());
    EXPECT_EQ(saved.CityCity(), "泉州");
    EXPECT_EQ(saved.CityID(), 421);

    FSession.ChangeCity("无此城");
    EXPECT_EQ(FSession.CityID(), 0);

    // A folder where the file should be: the save fails, nothing changes.
    std::filesystem::remove(SettingsFile());
    std::filesystem::create_directory(SettingsFile());
    EXPECT_THROW(FSession.ChangeCity("厦门"), ECitySaveFailed);
    EXPECT_EQ(FSession.CityName(), "无此城");
    EXPECT_EQ(FSession.CityID(), 0);
}

TEST_F(CitySession, FallsBackToTheStartCityOnlyWhenTheCurrentOneIsRemoved)
{
    FCity.SetCityCity("泉州");
    EXPECT_EQ(FSession.FallbackAfterRemoval("泉州"), std::optional<std::string>(TIniOptions::DefaultCityCity));
    EXPECT_EQ(FSession.FallbackAfterRemoval("福州"), std::nullopt);
}

// Lookups run for the current city and are counted until their thread
// ends; a failing one reaches the failure handler, not the page handler;
// without a database nothing starts.
TEST_F(CitySession, StartsLookupsForTheCurrentCityAndCountsThem)
{
    int pages = 0;
    std::vector<std::string> failures;
    const auto start = [&](TCommand command, std::vector<std::string> params) {
        FSession.StartLookup(
            command, params, TLanguage::Chinese,
            [&](TBus& bus, TCommand, const std::string& page) {
                EXPECT_EQ(bus.CityID(), 420);
                EXPECT_FALSE(page.empty());
                ++pages;
            },
            [&](TCommand, const std::string& message) { failures.push_back(message); });
    };
    start(TCommand::LineIndex, {});
    EXPECT_EQ(FSession.Running(), 0);
    EXPECT_EQ(pages, 0);

    FSession.Open(FDb.Path());
    FCity.SetCityID(420);
    start(TCommand::LineIndex, {});
    start(TCommand::Station, {"Station=文灶"});
    EXPECT_EQ(FSession.Running(), 2);
    ASSERT_TRUE(FDispatcher->ProcessUntil([&] { return FSession.Running() == 0; }, std::chrono::seconds(60)));
    EXPECT_EQ(pages, 2);
    EXPECT_TRUE(failures.empty());

    FDb.Exec("drop table area;");
    FSession.Open(FDb.Path());
    start(TCommand::LineIndex, {});
    ASSERT_TRUE(FDispatcher->ProcessUntil([&] { return FSession.Running() == 0; }, std::chrono::seconds(60)));
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(failures.size(), 1U);
}

// The threads of this process, as the kernel lists them.
int ThreadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// 40 quick searches in one view, as a rider typing fast makes them: at most
// one runs at a time, each new one replaces the one waiting, and the view
// gets only the page of the last. Lookups in other views go on beside them.
TEST_F(CitySession, ALaterLookupInAViewReplacesTheEarlierOnes)
{
    FSession.Open(FDb.Path());
    FCity.SetCityID(420);
    const int before = ThreadCount();
    std::vector<int> shown;
    int stationPages = 0;
    int most = 0;
    for (int i = 0; i < 40; ++i) {
        FSession.StartLookup(
            TCommand::SearchLine, {"Line="}, TLanguage::Chinese,
            [&shown, i](TBus&, TCommand, const std::string&) { shown.push_back(i); }, {});
        most = std::max(most, ThreadCount());
        EXPECT_LE(FSession.Running(), 2);
    }
    FSession.StartLookup(
        TCommand::StationIndex, {}, TLanguage::Chinese,
        [&stationPages](TBus&, TCommand, const std::string&) { ++stationPages; }, {});
    ASSERT_TRUE(FDispatcher->ProcessUntil(
        [&] {
            most = std::max(most, ThreadCount());
            return FSession.Running() == 0;
        },
        std::chrono::seconds(60)));
    // Per view one running, and for a moment the one that just ended (its
    // thread goes once its end has been handled): 4 for the two views here,
    // where one thread per lookup would make 41.
    EXPECT_LE(most - before, 4) << "threads before: " << before << ", most: " << most;
    EXPECT_EQ(shown, std::vector<int>{39});
    EXPECT_EQ(stationPages, 1);
}

} // namespace
} // namespace kestrova
