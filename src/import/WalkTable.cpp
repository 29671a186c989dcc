/*
 * Works out which stations of the timetable a rider can walk between, and how long that takes.
 * Feed transfers are first read as pairs of stops, then lifted to pairs of city stations, where
 * repeated pairs are merged and barred ones removed. Free places in each station's list are filled
 * with neighbours found through a grid of cells. The timetable must already hold its patterns,
 * since they decide which stations take part.
 */
#include "import/WalkTable.h"

#include "import/CancelPoll.h"
#include "import/TextRules.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

namespace kestrova::import {

namespace {

// Metres in one degree of latitude, used to size the search cells.
constexpr double DegreeMetres = 111'320.0;

// Rounds up to whole seconds: 400 m becomes 520 m with the detour, 433.3 s at walking speed, so
// 434. Clamping comes before the cast, so that a very long distance still fits the integer.
std::int32_t WalkSeconds(double metres)
{
    const double seconds = std::ceil(metres * TWalkRules::Detour / TWalkRules::MetresPerSecond);
    return static_cast<std::int32_t>(std::clamp(seconds, 0.0, static_cast<double>(TWalkRules::MaxSeconds)));
}

struct TPosition {
    double lat = 0.0;
    double lon = 0.0;
};

} // namespace

std::vector<TFeedTransfer> ReadFeedTransfers(TFeedTable& table, const TStops& stops)
{
    std::vector<TFeedTransfer> transfers;
    const int from = table.Column("from_stop_id");
    const int to = table.Column("to_stop_id");
    const int type = table.Column("transfer_type");
    const int time = table.Column("min_transfer_time");
    // Without both stop columns the table is not read and the result is empty.
    while (from >= 0 && to >= 0 && table.Next()) {
        const auto a = stops.index.find(TrimBlanks(table.Get(from)));
        const auto b = stops.index.find(TrimBlanks(table.Get(to)));
        const std::string_view kindText = TrimBlanks(table.Get(type));
        const auto kind = kindText.empty() ? std::optional<int>(0) : ParseNumber<int>(kindText);
        if (a == stops.index.end() || b == stops.index.end() || !kind || *kind < 0 || *kind > 3)
            continue;
        TFeedTransfer transfer{a->second, b->second, *kind, std::nullopt};
        // A time that is missing, unreadable or negative leaves minTime unset but keeps the row;
        // BuildWalks then reckons a time itself. Longer times are cut to MaxSeconds.
        if (const auto seconds = ParseNumber<std::int32_t>(TrimBlanks(table.Get(time))); seconds && *seconds >= 0)
            transfer.minTime = std::min(*seconds, TWalkRules::MaxSeconds);
        transfers.push_back(transfer);
    }
    return transfers;
}

std::vector<TCityTimetable::TWalk> BuildWalks(const TCityTimetable& timetable, const TCityModel& city,
    const std::vector<TChosenLine>& chosen, const std::vector<std::size_t>& order, const TStops& stops,
    const TStopGroups& groups, const std::vector<TFeedTransfer>& transfers, const std::function<void()>& cancel)
{
    TCancelPoll poll(cancel);
    // The city's station of each stop group, as the lines list them.
    std::unordered_map<std::int32_t, std::int64_t> stationOfGroup;
    // The same pairing as in TTimetableBuilder::Build, first station kept. The two must agree,
    // because the station numbers in the patterns are compared with these.
    for (std::size_t k = 0; k < order.size() && k < city.lines.size(); ++k) {
        const TChosenLine& line = chosen[order[k]];
        for (std::size_t i = 0; i < line.go.size() && i < city.lines[k].go.size(); ++i)
            stationOfGroup.emplace(line.go[i], static_cast<std::int64_t>(city.lines[k].go[i]));
        for (std::size_t i = 0; i < line.back.size() && i < city.lines[k].back.size(); ++i)
            stationOfGroup.emplace(line.back[i], static_cast<std::int64_t>(city.lines[k].back[i]));
    }
    // Only stations timed trips stop at take part.
    std::set<std::int64_t> served;
    for (const auto& pattern : timetable.patterns)
        for (const std::int64_t station : pattern.stations)
            if (station >= 0)
                served.insert(station);
    // Tries the stop's own group, then once more with its parent, and gives -1 if neither leads to
    // a served station. A parent below 0 ends the search.
    const auto stationOfStop = [&](std::int32_t stop) -> std::int64_t {
        for (int hop = 0; hop < 2 && stop >= 0 && static_cast<std::size_t>(stop) < groups.stationOfStop.size(); ++hop) {
            const auto found = stationOfGroup.find(groups.stationOfStop[static_cast<std::size_t>(stop)]);
            if (found != stationOfGroup.end() && served.count(found->second))
                return found->second;
            stop = stops.rows[static_cast<std::size_t>(stop)].parent; // a parent station stands for its platforms
        }
        return -1;
    };

    // A station's position: the mean of its stops'.
    std::map<std::int64_t, std::pair<TPosition, std::size_t>> sums;
    // A station enters sums with its first placed stop, so the count divided by below is at least
    // 1. Stations without a placed stop stay out of the neighbour search and can get walks from
    // transfers alone.
    for (std::size_t i = 0; i < stops.rows.size(); ++i) {
        const auto& position = stops.rows[i].position;
        const std::int64_t station = position ? stationOfStop(static_cast<std::int32_t>(i)) : -1;
        if (station < 0)
            continue;
        auto& [sum, count] = sums[station];
        sum.lat += position->first;
        sum.lon += position->second;
        ++count;
    }
    // Filled from an ordered map, so placed is in station order and the result does not depend on
    // hashing.
    std::vector<std::pair<std::int64_t, TPosition>> placed;
    std::unordered_map<std::int64_t, TPosition> positionOf;
    for (const auto& [station, sum] : sums) {
        const TPosition at{sum.first.lat / static_cast<double>(sum.second), sum.first.lon / static_cast<double>(sum.second)};
        placed.emplace_back(station, at);
        positionOf.emplace(station, at);
    }
    const auto metres = [](const TPosition& a, const TPosition& b) { return DistanceMetres(a.lat, a.lon, b.lat, b.lon); };

    // transfers.txt: change times within a station, walks between two
    // (the shortest the feed gives for a pair), and pairs not to walk.
    std::map<std::int64_t, std::int32_t> changeTime;
    // Pairs have a direction: a row from a to b says nothing about b to a, for walks and bars
    // alike.
    std::map<std::pair<std::int64_t, std::int64_t>, std::int32_t> given;
    std::set<std::pair<std::int64_t, std::int64_t>> barred;
    for (const TFeedTransfer& transfer : transfers) {
        poll();
        const std::int64_t a = stationOfStop(transfer.from);
        const std::int64_t b = stationOfStop(transfer.to);
        if (a < 0 || b < 0)
            continue;
        // Stops of one station may give different change times; the longest is kept, so 120 and
        // 180 give 180. Walks between two stations keep the shortest instead.
        if (a == b) {
            if (transfer.kind != 3 && transfer.minTime)
                changeTime[a] = std::max(changeTime[a], *transfer.minTime);
            continue;
        }
        if (transfer.kind == 3) {
            barred.insert({a, b});
            continue;
        }
        // The feed's time comes first, then one reckoned from the distance, and UnknownTransfer if
        // either station has no position.
        std::int32_t seconds = TWalkRules::UnknownTransfer;
        const auto pa = positionOf.find(a);
        const auto pb = positionOf.find(b);
        if (transfer.minTime)
            seconds = *transfer.minTime;
        else if (pa != positionOf.end() && pb != positionOf.end())
            seconds = WalkSeconds(metres(pa->second, pb->second));
        const auto [it, added] = given.try_emplace({a, b}, seconds);
        if (!added)
            it->second = std::min(it->second, seconds);
    }
    // Done after the loop, so a bar wins over a timed row for the same pair wherever it stands in
    // the file.
    for (const auto& pair : barred)
        given.erase(pair);

    // Stations nearby, through cells of at least MaxMetres a side.
    double widest = 0.0;
    for (const auto& [station, at] : placed)
        widest = std::max(widest, std::abs(at.lat));
    const double latStep = TWalkRules::MaxMetres / DegreeMetres;
    const double lonStep = latStep / std::max(0.01, std::cos(std::min(widest, 89.0) * 3.14159265358979323846 / 180.0));
    // floor and not a plain cast, which would round towards zero and merge the cells on both sides
    // of it: -0.5 belongs to cell -1, not 0.
    const auto cellOf = [&](const TPosition& at) {
        return std::make_pair(static_cast<std::int64_t>(std::floor(at.lat / latStep)),
            static_cast<std::int64_t>(std::floor(at.lon / lonStep)));
    };
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::size_t>> cells;
    for (std::size_t i = 0; i < placed.size(); ++i)
        cells[cellOf(placed[i].second)].push_back(i);

    std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::int32_t>>> walksOf; // by seconds, transfers first
    for (const auto& [pair, seconds] : given)
        walksOf[pair.first].emplace_back(pair.second, seconds);
    // Quickest first, with the station number settling ties, so that cutting the list drops the
    // slowest walks.
    for (auto& [station, walks] : walksOf) {
        std::sort(walks.begin(), walks.end(), [](const auto& x, const auto& y) {
            return x.second != y.second ? x.second < y.second : x.first < y.first;
        });
        if (walks.size() > TWalkRules::MaxPerStation)
            walks.resize(TWalkRules::MaxPerStation);
    }
    // Each station looks for its own neighbours. A walk one way does not ensure the walk back, as
    // the other list may be full or the pair barred that way.
    for (const auto& [station, at] : placed) {
        poll();
        auto& walks = walksOf[station];
        if (walks.size() >= TWalkRules::MaxPerStation)
            continue;
        const auto [row, column] = cellOf(at);
        std::vector<std::pair<double, std::int64_t>> near;
        std::size_t looked = 0;
        for (std::int64_t dr = -1; dr <= 1; ++dr)
            for (std::int64_t dc = -1; dc <= 1; ++dc) {
                const auto cell = cells.find({row + dr, column + dc});
                if (cell == cells.end())
                    continue;
                for (const std::size_t j : cell->second) {
                    // The count runs on over all nine cells and includes the station itself and
                    // barred ones. The break leaves one cell, but once the limit is reached later
                    // cells stop at their first entry.
                    if (looked++ >= TWalkRules::MaxCandidates)
                        break;
                    const std::int64_t other = placed[j].first;
                    if (other == station || barred.count({station, other}))
                        continue;
                    const double d = metres(at, placed[j].second);
                    if (d <= TWalkRules::MaxMetres)
                        near.emplace_back(d, other);
                }
            }
        // By distance, then by station number where distances are equal.
        std::sort(near.begin(), near.end());
        for (const auto& [d, neighbour] : near) {
            if (walks.size() >= TWalkRules::MaxPerStation)
                break;
            // A named copy: a lambda may not capture a structured binding
            // in every compiler the project builds with.
            const std::int64_t other = neighbour;
            // A walk already taken from the transfers keeps its time, even where the distance
            // would give a shorter one.
            const bool known = std::any_of(walks.begin(), walks.end(), [&](const auto& walk) { return walk.first == other; });
            if (!known)
                walks.emplace_back(other, WalkSeconds(d));
        }
    }

    // Change times are added beside the walks and do not count towards MaxPerStation.
    std::vector<TCityTimetable::TWalk> out;
    for (const auto& [station, seconds] : changeTime)
        out.push_back({station, station, seconds});
    for (const auto& [station, walks] : walksOf)
        for (const auto& [other, seconds] : walks)
            out.push_back({station, other, seconds});
    // No two entries share both from and to: walks never lead to their own station, and repeats
    // were merged or skipped above. The order is therefore fully settled without a stable sort.
    std::sort(out.begin(), out.end(), [](const TCityTimetable::TWalk& x, const TCityTimetable::TWalk& y) {
        return x.from != y.from ? x.from < y.from : x.to < y.to;
    });
    return out;
}

} // namespace kestrova::import
