#include "import/StopGrouping.h"

#include "import/CancelPoll.h"
#include "import/TextRules.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace kestrova::import {

namespace {

// Sets of numbers 0..n-1 that can be joined.
class TUnionFind {
public:
    explicit TUnionFind(std::size_t size) : FParent(size)
    {
        for (std::size_t i = 0; i < size; ++i)
            FParent[i] = i;
    }
    std::size_t Find(std::size_t i)
    {
        while (FParent[i] != i) {
            FParent[i] = FParent[FParent[i]];
            i = FParent[i];
        }
        return i;
    }
    // Joins the sets of two roots; returns the root of the joined set.
    std::size_t Join(std::size_t a, std::size_t b)
    {
        FParent[b] = a;
        return a;
    }

private:
    std::vector<std::size_t> FParent;
};

// Entrances, nodes and boarding areas are not where riders board by name.
bool Boardable(const TStop& stop)
{
    return stop.locationType == 0 || stop.locationType == 1;
}

// The work one name's grouping may take, in distances computed: far more
// than any real city needs (a name used by a few hundred stops within the
// merge distance), far less than a feed made to stall the import asks for.
constexpr std::uint64_t MaxDistancesOfAName = 4'000'000;

// Joins the places of one spot (cells of side merge distance / sqrt 2, so
// that any two places of a cell lie within it): the grouping of a name whose
// exact grouping would cost more than MaxDistancesOfAName.
void JoinByCell(const std::vector<std::pair<double, double>>& spots, const std::vector<std::size_t>& first,
    double limit, TUnionFind& groups)
{
    const double side = limit / std::sqrt(2.0);
    const double latitudeStep = side / 111'320.0;
    std::map<std::pair<std::int64_t, std::int64_t>, std::size_t> cells;
    for (std::size_t s = 0; s < spots.size(); ++s) {
        const auto [lat, lon] = spots[s];
        const double longitudeStep = latitudeStep / std::max(0.01, std::cos(std::abs(lat) * 3.14159265358979323846 / 180.0));
        const std::pair<std::int64_t, std::int64_t> cell(static_cast<std::int64_t>(std::floor(lat / latitudeStep)),
            static_cast<std::int64_t>(std::floor(lon / longitudeStep)));
        const auto [it, added] = cells.emplace(cell, first[s]);
        if (!added) {
            const std::size_t a = groups.Find(it->second);
            const std::size_t b = groups.Find(first[s]);
            if (a != b)
                groups.Join(a, b);
        }
    }
}

// Joins places of one name: closest pairs first, a join only when the two
// groups stay within the merge distance throughout. Places at one position
// are one spot from the start (their distance, 0, would join them first
// anyway), so a name used by thousands of stops at one spot costs no more
// than one stop.
void JoinByName(const std::vector<TPlace>& places, const std::vector<std::size_t>& members, double limit,
    TUnionFind& groups, TCancelPoll& poll)
{
    std::vector<std::size_t> placed;
    std::vector<std::size_t> unplaced;
    for (const std::size_t u : members)
        (places[u].position ? placed : unplaced).push_back(u);
    const auto at = [&](std::size_t u) { return *places[u].position; };
    std::sort(placed.begin(), placed.end(), [&](std::size_t a, std::size_t b) { return at(a) < at(b); });

    // The distinct positions (spots), the first place at each, and the
    // places at each.
    std::vector<std::pair<double, double>> spots;
    std::vector<std::size_t> first;
    std::vector<std::size_t> count;
    for (const std::size_t u : placed) {
        if (!spots.empty() && spots.back() == at(u)) {
            groups.Join(groups.Find(first.back()), groups.Find(u));
            ++count.back();
            continue;
        }
        spots.push_back(at(u));
        first.push_back(u);
        count.push_back(1);
    }
    const auto metres = [&](std::size_t x, std::size_t y) {
        return DistanceMetres(spots[x].first, spots[x].second, spots[y].first, spots[y].second);
    };

    struct TPair {
        double metres;
        std::size_t a, b; // a before b in the spots' order
    };
    std::vector<TPair> pairs;
    std::uint64_t work = 0;
    bool exact = true;
    // A degree of latitude is at least this long, so rows further apart in
    // latitude cannot be within the limit.
    const double latitudeSpan = limit / 111'000.0;
    for (std::size_t i = 0; i < spots.size() && exact; ++i) {
        poll();
        for (std::size_t j = i + 1; j < spots.size() && spots[j].first - spots[i].first <= latitudeSpan; ++j) {
            if (++work > MaxDistancesOfAName) {
                exact = false;
                break;
            }
            const double d = metres(i, j);
            if (d <= limit)
                pairs.push_back({d, i, j});
        }
    }
    // Groups by the spot of their root: root place -> spots, places.
    std::unordered_map<std::size_t, std::vector<std::size_t>> held;
    std::unordered_map<std::size_t, std::size_t> size;
    for (std::size_t s = 0; s < spots.size(); ++s) {
        const std::size_t root = groups.Find(first[s]);
        held[root] = {s};
        size[root] = count[s];
    }
    if (exact) {
        // Ties go by position, never by row order.
        std::sort(pairs.begin(), pairs.end(), [](const TPair& x, const TPair& y) {
            return x.metres != y.metres ? x.metres < y.metres : x.a != y.a ? x.a < y.a : x.b < y.b;
        });
        for (const TPair& pair : pairs) {
            poll();
            const std::size_t a = groups.Find(first[pair.a]);
            const std::size_t b = groups.Find(first[pair.b]);
            if (a == b)
                continue;
            const auto& spotsA = held[a];
            const auto& spotsB = held[b];
            work += spotsA.size() * spotsB.size();
            if (work > MaxDistancesOfAName) {
                exact = false;
                break;
            }
            const bool close = std::all_of(spotsA.begin(), spotsA.end(), [&](std::size_t x) {
                return std::all_of(spotsB.begin(), spotsB.end(), [&](std::size_t y) { return metres(x, y) <= limit; });
            });
            if (!close)
                continue;
            const std::size_t root = groups.Join(a, b);
            const std::size_t other = root == a ? b : a;
            auto& into = held[root];
            auto& from = held[other];
            into.insert(into.end(), from.begin(), from.end());
            size[root] += size[other];
            held.erase(other);
            size.erase(other);
        }
    }
    if (!exact) {
        JoinByCell(spots, first, limit, groups);
        // Sizes of the groups as they now stand.
        size.clear();
        for (std::size_t s = 0; s < spots.size(); ++s)
            size[groups.Find(first[s])] += count[s];
    }
    if (unplaced.empty())
        return;
    // The largest group; ties: the one lying furthest south-west, so that
    // the choice does not follow the row order either.
    std::size_t target = unplaced.front();
    std::size_t best = 0;
    for (const std::size_t u : placed) {
        const std::size_t n = size[groups.Find(u)];
        if (n > best) {
            best = n;
            target = u;
        }
    }
    for (const std::size_t u : unplaced)
        groups.Join(groups.Find(target), groups.Find(u));
}

// In-station transfers join the stations of their two stops when the stops
// lie within the merge distance (a stop without a position of its own is
// where its place is).
void JoinByTransfers(const TStops& stops, const TPlaces& places, const std::vector<TTransfer>& transfers, double limit,
    TUnionFind& groups, TImportReport& report)
{
    for (const TTransfer& transfer : transfers) {
        const auto ua = places.ofStop[PlaceRowOf(stops, static_cast<std::size_t>(transfer.from))];
        const auto ub = places.ofStop[PlaceRowOf(stops, static_cast<std::size_t>(transfer.to))];
        if (ua < 0 || ub < 0)
            continue;
        const auto position = [&](std::int32_t stop, std::int32_t place) {
            const auto& own = stops.rows[static_cast<std::size_t>(stop)].position;
            return own ? own : places.rows[static_cast<std::size_t>(place)].position;
        };
        const auto pa = position(transfer.from, ua);
        const auto pb = position(transfer.to, ub);
        if (!pa || !pb || DistanceMetres(pa->first, pa->second, pb->first, pb->second) > limit)
            continue;
        const std::size_t ra = groups.Find(static_cast<std::size_t>(ua));
        const std::size_t rb = groups.Find(static_cast<std::size_t>(ub));
        if (ra != rb) {
            groups.Join(ra, rb);
            ++report.transferMerges;
        }
    }
}

} // namespace

