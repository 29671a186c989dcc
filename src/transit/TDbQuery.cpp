/*
 * Runs a statement and turns SQLite's typed columns into plain values. Open binds the parameters,
 * steps to the end and stores each row through ReadDbValue. AsInteger and AsString then find a
 * column of the current row through Field and leave the conversion to the free DbValue functions,
 * which also work on values read without a query object.
 */
#include "transit/TDbQuery.h"

#include "base/AsciiText.h"

#include "transit/LineListText.h"
#include "transit/TSqliteConnection.h"
#include "transit/TransitErrors.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace kestrova {


TDbQuery::TDbQuery(TSqliteConnection& connection)
    : FConnection(connection)
{
}

void TDbQuery::Close()
{
    FColumns.clear();
    FRows.clear();
    FRow = 0;
}

void TDbQuery::Open(const std::string& sql, const std::vector<TDbParam>& params)
{
    // Dropping the old result first means a failed prepare or bind leaves the query empty, not on
    // stale rows.
    Close();
    sqlite3_stmt* stmt = FConnection.Prepare(sql);
    // Leave the shared cached statement reset whatever happens below.
    struct Resetter {
        sqlite3_stmt* stmt;
        ~Resetter() { sqlite3_reset(stmt); }
    } resetter{stmt};

    for (std::size_t i = 0; i < params.size(); ++i) {
        // SQLite numbers parameters from 1, so params[0] is bound at index 1.
        const int index = static_cast<int>(i) + 1;
        int rc = SQLITE_OK;
        if (const auto* number = std::get_if<std::int64_t>(&params[i]))
            rc = sqlite3_bind_int64(stmt, index, *number);
        else {
            const auto& text = std::get<std::string>(params[i]);
            // SQLITE_TRANSIENT makes SQLite take its own copy, so the statement never points into
            // the caller's strings.
            rc = sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            throw EDatabaseError(FConnection.LastError());
    }

    const int columns = sqlite3_column_count(stmt);
    for (int c = 0; c < columns; ++c)
        FColumns.emplace_back(sqlite3_column_name(stmt, c));

    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            // The message is copied before the resetter runs, as later calls on the handle can
            // replace it. Rows already read are dropped, so no partial result remains.
            const std::string message = FConnection.LastError();
            Close();
            throw EDatabaseError(message);
        }
        std::vector<Value> row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c)
            row.push_back(ReadDbValue(stmt, c));
        FRows.push_back(std::move(row));
    }
}

const TDbQuery::Value& TDbQuery::Field(std::string_view column) const
{
    if (Eof())
        throw EDatabaseError("No current record");
    // If two columns share a name, the leftmost one wins.
    for (std::size_t c = 0; c < FColumns.size(); ++c) {
        if (SameTextIgnoringCase(FColumns[c], column))
            return FRows[FRow][c];
    }
    throw EDatabaseError("Field '" + std::string(column) + "' not found");
}

TDbValue ReadDbValue(sqlite3_stmt* stmt, int column)
{
    TDbValue v;
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        v.kind = TDbValue::Kind::Integer;
        v.integer = sqlite3_column_int64(stmt, column);
        break;
    case SQLITE_FLOAT:
        v.kind = TDbValue::Kind::Real;
        v.real = sqlite3_column_double(stmt, column);
        break;
    case SQLITE_NULL:
        break;
    default: { // text and blobs are read as text
        v.kind = TDbValue::Kind::Text;
        // The text is fetched before its size because this call may convert the value, and the
        // size must count the converted bytes. Assigning by size keeps embedded zero bytes.
        const auto* bytes = sqlite3_column_text(stmt, column);
        const int size = sqlite3_column_bytes(stmt, column);
        if (bytes)
            v.text.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
        break;
    }
    }
    return v;
}

std::int32_t TDbQuery::AsInteger(std::string_view column) const
{
    return DbValueAsInteger(Field(column));
}

std::string TDbQuery::AsString(std::string_view column) const
{
    return DbValueAsString(Field(column));
}

std::int32_t DbValueAsInteger(const TDbValue& v)
{
    using Value = TDbValue;
    switch (v.kind) {
    case Value::Kind::Null:
        return 0;
    case Value::Kind::Integer:
        if (v.integer < std::numeric_limits<std::int32_t>::min() || v.integer > std::numeric_limits<std::int32_t>::max())
            throw EConvertError(std::to_string(v.integer) + " is not a valid integer value");
        return static_cast<std::int32_t>(v.integer);
    case Value::Kind::Real:
        // NaN compares false with both bounds, so it needs the finite test to be kept from the
        // cast. The cast drops the fraction: 3.9 gives 3 and -3.9 gives -3.
        if (!std::isfinite(v.real) || v.real < std::numeric_limits<std::int32_t>::min()
            || v.real > std::numeric_limits<std::int32_t>::max())
            throw EConvertError(std::to_string(v.real) + " is not a valid integer value");
        return static_cast<std::int32_t>(v.real);
    case Value::Kind::Text:
        return StrToInt(v.text);
    }
    return 0;
}

std::string DbValueAsString(const TDbValue& v)
{
    using Value = TDbValue;
    switch (v.kind) {
    case Value::Kind::Null:
        return {};
    case Value::Kind::Integer:
        return std::to_string(v.integer);
    case Value::Kind::Real: {
        char buffer[32];
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 reads as 0.3, and 2.0 as 2
        // without a decimal point. The longest such text fits the buffer.
        std::snprintf(buffer, sizeof buffer, "%.15g", v.real);
        return buffer;
    }
    case Value::Kind::Text:
        return v.text;
    }
    return {};
}

} // namespace kestrova
