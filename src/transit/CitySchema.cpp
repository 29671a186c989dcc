#include "transit/CitySchema.h"

#include "base/AsciiText.h"
#include "base/TSqlStatement.h"

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

namespace {

enum class Affinity { Integer, Text, Other };

// SQLite's rules for the affinity of a declared column type.
Affinity AffinityOf(std::string_view declared)
{
    const std::string type = UpperAscii(std::string(declared));
    if (type.find("INT") != std::string::npos)
        return Affinity::Integer;
    if (type.find("CHAR") != std::string::npos || type.find("CLOB") != std::string::npos
        || type.find("TEXT") != std::string::npos)
        return Affinity::Text;
    return Affinity::Other;
}

struct TColumnNeed {
    const char* name;
    std::optional<Affinity> affinity; // none: only read, any type will do
};

// The table is an ordinary rowid table, without a column that hides its
// rowid, whose compared columns have the affinity and binary collation
// needed, and every column the statements name exists.
bool TableFits(sqlite3* db, const char* table, const std::vector<TColumnNeed>& needs)
{
    {
        TSqlStatement schema(db, "select type, sql from sqlite_schema where name=? collate nocase");
        schema.Bind(1, std::string_view(table));
        if (!schema.Step() || schema.TextView(0) != "table")
            return false;
        const std::string sql = UpperAscii(schema.Text(1));
        if (sql.rfind("CREATE TABLE", 0) != 0 || sql.find("WITHOUT") != std::string::npos)
            return false;
        if (schema.Step())
            return false;
    }
    {
        TSqlStatement columns(db, "select name from pragma_table_info(?)");
        columns.Bind(1, std::string_view(table));
        while (columns.Step()) {
            const std::string name = UpperAscii(columns.Text(0));
            if (name == "ROWID" || name == "OID" || name == "_ROWID_")
                return false;
        }
    }
    for (const TColumnNeed& need : needs) {
        const char* declared = nullptr;
        const char* collation = nullptr;
        if (sqlite3_table_column_metadata(db, "main", table, need.name, &declared, &collation, nullptr, nullptr,
                                          nullptr)
            != SQLITE_OK)
            return false;
        if (!need.affinity)
            continue;
        if (AffinityOf(declared ? declared : "") != *need.affinity)
            return false;
        if (!collation || UpperAscii(std::string(collation)) != "BINARY")
            return false;
    }
    return true;
}

bool EncodingIsUtf8(sqlite3* db)
{
    TSqlStatement encoding(db, "pragma encoding");
    return encoding.Step() && encoding.TextView(0) == "UTF-8";
}

} // namespace

bool CityTablesFit(sqlite3* db)
{
    if (!EncodingIsUtf8(db))
        return false;
    // Both tables are looked at even when the first does not fit, so that
    // a schema that cannot be read fails the build the same way either way.
    const bool stationFits = TableFits(db, "station",
                                       {{"sid", Affinity::Integer}, {"cid", Affinity::Integer},
                                        {"name", Affinity::Text}, {"areas", Affinity::Text}, {"buses", {}}});
    const bool busFits = TableFits(db, "bus",
                                   {{"bid", Affinity::Integer}, {"cid", Affinity::Integer}, {"name", Affinity::Text},
                                    {"line1", {}}, {"line2", {}}, {"other", {}}});
    return stationFits && busFits;
}

bool LineNameTableFits(sqlite3* db)
{
    return TableFits(db, "bus", {{"bid", Affinity::Integer}, {"name", {}}});
}

} // namespace kestrova