std::size_t PlaceRowOf(const TStops& stops, std::size_t stop)
{
    const std::int32_t parent = stops.rows[stop].parent;
    if (parent >= 0 && stops.rows[static_cast<std::size_t>(parent)].locationType == 1)
        return static_cast<std::size_t>(parent);
    return stop;
}

TPlaces PlacesOfStops(const TStops& stops, TFeedWarnings& warnings, TImportReport& report)
{
    TPlaces places;
    places.ofStop.assign(stops.rows.size(), -1);
    const auto where = [&](std::size_t stop) { return stops.table + ":" + std::to_string(stops.lines[stop]); };
    for (std::size_t i = 0; i < stops.rows.size(); ++i) {
        const std::size_t place = PlaceRowOf(stops, i);
        if (!Boardable(stops.rows[i]) || places.ofStop[place] >= 0)
            continue;
        const std::string& name = stops.rows[place].name.empty() ? stops.rows[i].name : stops.rows[place].name;
        if (name.empty()) {
            warnings.Add(where(i), "stop without a name skipped");
            continue;
        }
        auto position = stops.rows[place].position ? stops.rows[place].position : stops.rows[i].position;
        if (!position && report.stopsWithoutPosition++ == 0)
            warnings.Add(where(place),
                "stop without a usable stop_lat/stop_lon (empty, not a number, out of range or 0,0); such a stop "
                "merges with the stops of its name wherever they are (all of them are counted in the summary)");
        places.ofStop[place] = static_cast<std::int32_t>(places.rows.size());
        places.rows.push_back({name, CornerKey(name), position});
    }
    return places;
}

