#include "import/FeedNames.h"

#include "base/AsciiText.h"
#include "import/CsvReader.h"
#include "import/FeedSource.h"
#include "import/TextRules.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/tznames.h>

#include <algorithm>
#include <charconv>
#include <memory>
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

// The place a zone names in the fallback spelling of its id:
// "America/Argentina/Buenos_Aires" gives "Buenos Aires"; nothing for the
// zones that name no place ("UTC", "Etc/GMT+3").
std::string PlaceOfTimeZoneId(const std::string& zone)
{
    const std::size_t slash = zone.rfind('/');
    if (slash == std::string::npos || zone.compare(0, 4, "Etc/") == 0)
        return {};
    std::string place = zone.substr(slash + 1);
    std::replace(place.begin(), place.end(), '_', ' ');
    return TidyName(place);
}

// The place a zone is named after, as the language names it: ICU's
// exemplar city of the zone ("纽约" for America/New_York in Chinese).
// A zone ICU does not know falls back to the spelling of its id.
std::string PlaceOfTimeZone(const std::string& zone, TLanguage language)
{
    if (zone.empty() || zone.size() > 64)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString canonical;
    icu::TimeZone::getCanonicalID(icu::UnicodeString::fromUTF8(zone), canonical, status);
    if (U_FAILURE(status))
        return PlaceOfTimeZoneId(zone);
    const icu::Locale locale(language == TLanguage::Chinese ? "zh_CN" : "en");
    const std::unique_ptr<icu::TimeZoneNames> names(icu::TimeZoneNames::createInstance(locale, status));
    if (U_FAILURE(status) || !names)
        return PlaceOfTimeZoneId(zone);
    icu::UnicodeString place;
    names->getExemplarLocationName(canonical, place);
    std::string text;
    place.toUTF8String(text);
    return NameOf(text);
}

// The kinds of service a route_type tells (the basic types and the
// extended ones), in the words of each language.
struct TServiceKind {
    int id;
    const char* zh;
    const char* en;
};
constexpr TServiceKind Tram{0, "有轨电车", "Tram"};
constexpr TServiceKind Subway{1, "地铁", "Subway"};
constexpr TServiceKind Rail{2, "铁路", "Rail"};
constexpr TServiceKind Bus{3, "公交", "Bus"};
constexpr TServiceKind Ferry{4, "轮渡", "Ferry"};
constexpr TServiceKind CableTram{5, "缆索电车", "Cable Tram"};
constexpr TServiceKind AerialLift{6, "索道", "Aerial Lift"};
constexpr TServiceKind Funicular{7, "缆车", "Funicular"};
constexpr TServiceKind Trolleybus{11, "无轨电车", "Trolleybus"};
constexpr TServiceKind Monorail{12, "单轨", "Monorail"};

std::optional<TServiceKind> KindOfRouteType(int type)
{
    switch (type) {
    case 0: return Tram;
    case 1: return Subway;
    case 2: return Rail;
    case 3: return Bus;
    case 4: return Ferry;
    case 5: return CableTram;
    case 6: return AerialLift;
    case 7: return Funicular;
    case 11: return Trolleybus;
    case 12: return Monorail;
    default: break;
    }
    if (type == 405)
        return Monorail;
    if (type == 800)
        return Trolleybus;
    if (type >= 100 && type < 200)
        return Rail;
    if ((type >= 200 && type < 300) || (type >= 700 && type < 800))
        return Bus;
    if (type >= 400 && type < 500)
        return Subway;
    if (type >= 900 && type < 1000)
        return Tram;
    if ((type >= 1000 && type < 1100) || type == 1200)
        return Ferry;
    if (type >= 1300 && type < 1400)
        return AerialLift;
    if (type >= 1400 && type < 1500)
        return Funicular;
    return std::nullopt;
}

