/*
 * Runs prepared statements and scoped transactions against an in-memory SQLite database, so no
 * test leaves anything on disk. Each test builds its own TMemoryDb, and rows never carry over from
 * one test to the next. Statements and transactions borrow the raw connection from it, so they are
 * declared after it and destroyed before it.
 */
#include "base/DatabaseError.h"
#include "base/TSqlStatement.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <memory>

namespace kestrova {
namespace {

struct TMemoryDb {
    TMemoryDb()
    {
        sqlite3* raw = nullptr;
        sqlite3_open(":memory:", &raw);
        db.reset(raw);
        ExecSql(db.get(), "CREATE TABLE t(n integer, s text)");
    }
    std::int64_t Count() const
    {
        TSqlStatement count(db.get(), "SELECT count(*) FROM t");
        count.Step();
        return count.Int(0);
    }
    // sqlite3_close refuses with SQLITE_BUSY while a prepared statement is still open, so
    // statements have to go out of scope before the database object does.
    struct TCloser {
        void operator()(sqlite3* d) const { sqlite3_close(d); }
    };
    std::unique_ptr<sqlite3, TCloser> db;
};

TEST(TSqlStatement, BindsStepsAndReadsTextWithItsBytes)
{
    TMemoryDb m;
    TSqlStatement insert(m.db.get(), "INSERT INTO t VALUES (?, ?)");
    // The explicit length 3 keeps the NUL and the b; built from the bare literal, the string would
    // end after the a.
    const std::string text("a\0b", 3);
    insert.Bind(1, std::int64_t{7}).Bind(2, text).Run();
    insert.Bind(1, std::int64_t{8}).BindNull(2).Run();

    TSqlStatement read(m.db.get(), "SELECT n, s FROM t ORDER BY n");
    ASSERT_TRUE(read.Step());
    EXPECT_EQ(read.Int(0), 7);
    EXPECT_EQ(read.Text(1), text);
    ASSERT_TRUE(read.Step());
    EXPECT_TRUE(read.IsNull(1));
    // A NULL reads as an empty string, so only IsNull tells the two apart.
    EXPECT_EQ(read.Text(1), "");
    EXPECT_FALSE(read.Step());
}

TEST(TSqlStatement, FailuresThrowSqlitesMessage)
{
    TMemoryDb m;
    try {
        TSqlStatement bad(m.db.get(), "SELECT n FROM nowhere");
        FAIL() << "prepared";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "no such table: nowhere");
    }
    ExecSql(m.db.get(), "CREATE UNIQUE INDEX one ON t(n)");
    TSqlStatement insert(m.db.get(), "INSERT INTO t VALUES (1, 'x')");
    insert.Run();
    // The statement always inserts n = 1, so its second run breaks the unique index made above.
    EXPECT_THROW(insert.Run(), EDatabaseError);
}

TEST(TSqlTransaction, RollsBackUnlessCommitted)
{
    TMemoryDb m;
    {
        TSqlTransaction transaction(m.db.get());
        ExecSql(m.db.get(), "INSERT INTO t VALUES (1, 'x')");
    }
    EXPECT_EQ(m.Count(), 0);
    try {
        TSqlTransaction transaction(m.db.get(), "BEGIN IMMEDIATE");
        ExecSql(m.db.get(), "INSERT INTO t VALUES (1, 'x')");
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(m.Count(), 0);
    {
        TSqlTransaction transaction(m.db.get());
        ExecSql(m.db.get(), "INSERT INTO t VALUES (1, 'x')");
        transaction.Commit();
    }
    EXPECT_EQ(m.Count(), 1);
    // A second transaction cannot open inside the first.
    TSqlTransaction outer(m.db.get());
    // SQLite refuses a BEGIN inside an open transaction, and the constructor passes that on as an
    // exception.
    EXPECT_THROW(TSqlTransaction inner(m.db.get()), EDatabaseError);
}

} // namespace
} // namespace kestrova
