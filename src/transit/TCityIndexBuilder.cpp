#include "transit/TCityIndexBuilder.h"

#include "base/TSqlStatement.h"
#include "transit/CitySchema.h"
#include "transit/LineListText.h"
#include "transit/TDbQuery.h"
#include "transit/TSqliteConnection.h"
#include "transit/TransitErrors.h"
#include "transit/TransitStatements.h"

#include <sqlite3.h>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace kestrova {

namespace {

// The row's city reads as the city asked for (the records take it as CID).
bool HoldsCity(sqlite3_stmt* stmt, int column, std::int32_t cid)
{
    if (sqlite3_column_type(stmt, column) == SQLITE_INTEGER)
        return sqlite3_column_int64(stmt, column) == cid;
    try {
        return DbValueAsInteger(ReadDbValue(stmt, column)) == cid;
    } catch (const EConvertError&) {
        return false;
    }
}

// A column as a query object's AsString reads it; a number is written out
// into `scratch`. The view lasts until the next step.
std::string_view ColumnText(sqlite3_stmt* stmt, int column, std::string& scratch)
{
    const int type = sqlite3_column_type(stmt, column);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        scratch = DbValueAsString(ReadDbValue(stmt, column));
        return scratch;
    }
    if (type == SQLITE_NULL)
        return {};
    // The bytes of a text or blob as sqlite3_column_text gives them in a
    // UTF-8 file, but without the copy SQLite makes to add a NUL to a value
    // that still points into its page.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
    return bytes ? std::string_view(bytes, size) : std::string_view();
}

// The rows of a table by rowid: (rowid, row) pairs sorted.
template <typename Row>
std::vector<std::pair<std::int64_t, Row>> ByRowid(const std::vector<std::int64_t>& rowids)
{
    std::vector<std::pair<std::int64_t, Row>> byRowid(rowids.size());
    for (std::uint32_t row = 0; row < byRowid.size(); ++row)
        byRowid[row] = {rowids[row], Row(row)};
    std::sort(byRowid.begin(), byRowid.end());
    return byRowid;
}

// The reads of the two tables: one statement over the city each, whose rows
// the index keeps in the order it returns them. When a look-up's statement
// walks the same way, that order is its order too, and no second read is
// needed.
constexpr const char* StationRead = "select rowid, sid, cid, name, buses, areas from station where cid=?";
constexpr const char* LineRead = "select rowid, bid, cid, name, line1, line2, other from bus where cid=?";

} // namespace

// Where each row of a table (numbered in the order the build read them,
// which followed the plan of the table's read) falls in the walk of another
// plan: Key(a) < Key(b) when that walk meets row a before row b.
template <typename Row>
struct TCityIndexBuilder::TRanking {
    enum class Kind { ReadOrder, Rowid, Ranked } kind = Kind::ReadOrder;
    const std::vector<std::int64_t>* rowids = nullptr;
    std::vector<std::uint32_t> rank; // for Ranked, by row

    [[nodiscard]] std::uint32_t Count() const { return static_cast<std::uint32_t>(rowids->size()); }
    [[nodiscard]] std::int64_t Key(Row row) const
    {
        switch (kind) {
        case Kind::ReadOrder:
            return row.Value();
        case Kind::Rowid:
            return (*rowids)[row.Value()];
        case Kind::Ranked:
            return rank[row.Value()];
        }
        return row.Value();
    }
    // Every row, in that walk.
    [[nodiscard]] std::vector<Row> Rows() const
    {
        std::vector<Row> rows(rowids->size());
        if (kind == Kind::ReadOrder) {
            for (std::uint32_t row = 0; row < rows.size(); ++row)
                rows[row] = Row(row);
        } else if (kind == Kind::Rowid) {
            const auto byRowid = ByRowid<Row>(*rowids);
            for (std::size_t i = 0; i < rows.size(); ++i)
                rows[i] = byRowid[i].second;
        } else {
            for (std::uint32_t row = 0; row < rows.size(); ++row)
                rows[rank[row]] = Row(row);
        }
        return rows;
    }
};

TCityIndexBuilder::TCityIndexBuilder(TCityIndex& index, TSqliteConnection& connection)
    : FIndex(index)
    , FConnection(connection)
    , FDb(connection.Handle())
{
}

