#pragma once

#include "base/AsciiText.h"
#include "import/CancelPoll.h"
#include "import/CityModel.h"
#include "import/CsvReader.h"
#include "import/FeedSource.h"
#include "import/FeedWarnings.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::import {

// The limits a table of a feed is read within: its bytes (as unpacked from
// the zip) and its records. A feed over one is refused, naming the table
// and the limit, before it can take the memory or the time of the machine.
struct TTableLimit {
    std::uint64_t bytes;
    std::uint64_t rows;
};
TTableLimit TableLimit(std::string_view table);

// The limits of a record and of a field of any table.
TCsvLimits FieldLimits();

// One table of the feed: its header and a reader over its records.
class TFeedTable {
public:
    // Fails with EImportError when a required table is missing or has no
    // header line; an optional table that the feed lacks reads as one
    // without rows.
    TFeedTable(TFeedSource& feed, const std::string& name, TFeedWarnings& warnings, TImportReport& report,
        bool required = true);

    // The column of that (tidied) header name, or -1.
    [[nodiscard]] int Column(const std::string& name) const;
    // The same, failing with EImportError when the column is missing.
    [[nodiscard]] int Need(const std::string& name) const;

    // The next record; a record spoilt by a bad quote is warned about and
    // skipped, and a line holding nothing but blanks is skipped quietly.
    bool Next(bool header = false);

    // The field of that column; empty where the record has none.
    [[nodiscard]] std::string_view Get(int column) const;
    // A text field as UTF-8; see the source for why other text is read as
    // Latin-1.
    [[nodiscard]] std::string Text(int column);

    [[nodiscard]] std::string Where(std::uint64_t line) const { return FName + ":" + std::to_string(line); }
    [[nodiscard]] std::string Where() const { return Where(FReader->Line()); }
    void Warn(const std::string& text) const { FWarnings.Add(Where(), text); }
    // A warning about an earlier line of the table.
    void WarnAt(std::uint64_t line, const std::string& text) const { FWarnings.Add(Where(line), text); }
    [[nodiscard]] TCsvReader& Reader() { return *FReader; }
    [[nodiscard]] const std::string& Name() const { return FName; }
    [[nodiscard]] TImportReport& Report() { return FReport; }
    // Lines up to this one were warned about by an earlier reading.
    void QuietUpTo(std::uint64_t line) { FQuietUpTo = line; }

private:
    [[nodiscard]] bool IsBlank() const;

    std::string FName;
    TFeedWarnings& FWarnings;
    TImportReport& FReport;
    std::optional<TCsvReader> FReader;
    std::map<std::string, int> FColumns;
    std::size_t FLatin1 = 0;
    std::uint64_t FQuietUpTo = 0;
    std::uint64_t FRows = 0;
    std::uint64_t FRowLimit = 0;
    std::string FTable; // "stops.txt": whose limits apply
    TCancelPoll FPoll;
};

// A number field: blanks around it and a leading '+' are allowed, nothing
// else; empty when the field is not such a number.
template <typename T>
std::optional<T> ParseNumber(std::string_view text)
{
    text = TrimBlanks(text);
    T value{};
    const char* begin = text.data();
    if (!text.empty() && text.front() == '+')
        ++begin;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace kestrova::import
