#pragma once

struct sqlite3;

namespace kestrova {

// Whether the in-memory indexes can answer as SQLite would over this file:
// the text encoding is UTF-8 and the tables are ordinary rowid tables whose
// compared columns have the affinity and binary collation under which the
// in-memory comparisons equal SQLite's, with every column the statements
// name.

// The station and bus tables, for a city index.
bool CityTablesFit(sqlite3* db);
// The bus table, for the index of line names over all cities.
bool LineNameTableFits(sqlite3* db);

} // namespace kestrova
