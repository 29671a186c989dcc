/*
 * Finds out in which order SQLite returns the rows of a statement by reading the text of its query
 * plan. PlanOrder accepts a plan of one line and sorts it into a rowid order or an index order; a
 * wording it does not recognise gives Unknown. For an index order, IndexKeys reads the key columns
 * and builds the ORDER BY terms that repeat it.
 */
#include "transit/QueryPlanOrder.h"

#include "base/AsciiText.h"
#include "base/TSqlStatement.h"
#include "transit/TSqliteConnection.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova {

namespace {

// Quotes inside the name are doubled, so a"b becomes "a""b" and stays one identifier.
std::string QuoteName(std::string_view name)
{
    std::string out = "\"";
    for (const char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// The key columns of an index as ORDER BY terms, or none for an index on
// expressions.
std::optional<std::vector<std::pair<std::string, std::string>>> IndexKeys(sqlite3* db, const std::string& index)
{
    // key=1 leaves out the columns an index stores besides its key, such as the closing rowid.
    TSqlStatement info(db, "select name, desc, coll, cid from pragma_index_xinfo(?) where key=1 order by seqno");
    info.Bind(1, index);
    std::vector<std::pair<std::string, std::string>> keys; // column, term
    while (info.Step()) {
        // A key column with a negative cid is an expression, which has no column name to sort by.
        if (sqlite3_column_int(info.Get(), 3) < 0)
            return std::nullopt;
        const std::string column = info.Text(0);
        // The index's own collation and direction are spelled out, as the column's defaults may
        // differ from them.
        std::string term = QuoteName(column) + " COLLATE " + QuoteName(info.Text(2));
        if (sqlite3_column_int(info.Get(), 1) != 0)
            term += " DESC";
        keys.emplace_back(column, term);
    }
    if (keys.empty())
        return std::nullopt;
    return keys;
}

} // namespace

TPlanOrder PlanOrder(TSqliteConnection& connection, const char* sql)
{
    sqlite3* db = connection.Handle();
    TPlanOrder unknown;
    std::vector<std::string> details;
    {
        // Explaining yields the plan without running the statement; column 3 holds the readable
        // detail.
        TSqlStatement plan(db, std::string("explain query plan ") + sql);
        while (plan.Step())
            details.push_back(plan.Text(3));
    }
    // Further lines mean a join, a subquery or a separate sort, whose order one index cannot
    // describe.
    if (details.size() != 1)
        return unknown;
    const std::string& detail = details.front();
    const auto startsWith = [&detail](std::string_view prefix) { return detail.rfind(prefix, 0) == 0; };

    // "SCAN t": the whole table in rowid order.
    if (startsWith("SCAN ") && detail.find(' ', 5) == std::string::npos)
        return {TPlanOrder::Kind::Rowid, {}};
    if (!startsWith("SCAN ") && !startsWith("SEARCH "))
        return unknown;
    // "SEARCH t USING INTEGER PRIMARY KEY (rowid=?)": at most one row.
    if (detail.find(" USING INTEGER PRIMARY KEY (rowid=?)") != std::string::npos
        && detail.size() == detail.find(" USING INTEGER PRIMARY KEY (rowid=?)") + 36)
        return {TPlanOrder::Kind::Rowid, {}};

    std::size_t at = detail.find(" USING INDEX ");
    // 13 is the length of the searched text. When it was not found, this sum is replaced or left
    // unused.
    std::size_t nameStart = at + 13;
    if (at == std::string::npos) {
        at = detail.find(" USING COVERING INDEX ");
        nameStart = at + 22;
    }
    if (at == std::string::npos)
        return unknown;
    std::string index;
    std::vector<std::string> constrained;
    if (startsWith("SCAN ")) {
        index = detail.substr(nameStart);
    } else {
        // For "SEARCH bus USING INDEX i (cid=? AND name=?)" the name is i and the terms are "cid=?
        // AND name=?", which leave CID and NAME in constrained.
        const std::size_t open = detail.rfind(" (");
        if (open == std::string::npos || open < nameStart || detail.back() != ')')
            return unknown;
        index = detail.substr(nameStart, open - nameStart);
        const std::string terms = detail.substr(open + 2, detail.size() - open - 3);
        std::size_t pos = 0;
        while (pos <= terms.size()) {
            std::size_t end = terms.find(" AND ", pos);
            if (end == std::string::npos)
                end = terms.size();
            const std::string term = terms.substr(pos, end - pos);
            if (term.size() < 3 || term.compare(term.size() - 2, 2, "=?") != 0)
                return unknown; // a range or anything else but equality
            constrained.push_back(UpperAscii(term.substr(0, term.size() - 2)));
            // Steps over " AND ". After the last term this lies beyond the end, which stops the
            // loop.
            pos = end + 5;
        }
    }
    const auto keys = IndexKeys(db, index);
    if (!keys)
        return unknown;
    // Every key column held equal: equal keys follow rowid order.
    const bool allEqual = std::all_of(keys->begin(), keys->end(), [&](const auto& key) {
        return std::find(constrained.begin(), constrained.end(), UpperAscii(key.first)) != constrained.end();
    });
    if (allEqual)
        return {TPlanOrder::Kind::Rowid, {}};
    std::string orderBy;
    for (const auto& key : *keys)
        orderBy += key.second + ", ";
    // Entries with equal keys lie in rowid order within an index, so rowid settles the ties.
    return {TPlanOrder::Kind::Index, orderBy + "rowid"};
}

} // namespace kestrova
