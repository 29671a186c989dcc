/*
 * Lists the cities a user may remove and removes one of them with the rows filed under its
 * numbers. Removal starts from the same listing, so the rule for what may go stands in one place.
 * Both work through connections that close themselves, and both public functions turn a database
 * error into EWriteError.
 */
#include "import/CityRemoval.h"

#include "base/DatabaseError.h"
#include "base/TSqlStatement.h"
#include "import/CityWriter.h"
#include "import/WriteGuard.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace kestrova::import {

namespace {

struct TCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using TDbHandle = std::unique_ptr<sqlite3, TCloser>;

// An existing database file; never creates one.
TDbHandle OpenExisting(const std::string& path, int flags)
{
    // SQLite usually hands back a connection even when opening fails, so it gets its owner before
    // the result is checked; the throw then closes it, after the message has been read from it.
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    TDbHandle db(raw);
    if (rc != SQLITE_OK)
        throw EWriteError(path + ": cannot open the database (" + (raw ? sqlite3_errmsg(raw) : "out of memory") + ")");
    sqlite3_busy_timeout(db.get(), 5000);
    if (flags & SQLITE_OPEN_READWRITE)
        GuardWriting(db.get(), path);
    return db;
}

std::vector<std::string> CityNames(sqlite3* db)
{
    std::vector<std::string> names;
    TSqlStatement stmt(db, "select name from city where name is not null order by cid");
    while (stmt.Step()) {
        std::string name = stmt.Text(0);
        // Several city rows may share a name; it is listed once, at the place of its lowest cid.
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> CityNamesOf(const std::string& path)
{
    std::error_code ec;
    // A missing file, or a path that is not a regular file, gives an empty list instead of an open
    // error.
    if (!std::filesystem::is_regular_file(path, ec))
        return {};
    const TDbHandle db = OpenExisting(path, SQLITE_OPEN_READONLY);
    return CityNames(db.get());
}

} // namespace

std::vector<std::string> ImportedCities(const std::string& userDatabase, const std::string& shippedDatabase)
{
    try {
        std::vector<std::string> user = CityNamesOf(userDatabase);
        const std::vector<std::string> shipped = CityNamesOf(shippedDatabase);
        // With A, B and C in the user's file and B in the shipped one, A and C remain.
        std::erase_if(user, [&](const std::string& name) {
            return std::find(shipped.begin(), shipped.end(), name) != shipped.end();
        });
        return user;
    } catch (const EDatabaseError& e) {
        throw EWriteError(std::string("database error: ") + e.what());
    }
}

void RemoveImportedCity(const std::string& userDatabase, const std::string& shippedDatabase, const std::string& city)
{
    const std::vector<std::string> imported = ImportedCities(userDatabase, shippedDatabase);
    if (std::find(imported.begin(), imported.end(), city) == imported.end())
        throw EWriteError(userDatabase + ": " + city + " is not a city you imported; only those can be removed");
    try {
        const TDbHandle db = OpenExisting(userDatabase, SQLITE_OPEN_READWRITE);
        // The write lock is taken at the start, so no other connection can change the rows between
        // the steps below.
        TSqlTransaction transaction(db.get(), "BEGIN IMMEDIATE");
        // Every city row of that name goes, with whatever is filed under its
        // numbers; then each of its provinces that nothing else uses.
        DeleteTimetable(db.get(), city);
        // The subquery finds the numbers through the city rows, so those must still be there;
        // deleting them first would strand the areas, lines and stations.
        for (const char* table : {"area", "bus", "station"})
            TSqlStatement(db.get(), std::string("delete from ") + table + " where cid in (select cid from city where name=?)")
                .Bind(1, city)
                .Run();
        // The province numbers are collected now because the city rows that hold them go next.
        std::vector<std::int64_t> provinces;
        {
            TSqlStatement stmt(db.get(), "select distinct pid from city where name=? and pid is not null");
            stmt.Bind(1, city);
            while (stmt.Step())
                provinces.push_back(stmt.Int(0));
        }
        TSqlStatement(db.get(), "delete from city where name=?").Bind(1, city).Run();
        // One bound pid fills all three places of ?1. The statement has to run after the city rows
        // are gone, or the removed city would itself keep its province in use.
        TSqlStatement unused(db.get(), "delete from province where pid=?1 and not exists (select 1 from city where pid=?1)"
                                       " and not exists (select 1 from area where pid=?1)");
        for (const std::int64_t pid : provinces)
            unused.Bind(1, pid).Run();
        transaction.Commit();
    } catch (const EDatabaseError& e) {
        throw EWriteError(std::string("database error: ") + e.what());
    }
}

} // namespace kestrova::import
