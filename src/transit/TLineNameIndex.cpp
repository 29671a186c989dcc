/*
 * Reads the line names of all cities into one hash map in a single pass, so that Name costs a map
 * look-up instead of a query. Build sets FSupported only after the last row; both early returns
 * hand out an empty index, so callers must check Supported before they take a missing name as an
 * answer.
 */
#include "transit/TLineNameIndex.h"

#include "base/TSqlStatement.h"
#include "transit/CitySchema.h"
#include "transit/QueryPlanOrder.h"
#include "transit/TDbQuery.h"
#include "transit/TSqliteConnection.h"
#include "transit/TransitStatements.h"

#include <sqlite3.h>

namespace kestrova {

std::shared_ptr<const TLineNameIndex> TLineNameIndex::Build(TSqliteConnection& connection)
{
    auto index = std::make_shared<TLineNameIndex>();
    sqlite3* db = connection.Handle();
    // Only reads: ending it with a rollback leaves the file as it was.
    const TSqlTransaction transaction(db);
    if (!LineNameTableFits(db))
        return index;
    const TPlanOrder order = PlanOrder(connection, stmt::LineInAnyCity);
    if (order.kind == TPlanOrder::Kind::Unknown)
        return index;
    // The order matters because try_emplace keeps the first name per number: rows (5, A) and then
    // (5, B) leave A.
    TSqlStatement read(db, "select bid, name from bus order by "
                               + (order.kind == TPlanOrder::Kind::Rowid ? std::string("rowid") : order.orderBy));
    while (read.Step()) {
        if (sqlite3_column_type(read.Get(), 0) != SQLITE_INTEGER)
            continue;
        const std::int64_t bid = sqlite3_column_int64(read.Get(), 0);
        // Keys have 32 bits; a bid of 2147483648 is skipped, not cut down to another number.
        if (bid < INT32_MIN || bid > INT32_MAX)
            continue;
        index->FNames.try_emplace(static_cast<std::int32_t>(bid), DbValueAsString(ReadDbValue(read.Get(), 1)));
    }
    index->FSupported = true;
    return index;
}

const std::string* TLineNameIndex::Name(std::int32_t bid) const
{
    const auto it = FNames.find(bid);
    return it == FNames.end() ? nullptr : &it->second;
}

} // namespace kestrova
