#include "import/FeedTable.h"

#include "import/ImportError.h"
#include "import/TextRules.h"

#include <algorithm>

namespace kestrova::import {

TFeedTable::TFeedTable(TFeedSource& feed, const std::string& name, TFeedWarnings& warnings, TImportReport& report,
    bool required)
    : FName(feed.Describe(name)), FWarnings(warnings), FReport(report)
{
    auto source = feed.Table(name);
    if (!source && !required)
        return;
    if (!source)
        throw EImportError(FName + ": the feed has no " + name + ", which it needs");
    FReader.emplace(std::move(source), FName);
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
        try {
            if (!FReader->NextRecord())
                return false;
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
