/*
 * Prepares an open SQLite connection for writing in two steps: it switches two settings of the
 * connection, then searches the schema for triggers and views. It must run before the first write,
 * and returning without an exception is the sign that writing may begin.
 */
#include "import/WriteGuard.h"

#include "base/DatabaseError.h"
#include "import/CityWriter.h"

#include <sqlite3.h>

namespace kestrova::import {

void GuardWriting(sqlite3* db, const std::string& path)
{
    int trusted = 1;
    int defensive = 0;
    // Each call also reports the setting now in force through its last argument. Both variables
    // start at the unwanted value, so a setting that is not reported back counts as a failure.
    if (sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &trusted) != SQLITE_OK
        || sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive) != SQLITE_OK || trusted != 0
        || defensive != 1)
        throw EWriteError(path + ": cannot open the database (its schema cannot be made untrusted)");
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "select count(*) from sqlite_master where type in ('trigger', 'view')", -1, &stmt,
            nullptr)
        != SQLITE_OK) {
        // Copied first, because finalizing may replace the connection's error text.
        const std::string message = sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
        throw EDatabaseError(message);
    }
    const int rc = sqlite3_step(stmt);
    // count(*) gives one row even when nothing matches, so -1 stands for a failed step.
    const sqlite3_int64 count = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    if (count < 0)
        throw EDatabaseError(sqlite3_errmsg(db));
    if (count > 0)
        throw EWriteError(path + ": the database holds triggers or views, which no city database of Kestrova has; "
                                 "nothing is written into it");
}

} // namespace kestrova::import
