// A city database from a stranger cannot stall a lookup.

#include "support/TempFolder.h"
#include "transit/TSqliteConnection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>

namespace kestrova {
namespace {

// A table of the city replaced by a view that never ends: each statement
// on it stops when its budget is spent.
TEST(TSqliteConnection, AStatementStopsWhenItsBudgetIsSpent)
{
    test::TempFolder folder;
    const std::string path = (folder.Path() / "city.db").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                  "CREATE TABLE city(cid integer, pid integer, name text);"
                  "INSERT INTO city VALUES(1, 1, 'Riverton');"
                  "CREATE VIEW bus AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) "
                  "SELECT x AS bid, 1 AS cid, 1 AS aid, 'L' AS name FROM r;",
                  nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);

    TSqliteConnection connection(path, std::chrono::milliseconds(200));
    for (const char* sql : {"select count(*) from bus where cid = 1", "select name from bus where bid = 0"}) {
        SCOPED_TRACE(sql);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(sqlite3_step(connection.Prepare(sql)), SQLITE_INTERRUPT);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
    // The budget is each statement's own: a quick one after them runs.
    sqlite3_stmt* quick = connection.Prepare("select name from city");
    ASSERT_EQ(sqlite3_step(quick), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(quick, 0)), "Riverton");
}

} // namespace
} // namespace kestrova
