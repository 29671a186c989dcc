// Databases that others made: broken, odd or busy files never crash a
// lookup, end the documented way (a page, or a failure with no page), and
// are never written.

#include "support/TempFolder.h"
#include "support/TestDb.h"
#include "WorkerHarness.h"
#include "support/WriteLockHolder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrova {
namespace {

// Every command once, with parameters that reach the rows.
const std::vector<std::pair<std::int32_t, std::vector<std::string>>> AllCommands = {
    {1, {}}, {2, {"Area=思明区"}}, {3, {"Line=1路"}}, {4, {"Line="}}, {5, {}}, {6, {"Station=文灶"}},
    {7, {"Station="}}, {8, {"Letter=L"}}, {9, {}}, {10, {"Chufa=", "Mudi="}},
    {11, {"Chufa=轮渡", "Mudi=湖滨南路"}}, {11, {"Chufa=轮渡", "Mudi=文灶"}},
};

// What a damaged database may lead to, applied to each command of a case: with Pages all must
// complete, with Failures none may, and with Either a command may do one or the other but must say
// which.
enum class Outcome { Pages, Failures, Either };

struct BrokenCase {
    const char* name;
    // Runs on a freshly built small city before any worker opens the file, so one case's damage
    // never reaches another.
    std::function<void(test::TestDb&)> damage;
    Outcome outcome;
};

// gtest finds this by argument-dependent lookup, so it must stay in BrokenCase's namespace;
// without it a failing case would be printed as raw bytes.
void PrintTo(const BrokenCase& c, std::ostream* out)
{
    *out << c.name;
}

class BrokenDatabaseTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenDatabaseTest, LookupsEndTheDocumentedWayAndWriteNothing)
{
    test::TestDb db(test::SmallCitySql());
    GetParam().damage(db);
    // Taken after the damage, so the comparison at the end sees only what the lookups did to the
    // file.
    const std::string before = test::ReadBytes(db.Path());
    {
        // The inner block destroys the harness before the file is compared, so anything written
        // while it shuts down is caught as well.
        test::WorkerHarness workers(db.Path());
        for (const auto& [command, params] : AllCommands) {
            const auto result = workers.Run(command, params);
            switch (GetParam().outcome) {
            case Outcome::Pages:
                EXPECT_TRUE(result.completed) << command << ": " << result.failure;
                break;
            case Outcome::Failures:
                EXPECT_FALSE(result.completed) << command;
                EXPECT_NE(result.failure, "") << command;
                break;
            case Outcome::Either:
                // True only when exactly one of the two signs is present: a page with an empty
                // failure text, or no page with a reason. Completing with a failure text, or
                // failing silently, breaks it.
                EXPECT_TRUE(result.completed != !result.failure.empty()) << command;
                break;
            }
        }
    }
    EXPECT_EQ(test::ReadBytes(db.Path()), before) << "the database file changed";
    // SQLite keeps these files beside the database while it writes, so a leftover one shows a
    // write even if the main file's bytes are unchanged.
    EXPECT_FALSE(std::filesystem::exists(db.Path() + "-journal"));
    EXPECT_FALSE(std::filesystem::exists(db.Path() + "-wal"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenDatabaseTest,
    ::testing::Values(
        BrokenCase{"EmptyFile", [](test::TestDb& db) { test::WriteBytes(db.Path(), ""); }, Outcome::Failures},
        BrokenCase{"NotADatabase",
                   [](test::TestDb& db) { test::WriteBytes(db.Path(), std::string(4096, 'x') + "not a database"); },
                   Outcome::Failures},
        BrokenCase{"Truncated",
                   [](test::TestDb& db) {
                       // The file header lies in the half that is kept, so the file still looks
                       // like a database; whether a lookup fails depends on which pages it needs.
                       const std::string bytes = test::ReadBytes(db.Path());
                       test::WriteBytes(db.Path(), bytes.substr(0, bytes.size() / 2));
                   },
                   Outcome::Either},
        BrokenCase{"TableMissing", [](test::TestDb& db) { db.Exec("drop table station;"); }, Outcome::Either},
        BrokenCase{"ColumnMissing",
                   [](test::TestDb& db) {
                       // Copies bus into a table with six columns, dropping the last. Only
                       // statements that use the lost column have to fail, hence Either.
                       db.Exec("alter table bus rename to old; create table bus(bid, cid, aid, name, line1, line2);"
                               "insert into bus select bid, cid, aid, name, line1, line2 from old; drop table old;");
                   },
                   Outcome::Either},
        BrokenCase{"NullEverywhere",
                   [](test::TestDb& db) {
                       // The new bus and station rows keep city 420, so lookups in that city meet
                       // their nulls instead of filtering them out.
                       db.Exec("insert into area values (null, null, null, null);"
                               "insert into bus values (null, 420, null, null, null, null, null);"
                               "insert into station values (null, 420, null, null, null);"
                               "update station set buses = null where sid = 13;");
                   },
                   Outcome::Pages},
        BrokenCase{"TextWhereNumbersBelong",
                   [](test::TestDb& db) { db.Exec("update bus set bid = 'one' where bid = 1;"); }, Outcome::Either},
        BrokenCase{"EnormousNumbers",
                   [](test::TestDb& db) {
                       // 9000000000000000000 still fits a signed 64-bit integer but not a 32-bit
                       // one; the 14-digit stop number in line1 is text, so it tests the parsing
                       // of the line instead.
                       db.Exec("update station set sid = 9000000000000000000 where sid = 10;"
                               "update bus set line1 = '99999999999999|' where bid = 2;");
                   },
                   Outcome::Either}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BrokenDatabase, HugeValuesMakePagesNotCrashes)
{
    test::TestDb db(test::SmallCitySql());
    std::string pieces;
    // Alternates two stops, giving 100000 entries of three bytes each. The page must count every
    // entry, so repeated stops may not be merged.
    for (int i = 0; i < 100000; ++i)
        pieces += (i % 2 ? "10|" : "11|");
    // The stop's name becomes 1048576 letters long, and the search for "ZZZ" below finds it by a
    // part of that name.
    db.Exec("insert into bus values (9, 420, 1, '长线', '" + pieces + "', '', '');"
            "update station set name = '" + std::string(1 << 20, 'Z') + "' where sid = 13;");
    test::WorkerHarness workers(db.Path());
    const auto line = workers.Run(3, {"Line=长线"});
    ASSERT_TRUE(line.completed) << line.failure;
    EXPECT_NE(line.page.find("（100000站）"), std::string::npos);
    const auto stop = workers.Run(7, {"Station=ZZZ"});
    ASSERT_TRUE(stop.completed) << stop.failure;
    EXPECT_GT(stop.page.size(), 2U << 20); // the name, as text and as the link's argument
}

// Another process holding the write lock: the lookup waits briefly, then
// fails with "database is locked" instead of hanging or crashing.
TEST(BrokenDatabase, AWriteLockOfAnotherProcessFailsTheLookup)
{
    test::TestDb db(test::SmallCitySql());
    {
        // Declared before the harness, so the lock is already held when the workers open the file
        // and is released only after they are gone.
        const test::WriteLockHolder lock(db.Path());
        test::WorkerHarness workers(db.Path());
        const auto result = workers.Run(1);
        EXPECT_FALSE(result.completed);
        EXPECT_NE(result.failure.find("locked"), std::string::npos) << result.failure;
    }
    // Once the lock is gone, the same database answers again.
    test::WorkerHarness workers(db.Path());
    EXPECT_TRUE(workers.Run(1).completed);
}

// Another process rewriting the database while lookups run: every lookup
// either gives a whole page or fails; none crashes or mixes.
TEST(BrokenDatabase, ADatabaseRewrittenWhileLookupsRun)
{
    test::TestDb db(test::SmallCitySql());
    // Forked before the harness exists, so the child inherits nothing of the workers and writes
    // through a handle of its own.
    const pid_t child = fork();
    if (child == 0) {
        sqlite3* handle = nullptr;
        sqlite3_open(db.Path().c_str(), &handle);
        sqlite3_busy_timeout(handle, 50);
        for (int i = 0; i < 400; ++i) {
            // Both names contain the text searched for below, so the line is found whichever one
            // is stored at that moment.
            const std::string name = (i % 2) ? "1路" : "1路x";
            sqlite3_exec(handle, ("begin; update bus set name = '" + name + "' where bid = 1; commit;").c_str(),
                         nullptr, nullptr, nullptr);
            usleep(1000);
        }
        sqlite3_close(handle);
        // Ends the child without running exit handlers or the destructor of db, which belong to
        // the parent.
        _exit(0);
    }
    test::WorkerHarness workers(db.Path());
    int pages = 0;
    for (int i = 0; i < 100; ++i) {
        const auto result = workers.Run(4, {"Line=1路"});
        if (result.completed) {
            ++pages;
            // The closing html tag is seven characters long; finding it at the very end shows that
            // the page was not cut short.
            EXPECT_EQ(result.page.substr(result.page.size() - 7), "</html>");
        }
    }
    int status = 0;
    // Waits for the child to finish before db is destroyed, so the writer never outlives the
    // database it works on.
    waitpid(child, &status, 0);
    // Single lookups may lose to the writer's lock, but if all 100 failed, the check inside the
    // loop would never have run.
    EXPECT_GT(pages, 0);
}

} // namespace
} // namespace kestrova
