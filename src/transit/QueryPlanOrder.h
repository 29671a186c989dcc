#pragma once

#include <string>

namespace kestrova {

class TSqliteConnection;

// Whether the rows of a statement's plan, in statement order, are known.
// Statements without ORDER BY return rows in the order of the plan SQLite
// chooses, which depends on the indexes of the file; the in-memory indexes
// keep each result in that order.
struct TPlanOrder {
    enum class Kind { Rowid, Index, Unknown } kind = Kind::Unknown;
    std::string orderBy; // for Index: the index's key terms, then rowid
};

// The order in which SQLite's plan for `sql` returns its rows: a single
// scan or equality search of one table, by rowid or by one index. Any other
// plan is Unknown.
TPlanOrder PlanOrder(TSqliteConnection& db, const char* sql);

} // namespace kestrova
