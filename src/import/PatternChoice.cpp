#include "import/PatternChoice.h"

#include "import/StopGrouping.h"
#include "import/TextRules.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace kestrova::import {

namespace {

// A variant adding at most this many stations, followed by at most this
// share of the route's trips, joins a line instead of becoming one.
constexpr std::size_t JoinedStopsAtMost = 3;
constexpr std::uint64_t JoinedSharePercent = 10;
// A local run of a line (it starts and ends at stations of the line running
// its way and stops at every station of the line in between, adding stops
// only between them), followed by at most this share of the route's trips,
// joins that line whatever the stations it adds.
constexpr std::uint64_t LocalRunSharePercent = 20;
// An extension of a line (it runs along the line, in its order, to one of
// its ends and goes on beyond it, or comes from beyond its start), followed
// by at most this share of the route's trips, joins that line at that end:
// a few trips a day running on past the terminus are no way of their own.
constexpr std::uint64_t ExtensionSharePercent = 5;
// A variant followed by at most this share of the route's trips whose
// stations of its own all lie on other routes' lines (a rush-hour run out
// along another route) is no line: those stations keep the other routes.
constexpr std::uint64_t PartTimeSharePercent = 5;

// A stop of one direction this close to a stop of the other is the same
// stop for pairing the two: the stops of a street's two sides often have
// names of their own.
constexpr double PairedWithinMetres = 150.0;

// Stations of a minor variant joined to a line: the main line (-1) or the
// variant line of that index; or left to another route, by its name.
struct TJoined {
    std::vector<std::int32_t> stations;
    std::ptrdiff_t line = -1;
    std::string otherRoute;
};

// For each station, the routes whose common patterns (more than
// PartTimeSharePercent of the route's trips, so never left to another
// route themselves) stop there, each once, in route order.
using TServedBy = std::unordered_map<std::int32_t, std::vector<std::size_t>>;

// How much a pattern is used: what the main pattern is chosen by. Its
// trips counted over the days each runs, so that the weekday run beats a
// weekend run of more trips a day (by trips when the feed has no calendar).
std::uint64_t Weight(const TPatternUse& use)
{
    return use.days;
}

// True when two stations are one for pairing a line's two directions: the
// same, or some place of one within PairedWithinMetres of some place of the
// other.
bool SameForPairing(std::int32_t a, std::int32_t b, const TStopGroups& groups)
{
    if (a == b)
        return true;
    const auto& x = groups.groups[static_cast<std::size_t>(a)].positions;
    const auto& y = groups.groups[static_cast<std::size_t>(b)].positions;
    return std::any_of(x.begin(), x.end(), [&](const auto& p) {
        return std::any_of(y.begin(), y.end(), [&](const auto& q) {
            return DistanceMetres(p.first, p.second, q.first, q.second) <= PairedWithinMetres;
        });
    });
}

struct TCandidate {
    std::int32_t pattern = -1;
    TPatternUse use;
};

const std::vector<std::int32_t>& StationsOf(const TPatterns& patterns, std::int32_t pattern)
{
    return patterns.stations[static_cast<std::size_t>(pattern)];
}

// Orders patterns by the keys of their stations (stop_ids), which do not
// depend on the row order: the last word on every tie between patterns.
bool KeysLess(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b, const TStopGroups& groups)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [&](std::int32_t x, std::int32_t y) {
        return groups.groups[static_cast<std::size_t>(x)].key < groups.groups[static_cast<std::size_t>(y)].key;
    });
}

// True when pattern a goes before pattern b among patterns that equally
// many trips follow: the longer, then by the keys of their stations.
bool BeforeOnTie(std::int32_t a, std::int32_t b, const TPatterns& patterns, const TStopGroups& groups)
{
    const auto& x = StationsOf(patterns, a);
    const auto& y = StationsOf(patterns, b);
    return x.size() != y.size() ? x.size() > y.size() : KeysLess(x, y, groups);
}

