#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrova {

class TSqliteConnection;

// A bound statement parameter: a whole number or a text.
using TDbParam = std::variant<std::int64_t, std::string>;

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
    struct Value {
        enum class Kind { Null, Integer, Real, Text } kind = Kind::Null;
        std::int64_t integer = 0;
        double real = 0;
        std::string text;
    };
    [[nodiscard]] const Value& Field(std::string_view column) const;

    TSqliteConnection& FConnection;
    std::vector<std::string> FColumns;
    std::vector<std::vector<Value>> FRows;
    std::size_t FRow = 0;
};

} // namespace kestrova