TStopGroups GroupStops(const TStops& stops, const TPlaces& places, const std::vector<TTransfer>& transfers,
    double mergeDistance, TImportReport& report, const std::function<void()>& cancel)
{
    TCancelPoll poll(cancel);
    TUnionFind groups(places.rows.size());
    std::unordered_map<std::string, std::vector<std::size_t>> byKey;
    for (std::size_t u = 0; u < places.rows.size(); ++u)
        byKey[places.rows[u].key].push_back(u);
    for (const auto& [key, members] : byKey)
        JoinByName(places.rows, members, mergeDistance, groups, poll);
    JoinByTransfers(stops, places, transfers, mergeDistance, groups, report);

    TStopGroups result;
    std::vector<std::int32_t> groupOfRoot(places.rows.size(), -1);
    std::vector<std::int32_t> groupOfPlace(places.rows.size(), -1);
    for (std::size_t u = 0; u < places.rows.size(); ++u) {
        std::int32_t& group = groupOfRoot[groups.Find(u)];
        if (group < 0) {
            group = static_cast<std::int32_t>(result.groups.size());
            result.groups.emplace_back();
        }
        groupOfPlace[u] = group;
        TStopGroup& into = result.groups[static_cast<std::size_t>(group)];
        ++into.spellings[places.rows[u].name];
        if (places.rows[u].position)
            into.positions.push_back(*places.rows[u].position);
    }
    result.stationOfStop.assign(stops.rows.size(), -1);
    for (std::size_t i = 0; i < stops.rows.size(); ++i) {
        const std::int32_t place = places.ofStop[PlaceRowOf(stops, i)];
        if (Boardable(stops.rows[i]) && place >= 0)
            result.stationOfStop[i] = groupOfPlace[static_cast<std::size_t>(place)];
    }
    for (const auto& [id, row] : stops.index) {
        const std::int32_t group = result.stationOfStop[static_cast<std::size_t>(row)];
        if (group < 0)
            continue;
        std::string& key = result.groups[static_cast<std::size_t>(group)].key;
        if (key.empty() || id < key)
            key = id;
    }
    return result;
}

std::vector<std::string> NamesOfStation(const TStopGroup& group, bool all)
{
    struct TName {
        std::string key;
        std::string spelling;
        std::size_t places = 0; // using any spelling of the name
        std::size_t spellingPlaces = 0;
    };
    std::map<std::string, TName> byKey;
    for (const auto& [spelling, places] : group.spellings) {
        TName& name = byKey[CornerKey(spelling)];
        name.places += places;
        const bool better = places != name.spellingPlaces ? places > name.spellingPlaces
                            : spelling.size() != name.spelling.size() ? spelling.size() < name.spelling.size()
                                                                      : spelling > name.spelling;
        if (name.spelling.empty() || better) {
            name.spelling = spelling;
            name.spellingPlaces = places;
        }
    }
    std::vector<TName> names;
    for (auto& [key, name] : byKey) {
        name.key = MergeKey(name.spelling); // orders ties as it reads, whichever street comes first
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), [](const TName& a, const TName& b) {
        return a.places != b.places ? a.places > b.places : a.key < b.key;
    });
    // A stop search matches a part of the name, with ASCII letter case
    // ignored: a name inside another is found through it.
    const auto lower = [](std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return text;
    };
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string mine = lower(names[i].spelling);
        const bool inside = std::any_of(names.begin(), names.end(), [&](const TName& other) {
            const std::string theirs = lower(other.spelling);
            // Of two names that contain each other (the same letters), the
            // first one stays.
            return &other != &names[i] && theirs.find(mine) != std::string::npos
                && (theirs != mine || &other < &names[i]);
        });
        if (all || !inside)
            kept.push_back(names[i].spelling);
    }
    return kept;
}

std::string StationName(const TStopGroup& group)
{
    if (group.spellings.size() == 1)
        return group.spellings.begin()->first;
    std::string name;
    for (const std::string& part : NamesOfStation(group))
        name += (name.empty() ? "" : "/") + part;
    return name;
}

} // namespace kestrova::import
