#include "import/PatternChoice.h"

#include "import/StopGrouping.h"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_set>

namespace kestrova::import {

namespace {

struct TCandidate {
    std::int32_t pattern = -1;
    TPatternUse use;
};

// The pattern most trips follow; ties: the longest, then the first seen.
template <typename TAccept>
TCandidate Best(const TPatternUses& uses, const TPatterns& patterns, TAccept accept)
{
    TCandidate best;
    for (const auto& [key, use] : uses) {
        const int direction = DirectionOfKey(key);
        const std::int32_t pattern = PatternOfKey(key);
        if (!accept(direction, pattern))
            continue;
        if (best.pattern < 0) {
            best = {pattern, use};
            continue;
        }
        const std::size_t length = patterns.stations[static_cast<std::size_t>(pattern)].size();
        const std::size_t bestLength = patterns.stations[static_cast<std::size_t>(best.pattern)].size();
        if (use.trips != best.use.trips ? use.trips > best.use.trips
                                        : length != bestLength ? length > bestLength : use.firstSeen < best.use.firstSeen)
            best = {pattern, use};
    }
    return best;
}

// True when a pattern runs against the given one: along the stations the
// two share, it mostly goes backwards.
bool RunsOtherWay(const std::vector<std::int32_t>& pattern, const std::vector<std::int32_t>& against)
{
    std::unordered_map<std::int32_t, std::size_t> position;
    for (std::size_t i = 0; i < against.size(); ++i)
        position.emplace(against[i], i);
    std::optional<std::size_t> last;
    int forward = 0;
    int backward = 0;
    for (const std::int32_t station : pattern) {
        const auto found = position.find(station);
        if (found == position.end())
            continue;
        if (last && found->second > *last)
            ++forward;
        else if (last && found->second < *last)
            ++backward;
        last = found->second;
    }
    return backward > forward;
}

TChosenLine ChooseLine(std::size_t route, const TPatternUses& uses, const TPatterns& patterns)
{
    const auto stations = [&](std::int32_t pattern) { return patterns.stations[static_cast<std::size_t>(pattern)]; };
    TChosenLine line{route, {}, {}};
    const bool directed = std::any_of(uses.begin(), uses.end(), [](const auto& entry) { return DirectionOfKey(entry.first) >= 0; });
    if (directed) {
        const TCandidate go = Best(uses, patterns, [](int direction, std::int32_t) { return direction == 0; });
        const TCandidate back = Best(uses, patterns, [](int direction, std::int32_t) { return direction == 1; });
        if (go.pattern >= 0)
            line.go = stations(go.pattern);
        if (back.pattern >= 0)
            (go.pattern >= 0 ? line.back : line.go) = stations(back.pattern);
    } else {
        const TCandidate go = Best(uses, patterns, [](int, std::int32_t) { return true; });
        line.go = stations(go.pattern);
        const TCandidate back = Best(uses, patterns, [&](int, std::int32_t pattern) {
            return pattern != go.pattern && RunsOtherWay(patterns.stations[static_cast<std::size_t>(pattern)], line.go);
        });
        if (back.pattern >= 0)
            line.back = stations(back.pattern);
    }
    return line;
}

} // namespace

std::vector<TChosenLine> ChooseLines(const TRoutes& routes, const TPatterns& patterns, TImportReport& report)
{
    std::vector<TChosenLine> chosen;
    for (std::size_t r = 0; r < routes.rows.size(); ++r) {
        const TPatternUses& uses = patterns.ofRoute[r];
        if (routes.trips[r] == 0) {
            report.noTrips.push_back(routes.rows[r].name);
            continue;
        }
        if (uses.empty()) {
            report.noStops.push_back(routes.rows[r].name);
            continue;
        }
        chosen.push_back(ChooseLine(r, uses, patterns));
    }
    return chosen;
}

void WarnAboutLeftOut(const std::vector<TChosenLine>& chosen, const std::vector<std::int32_t>& used,
    const TRoutes& routes, const TPatterns& patterns, const TStopGroups& groups, TFeedWarnings& warnings,
    TImportReport& report)
{
    const std::unordered_set<std::int32_t> kept(used.begin(), used.end());
    std::unordered_set<std::int32_t> leftOut;
    for (const TChosenLine& line : chosen) {
        if (line.back.empty() && line.go.front() != line.go.back()) {
            report.oneDirection.push_back(routes.rows[line.route].name);
            warnings.AddForRoute(routes, line.route, "only one direction has trips with two stops or more; the line has no return");
        }
        std::set<std::string> names;
        for (const auto& [key, use] : patterns.ofRoute[line.route])
            for (const std::int32_t g : patterns.stations[static_cast<std::size_t>(PatternOfKey(key))])
                if (!kept.count(g)) {
                    leftOut.insert(g);
                    names.insert(StationSpelling(groups.groups[static_cast<std::size_t>(g)]));
                }
        if (names.empty())
            continue;
        std::string list;
        std::size_t listed = 0;
        for (const std::string& name : names)
            if (listed++ < 10)
                list += (list.empty() ? "" : ", ") + name;
        if (names.size() > 10)
            list += ", \xE2\x80\xA6"; // …
        warnings.AddForRoute(routes, line.route, std::to_string(names.size()) + " stop(s) left out, served only by less common trip variants: " + list);
    }
    report.stopsLeftOut = leftOut.size();
}

} // namespace kestrova::import
