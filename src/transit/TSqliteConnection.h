#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace kestrova {

// One read-only SQLite handle with a cache of prepared statements. A handle
// is used by one thread at a time; TDbConnection hands them out.
class TSqliteConnection {
public:
    // How long one statement may run, from its first step to its last row. A city
    // database may come from anyone: a recursive view standing in for a
    // table would run for ever, and is stopped there instead (the lookup
    // fails with "interrupted"). A real lookup's statements take
    // milliseconds.
    static constexpr std::chrono::milliseconds StatementBudget{10000};

    // Opens an existing database file read-only; never creates one.
    explicit TSqliteConnection(const std::string& path, std::chrono::milliseconds budget = StatementBudget);
    ~TSqliteConnection();
    TSqliteConnection(const TSqliteConnection&) = delete;
    TSqliteConnection& operator=(const TSqliteConnection&) = delete;

    // A prepared statement for this text, reset and with no bindings. It stays
    // owned by the connection and is reused on the next call with the same text.
    sqlite3_stmt* Prepare(const std::string& sql);

    [[nodiscard]] sqlite3* Handle() const { return FDb.get(); }

    // A write that was cut off (a kill, a power cut) leaves its journal
    // beside the database; until a writing connection rolls it back, every
    // read-only connection fails ("attempt to write a readonly database").
    // Rolls such a journal back when the file is ours to write; does
    // nothing otherwise, and never fails: the read-only open then reports.
    static void RollBackHotJournal(const std::string& path);
    [[nodiscard]] std::string LastError() const;

private:
    struct DbCloser {
        void operator()(sqlite3* db) const;
    };
    struct StmtFinalizer {
        void operator()(sqlite3_stmt* stmt) const;
    };
    static int StartBudget(unsigned event, void* self, void* statement, void* text);
    static int CheckBudget(void* self);

    std::chrono::milliseconds FBudget;
    std::chrono::steady_clock::time_point FDeadline;
    std::unique_ptr<sqlite3, DbCloser> FDb;
    std::map<std::string, std::unique_ptr<sqlite3_stmt, StmtFinalizer>, std::less<>> FStatements;
};

} // namespace kestrova