// The kind of service of a feed: the one kind of at least nine routes in
// ten (a subway with a shuttle bus is a subway); nothing for a mix, or
// for routes whose type tells nothing.
std::string KindOfService(const std::vector<int>& types, TLanguage language)
{
    std::map<int, std::size_t> counts;
    for (const int type : types)
        if (const auto kind = KindOfRouteType(type))
            ++counts[kind->id];
    for (const auto& [id, count] : counts) {
        if (count * 10 >= types.size() * 9) {
            const TServiceKind kind = *KindOfRouteType(id);
            return language == TLanguage::Chinese ? kind.zh : kind.en;
        }
    }
    return {};
}

// The words of a file's name: "gtfs_si" gives "gtfs si".
std::string WordsOf(const std::string& stem)
{
    std::string words = stem;
    std::replace_if(words.begin(), words.end(), [](char c) { return c == '_' || c == '-' || c == '.'; }, ' ');
    return TidyName(words);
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

TFeedNames NameFeed(const TFeedFacts& facts, TLanguage language, const std::vector<std::string>& taken)
{
    const bool chinese = language == TLanguage::Chinese;
    TFeedNames names;
    if (facts.agencies.size() == 1)
        names.operatorName = facts.agencies.front();
    else if (!facts.publisher.empty())
        names.operatorName = facts.publisher;
    else if (!facts.agencies.empty())
        names.operatorName = facts.agencies.front();

    const std::string place = PlaceOfTimeZone(facts.timeZone, language);
    const std::string kind = KindOfService(facts.routeTypes, language);
    names.province = place;
    // Chinese words follow a Chinese place without a space, not a Latin one.
    const bool latinEnd = !place.empty() && static_cast<unsigned char>(place.back()) < 0x80;
    if (!place.empty() && !kind.empty())
        names.city = Shortened(place + (chinese && !latinEnd ? "" : " ") + kind);
    else if (!names.operatorName.empty())
        names.city = names.operatorName;
    else
        names.city = facts.fileStem;

    const auto isTaken = [&taken](const std::string& name) {
        return std::find(taken.begin(), taken.end(), name) != taken.end();
    };
    if (isTaken(names.city)) {
        const std::string base = names.city;
        const std::string words = WordsOf(facts.fileStem);
        std::string differing;
        if (!words.empty() && words != base)
            differing = base + (chinese ? "\xEF\xBC\x88" + words + "\xEF\xBC\x89" : " (" + words + ")"); // （…）
        for (int n = 2; differing.empty() || isTaken(differing); ++n)
            differing = base + " " + std::to_string(n);
        names.city = differing;
    }
    return names;
}

TFeedNames SuggestFeedNames(const std::string& feed, TLanguage language, const std::vector<std::string>& taken)
{
    TFeedFacts facts;
    facts.fileStem = FileStem(feed);
    std::vector<std::map<std::string, std::string>> agencies;
    std::vector<std::map<std::string, std::string>> info;
    std::vector<std::map<std::string, std::string>> routes;
    try {
        auto source = TFeedSource::Open(feed);
        agencies = Rows(*source, "agency.txt", {"agency_name", "agency_timezone"});
        info = Rows(*source, "feed_info.txt", {"feed_publisher_name"});
        routes = Rows(*source, "routes.txt", {"route_type"});
    } catch (const std::exception&) {
        // No feed to read: the file name is all there is.
    }
    for (auto& row : agencies) {
        const std::string& name = row["agency_name"];
        if (!name.empty() && std::find(facts.agencies.begin(), facts.agencies.end(), name) == facts.agencies.end())
            facts.agencies.push_back(name);
        if (facts.timeZone.empty())
            facts.timeZone = row["agency_timezone"];
    }
    if (!info.empty())
        facts.publisher = info.front()["feed_publisher_name"];
    for (auto& row : routes) {
        int type = -1;
        const std::string& text = row["route_type"];
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), type);
        facts.routeTypes.push_back(error == std::errc() && end == text.data() + text.size() ? type : -1);
    }
    return NameFeed(facts, language, taken);
}

} // namespace kestrova::import
