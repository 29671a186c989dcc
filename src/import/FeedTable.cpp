#include "import/FeedTable.h"

#include "import/ImportError.h"
#include "import/TextRules.h"

#include <algorithm>

namespace kestrova::import {

namespace {

// The bytes of a table, refused past its limit.
class TLimitedSource : public TByteSource {
public:
    TLimitedSource(std::unique_ptr<TByteSource> source, std::uint64_t limit, std::string message)
        : FSource(std::move(source)), FLimit(limit), FMessage(std::move(message))
    {
    }
    std::size_t Read(char* buffer, std::size_t size) override
    {
        const std::size_t n = FSource->Read(buffer, size);
        FRead += n;
        if (FRead > FLimit)
            throw EImportError(FMessage);
        return n;
    }
    [[nodiscard]] std::uint64_t Size() const override { return FSource->Size(); }

private:
    std::unique_ptr<TByteSource> FSource;
    std::uint64_t FLimit;
    std::string FMessage;
    std::uint64_t FRead = 0;
};

std::string Thousands(std::uint64_t number)
{
    std::string text = std::to_string(number);
    for (std::size_t i = text.size(); i > 3; i -= 3)
        text.insert(i - 3, ",");
    return text;
}

} // namespace

TTableLimit TableLimit(std::string_view table)
{
    // Well above the largest real feeds (a country's stop_times.txt holds
    // some GiB); what is above them is a fault or an attack.
    constexpr std::uint64_t MiB = 1 << 20;
    constexpr std::uint64_t GiB = MiB << 10;
    if (table == "stop_times.txt")
        return {64 * GiB, 2'000'000'000};
    if (table == "trips.txt")
        return {4 * GiB, 50'000'000};
    if (table == "stops.txt")
        return {2 * GiB, 10'000'000};
    if (table == "transfers.txt")
        return {2 * GiB, 20'000'000};
    if (table == "routes.txt")
        return {256 * MiB, 1'000'000};
    return {16 * MiB, 100'000}; // agency.txt and the like: a handful of rows
}

TCsvLimits FieldLimits()
{
    return {};
}

TFeedTable::TFeedTable(TFeedSource& feed, const std::string& name, TFeedWarnings& warnings, TImportReport& report,
    bool required)
    : FName(feed.Describe(name)), FWarnings(warnings), FReport(report), FPoll(warnings.Options().cancel)
{
    auto source = feed.Table(name);
    if (!source && !required)
        return;
    if (!source)
        throw EImportError(FName + ": the feed has no " + name + ", which it needs");
    const TTableLimit limit = TableLimit(name);
    FRowLimit = limit.rows;
    FTable = name;
    source = std::make_unique<TLimitedSource>(std::move(source), limit.bytes,
        FName + ": the table is larger than " + ByteCount(limit.bytes) + " (the limit of " + name
            + "); the feed is refused");
    FReader.emplace(std::move(source), FName, 1 << 20, FieldLimits());
    if (!Next(true))
        throw EImportError(FName + ": the table is empty (no header line)");
    for (std::size_t i = 0; i < FReader->Fields().size(); ++i)
        FColumns.emplace(TidyName(FReader->Fields()[i]), static_cast<int>(i));
}

int TFeedTable::Column(const std::string& name) const
{
    const auto it = FColumns.find(name);
    return it == FColumns.end() ? -1 : it->second;
}

int TFeedTable::Need(const std::string& name) const
{
    const int column = Column(name);
    if (column < 0)
        throw EImportError(FName + ":1: the required column " + name + " is missing");
    return column;
}

bool TFeedTable::Next(bool header)
{
    if (!FReader)
        return false;
    while (true) {
        FPoll();
        try {
            if (!FReader->NextRecord())
                return false;
            if (++FRows > FRowLimit + 1) // the header is a record too
                throw EImportError(FName + ": the table has more than " + Thousands(FRowLimit) + " rows (the limit of "
                    + FTable + "); the feed is refused");
            if (header || !IsBlank())
                return true;
        } catch (const TCsvReader::ECsvRowError& e) {
            if (header)
                throw EImportError(e.what());
            if (e.Line() > FQuietUpTo)
                FWarnings.Add(Where(e.Line()), "malformed line skipped (text after the closing quote of a field)");
        } catch (const ECsvError& e) {
            throw EImportError(e.what());
        }
    }
}

std::string_view TFeedTable::Get(int column) const
{
    const auto& fields = FReader->Fields();
    if (column < 0 || static_cast<std::size_t>(column) >= fields.size())
        return {};
    return fields[static_cast<std::size_t>(column)];
}

// Feeds that are not UTF-8 are almost always Latin-1 (or its Windows form),
// and such text with accents is hardly ever valid UTF-8 by chance; so a
// field that is not valid UTF-8 is read as Latin-1, with one warning per
// table and a count in the summary. Refusing the file would lose a whole
// city over one accent.
std::string TFeedTable::Text(int column)
{
    const std::string_view raw = Get(column);
    if (IsUtf8(raw))
        return std::string(raw);
    if (FLatin1++ == 0)
        Warn("text that is not valid UTF-8 is read as Latin-1 (here and in any further such field of this table)");
    ++FReport.latin1Fields;
    return Latin1ToUtf8(raw);
}

bool TFeedTable::IsBlank() const
{
    const auto& fields = FReader->Fields();
    return std::all_of(fields.begin(), fields.end(), [](std::string_view field) {
        return field.find_first_not_of(" \t") == std::string_view::npos;
    });
}

} // namespace kestrova::import
