#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3_stmt;

namespace kestrova {

class TSqliteConnection;

// A bound statement parameter: a whole number or a text.
using TDbParam = std::variant<std::int64_t, std::string>;

// One value of a result row as SQLite gave it; text and blobs are kept as
// text.
struct TDbValue {
    enum class Kind { Null, Integer, Real, Text } kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string text;
};

// The value of column `column` of the current row of a stepped statement.
TDbValue ReadDbValue(sqlite3_stmt* stmt, int column);
// How a query object reads a value as a number (NULL is 0; a text that is
// not a whole number and a number out of 32-bit range throw EConvertError)
// and as a text (NULL is the empty text).
std::int32_t DbValueAsInteger(const TDbValue& value);
std::string DbValueAsString(const TDbValue& value);

// A query object: runs one SELECT with bound parameters and copies the whole
// result into memory, so the row count is exact before the rows are read and
// nothing depends on the statement afterwards. Columns are read by name
// (letter case ignored); NULL reads as 0 or as the empty text.
class TDbQuery {
public:
    explicit TDbQuery(TSqliteConnection& connection);

    // Runs the statement; throws EDatabaseError on any SQLite failure.
    void Open(const std::string& sql, const std::vector<TDbParam>& params = {});
    void Close();

    [[nodiscard]] int RecordCount() const { return static_cast<int>(FRows.size()); }
    [[nodiscard]] bool Eof() const { return FRow >= FRows.size(); }
    void Next() { ++FRow; }

    // Values of the current row. An unknown column throws EDatabaseError; a
    // text that is not a whole number throws EConvertError.
    [[nodiscard]] std::int32_t AsInteger(std::string_view column) const;
    [[nodiscard]] std::string AsString(std::string_view column) const;

private:
    using Value = TDbValue;
    [[nodiscard]] const Value& Field(std::string_view column) const;

    TSqliteConnection& FConnection;
    std::vector<std::string> FColumns;
    std::vector<std::vector<Value>> FRows;
    std::size_t FRow = 0;
};

} // namespace kestrova
