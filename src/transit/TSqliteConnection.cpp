#include "transit/TSqliteConnection.h"

#include "transit/TransitErrors.h"

#include <sqlite3.h>

namespace kestrova {

namespace {
// How long a reader waits for another process's write lock before the lookup
// fails with "database is locked".
constexpr int BusyTimeoutMs = 1000;
} // namespace

void TSqliteConnection::DbCloser::operator()(sqlite3* db) const
{
    sqlite3_close_v2(db);
}

void TSqliteConnection::StmtFinalizer::operator()(sqlite3_stmt* stmt) const
{
    sqlite3_finalize(stmt);
}

TSqliteConnection::TSqliteConnection(const std::string& path)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    FDb.reset(raw);
    if (rc != SQLITE_OK) {
        const std::string message = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        throw EDatabaseError("Cannot open database \"" + path + "\": " + message);
    }
    // A city database may come from anyone. Its schema's triggers, views and
    // defaults must not call functions with side effects, and no statement
    // may change the schema or the file's pages behind SQLite's back.
    int trusted = 1;
    int defensive = 0;
    if (sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &trusted) != SQLITE_OK
        || sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive) != SQLITE_OK || trusted != 0
        || defensive != 1)
        throw EDatabaseError("Cannot open database \"" + path + "\": its schema cannot be made untrusted");
    sqlite3_busy_timeout(raw, BusyTimeoutMs);
}

TSqliteConnection::~TSqliteConnection()
{
    // Statements must go before the handle they belong to.
    FStatements.clear();
}

sqlite3_stmt* TSqliteConnection::Prepare(const std::string& sql)
{
    if (auto it = FStatements.find(sql); it != FStatements.end()) {
        sqlite3_reset(it->second.get());
        sqlite3_clear_bindings(it->second.get());
        return it->second.get();
    }
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v3(FDb.get(), sql.c_str(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    if (rc != SQLITE_OK || raw == nullptr) {
        sqlite3_finalize(raw);
        throw EDatabaseError(LastError());
    }
    return FStatements.emplace(sql, raw).first->second.get();
}

std::string TSqliteConnection::LastError() const
{
    return sqlite3_errmsg(FDb.get());
}

} // namespace kestrova
