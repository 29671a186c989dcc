/*
 * Builds a database file in a fresh folder by running SQL text on it, and removes the folder again
 * at the end. Exec opens and closes its own connection on each call, so no handle of this object
 * stays open while a test uses the file through others.
 */
#include "support/TestDb.h"

#include <sqlite3.h>

#include <stdexcept>
#include <unistd.h>

namespace kestrova::test {

TestDb::TestDb(const std::string& sql)
{
    // mkdtemp replaces the six X in place, so it needs a writable string, which then holds the
    // real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrova-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    FFolder = pattern;
    Exec(sql);
}

TestDb::~TestDb()
{
    std::error_code ec;
    std::filesystem::remove_all(FFolder, ec);
}

void TestDb::Exec(const std::string& sql) const
{
    sqlite3* db = nullptr;
    if (sqlite3_open(Path().c_str(), &db) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it has to be closed too.
        sqlite3_close(db);
        throw std::runtime_error("cannot create test database");
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The text is copied before sqlite3_free releases it, as the exception below still needs it.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("test SQL failed: " + message);
}

const char* TestDb::Schema()
{
    return "create table province(pid integer, name text);"
           "create table city(cid integer, pid integer, name text);"
           "create table area(aid integer, pid integer, cid integer, name text);"
           "create table bus(bid integer, cid integer, aid integer, name text, line1 text, line2 text, other text);"
           "create table station(sid integer, cid integer, name text, buses text, areas text);";
}

} // namespace kestrova::test
