#include "import/AreaNaming.h"

#include "base/AsciiText.h"
#include "import/TextRules.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

namespace kestrova::import {

namespace {

// An area's name and the key that sorts it among the others.
using TArea = std::pair<std::string, std::string>;

constexpr const char* OtherKey = "2";

// The area of a line by the start of its name: bands of one hundred for
// numbers ("100–199"), the leading letters for names such as "M15" (as the
// feed spells them), and one more area for the rest. The key sorts the
// areas and is the same for prefixes in any letter case.
TArea PrefixArea(const std::string& name, bool chinese)
{
    const std::string suffix = chinese ? "\xE8\xB7\xAF" : ""; // 路
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9')
        ++digits;
    if (digits > 0) {
        const std::string number = name.substr(0, std::min<std::size_t>(digits, 9));
        const long band = std::stol(number) / 100;
        char key[32];
        std::snprintf(key, sizeof key, "0%09ld", band);
        const std::string from = band == 0 ? "1" : std::to_string(band * 100);
        return {from + "\xE2\x80\x93" + std::to_string(band * 100 + 99) + suffix, key};
    }
    std::size_t end = 0;
    while (end < name.size() && name[end] != ' ' && !(name[end] >= '0' && name[end] <= '9'))
        ++end;
    const std::size_t digit = end < name.size() && name[end] == ' ' ? end + 1 : end; // "BRT 1" as "BRT1"
    if (end > 0 && digit < name.size() && name[digit] >= '0' && name[digit] <= '9') {
        const std::string prefix = name.substr(0, end);
        std::string key(1, '1');
        key += MergeKey(prefix);
        return {prefix, std::move(key)};
    }
    return {chinese ? "\xE5\x85\xB6\xE4\xBB\x96\xE7\xBA\xBF\xE8\xB7\xAF" : "Other lines", OtherKey}; // 其他线路
}

TArea TypeArea(int type, bool chinese)
{
    struct TName {
        int type;
        const char* english;
        const char* chinese;
    };
    static const TName names[] = {
        {0, "Tram", "\xE6\x9C\x89\xE8\xBD\xA8\xE7\x94\xB5\xE8\xBD\xA6"},        // 有轨电车
        {1, "Metro", "\xE5\x9C\xB0\xE9\x93\x81"},                               // 地铁
        {2, "Rail", "\xE9\x93\x81\xE8\xB7\xAF"},                                // 铁路
        {3, "Bus", "\xE5\x85\xAC\xE4\xBA\xA4"},                                 // 公交
        {4, "Ferry", "\xE8\xBD\xAE\xE6\xB8\xA1"},                               // 轮渡
        {5, "Cable tram", "\xE7\xB4\xA2\xE9\x81\x93\xE7\x94\xB5\xE8\xBD\xA6"},  // 索道电车
        {6, "Aerial lift", "\xE7\xB4\xA2\xE9\x81\x93"},                         // 索道
        {7, "Funicular", "\xE7\xBC\x86\xE8\xBD\xA6"},                           // 缆车
        {11, "Trolleybus", "\xE6\x97\xA0\xE8\xBD\xA8\xE7\x94\xB5\xE8\xBD\xA6"}, // 无轨电车
        {12, "Monorail", "\xE5\x8D\x95\xE8\xBD\xA8"},                           // 单轨
    };
    // Extended route types come in hundreds: 100 rail, 200 coach, 400 urban
    // rail, 700 bus, 900 tram, 1000 water, 1300 aerial, 1400 funicular.
    int basic = type;
    if (type >= 100) {
        switch (type / 100) {
        case 1: case 3: basic = 2; break;
        case 2: case 7: case 8: basic = type / 100 == 8 ? 11 : 3; break;
        case 4: case 5: case 6: basic = 1; break;
        case 9: basic = 0; break;
        case 10: case 12: basic = 4; break;
        case 13: basic = 6; break;
        case 14: basic = 7; break;
        default: basic = -1;
        }
    }
    for (const TName& name : names)
        if (name.type == basic) {
            char key[16];
            std::snprintf(key, sizeof key, "%04d", basic);
            return {chinese ? name.chinese : name.english, key};
        }
    return {chinese ? "\xE5\x85\xB6\xE4\xBB\x96" : "Other", "9999"}; // 其他
}

bool SeveralAgencies(const std::vector<TChosenLine>& lines, const TRoutes& routes)
{
    std::set<std::size_t> agencies;
    for (const auto& line : lines)
        agencies.insert(routes.rows[line.route].agency);
    return agencies.size() > 1;
}

// True when the prefix areas tell the lines apart: more than one area, and
// not just numbered lines in one band against all the rest, which tells a
// rider nothing the names do not (the route type does).
bool PrefixesTellApart(const std::vector<TArea>& prefixes)
{
    std::set<std::string> groups;
    for (const TArea& area : prefixes)
        groups.insert(area.second);
    const bool numbersAndRest = groups.size() == 2 && groups.begin()->front() == '0' && *groups.rbegin() == OtherKey;
    return groups.size() >= 2 && !numbersAndRest;
}

} // namespace

TLineAreas NameAreas(const std::vector<TChosenLine>& lines, const TRoutes& routes, const TAgencies& agencies,
    TAreaMode mode, std::optional<TLanguage> language)
{
    if (!language) {
        std::size_t han = 0;
        for (const auto& line : lines)
            han += HasHan(routes.rows[line.route].name) || HasHan(routes.rows[line.route].longName);
        language = han * 2 > lines.size() ? TLanguage::Chinese : TLanguage::English;
    }
    const bool chinese = *language == TLanguage::Chinese;

    // The prefix area of each line, worked out once: both the automatic
    // choice and the prefix mode need it.
    std::vector<TArea> prefixes;
    const auto prefixAreas = [&]() -> const std::vector<TArea>& {
        if (prefixes.size() != lines.size())
            for (const auto& line : lines)
                prefixes.push_back(PrefixArea(routes.rows[line.route].name, chinese));
        return prefixes;
    };
    TLineAreas result;
    result.mode = mode;
    result.language = *language;
    if (mode == TAreaMode::Auto) {
        if (SeveralAgencies(lines, routes))
            result.mode = TAreaMode::Agency;
        else
            result.mode = PrefixesTellApart(prefixAreas()) ? TAreaMode::Prefix : TAreaMode::Type;
    }
    // Name prefixes that differ only in letter case are one area, named as
    // most of its lines spell it.
    std::map<std::string, std::map<std::string, std::size_t>> prefixSpellings;
    if (result.mode == TAreaMode::Prefix)
        for (const TArea& area : prefixAreas())
            ++prefixSpellings[area.second][area.first];
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TRoute& route = routes.rows[lines[i].route];
        TArea area;
        switch (result.mode) {
        case TAreaMode::Agency:
            // Sorted by name: the order of agency.txt's rows does not count.
            area = {agencies.names[route.agency], agencies.names[route.agency]};
            break;
        case TAreaMode::Prefix: {
            area = prefixAreas()[i];
            std::size_t most = 0;
            for (const auto& [spelling, count] : prefixSpellings[area.second])
                if (count > most) {
                    most = count;
                    area.first = spelling;
                }
            break;
        }
        default: area = TypeArea(route.type, chinese); break;
        }
        result.order.emplace(area.first, area.second);
        result.names.push_back(area.first);
    }
    return result;
}

TLanguage FeedLanguage(std::string_view feedLang, std::string_view agencyLang, const TRoutes& routes,
    const TStops& stops)
{
    for (const std::string_view code : {feedLang, agencyLang}) {
        std::string lower(TrimBlanks(code));
        for (char& c : lower)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (lower.empty() || lower == "mul" || lower == "und")
            continue;
        return lower.starts_with("zh") ? TLanguage::Chinese : TLanguage::English;
    }
    std::size_t han = 0;
    std::size_t all = 0;
    for (const TRoute& route : routes.rows) {
        han += HasHan(route.name) || HasHan(route.longName);
        ++all;
    }
    for (const TStop& stop : stops.rows) {
        han += HasHan(stop.name);
        ++all;
    }
    return han * 2 > all ? TLanguage::Chinese : TLanguage::English;
}

const char* AreaModeName(TAreaMode mode)
{
    return mode == TAreaMode::Agency ? "agency" : mode == TAreaMode::Prefix ? "prefix" : "type";
}

} // namespace kestrova::import
