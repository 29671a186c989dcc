#pragma once

#include <string>

struct sqlite3;

namespace kestrova::import {

// Makes a connection that will write a city database safe against what the
// file holds: its schema is untrusted (no function with side effects runs
// from it) and defensive (no statement may change the file's pages behind
// SQLite's back). A database whose schema holds triggers or views is
// refused with EWriteError: a trigger would run with every row written (an
// import's insert could rename another city), and no database Kestrova
// makes has either. Refusing, rather than dropping them, changes nothing in
// a file we did not make and leaves the choice to its owner. What SQLite
// itself reports (not a database at all) leaves as EDatabaseError.
void GuardWriting(sqlite3* db, const std::string& path);

} // namespace kestrova::import
