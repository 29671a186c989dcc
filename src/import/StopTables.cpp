/*
 * Turns stops.txt and transfers.txt into rows that refer to each other by number instead of by id.
 * ReadStops comes first, since ReadTransfers resolves its ids through the index that ReadStops
 * builds. A stop's number is its position among the rows kept, so skipped rows leave no gaps.
 * Parents and transfers both hold such numbers, and reordering or removing rows afterwards would
 * break them.
 */
#include "import/StopTables.h"

#include "import/FeedTable.h"
#include "import/TextRules.h"

#include <cmath>

namespace kestrova::import {

// Works in two passes. The first fills rows, lines and parentIds in step, so one i means the same
// stop in all three; the second turns parent ids into numbers.
TStops ReadStops(TFeedTable& table)
{
    TStops stops;
    const int id = table.Need("stop_id");
    const int name = table.Need("stop_name");
    const int lat = table.Column("stop_lat");
    const int lon = table.Column("stop_lon");
    const int type = table.Column("location_type");
    const int parent = table.Column("parent_station");
    std::vector<std::string> parentIds;
    while (table.Next()) {
        const std::string stopId(TrimBlanks(table.Get(id)));
        if (stopId.empty()) {
            table.Warn("stop without stop_id skipped");
            continue;
        }
        if (stops.index.count(stopId)) {
            table.Warn("stop_id " + stopId + " given twice; the later row is skipped");
            continue;
        }
        TStop stop;
        stop.name = TidyName(table.Text(name));
        const auto la = ParseNumber<double>(table.Get(lat));
        const auto lo = ParseNumber<double>(table.Get(lon));
        // A position needs both numbers, in range. The pair 0, 0 counts as no position, but a
        // single zero is fine: 0, 12.5 is kept. A NaN fails the range tests.
        if (la && lo && std::abs(*la) <= 90.0 && std::abs(*lo) <= 180.0 && (*la != 0.0 || *lo != 0.0))
            stop.position = std::make_pair(*la, *lo);
        stop.locationType = ParseNumber<int>(table.Get(type)).value_or(0);
        // Must come before the push_back: the size is then the new row's own number, 0 for the
        // first stop.
        stops.index.emplace(stopId, static_cast<std::int32_t>(stops.rows.size()));
        stops.rows.push_back(std::move(stop));
        // Kept for the second pass, when the reader is already past this row.
        stops.lines.push_back(table.Reader().Line());
        parentIds.emplace_back(TrimBlanks(table.Get(parent)));
    }
    // Parents are looked up once every row is in: a parent may come after
    // its platforms.
    for (std::size_t i = 0; i < stops.rows.size(); ++i) {
        if (parentIds[i].empty())
            continue;
        const auto found = stops.index.find(parentIds[i]);
        // A stop naming itself as parent is handled like an unknown parent, so no stop points to
        // itself.
        if (found != stops.index.end() && found->second != static_cast<std::int32_t>(i))
            stops.rows[i].parent = found->second;
        else
            table.WarnAt(stops.lines[i], "unknown parent_station " + parentIds[i] + "; the stop stands alone");
    }
    stops.table = table.Name();
    return stops;
}

std::vector<TTransfer> ReadTransfers(TFeedTable& table, const TStops& stops)
{
    std::vector<TTransfer> transfers;
    const int from = table.Column("from_stop_id");
    const int to = table.Column("to_stop_id");
    const int type = table.Column("transfer_type");
    while (table.Next()) {
        const std::string_view fromId = TrimBlanks(table.Get(from));
        const std::string_view toId = TrimBlanks(table.Get(to));
        const std::string_view kind = TrimBlanks(table.Get(type));
        // These rows are dropped without a warning, unlike an unknown id below. The type is
        // compared as text, so "2" passes and "02" does not.
        if (fromId.empty() || toId.empty() || fromId == toId || !(kind.empty() || kind == "0" || kind == "2"))
            continue; // names no two stops (one between trips or routes only), or is timed or not possible
        const auto a = stops.index.find(fromId);
        const auto b = stops.index.find(toId);
        if (a == stops.index.end() || b == stops.index.end()) {
            table.Warn("transfer from " + std::string(fromId) + " to " + std::string(toId) + " names an unknown stop_id; ignored");
            continue;
        }
        transfers.push_back({a->second, b->second});
    }
    return transfers;
}

} // namespace kestrova::import
