// A write cut off by a kill: the next open of the database restores it and
// every lookup works.

#include "FeedFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrova::import::test {
namespace {

TEST(InterruptedWrite, AKillInsideTheWriteIsUndoneAtTheNextOpen)
{
    kestrova::test::TempFolder folder;
    const std::string database = (folder.Path() / "city.db").string();
    const TImported riverton = Import(BaseFeed(), database);

    // A city larger than SQLite's page cache, so that the write has changed
    // the file itself when the kill comes.
    TCityModel big;
    big.areas = {"All"};
    big.lines.push_back({"L", 0, {0, 1}, {}, ""});
    for (std::size_t i = 0; i < 30'000; ++i)
        big.stations.push_back({"Station " + std::string(200, 's') + std::to_string(i), "S", {0}});

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TWriteOptions write;
        write.database = database;
        write.province = "Lowland";
        write.city = "Big";
        // The kill comes once SQLite has finished the journal's header:
        // from then on it changes the database file itself.
        const std::function<void()> hook = [&database] {
            char header[8] = {};
            std::ifstream(database + "-journal", std::ios::binary).read(header, sizeof header);
            if (std::string_view(header, sizeof header) != std::string_view("\0\0\0\0\0\0\0\0", 8))
                ::raise(SIGKILL);
        };
        try {
            WriteCity(write, big, hook);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the write ended before the kill";
    ASSERT_TRUE(std::filesystem::exists(database + "-journal"));
    // Without a writing connection, the hot journal stops every reader.
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        EXPECT_EQ(sqlite3_exec(db, "select count(*) from station", nullptr, nullptr, nullptr) & 0xff, SQLITE_READONLY);
        sqlite3_close(db);
    }

    // The program starts again: every lookup works and sees the city as it
    // was before the cut-off write.
    TCityView view(database, riverton.result.cid);
    int failed = 0;
    for (int i = 0; i < 50; ++i) {
        try {
            if (view.Stops("1") != std::vector<std::string>{"Alder Road", "Birch Lane", "Cedar Square", "Dock Street"})
                ++failed;
        } catch (const std::exception&) {
            ++failed;
        }
    }
    EXPECT_EQ(failed, 0);
    EXPECT_FALSE(std::filesystem::exists(database + "-journal"));
    EXPECT_EQ(view.Stations().size(), 6U);
}

} // namespace
} // namespace kestrova::import::test
