/*
 * Wraps SQLite's cycle of prepare, bind, step and reset, and turns failures to prepare, step or
 * execute into EDatabaseError. A caller binds parameters, which SQLite counts from 1, then calls
 * Step and reads columns, counted from 0, while it returns true. Run joins the step and the reset
 * for statements without rows. TSqlTransaction puts such work between its opening statement and
 * Commit.
 */
#include "base/TSqlStatement.h"

#include "base/DatabaseError.h"

#include <sqlite3.h>

#include <utility>

namespace kestrova {

TSqlStatement::TSqlStatement(sqlite3* db, std::string_view sql)
    : FDb(db)
{
    // SQLite reports success with a null statement when the SQL is empty or only a comment, so the
    // pointer is tested as well.
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &FStmt, nullptr) != SQLITE_OK
        || FStmt == nullptr) {
        // Copied before the finalize, since later SQLite calls may overwrite the connection's
        // message.
        const std::string message = sqlite3_errmsg(db);
        sqlite3_finalize(FStmt);
        FStmt = nullptr;
        throw EDatabaseError(message);
    }
}

TSqlStatement::~TSqlStatement()
{
    sqlite3_finalize(FStmt);
}

// The source is left with a null statement, which sqlite3_finalize ignores.
TSqlStatement::TSqlStatement(TSqlStatement&& other) noexcept
    : FDb(other.FDb)
    , FStmt(std::exchange(other.FStmt, nullptr))
{
}

TSqlStatement& TSqlStatement::Bind(int index, std::int64_t value)
{
    sqlite3_bind_int64(FStmt, index, value);
    return *this;
}

TSqlStatement& TSqlStatement::Bind(int index, std::string_view text)
{
    sqlite3_bind_text(FStmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

TSqlStatement& TSqlStatement::BindBlob(int index, std::string_view bytes)
{
    // A zero-length blob, not NULL, for no bytes.
    sqlite3_bind_blob(FStmt, index, bytes.empty() ? "" : bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
}

std::span<const unsigned char> TSqlStatement::BlobView(int column) const
{
    // Pointer first, size second: fetching the value may convert it, and the size must be that of
    // the converted bytes.
    const void* data = sqlite3_column_blob(FStmt, column);
    const int size = sqlite3_column_bytes(FStmt, column);
    // NULL and a zero-length blob both end here as an empty span; IsNull tells them apart.
    if (!data || size <= 0)
        return {};
    return {static_cast<const unsigned char*>(data), static_cast<std::size_t>(size)};
}

TSqlStatement& TSqlStatement::BindNull(int index)
{
    sqlite3_bind_null(FStmt, index);
    return *this;
}

bool TSqlStatement::Step()
{
    const int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw EDatabaseError(sqlite3_errmsg(FDb));
}

void TSqlStatement::Run()
{
    Step();
    Reset();
}

void TSqlStatement::Reset()
{
    sqlite3_reset(FStmt);
    // sqlite3_reset keeps the old bindings, so they are cleared here; a parameter not bound again
    // then counts as NULL.
    sqlite3_clear_bindings(FStmt);
}

std::int64_t TSqlStatement::Int(int column) const
{
    return sqlite3_column_int64(FStmt, column);
}

bool TSqlStatement::IsNull(int column) const
{
    return sqlite3_column_type(FStmt, column) == SQLITE_NULL;
}

std::string_view TSqlStatement::TextView(int column) const
{
    const auto* bytes = sqlite3_column_text(FStmt, column);
    if (!bytes)
        return {};
    return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(sqlite3_column_bytes(FStmt, column))};
}

void ExecSql(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        throw EDatabaseError(message);
    }
}

TSqlTransaction::TSqlTransaction(sqlite3* db, const char* begin)
    : FDb(db)
{
    // If this throws, the object was never constructed, so its destructor does not run and sends
    // no ROLLBACK.
    ExecSql(db, begin);
}

TSqlTransaction::~TSqlTransaction()
{
    // A failed rollback leaves nothing to do: SQLite has already ended the
    // transaction, or the connection is closing with it.
    if (FOpen)
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
}

void TSqlTransaction::Commit()
{
    ExecSql(FDb, "COMMIT");
    // Reached only when COMMIT succeeded; if it threw, FOpen is still true and the destructor
    // rolls back.
    FOpen = false;
}

} // namespace kestrova
