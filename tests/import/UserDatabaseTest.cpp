// kestrova-import without --db: the user's own database, made from a copy of
// the shipped one, which kestrova-query (like the program) then reads.

#include "FeedFixture.h"

#include "support/TempFolder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

namespace kestrova::import::test {
namespace {

namespace fs = std::filesystem;
using kestrova::test::ReadBytes;
using kestrova::test::RunTool;

TEST(ImportTool, WithoutDbWritesTheUsersCopyOfTheShippedDatabase)
{
    kestrova::test::TempFolder dir;
    WriteFolder(dir.Path() / "feed", BaseFeed());
    const std::string feed = (dir.Path() / "feed").string();
    const fs::path share = dir.Path() / "share";
    const fs::path userDb = share / "kestrova/Kestrova.db";
    const std::string shippedDb = std::string(KESTROVA_APP_DIR) + "/data/Kestrova.db";
    const std::string shipped = ReadBytes(shippedDb);
    ASSERT_FALSE(shipped.empty());
    // Each tool runs with the user's folders in the test's own folder.
    const auto run = [&](const std::string& tool, std::vector<std::string> args) {
        args.insert(args.begin(), {"XDG_DATA_HOME=" + share.string(), "XDG_CONFIG_HOME=" + share.string(), tool});
        return RunTool("/usr/bin/env", args);
    };

    // A failed import leaves no copy behind: the shipped database stays the one read.
    const auto failed = run(KESTROVA_IMPORT_TOOL, {(dir.Path() / "none.zip").string(), "--province", "Lowland", "--city", "Riverton"});
    EXPECT_EQ(failed.status, 1) << failed.err;
    EXPECT_FALSE(fs::exists(userDb));

    const auto imported = run(KESTROVA_IMPORT_TOOL, {feed, "--province", "Lowland", "--city", "Riverton"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.out.find("Imported city Riverton (number 441) of Lowland\n"), std::string::npos) << imported.out;
    EXPECT_NE(imported.out.find("\nDatabase: " + userDb.string() + "\n"),
              std::string::npos)
        << imported.out;
    EXPECT_EQ(ReadBytes(shippedDb), shipped);
    // Another user on the machine sees nothing of it.
    EXPECT_EQ(fs::status(userDb).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(userDb.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

    // The query tool reads the user's database: the new city and a shipped one.
    const auto riverton = run(KESTROVA_QUERY_TOOL, {"--city", "441", "3", "Line=1"});
    EXPECT_EQ(riverton.status, 0) << riverton.err;
    EXPECT_NE(riverton.out.find("Cedar Square"), std::string::npos);
    const auto xiamen = run(KESTROVA_QUERY_TOOL, {"--city", "420", "1"});
    EXPECT_EQ(xiamen.status, 0) << xiamen.err;
    EXPECT_NE(xiamen.out.find("思明区"), std::string::npos);

    // A second city goes into the same file, which is made the user's
    // alone again when something opened it up.
    fs::permissions(userDb, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    fs::permissions(userDb.parent_path(), fs::perms::group_all | fs::perms::others_read, fs::perm_options::add);
    const auto second = run(KESTROVA_IMPORT_TOOL, {feed, "--province", "Lowland", "--city", "Lakeside"});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(fs::status(userDb).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(userDb.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_NE(second.out.find("Imported city Lakeside (number 442)"), std::string::npos) << second.out;
    EXPECT_EQ(run(KESTROVA_QUERY_TOOL, {"--city", "441", "1"}).status, 0);
}

// Without a shipped database beside the tool, the first import makes the
// user's folders and a new database there.
TEST(ImportTool, WithoutDbAndWithoutAShippedOneMakesTheUsersFolders)
{
    kestrova::test::TempFolder dir;
    WriteFolder(dir.Path() / "feed", BaseFeed());
    const fs::path tool = dir.Path() / "bare/kestrova-import";
    fs::create_directories(tool.parent_path());
    fs::copy_file(KESTROVA_IMPORT_TOOL, tool);
    const fs::path share = dir.Path() / "share";
    const auto imported = RunTool("/usr/bin/env", {"XDG_DATA_HOME=" + share.string(), tool.string(),
                                                   (dir.Path() / "feed").string(), "--province", "Lowland", "--city",
                                                   "Riverton"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_TRUE(fs::is_regular_file(share / "kestrova/Kestrova.db"));
}

} // namespace
} // namespace kestrova::import::test