bool TCityIndexBuilder::Build()
{
    // Only reads: ending it with a rollback leaves the file as it was.
    const TSqlTransaction transaction(FDb);
    if (!CityTablesFit(FDb))
        return false;
    const std::optional<TPlans> plans = ReadPlans();
    if (!plans)
        return false;

    FIndex.FLikeLimit = sqlite3_limit(FDb, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    {
        TSqlStatement probe(FDb, "select x'41' like 'A'");
        FLikeMatchesBlobs = probe.Step() && sqlite3_column_int(probe.Get(), 0) == 1;
    }
    if (!ReadStations() || !ReadLines())
        return false;
    BuildStationLookups(*plans);
    BuildLineLookups(*plans);
    return true;
}

// The plan of every statement a look-up stands for, or none when one of
// them is not understood.
std::optional<TCityIndexBuilder::TPlans> TCityIndexBuilder::ReadPlans()
{
    TPlans plans;
    plans.stationBySid = PlanOrder(FConnection, stmt::StationByID);
    const TPlanOrder stationNameBySid = PlanOrder(FConnection, stmt::StationNameByID);
    plans.stationByName = PlanOrder(FConnection, stmt::StationByName);
    plans.stationByLetter = PlanOrder(FConnection, stmt::StationByLetter);
    plans.stationLike = PlanOrder(FConnection, stmt::StationLike);
    plans.lineByBid = PlanOrder(FConnection, stmt::LineByID);
    plans.lineByName = PlanOrder(FConnection, stmt::LineByName);
    plans.lineLike = PlanOrder(FConnection, stmt::LineLike);
    for (const TPlanOrder* order : std::initializer_list<const TPlanOrder*>{
             &plans.stationBySid, &stationNameBySid, &plans.stationByName, &plans.stationByLetter, &plans.stationLike,
          &plans.lineByBid, &plans.lineByName, &plans.lineLike}) {
        if (order->kind == TPlanOrder::Kind::Unknown)
            return std::nullopt;
    }
    // A stop's name by number is looked up by the stop look-up, so both
    // statements must walk alike.
    if (stationNameBySid.kind != plans.stationBySid.kind || stationNameBySid.orderBy != plans.stationBySid.orderBy)
        return std::nullopt;
    return plans;
}

// Reads every row of the city with `sql` (rowid, number, city, name, then
// the table's own columns), in the order the statement returns them: the
// shared columns here, the rest by `readRest(stmt, row, head)`. False when a
// row's city does not read as the city asked for.
template <typename Row, typename ReadRest>
bool TCityIndexBuilder::ReadRows(const char* sql, std::vector<std::int64_t>& rowids, ReadRest readRest)
{
    TSqlStatement read(FDb, sql);
    read.Bind(1, FIndex.FCityID);
    sqlite3_stmt* s = read.Get();
    while (read.Step()) {
        const Row row(static_cast<std::uint32_t>(rowids.size()));
        TRowHead head = ReadHead(s);
        if (!HoldsCity(s, 2, FIndex.FCityID))
            return false;
        readRest(s, row, head);
        rowids.push_back(sqlite3_column_int64(s, 0));
    }
    return true;
}

TCityIndexBuilder::TRowHead TCityIndexBuilder::ReadHead(sqlite3_stmt* s) const
{
    TRowHead head;
    const TDbValue number = ReadDbValue(s, 1);
    try {
        head.number = DbValueAsInteger(number);
    } catch (const EConvertError& e) {
        head.numberError = e.what();
    }
    if (number.kind == TDbValue::Kind::Integer && number.integer >= INT32_MIN && number.integer <= INT32_MAX)
        head.flags |= TCityIndex::Keyed;
    const int nameType = sqlite3_column_type(s, 3);
    if (nameType == SQLITE_TEXT || (nameType == SQLITE_BLOB && FLikeMatchesBlobs))
        head.flags |= TCityIndex::NameMatches;
    if (nameType == SQLITE_TEXT)
        head.flags |= TCityIndex::NameIsText;
    return head;
}

bool TCityIndexBuilder::ReadStations()
{
    FStationRead = PlanOrder(FConnection, StationRead);
    std::string scratch[3];
    return ReadRows<TStationRowId>(StationRead, FStationRowids,
                                   [&](sqlite3_stmt* s, TStationRowId row, TRowHead& head) {
        TCityIndex::TStationRow station;
        station.sid = head.number;
        station.flags = head.flags;
        if (head.numberError) {
            station.flags |= TCityIndex::SidError;
            FIndex.FStationErrors.emplace(row, std::move(*head.numberError));
        }
        if (sqlite3_column_type(s, 5) == SQLITE_TEXT)
            station.flags |= TCityIndex::AreasIsText;
        const std::string_view name = ColumnText(s, 3, scratch[0]);
        const std::string_view buses = ColumnText(s, 4, scratch[1]);
        const std::string_view areas = ColumnText(s, 5, scratch[2]);
        station.nameSize = static_cast<std::uint32_t>(name.size());
        station.busesSize = static_cast<std::uint32_t>(buses.size());
        station.areasSize = static_cast<std::uint32_t>(areas.size());
        station.text = FIndex.FArena.AddTexts({name, buses, areas});
        FIndex.FStations.push_back(station);
    });
}

bool TCityIndexBuilder::ReadLines()
{
    FLineRead = PlanOrder(FConnection, LineRead);
    std::string scratch[3];
    std::vector<std::int32_t> stops; // both directions'
    return ReadRows<TLineRowId>(LineRead, FLineRowids, [&](sqlite3_stmt* s, TLineRowId row, TRowHead& head) {
        TCityIndex::TLineRow line;
        line.bid = head.number;
        line.flags = head.flags;
        if (head.numberError) {
            line.flags |= TCityIndex::BidError;
            FIndex.FLineErrors.emplace(LineFieldKey(row, TCityIndex::BidError), std::move(*head.numberError));
        }
        // A stop list's numbers onto `stops`; how many it has.
        stops.clear();
        const auto load = [&](int column, std::uint8_t flag) {
            const std::size_t before = stops.size();
            if (std::optional<std::string> error = ReadLineListNumbers(ColumnText(s, column, scratch[1]), stops)) {
                line.flags |= flag;
                FIndex.FLineErrors.emplace(LineFieldKey(row, flag), std::move(*error));
            }
            return static_cast<std::uint32_t>(stops.size() - before);
        };
        line.goCount = load(4, TCityIndex::GoError);
        line.backCount = load(5, TCityIndex::BackError);
        line.stops = FIndex.FArena.AddNumbers(stops);
        const std::string_view name = ColumnText(s, 3, scratch[0]);
        const std::string_view other = ColumnText(s, 6, scratch[2]);
        line.nameSize = static_cast<std::uint32_t>(name.size());
        line.otherSize = static_cast<std::uint32_t>(other.size());
        line.text = FIndex.FArena.AddTexts({name, other});
        FIndex.FLines.push_back(line);
    });
}

template <typename Row>
TCityIndexBuilder::TRanking<Row> TCityIndexBuilder::Ranking(const TPlanOrder& order, const TPlanOrder& read,
                                                            const char* table,
                                                            const std::vector<std::int64_t>& rowids) const
{
    TRanking<Row> ranking;
    ranking.rowids = &rowids;
    // The same walk: the order the rows were read in.
    if (order.kind == read.kind && order.kind != TPlanOrder::Kind::Unknown && order.orderBy == read.orderBy)
        return ranking;
    if (order.kind == TPlanOrder::Kind::Rowid) {
        ranking.kind = TRanking<Row>::Kind::Rowid;
        return ranking;
    }
    // Another index: ask SQLite for its walk over the city.
    ranking.kind = TRanking<Row>::Kind::Ranked;
    const auto byRowid = ByRowid<Row>(rowids);
    ranking.rank.assign(rowids.size(), 0);
    std::vector<std::uint8_t> seen(rowids.size(), 0);
    TSqlStatement ordered(FDb, std::string("select rowid from ") + table + " where cid=? order by " + order.orderBy);
    ordered.Bind(1, FIndex.FCityID);
    std::uint32_t position = 0;
    while (ordered.Step()) {
        const std::int64_t rowid = sqlite3_column_int64(ordered.Get(), 0);
        const auto it = std::lower_bound(byRowid.begin(), byRowid.end(), std::pair(rowid, Row(0)));
        if (it == byRowid.end() || it->first != rowid || seen[it->second.Value()])
            throw EDatabaseError("the rows of the city changed while it was read");
        seen[it->second.Value()] = 1;
        ranking.rank[it->second.Value()] = position++;
    }
    if (position != rowids.size())
        throw EDatabaseError("the rows of the city changed while it was read");
    return ranking;
}

// The first row of each key in the walk of `ranking`, into `table`: rows go
// in in read order, and a later one takes the key over when the walk meets
// it first.
template <typename Row, typename HasKey, typename KeyOf, typename Hash>
void TCityIndexBuilder::FirstRows(TRowTable& table, const TRanking<Row>& ranking, HasKey hasKey, KeyOf keyOf,
                                  Hash hash)
{
    const std::uint32_t rows = ranking.Count();
    table.Reserve(rows);
    for (std::uint32_t value = 0; value < rows; ++value) {
        const Row row(value);
        if (!hasKey(row))
            continue;
        const auto key = keyOf(row);
        table.Upsert(
            hash(key), value, [&](std::uint32_t other) { return keyOf(Row(other)) == key; },
            [&](std::uint32_t other) { return ranking.Key(row) < ranking.Key(Row(other)); });
    }
}

// Groups the rows that have a key by their key, each group in the walk of
// `ranking`.
template <typename Row, typename HasKey, typename KeyOf>
void TCityIndexBuilder::Group(TCityIndex::TGroups<Row>& groups, const TRanking<Row>& ranking, HasKey hasKey,
                              KeyOf keyOf)
{
    const std::uint32_t rows = ranking.Count();
    std::vector<Row> first; // each group's first row read
    std::vector<std::uint32_t> count;
    std::vector<std::uint32_t> groupOf(rows); // group + 1, or 0 for none
    for (std::uint32_t value = 0; value < rows; ++value) {
        const Row row(value);
        if (!hasKey(row))
            continue;
        const std::string_view key = keyOf(row);
        const auto next = static_cast<std::uint32_t>(first.size());
        const auto [group, added] =
            groups.keys.Insert(TRowTable::Hash(key), next, [&](std::uint32_t g) { return keyOf(first[g]) == key; });
        if (added) {
            first.push_back(row);
            count.push_back(0);
        }
        ++count[group];
        groupOf[value] = group + 1;
    }
    groups.begin.assign(first.size() + 1, 0);
    for (std::size_t g = 0; g < first.size(); ++g)
        groups.begin[g + 1] = groups.begin[g] + count[g];
    groups.rows.resize(groups.begin.back());
    std::fill(count.begin(), count.end(), 0);
    for (std::uint32_t value = 0; value < rows; ++value) {
        if (groupOf[value] == 0)
            continue;
        const std::uint32_t g = groupOf[value] - 1;
        groups.rows[groups.begin[g] + count[g]++] = Row(value);
    }
    if (ranking.kind == TRanking<Row>::Kind::ReadOrder)
        return;
    // The lookup compares with a group's first row, which the walk may now
    // change; any row of the group has the group's key.
    std::vector<std::pair<std::int64_t, Row>> keyed;
    for (std::size_t g = 0; g < first.size(); ++g) {
        keyed.clear();
        for (std::uint32_t i = groups.begin[g]; i < groups.begin[g + 1]; ++i)
            keyed.emplace_back(ranking.Key(groups.rows[i]), groups.rows[i]);
        std::sort(keyed.begin(), keyed.end());
        for (std::size_t i = 0; i < keyed.size(); ++i)
            groups.rows[groups.begin[g] + i] = keyed[i].second;
    }
}

// The rows a name LIKE statement walks, in the walk of `ranking`, leaving
// out those whose name can never match.
template <typename Row, typename CanMatch>
std::vector<Row> TCityIndexBuilder::LikeOrder(const TRanking<Row>& ranking, CanMatch canMatch)
{
    std::vector<Row> order;
    for (const Row row : ranking.Rows()) {
        if (canMatch(row))
            order.push_back(row);
    }
    return order;
}

// The look-ups, each in the order of its statement's plan.
void TCityIndexBuilder::BuildStationLookups(const TPlans& plans)
{
    const TCityIndex& index = FIndex;
    const auto ranking = [&](const TPlanOrder& order) {
        return Ranking<TStationRowId>(order, FStationRead, "station", FStationRowids);
    };
    const auto has = [&index](std::uint8_t flag) {
        return [&index, flag](TStationRowId row) { return (index.Station(row).flags & flag) != 0; };
    };
    FirstRows(
        FIndex.FStationBySid, ranking(plans.stationBySid), has(TCityIndex::Keyed),
        [&](TStationRowId row) { return index.Station(row).sid; },
        [](std::int32_t key) { return TRowTable::Hash(key); });
    FirstRows(
        FIndex.FStationByName, ranking(plans.stationByName), has(TCityIndex::NameIsText),
        [&](TStationRowId row) { return index.Station(row).Name(); },
        [](std::string_view key) { return TRowTable::Hash(key); });
    Group(FIndex.FStationsByLetter, ranking(plans.stationByLetter), has(TCityIndex::AreasIsText),
          [&](TStationRowId row) { return index.Station(row).Areas(); });
    FIndex.FStationLikeOrder = LikeOrder(ranking(plans.stationLike), has(TCityIndex::NameMatches));
}

void TCityIndexBuilder::BuildLineLookups(const TPlans& plans)
{
    const TCityIndex& index = FIndex;
    const auto ranking = [&](const TPlanOrder& order) {
        return Ranking<TLineRowId>(order, FLineRead, "bus", FLineRowids);
    };
    const auto has = [&index](std::uint8_t flag) {
        return [&index, flag](TLineRowId row) { return (index.Line(row).flags & flag) != 0; };
    };
    FirstRows(
        FIndex.FLineByBid, ranking(plans.lineByBid), has(TCityIndex::Keyed),
        [&](TLineRowId row) { return index.Line(row).bid; }, [](std::int32_t key) { return TRowTable::Hash(key); });
    Group(FIndex.FLinesByName, ranking(plans.lineByName), has(TCityIndex::NameIsText),
          [&](TLineRowId row) { return index.Line(row).Name(); });
    FIndex.FLineLikeOrder = LikeOrder(ranking(plans.lineLike), has(TCityIndex::NameMatches));
}

} // namespace kestrova
