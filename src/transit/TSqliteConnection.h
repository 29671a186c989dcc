#pragma once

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
    // Opens an existing database file read-only; never creates one.
    explicit TSqliteConnection(const std::string& path);
    ~TSqliteConnection();
    TSqliteConnection(const TSqliteConnection&) = delete;
    TSqliteConnection& operator=(const TSqliteConnection&) = delete;

    // A prepared statement for this text, reset and with no bindings. It stays
    // owned by the connection and is reused on the next call with the same text.
    sqlite3_stmt* Prepare(const std::string& sql);

    [[nodiscard]] sqlite3* Handle() const { return FDb.get(); }
    [[nodiscard]] std::string LastError() const;

private:
    struct DbCloser {
        void operator()(sqlite3* db) const;
    };
    struct StmtFinalizer {
        void operator()(sqlite3_stmt* stmt) const;
    };
    std::unique_ptr<sqlite3, DbCloser> FDb;
    std::map<std::string, std::unique_ptr<sqlite3_stmt, StmtFinalizer>, std::less<>> FStatements;
};

} // namespace kestrova