// The pattern most trips follow; ties: BeforeOnTie.
template <typename TAccept>
TCandidate Best(const TPatternUses& uses, const TPatterns& patterns, const TStopGroups& groups, TAccept accept)
{
    TCandidate best;
    for (const auto& [key, use] : uses) {
        const int direction = DirectionOfKey(key);
        const std::int32_t pattern = PatternOfKey(key);
        if (!accept(direction, pattern))
            continue;
        if (best.pattern < 0 || Weight(use) > Weight(best.use)
            || (Weight(use) == Weight(best.use) && BeforeOnTie(pattern, best.pattern, patterns, groups)))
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

// The return of an outbound pattern: of the patterns the accepted ones
// hold, the one that runs the outbound's way back, so that a route with
// two branches does not go out on one and come back on the other. Among
// the patterns at least half as common as the most common one (rarer runs
// are no line's return): the most common of those running from the
// outbound's end back to its start (the same stations, or ones within
// PairedWithinMetres); else the most common of those starting at its end,
// as two ways through a town centre both come back from the outbound's
// end; when none does, the one stopping at most of the outbound's stations,
// each station of its own counting a quarter against it (an extension that
// holds the whole outbound and a stretch beyond is not its way back; a bus
// stop across the street has a name of its own, so a true return has
// stations of its own too). Ties: the more common, then BeforeOnTie.
template <typename TAccept>
TCandidate ReturnOf(const std::vector<std::int32_t>& go, const TPatternUses& uses, const TPatterns& patterns,
    const TStopGroups& groups, TAccept accept)
{
    const TCandidate common = Best(uses, patterns, groups, accept);
    if (common.pattern < 0 || go.empty())
        return common;
    const std::unordered_set<std::int32_t> out(go.begin(), go.end());
    const auto candidate = [&](std::uint64_t key, const TPatternUse& use) {
        return accept(DirectionOfKey(key), PatternOfKey(key)) && Weight(use) * 2 >= Weight(common.use);
    };
    // The most common candidate whose ends pass the test, if any does.
    const auto mostCommon = [&](auto ends) {
        TCandidate most;
        for (const auto& [key, use] : uses) {
            const std::int32_t pattern = PatternOfKey(key);
            if (candidate(key, use) && ends(StationsOf(patterns, pattern))
                && (most.pattern < 0 || Weight(use) > Weight(most.use)
                    || (Weight(use) == Weight(most.use) && BeforeOnTie(pattern, most.pattern, patterns, groups))))
                most = {pattern, use};
        }
        return most;
    };
    const auto fromEnd = [&](const std::vector<std::int32_t>& stations) {
        return SameForPairing(stations.front(), go.back(), groups);
    };
    if (const TCandidate both = mostCommon([&](const std::vector<std::int32_t>& stations) {
            return fromEnd(stations) && SameForPairing(stations.back(), go.front(), groups);
        });
        both.pattern >= 0)
        return both;
    if (const TCandidate end = mostCommon(fromEnd); end.pattern >= 0)
        return end;
    TCandidate best;
    std::ptrdiff_t bestShared = 0;
    for (const auto& [key, use] : uses) {
        const std::int32_t pattern = PatternOfKey(key);
        if (!candidate(key, use))
            continue;
        const auto& stations = StationsOf(patterns, pattern);
        const std::unordered_set<std::int32_t> unique(stations.begin(), stations.end());
        // Four for a station of the outbound, less one for each of its own.
        const auto on = std::count_if(unique.begin(), unique.end(), [&](std::int32_t g) { return out.count(g) > 0; });
        const std::ptrdiff_t shared = 4 * on - (static_cast<std::ptrdiff_t>(unique.size()) - on);
        if (best.pattern < 0 || shared > bestShared
            || (shared == bestShared
                && (Weight(use) != Weight(best.use) ? Weight(use) > Weight(best.use)
                                                    : BeforeOnTie(pattern, best.pattern, patterns, groups)))) {
            best = {pattern, use};
            bestShared = shared;
        }
    }
    return best;
}

TChosenLine ChooseLine(std::size_t route, const TPatternUses& uses, const TPatterns& patterns, const TStopGroups& groups)
{
    TChosenLine line{route, {}, {}, {}, 0};
    const bool directed = std::any_of(uses.begin(), uses.end(), [](const auto& entry) { return DirectionOfKey(entry.first) >= 0; });
    if (directed) {
        const TCandidate go = Best(uses, patterns, groups, [](int direction, std::int32_t) { return direction == 0; });
        if (go.pattern >= 0)
            line.go = StationsOf(patterns, go.pattern);
        const TCandidate back = ReturnOf(line.go, uses, patterns, groups, [](int direction, std::int32_t) { return direction == 1; });
        if (back.pattern >= 0)
            (go.pattern >= 0 ? line.back : line.go) = StationsOf(patterns, back.pattern);
    } else {
        const TCandidate go = Best(uses, patterns, groups, [](int, std::int32_t) { return true; });
        line.go = StationsOf(patterns, go.pattern);
        const TCandidate back = ReturnOf(line.go, uses, patterns, groups, [&](int, std::int32_t pattern) {
            return pattern != go.pattern && RunsOtherWay(StationsOf(patterns, pattern), line.go);
        });
        if (back.pattern >= 0)
            line.back = StationsOf(patterns, back.pattern);
    }
    return line;
}

// What sets a variant apart from the main line, read from its outbound
// stations: the end it has of its own ("to Kings Plaza"), else the start it
// has of its own ("from Kings Plaza"), else the first station of its own
// that it passes on the way ("via Avenue J"). Made in English; LineName
// says it in the language of the city.
std::string VariantLabel(const TChosenLine& line, const std::unordered_set<std::int32_t>& onMain, const TStopGroups& groups)
{
    const auto name = [&](std::int32_t g) { return StationName(groups.groups[static_cast<std::size_t>(g)]); };
    const std::vector<std::int32_t>& stations = line.go.empty() ? line.back : line.go;
    if (!onMain.count(stations.back()))
        return "to " + name(stations.back());
    if (!onMain.count(stations.front()))
        return "from " + name(stations.front());
    for (const std::int32_t g : stations)
        if (!onMain.count(g))
            return "via " + name(g);
    return "to " + name(stations.back());
}

// Stations of a minor variant put into a line's sequence running its way:
// each after the station it follows on the variant; those it has before
// its first station on the sequence, just before that station (a short run
// starting at a stop of its own starts there, not at the line's start).
// Stations the sequence lacks but another line already serves are not
// added.
void JoinInto(std::vector<std::int32_t>& into, const std::vector<std::int32_t>& variant,
    const std::unordered_set<std::int32_t>& fresh)
{
    std::size_t at = 0;
    for (const std::int32_t g : variant) {
        const auto found = std::find(into.begin(), into.end(), g);
        if (found != into.end()) {
            at = static_cast<std::size_t>(found - into.begin());
            break;
        }
    }
    for (const std::int32_t g : variant) {
        auto found = std::find(into.begin() + static_cast<std::ptrdiff_t>(at), into.end(), g);
        if (found == into.end())
            found = std::find(into.begin(), into.end(), g);
        if (found != into.end()) {
            at = static_cast<std::size_t>(found - into.begin()) + 1;
            continue;
        }
        if (!fresh.count(g))
            continue;
        into.insert(into.begin() + static_cast<std::ptrdiff_t>(at), g);
        ++at;
    }
}

// True when a variant is a local run of a sequence: the stations of the
// sequence it stops at are, in order, a stretch of the sequence from the
// variant's first station to its last, so that it skips none and its own
// stops fall between them. A detour leaving out stations of the sequence is
// none.
bool LocalRunOf(const std::vector<std::int32_t>& variant, const std::vector<std::int32_t>& sequence)
{
    const std::unordered_set<std::int32_t> on(sequence.begin(), sequence.end());
    std::vector<std::int32_t> served;
    for (const std::int32_t g : variant)
        if (on.count(g))
            served.push_back(g);
    if (served.size() < 2 || served.front() != variant.front() || served.back() != variant.back())
        return false;
    // A loop passes a station twice: any stretch starting at the first may do.
    for (auto at = sequence.begin(); (at = std::find(at, sequence.end(), served.front())) != sequence.end(); ++at)
        if (static_cast<std::size_t>(sequence.end() - at) >= served.size() && std::equal(served.begin(), served.end(), at))
            return true;
    return false;
}

// True when a variant is an extension of a sequence: its stations are a
// stretch on the sequence, in its order, with stations off it at one end
// only, and the stretch reaches the sequence's end (stations off it after
// the stretch) or its start (stations off it before).
bool ExtensionOf(const std::vector<std::int32_t>& variant, const std::vector<std::int32_t>& sequence)
{
    std::unordered_map<std::int32_t, std::size_t> position;
    for (std::size_t i = sequence.size(); i-- > 0;)
        position[sequence[i]] = i; // the first pass of a loop
    const auto on = [&](std::int32_t g) { return position.count(g) > 0; };
    std::size_t first = 0;
    while (first < variant.size() && !on(variant[first]))
        ++first;
    std::size_t last = variant.size();
    while (last > first && !on(variant[last - 1]))
        --last;
    if (last - first < 2 || (first == 0) == (last == variant.size()))
        return false;
    for (std::size_t i = first; i < last; ++i)
        if (!on(variant[i]) || (i > first && position[variant[i]] <= position[variant[i - 1]]))
            return false;
    return first > 0 ? variant[first] == sequence.front() : variant[last - 1] == sequence.back();
}

// How a minor variant fits the sequence it joins: sharing most of its
// stations, as a local run of it, or as an extension of it.
enum class TFit { Shares, LocalRun, Extension };

struct TVariant {
    std::uint64_t key;
    std::uint64_t trips; // Weight of its use
};

// The trip variants of a route that serve stations its main line does not,
// as lines of their own. The variant most trips follow among those still
// adding a station becomes a line (ties: the one adding more stations,
// then BeforeOnTie), with the variant running the other way that serves
// most of the stations it adds, or stations of its own within
// PairedWithinMetres of them, as its return (ties: more trips, then BeforeOnTie); until every station is on a line. Variants within the
// stations already on a line (short turns) add nothing. own receives the
// count of stations each line adds.
std::vector<TChosenLine> VariantLines(TChosenLine& main, const TPatternUses& uses, const TPatterns& patterns,
    const TStopGroups& groups, const TRoutes& routes, const TServedBy& servedBy, std::vector<std::size_t>& own,
    std::vector<TJoined>& joined)
{
    std::uint64_t total = 0;
    for (const auto& [key, use] : uses)
        total += Weight(use);
    std::unordered_set<std::int32_t> onMain(main.go.begin(), main.go.end());
    onMain.insert(main.back.begin(), main.back.end());
    std::vector<TVariant> left;
    for (const auto& [key, use] : uses) {
        const auto& stations = StationsOf(patterns, PatternOfKey(key));
        if (std::any_of(stations.begin(), stations.end(), [&](std::int32_t g) { return !onMain.count(g); }))
            left.push_back({key, Weight(use)});
    }
    std::vector<TChosenLine> lines;
    std::unordered_set<std::int32_t> covered = onMain;
    const auto stationsOf = [&](const TVariant& v) -> const std::vector<std::int32_t>& {
        return StationsOf(patterns, PatternOfKey(v.key));
    };
    const auto tieBefore = [&](const TVariant& a, const TVariant& b) {
        return BeforeOnTie(PatternOfKey(a.key), PatternOfKey(b.key), patterns, groups);
    };
    while (true) {
        std::vector<std::size_t> added(left.size());
        std::optional<std::size_t> pick;
        for (std::size_t i = 0; i < left.size(); ++i) {
            std::unordered_set<std::int32_t> fresh;
            for (const std::int32_t g : stationsOf(left[i]))
                if (!covered.count(g))
                    fresh.insert(g);
            added[i] = fresh.size();
            if (!added[i])
                continue;
            if (!pick || left[i].trips > left[*pick].trips
                || (left[i].trips == left[*pick].trips
                    && (added[i] != added[*pick] ? added[i] > added[*pick] : tieBefore(left[i], left[*pick]))))
                pick = i;
        }
        if (!pick)
            break;
        const TVariant chosen = left[*pick];
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(*pick));
        std::unordered_set<std::int32_t> fresh;
        for (const std::int32_t g : stationsOf(chosen))
            if (!covered.count(g))
                fresh.insert(g);

        const int direction = DirectionOfKey(chosen.key);
        const auto otherWay = [&](const TVariant& v) {
            const int d = DirectionOfKey(v.key);
            return direction >= 0 && d >= 0 ? d != direction : RunsOtherWay(stationsOf(v), stationsOf(chosen));
        };
        // A station of a line near one it adds tells nothing: every variant
        // running the other way along the line stops there. Each station is
        // measured once, however many variants stop there.
        std::unordered_map<std::int32_t, bool> nearFresh;
        const auto pairsWithFresh = [&](std::int32_t g) {
            if (fresh.count(g))
                return true;
            if (covered.count(g))
                return false;
            const auto [at, added] = nearFresh.try_emplace(g, false);
            if (added)
                at->second = std::any_of(fresh.begin(), fresh.end(), [&](std::int32_t f) { return SameForPairing(g, f, groups); });
            return at->second;
        };
        std::optional<std::size_t> back;
        std::size_t backShares = 0;
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (!otherWay(left[i]))
                continue;
            const auto& stations = stationsOf(left[i]);
            const std::unordered_set<std::int32_t> unique(stations.begin(), stations.end());
            const auto shares = static_cast<std::size_t>(std::count_if(unique.begin(), unique.end(), pairsWithFresh));
            if (!shares)
                continue;
            if (!back || shares > backShares
                || (shares == backShares
                    && (left[i].trips != left[*back].trips ? left[i].trips > left[*back].trips : tieBefore(left[i], left[*back])))) {
                back = i;
                backShares = shares;
            }
        }
        // A minor variant is no line a rider tells apart: its stations join
        // the sequence (of the main line or a line made before) running its
        // way that shares most of its stations, and its return's likewise.
        // A local run of a line (see LocalRunOf) or an extension of it (see
        // ExtensionOf) joins that line, in the same way, when few enough
        // trips follow it.
        const bool minor = fresh.size() <= JoinedStopsAtMost && chosen.trips * 100 <= total * JoinedSharePercent;
        const bool localRun = chosen.trips * 100 <= total * LocalRunSharePercent;
        const bool extension = chosen.trips * 100 <= total * ExtensionSharePercent;
        if (minor || localRun || extension) {
            // The sequence to join: running the variant's way, sharing most
            // of its stations; one it is a local run or an extension of, when
            // it joins as that.
            const auto target = [&](const std::vector<std::int32_t>& variant, TFit fit) -> std::vector<std::int32_t>* {
                std::vector<std::int32_t>* best = nullptr;
                std::size_t bestShares = 0;
                const std::unordered_set<std::int32_t> unique(variant.begin(), variant.end());
                const auto consider = [&](std::vector<std::int32_t>& sequence) {
                    if (sequence.empty() || RunsOtherWay(variant, sequence))
                        return;
                    if ((fit == TFit::LocalRun && !LocalRunOf(variant, sequence))
                        || (fit == TFit::Extension && !ExtensionOf(variant, sequence)))
                        return;
                    const auto shares = static_cast<std::size_t>(std::count_if(unique.begin(), unique.end(),
                        [&](std::int32_t g) { return std::find(sequence.begin(), sequence.end(), g) != sequence.end(); }));
                    if (shares > bestShares) {
                        best = &sequence;
                        bestShares = shares;
                    }
                };
                consider(main.go);
                consider(main.back);
                for (TChosenLine& line : lines) {
                    consider(line.go);
                    consider(line.back);
                }
                return best;
            };
            TFit fit = TFit::Shares;
            std::vector<std::int32_t>* into = minor ? target(stationsOf(chosen), fit) : nullptr;
            if (!into && localRun) {
                fit = TFit::LocalRun;
                into = target(stationsOf(chosen), fit);
            }
            if (!into && extension) {
                fit = TFit::Extension;
                into = target(stationsOf(chosen), fit);
            }
            if (into) {
                const auto lineOf = [&](const std::vector<std::int32_t>* sequence) -> std::ptrdiff_t {
                    for (std::size_t k = 0; k < lines.size(); ++k)
                        if (sequence == &lines[k].go || sequence == &lines[k].back)
                            return static_cast<std::ptrdiff_t>(k);
                    return -1;
                };
                TJoined join{{}, lineOf(into), {}};
                for (const std::int32_t g : stationsOf(chosen))
                    if (fresh.count(g) && std::find(join.stations.begin(), join.stations.end(), g) == join.stations.end())
                        join.stations.push_back(g);
                JoinInto(*into, stationsOf(chosen), fresh);
                covered.insert(fresh.begin(), fresh.end());
                // A return with no line running its way stays among the
                // variants, so that a station of its own still gets a line.
                std::vector<std::int32_t>* backInto = back ? target(stationsOf(left[*back]), fit) : nullptr;
                if (backInto) {
                    const std::vector<std::int32_t> backStations = stationsOf(left[*back]);
                    left.erase(left.begin() + static_cast<std::ptrdiff_t>(*back));
                    std::unordered_set<std::int32_t> backFresh;
                    for (const std::int32_t g : backStations)
                        if (std::find(backInto->begin(), backInto->end(), g) == backInto->end()
                            && (fresh.count(g) || !covered.count(g)))
                            backFresh.insert(g);
                    JoinInto(*backInto, backStations, backFresh);
                    covered.insert(backFresh.begin(), backFresh.end());
                    for (const std::int32_t g : backStations)
                        if (backFresh.count(g)
                            && std::find(join.stations.begin(), join.stations.end(), g) == join.stations.end())
                            join.stations.push_back(g);
                }
                joined.push_back(std::move(join));
                continue;
            }
        }
        // A part-time run whose stations of its own other routes serve: the
        // route it is left to is the one serving most of them (ties: the
        // first route).
        if (chosen.trips * 100 <= total * PartTimeSharePercent) {
            std::unordered_map<std::size_t, std::size_t> serving;
            bool all = true;
            for (const std::int32_t g : fresh) {
                const auto found = servedBy.find(g);
                bool other = false;
                if (found != servedBy.end())
                    for (const std::size_t r : found->second)
                        if (r != main.route) {
                            ++serving[r];
                            other = true;
                        }
                all = all && other;
            }
            if (all) {
                std::size_t to = 0;
                std::size_t most = 0;
                for (const auto& [r, count] : serving)
                    if (count > most || (count == most && r < to)) {
                        to = r;
                        most = count;
                    }
                TJoined join{{}, -1, routes.rows[to].name};
                for (const std::int32_t g : stationsOf(chosen))
                    if (fresh.count(g) && std::find(join.stations.begin(), join.stations.end(), g) == join.stations.end())
                        join.stations.push_back(g);
                covered.insert(fresh.begin(), fresh.end());
                joined.push_back(std::move(join));
                continue;
            }
        }
        TChosenLine line{main.route, stationsOf(chosen), {}, {}, 0};
        if (back) {
            line.back = stationsOf(left[*back]);
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(*back));
        }
        // Outbound as the main line runs: direction 0, or without
        // direction_id the way the main line's outbound runs.
        const bool reversed = direction >= 0 ? direction == 1 : !main.go.empty() && RunsOtherWay(line.go, main.go);
        if (reversed && !line.back.empty())
            std::swap(line.go, line.back);
        covered.insert(line.go.begin(), line.go.end());
        covered.insert(line.back.begin(), line.back.end());
        line.variant = VariantLabel(line, onMain, groups);
        own.push_back(fresh.size());
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace

std::string LineName(const TChosenLine& line, const TRoutes& routes, TLanguage language)
{
    const std::string& name = routes.rows[line.route].name;
    if (line.variant.empty())
        return name;
    // A second variant of one label is numbered after the brackets, so that
    // it sorts after the first: "B41 (to Kings Plaza) 2".
    std::string number;
    if (line.number > 1) {
        number += ' ';
        number += std::to_string(line.number);
    }
    if (language != TLanguage::Chinese)
        return name + " (" + line.variant + ")" + number;
    // The label is made in English ("to ", "from ", "via " and a station);
    // the station's own name stays as the feed spells it.
    static constexpr std::pair<std::string_view, std::string_view> words[] = {
        {"to ", "\xE5\xBE\x80"},   // 往
        {"from ", "\xE8\x87\xAA"}, // 自
        {"via ", "\xE7\xBB\x8F"},  // 经
    };
    std::string label = line.variant;
    for (const auto& [english, chinese] : words)
        if (label.starts_with(english)) {
            label = std::string(chinese) + label.substr(english.size());
            break;
        }
    return name + "\xEF\xBC\x88" + label + "\xEF\xBC\x89" + number; // （ ）
}

std::vector<TChosenLine> ChooseLines(const TRoutes& routes, const TPatterns& patterns, const TStopGroups& groups,
    bool mainPatternOnly, TImportReport& report)
{
    std::vector<TChosenLine> chosen;
    std::set<std::string> names;
    for (const TRoute& route : routes.rows)
        names.insert(route.name);
    std::vector<TOfRoute<TVariantLine>> variantReport; // per route, what became lines
    std::vector<TOfRoute<TStopsJoined>> joinReport;    // per route, what joined which line
    TServedBy servedBy;
    if (!mainPatternOnly)
        for (std::size_t r = 0; r < routes.rows.size() && r < patterns.ofRoute.size(); ++r) {
            std::uint64_t total = 0;
            for (const auto& [key, use] : patterns.ofRoute[r])
                total += Weight(use);
            for (const auto& [key, use] : patterns.ofRoute[r]) {
                if (Weight(use) * 100 <= total * PartTimeSharePercent)
                    continue;
                for (const std::int32_t g : StationsOf(patterns, PatternOfKey(key))) {
                    std::vector<std::size_t>& by = servedBy[g];
                    if (by.empty() || by.back() != r)
                        by.push_back(r);
                }
            }
        }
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
        chosen.push_back(ChooseLine(r, uses, patterns, groups));
        if (mainPatternOnly)
            continue;
        std::vector<std::size_t> own;
        std::vector<TJoined> joined;
        const std::size_t mainAt = chosen.size() - 1;
        std::vector<TChosenLine> variants = VariantLines(chosen.back(), uses, patterns, groups, routes, servedBy, own, joined);
        TOfRoute<TVariantLine> made{routes.rows[r].name, {}};
        for (std::size_t v = 0; v < variants.size(); ++v) {
            TChosenLine& line = variants[v];
            // Two variants alike, or a route of that name: numbered apart.
            for (int n = 2; names.count(LineName(line, routes)); ++n)
                line.number = n;
            names.insert(LineName(line, routes));
            made.items.push_back({LineName(line, routes), own[v]});
            chosen.push_back(std::move(line));
            ++report.variantLineCount;
        }
        if (!made.items.empty())
            variantReport.push_back(std::move(made));
        TOfRoute<TStopsJoined> joins{routes.rows[r].name, {}};
        for (const TJoined& join : joined) {
            TStopsJoined stops;
            for (const std::int32_t g : join.stations)
                stops.stations.push_back(StationName(groups.groups[static_cast<std::size_t>(g)]));
            const TChosenLine& into = chosen[join.line < 0 ? mainAt : mainAt + 1 + static_cast<std::size_t>(join.line)];
            stops.line = join.otherRoute.empty() ? LineName(into, routes) : join.otherRoute;
            joins.items.push_back(std::move(stops));
        }
        if (!joins.items.empty())
            joinReport.push_back(std::move(joins));
    }
    const auto byRoute = [](const auto& a, const auto& b) {
        return NaturalLess(a.route, b.route) || (!NaturalLess(b.route, a.route) && a.route < b.route);
    };
    std::stable_sort(variantReport.begin(), variantReport.end(), byRoute);
    std::stable_sort(joinReport.begin(), joinReport.end(), byRoute);
    report.variantLines = std::move(variantReport);
    report.variantsJoined = std::move(joinReport);
    return chosen;
}

void WarnAboutLeftOut(const std::vector<TChosenLine>& chosen, const std::vector<std::int32_t>& used,
    const TRoutes& routes, const TPatterns& patterns, const TStopGroups& groups, TFeedWarnings& warnings,
    TImportReport& report)
{
    const std::unordered_set<std::int32_t> kept(used.begin(), used.end());
    std::unordered_set<std::int32_t> leftOut;
    for (const TChosenLine& line : chosen) {
        if (!line.variant.empty())
            continue; // the route's patterns are looked at with its main line
        if (line.back.empty() && line.go.front() != line.go.back()) {
            report.oneDirection.push_back(routes.rows[line.route].name);
            warnings.AddForRoute(routes, line.route, "only one direction has trips with two stops or more; the line has no return");
        }
        std::set<std::string> names;
        for (const auto& [key, use] : patterns.ofRoute[line.route])
            for (const std::int32_t g : patterns.stations[static_cast<std::size_t>(PatternOfKey(key))])
                if (!kept.count(g)) {
                    leftOut.insert(g);
                    names.insert(StationName(groups.groups[static_cast<std::size_t>(g)]));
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
