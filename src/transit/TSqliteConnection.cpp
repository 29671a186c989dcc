#include "transit/TSqliteConnection.h"

#include "transit/TransitErrors.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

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

TSqliteConnection::TSqliteConnection(const std::string& path, std::chrono::milliseconds budget)
    : FBudget(budget), FDeadline(std::chrono::steady_clock::now() + budget)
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
    // Every statement, however prepared, starts its budget when it starts
    // running; the budget is looked at every few thousand steps of SQLite's
    // machine, which costs microseconds.
    sqlite3_trace_v2(raw, SQLITE_TRACE_STMT, &TSqliteConnection::StartBudget, this);
    sqlite3_progress_handler(raw, 4000, &TSqliteConnection::CheckBudget, this);
}

int TSqliteConnection::StartBudget(unsigned /*event*/, void* self, void* /*statement*/, void* /*text*/)
{
    auto* connection = static_cast<TSqliteConnection*>(self);
    connection->FDeadline = std::chrono::steady_clock::now() + connection->FBudget;
    return 0;
}

int TSqliteConnection::CheckBudget(void* self)
{
    return std::chrono::steady_clock::now() > static_cast<TSqliteConnection*>(self)->FDeadline ? 1 : 0;
}

void TSqliteConnection::RollBackHotJournal(const std::string& path)
{
    struct stat journal {};
    const std::string journalPath = path + "-journal";
    if (::lstat(journalPath.c_str(), &journal) != 0 || !S_ISREG(journal.st_mode) || journal.st_size == 0)
        return;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (::access(path.c_str(), W_OK) != 0 || ::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0)
        return;
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
        sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_busy_timeout(raw, BusyTimeoutMs);
        // Reading the header takes a shared lock, and the first connection
        // to take one rolls a hot journal back. Nothing of the schema runs.
        sqlite3_exec(raw, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(raw);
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
