#include "import/FeedNames.h"

#include "base/AsciiText.h"
#include "import/CsvReader.h"
#include "import/FeedSource.h"
#include "import/TextRules.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

namespace kestrova::import {

namespace {

// Names are cut to this many characters: a suggestion, not a page of text.
constexpr std::size_t MaxNameChars = 60;
// Rows read of each table: agency.txt of a real feed has a handful.
constexpr std::size_t MaxRows = 1000;
// Bytes read of each table, and the limits of a record: the suggestion is
// made at once, whatever the feed holds further on.
constexpr std::uint64_t MaxTableBytes = 256 << 10;
constexpr TCsvLimits NameLimits{16 << 10, 4 << 10};

// The first bytes of a table; its end as far as the reader is concerned.
class TPrefixSource : public TByteSource {
public:
    TPrefixSource(std::unique_ptr<TByteSource> source, std::uint64_t limit) : FSource(std::move(source)), FLeft(limit) {}
    std::size_t Read(char* buffer, std::size_t size) override
    {
        const std::size_t n = FSource->Read(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(size, FLeft)));
        FLeft -= n;
        return n;
    }

private:
    std::unique_ptr<TByteSource> FSource;
    std::uint64_t FLeft;
};

std::string Shortened(const std::string& text)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == MaxNameChars)
            return TidyName(text.substr(0, i));
    }
    return text;
}

// A field as a name: read as Latin-1 when it is not UTF-8, as the import
// reads it, with its blanks tidied.
std::string NameOf(std::string_view field)
{
    return Shortened(TidyName(IsUtf8(field) ? std::string(field) : Latin1ToUtf8(field)));
}

// The given columns of a table's rows; nothing when the feed lacks the table.
std::vector<std::map<std::string, std::string>> Rows(TFeedSource& feed, const std::string& table,
    const std::vector<std::string>& columns)
{
    std::vector<std::map<std::string, std::string>> rows;
    auto source = feed.Table(table);
    if (!source)
        return rows;
    TCsvReader reader(std::make_unique<TPrefixSource>(std::move(source), MaxTableBytes), feed.Describe(table), 1 << 16,
        NameLimits);
    std::map<std::string, std::size_t> where;
    try {
        if (!reader.NextRecord())
            return rows;
        for (std::size_t i = 0; i < reader.Fields().size(); ++i)
            where.emplace(std::string(TrimBlanks(reader.Fields()[i])), i);
        while (rows.size() < MaxRows && reader.NextRecord()) {
            std::map<std::string, std::string> row;
            for (const std::string& column : columns) {
                const auto found = where.find(column);
                if (found != where.end() && found->second < reader.Fields().size())
                    row[column] = NameOf(reader.Fields()[found->second]);
            }
            rows.push_back(std::move(row));
        }
    } catch (const ECsvError&) {
        // A table spoilt further on: the rows before the fault still count.
    }
    return rows;
}

// "America/Argentina/Buenos_Aires" -> "Buenos Aires"; nothing for the
// zones that name no place ("UTC", "Etc/GMT+3").
std::string PlaceOfTimeZone(const std::string& zone)
{
    const std::size_t slash = zone.rfind('/');
    if (slash == std::string::npos || zone.compare(0, 4, "Etc/") == 0)
        return {};
    std::string place = zone.substr(slash + 1);
    std::replace(place.begin(), place.end(), '_', ' ');
    return TidyName(place);
}

std::string FileStem(const std::string& feed)
{
    std::filesystem::path path(feed);
    if (!path.has_filename())
        path = path.parent_path(); // "feed/" names the folder "feed"
    std::string stem = path.filename().string();
    const std::string extension = LowerAscii(path.extension().string());
    if (extension == ".zip")
        stem = path.stem().string();
    return NameOf(stem);
}

} // namespace

TFeedNames SuggestFeedNames(const std::string& feed)
{
    TFeedNames names;
    std::vector<std::map<std::string, std::string>> agencies;
    std::vector<std::map<std::string, std::string>> info;
    try {
        auto source = TFeedSource::Open(feed);
        agencies = Rows(*source, "agency.txt", {"agency_name", "agency_timezone"});
        info = Rows(*source, "feed_info.txt", {"feed_publisher_name"});
    } catch (const std::exception&) {
        // No feed to read: the file name is all there is.
    }

    std::vector<std::string> agencyNames;
    for (auto& row : agencies) {
        const std::string& name = row["agency_name"];
        if (!name.empty() && std::find(agencyNames.begin(), agencyNames.end(), name) == agencyNames.end())
            agencyNames.push_back(name);
        if (names.province.empty())
            names.province = PlaceOfTimeZone(row["agency_timezone"]);
    }
    const std::string publisher = info.empty() ? std::string() : info.front()["feed_publisher_name"];
    if (agencyNames.size() == 1)
        names.city = agencyNames.front();
    else if (!publisher.empty())
        names.city = publisher;
    else if (!agencyNames.empty())
        names.city = agencyNames.front();
    else
        names.city = FileStem(feed);
    return names;
}

} // namespace kestrova::import
