/*
 * Names the used stations in two rounds. The first gives each station its plain name and collects
 * the stations by CornerKey; the second adds the serving lines to all but the best served station
 * of each key. Every kept name is entered in a shared set before the second round begins, so an
 * extended name cannot clash with any of them.
 */
#include "import/StationNaming.h"

#include "import/StopGrouping.h"
#include "import/TextRules.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace kestrova::import {

namespace {

// The names of the routes serving a station, in natural order, each once:
// "4 5 6". All of them, so that the name tells the station apart from
// another of its name served by one route more.
std::string ServingLines(const std::vector<std::size_t>& positions, const std::vector<TChosenLine>& chosen,
    const std::vector<std::size_t>& order, const TRoutes& routes)
{
    std::vector<std::string> serving;
    // A position leads through order to a chosen line, and from there to its route row.
    for (const std::size_t position : positions)
        serving.push_back(routes.rows[chosen[order[position]].route].name);
    // Names that NaturalLess ranks as equal fall back to byte order, so identical names end up
    // side by side, as unique needs.
    std::sort(serving.begin(), serving.end(), [](const std::string& a, const std::string& b) {
        return NaturalLess(a, b) || (!NaturalLess(b, a) && a < b);
    });
    serving.erase(std::unique(serving.begin(), serving.end()), serving.end());
    std::string lineNames;
    for (std::size_t k = 0; k < serving.size(); ++k)
        lineNames += (k ? " " : "") + serving[k];
    return lineNames;
}

} // namespace

std::vector<std::string> StationNames(const TUsedStations& used, const std::vector<TChosenLine>& chosen,
    const std::vector<std::size_t>& order, const TRoutes& routes, const TStopGroups& groups, TImportReport& report,
    TLanguage language)
{
    const bool chinese = language == TLanguage::Chinese;
    const std::string open = chinese ? "\xEF\xBC\x88" : " (";  // （
    const std::string close = chinese ? "\xEF\xBC\x89" : ")";  // ）
    const std::size_t count = used.groups.size();
    // at() throws for a missing group, so every group in used.groups needs an entry in linesAt.
    const auto linesAt = [&](std::size_t i) -> const std::vector<std::size_t>& { return used.linesAt.at(used.groups[i]); };
    std::vector<std::string> names(count);
    std::map<std::string, std::vector<std::size_t>> byKey;
    for (std::size_t i = 0; i < count; ++i) {
        const TStopGroup& group = groups.groups[static_cast<std::size_t>(used.groups[i])];
        names[i] = StationName(group);
        byKey[CornerKey(names[i])].push_back(i);
        if (group.spellings.size() > 1) {
            const std::vector<std::string> all = NamesOfStation(group, true);
            // Several spellings may still be one name to CornerKey; such a station is not reported
            // as joined.
            if (all.size() > 1)
                report.joinedNames.push_back({names[i], all});
        }
    }
    std::sort(report.joinedNames.begin(), report.joinedNames.end(),
        [](const TJoinedStation& a, const TJoinedStation& b) { return std::tie(a.name, a.from) < std::tie(b.name, b.from); });
    std::set<std::string> taken;
    std::vector<std::size_t> further;
    for (auto& [key, members] : byKey) {
        // The stable sort leaves equally served stations in index order, so the lower index keeps
        // the name.
        std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
            return linesAt(a).size() > linesAt(b).size();
        });
        taken.insert(key);
        // No member list is empty, as a key exists only once a station was added, so begin() + 1
        // is valid.
        further.insert(further.end(), members.begin() + 1, members.end());
    }
    // Back from key order to station order, which decides who gets the bare extended name and how
    // the renamings are listed.
    std::sort(further.begin(), further.end());
    for (const std::size_t i : further) {
        const std::string plain = names[i];
        const std::string lineNames = ServingLines(linesAt(i), chosen, order, routes);
        std::string name = plain + open + lineNames + close;
        // Two stations of one name may be served by the same lines: the first becomes "86 St (4 5
        // 6)", the next "86 St (4 5 6) 2".
        for (int n = 2; taken.count(CornerKey(name)); ++n)
            name = plain + open + lineNames + close + " " + std::to_string(n);
        taken.insert(CornerKey(name));
        names[i] = name;
        report.renamed.push_back({plain, name});
    }
    return names;
}

} // namespace kestrova::import
