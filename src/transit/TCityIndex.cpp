#include "transit/TCityIndex.h"

#include "transit/LineListText.h"
#include "transit/TSqliteConnection.h"
#include "transit/TransitErrors.h"
#include "transit/TransitStatements.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <numeric>

namespace kestrova {

namespace {

// A statement of its own (not the handle's cache), finalized on scope exit.
class TStatement {
public:
    TStatement(sqlite3* db, const std::string& sql)
        : FDb(db)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &FStmt, nullptr) != SQLITE_OK) {
            const std::string message = sqlite3_errmsg(db);
            sqlite3_finalize(FStmt);
            FStmt = nullptr;
            throw EDatabaseError(message);
        }
    }
    ~TStatement() { sqlite3_finalize(FStmt); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    void Bind(int index, std::int64_t value) { sqlite3_bind_int64(FStmt, index, value); }
    void Bind(int index, const std::string& text)
    {
        sqlite3_bind_text(FStmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    // True while a row is there; a failure throws.
    bool Step()
    {
        const int rc = sqlite3_step(FStmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw EDatabaseError(sqlite3_errmsg(FDb));
    }
    [[nodiscard]] sqlite3_stmt* Get() const { return FStmt; }
    [[nodiscard]] std::string Text(int column) const
    {
        const auto* bytes = sqlite3_column_text(FStmt, column);
        return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                                   static_cast<std::size_t>(sqlite3_column_bytes(FStmt, column)))
                     : std::string();
    }

private:
    sqlite3* FDb;
    sqlite3_stmt* FStmt = nullptr;
};

// One read transaction around a build, so the rows of both tables belong to
// the same state of the file.
class TReadTransaction {
public:
    explicit TReadTransaction(sqlite3* db)
        : FDb(db)
    {
        if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw EDatabaseError(sqlite3_errmsg(db));
    }
    ~TReadTransaction() { sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr); }
    TReadTransaction(const TReadTransaction&) = delete;
    TReadTransaction& operator=(const TReadTransaction&) = delete;

private:
    sqlite3* FDb;
};

std::string Upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

enum class Affinity { Integer, Text, Other };

// SQLite's rules for the affinity of a declared column type.
Affinity AffinityOf(std::string_view declared)
{
    const std::string type = Upper(declared);
    if (type.find("INT") != std::string::npos)
        return Affinity::Integer;
    if (type.find("CHAR") != std::string::npos || type.find("CLOB") != std::string::npos
        || type.find("TEXT") != std::string::npos)
        return Affinity::Text;
    return Affinity::Other;
}

struct TColumnNeed {
    const char* name;
    std::optional<Affinity> affinity; // none: only read, any type will do
};

// The table is an ordinary rowid table whose compared columns have the
// affinity and binary collation under which the in-memory comparisons equal
// SQLite's, and every column the statements name exists.
bool TableFits(sqlite3* db, const char* table, const std::vector<TColumnNeed>& needs)
{
    {
        TStatement schema(db, "select type, sql from sqlite_schema where name=? collate nocase");
        schema.Bind(1, std::string(table));
        if (!schema.Step() || schema.Text(0) != "table")
            return false;
        const std::string sql = Upper(schema.Text(1));
        if (sql.rfind("CREATE TABLE", 0) != 0 || sql.find("WITHOUT") != std::string::npos)
            return false;
        if (schema.Step())
            return false;
    }
    {
        TStatement columns(db, "select name from pragma_table_info(?)");
        columns.Bind(1, std::string(table));
        while (columns.Step()) {
            const std::string name = Upper(columns.Text(0));
            if (name == "ROWID" || name == "OID" || name == "_ROWID_")
                return false;
        }
    }
    for (const TColumnNeed& need : needs) {
        const char* declared = nullptr;
        const char* collation = nullptr;
        if (sqlite3_table_column_metadata(db, "main", table, need.name, &declared, &collation, nullptr, nullptr,
                                          nullptr)
            != SQLITE_OK)
            return false;
        if (!need.affinity)
            continue;
        if (AffinityOf(declared ? declared : "") != *need.affinity)
            return false;
        if (!collation || Upper(collation) != "BINARY")
            return false;
    }
    return true;
}

std::string QuoteName(std::string_view name)
{
    std::string out = "\"";
    for (const char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// The key columns of an index as ORDER BY terms, or none for an index on
// expressions.
std::optional<std::vector<std::pair<std::string, std::string>>> IndexKeys(sqlite3* db, const std::string& index)
{
    TStatement info(db, "select name, desc, coll, cid from pragma_index_xinfo(?) where key=1 order by seqno");
    info.Bind(1, index);
    std::vector<std::pair<std::string, std::string>> keys; // column, term
    while (info.Step()) {
        if (sqlite3_column_int(info.Get(), 3) < 0)
            return std::nullopt;
        const std::string column = info.Text(0);
        std::string term = QuoteName(column) + " COLLATE " + QuoteName(info.Text(2));
        if (sqlite3_column_int(info.Get(), 1) != 0)
            term += " DESC";
        keys.emplace_back(column, term);
    }
    if (keys.empty())
        return std::nullopt;
    return keys;
}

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

} // namespace

TCityIndex::TPlanOrder TCityIndex::PlanOrder(TSqliteConnection& connection, const char* sql)
{
    sqlite3* db = connection.Handle();
    TPlanOrder unknown;
    std::vector<std::string> details;
    {
        TStatement plan(db, std::string("explain query plan ") + sql);
        while (plan.Step())
            details.push_back(plan.Text(3));
    }
    if (details.size() != 1)
        return unknown;
    const std::string& detail = details.front();
    const auto startsWith = [&detail](std::string_view prefix) { return detail.rfind(prefix, 0) == 0; };

    // "SCAN t": the whole table in rowid order.
    if (startsWith("SCAN ") && detail.find(' ', 5) == std::string::npos)
        return {TPlanOrder::Kind::Rowid, {}};
    if (!startsWith("SCAN ") && !startsWith("SEARCH "))
        return unknown;
    // "SEARCH t USING INTEGER PRIMARY KEY (rowid=?)": at most one row.
    if (detail.find(" USING INTEGER PRIMARY KEY (rowid=?)") != std::string::npos
        && detail.size() == detail.find(" USING INTEGER PRIMARY KEY (rowid=?)") + 36)
        return {TPlanOrder::Kind::Rowid, {}};

    std::size_t at = detail.find(" USING INDEX ");
    std::size_t nameStart = at + 13;
    if (at == std::string::npos) {
        at = detail.find(" USING COVERING INDEX ");
        nameStart = at + 22;
    }
    if (at == std::string::npos)
        return unknown;
    std::string index;
    std::vector<std::string> constrained;
    if (startsWith("SCAN ")) {
        index = detail.substr(nameStart);
    } else {
        const std::size_t open = detail.rfind(" (");
        if (open == std::string::npos || open < nameStart || detail.back() != ')')
            return unknown;
        index = detail.substr(nameStart, open - nameStart);
        const std::string terms = detail.substr(open + 2, detail.size() - open - 3);
        std::size_t pos = 0;
        while (pos <= terms.size()) {
            std::size_t end = terms.find(" AND ", pos);
            if (end == std::string::npos)
                end = terms.size();
            const std::string term = terms.substr(pos, end - pos);
            if (term.size() < 3 || term.compare(term.size() - 2, 2, "=?") != 0)
                return unknown; // a range or anything else but equality
            constrained.push_back(Upper(term.substr(0, term.size() - 2)));
            pos = end + 5;
        }
    }
    const auto keys = IndexKeys(db, index);
    if (!keys)
        return unknown;
    // Every key column held equal: equal keys follow rowid order.
    const bool allEqual = std::all_of(keys->begin(), keys->end(), [&](const auto& key) {
        return std::find(constrained.begin(), constrained.end(), Upper(key.first)) != constrained.end();
    });
    if (allEqual)
        return {TPlanOrder::Kind::Rowid, {}};
    std::string orderBy;
    for (const auto& key : *keys)
        orderBy += key.second + ", ";
    return {TPlanOrder::Kind::Index, orderBy + "rowid"};
}

struct TCityIndex::TBuilder {
    TCityIndex& index;
    sqlite3* db;

    // A column as a query object's AsString reads it; a number is written
    // out into `scratch`. The view lasts until the next step.
    static std::string_view ColumnText(sqlite3_stmt* stmt, int column, std::string& scratch)
    {
        const int type = sqlite3_column_type(stmt, column);
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
            scratch = DbValueAsString(ReadDbValue(stmt, column));
            return scratch;
        }
        if (type == SQLITE_NULL)
            return {};
        // The bytes of a text or blob as sqlite3_column_text gives them in
        // a UTF-8 file, but without the copy SQLite makes to add a NUL to a
        // value that still points into its page.
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
        return bytes ? std::string_view(bytes, size) : std::string_view();
    }

    // Where each row of a table (numbered in the order the build read
    // them, which followed the plan `read`) falls in the walk of another
    // plan: Key(a) < Key(b) when that walk meets row a before row b.
    struct TRanking {
        enum class Kind { ReadOrder, Rowid, Ranked } kind = Kind::ReadOrder;
        const std::vector<std::int64_t>* rowids = nullptr;
        std::vector<std::uint32_t> rank; // for Ranked

        [[nodiscard]] std::int64_t Key(std::uint32_t row) const
        {
            switch (kind) {
            case Kind::ReadOrder:
                return row;
            case Kind::Rowid:
                return (*rowids)[row];
            case Kind::Ranked:
                return rank[row];
            }
            return row;
        }
        // Every row, in that walk.
        [[nodiscard]] std::vector<std::uint32_t> Rows() const
        {
            std::vector<std::uint32_t> rows(rowids->size());
            if (kind == Kind::ReadOrder) {
                std::iota(rows.begin(), rows.end(), 0U);
            } else if (kind == Kind::Rowid) {
                std::vector<std::pair<std::int64_t, std::uint32_t>> byRowid(rowids->size());
                for (std::uint32_t row = 0; row < byRowid.size(); ++row)
                    byRowid[row] = {(*rowids)[row], row};
                std::sort(byRowid.begin(), byRowid.end());
                for (std::size_t i = 0; i < rows.size(); ++i)
                    rows[i] = byRowid[i].second;
            } else {
                for (std::uint32_t row = 0; row < rows.size(); ++row)
                    rows[rank[row]] = row;
            }
            return rows;
        }
    };

    TRanking Ranking(const TPlanOrder& order, const TPlanOrder& read, const char* table,
                     const std::vector<std::int64_t>& rowids) const
    {
        TRanking ranking;
        ranking.rowids = &rowids;
        // The same walk: the order the rows were read in.
        if (order.kind == read.kind && order.kind != TPlanOrder::Kind::Unknown && order.orderBy == read.orderBy)
            return ranking;
        if (order.kind == TPlanOrder::Kind::Rowid) {
            ranking.kind = TRanking::Kind::Rowid;
            return ranking;
        }
        // Another index: ask SQLite for its walk over the city.
        ranking.kind = TRanking::Kind::Ranked;
        std::vector<std::pair<std::int64_t, std::uint32_t>> byRowid(rowids.size());
        for (std::uint32_t row = 0; row < rowids.size(); ++row)
            byRowid[row] = {rowids[row], row};
        std::sort(byRowid.begin(), byRowid.end());
        ranking.rank.assign(rowids.size(), 0);
        std::vector<std::uint8_t> seen(rowids.size(), 0);
        TStatement ordered(db, std::string("select rowid from ") + table + " where cid=? order by " + order.orderBy);
        ordered.Bind(1, index.FCityID);
        std::uint32_t position = 0;
        while (ordered.Step()) {
            const std::int64_t rowid = sqlite3_column_int64(ordered.Get(), 0);
            const auto it = std::lower_bound(byRowid.begin(), byRowid.end(), std::pair(rowid, std::uint32_t{0}));
            if (it == byRowid.end() || it->first != rowid || seen[it->second])
                throw EDatabaseError("the rows of the city changed while it was read");
            seen[it->second] = 1;
            ranking.rank[it->second] = position++;
        }
        if (position != rowids.size())
            throw EDatabaseError("the rows of the city changed while it was read");
        return ranking;
    }

    // The first row of each key in the walk of `ranking`, into `table`:
    // rows go in in read order, and a later one takes the key over when
    // the walk meets it first.
    template <typename HasKey, typename KeyOf, typename Hash>
    static void FirstRows(TRowTable& table, std::size_t rows, const TRanking& ranking, HasKey hasKey, KeyOf keyOf,
                          Hash hash)
    {
        table.Reserve(rows);
        for (std::uint32_t row = 0; row < rows; ++row) {
            if (!hasKey(row))
                continue;
            const auto key = keyOf(row);
            table.Upsert(
                hash(key), row, [&](std::uint32_t other) { return keyOf(other) == key; },
                [&](std::uint32_t other) { return ranking.Key(row) < ranking.Key(other); });
        }
    }

    // Groups the rows that have a key by their key, each group in the walk
    // of `ranking`.
    template <typename HasKey, typename KeyOf>
    static void Group(TGroups& groups, std::size_t rows, const TRanking& ranking, HasKey hasKey, KeyOf keyOf)
    {
        std::vector<std::uint32_t> first; // each group's first row read
        std::vector<std::uint32_t> count;
        std::vector<std::uint32_t> groupOf(rows);
        for (std::uint32_t row = 0; row < rows; ++row) {
            if (!hasKey(row))
                continue;
            const std::string_view key = keyOf(row);
            const auto next = static_cast<std::uint32_t>(first.size());
            const auto [group, added] = groups.keys.Insert(
                TRowTable::Hash(key), next, [&](std::uint32_t g) { return keyOf(first[g]) == key; });
            if (added) {
                first.push_back(row);
                count.push_back(0);
            }
            ++count[group];
            groupOf[row] = group + 1;
        }
        groups.begin.assign(first.size() + 1, 0);
        for (std::size_t g = 0; g < first.size(); ++g)
            groups.begin[g + 1] = groups.begin[g] + count[g];
        groups.rows.resize(groups.begin.back());
        std::fill(count.begin(), count.end(), 0);
        for (std::uint32_t row = 0; row < rows; ++row) {
            if (groupOf[row] == 0)
                continue;
            const std::uint32_t g = groupOf[row] - 1;
            groups.rows[groups.begin[g] + count[g]++] = row;
        }
        if (ranking.kind == TRanking::Kind::ReadOrder)
            return;
        // The lookup compares with a group's first row, which the walk
        // may now change; any row of the group has the group's key.
        std::vector<std::pair<std::int64_t, std::uint32_t>> keyed;
        for (std::size_t g = 0; g < first.size(); ++g) {
            keyed.clear();
            for (std::uint32_t i = groups.begin[g]; i < groups.begin[g + 1]; ++i)
                keyed.emplace_back(ranking.Key(groups.rows[i]), groups.rows[i]);
            std::sort(keyed.begin(), keyed.end());
            for (std::size_t i = 0; i < keyed.size(); ++i)
                groups.rows[groups.begin[g] + i] = keyed[i].second;
        }
    }
};

std::shared_ptr<const TCityIndex> TCityIndex::Build(TSqliteConnection& connection, std::int32_t cid)
{
    auto index = std::make_shared<TCityIndex>();
    index->FCityID = cid;
    sqlite3* db = connection.Handle();
    const TReadTransaction transaction(db);
    TBuilder builder{*index, db};

    {
        TStatement encoding(db, "pragma encoding");
        if (!encoding.Step() || encoding.Text(0) != "UTF-8")
            return index;
    }
    const bool stationFits = TableFits(db, "station",
                                       {{"sid", Affinity::Integer}, {"cid", Affinity::Integer},
                                        {"name", Affinity::Text}, {"areas", Affinity::Text}, {"buses", {}}});
    const bool busFits = TableFits(db, "bus",
                                   {{"bid", Affinity::Integer}, {"cid", Affinity::Integer}, {"name", Affinity::Text},
                                    {"line1", {}}, {"line2", {}}, {"other", {}}});
    if (!stationFits || !busFits)
        return index;

    const TPlanOrder stationBySid = PlanOrder(connection, stmt::StationByID);
    const TPlanOrder stationNameBySid = PlanOrder(connection, stmt::StationNameByID);
    const TPlanOrder stationByName = PlanOrder(connection, stmt::StationByName);
    const TPlanOrder stationByLetter = PlanOrder(connection, stmt::StationByLetter);
    const TPlanOrder stationLike = PlanOrder(connection, stmt::StationLike);
    const TPlanOrder lineByBid = PlanOrder(connection, stmt::LineByID);
    const TPlanOrder lineByName = PlanOrder(connection, stmt::LineByName);
    const TPlanOrder lineLike = PlanOrder(connection, stmt::LineLike);
    for (const TPlanOrder* order :
         {&stationBySid, &stationNameBySid, &stationByName, &stationByLetter, &stationLike, &lineByBid, &lineByName,
          &lineLike}) {
        if (order->kind == TPlanOrder::Kind::Unknown)
            return index;
    }
    if (stationNameBySid.kind != stationBySid.kind || stationNameBySid.orderBy != stationBySid.orderBy)
        return index;

    index->FLikeLimit = sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    bool likeMatchesBlobs = false;
    {
        TStatement probe(db, "select x'41' like 'A'");
        likeMatchesBlobs = probe.Step() && sqlite3_column_int(probe.Get(), 0) == 1;
    }
    const auto nameCanMatch = [likeMatchesBlobs](int type) {
        return type == SQLITE_TEXT || (type == SQLITE_BLOB && likeMatchesBlobs);
    };

    // Stops: one statement over the city, kept in the order it returns
    // them. When a look-up's statement walks the same way, that order is
    // its order too, and no second read is needed.
    static constexpr const char* StationRead = "select rowid, sid, cid, name, buses, areas from station where cid=?";
    const TPlanOrder stationRead = PlanOrder(connection, StationRead);
    std::vector<std::int64_t> stationRowids;
    {
        std::string scratch[3];
        TStatement read(db, StationRead);
        read.Bind(1, cid);
        sqlite3_stmt* s = read.Get();
        while (read.Step()) {
            const auto row = static_cast<std::uint32_t>(index->FStations.size());
            TStationRow station;
            const TDbValue sid = ReadDbValue(s, 1);
            try {
                station.sid = DbValueAsInteger(sid);
            } catch (const EConvertError& e) {
                station.flags |= SidError;
                index->FStationErrors.emplace(row, e.what());
            }
            if (sid.kind == TDbValue::Kind::Integer && sid.integer >= INT32_MIN && sid.integer <= INT32_MAX)
                station.flags |= Keyed;
            if (!HoldsCity(s, 2, cid))
                return index;
            const int nameType = sqlite3_column_type(s, 3);
            if (nameCanMatch(nameType))
                station.flags |= NameMatches;
            if (nameType == SQLITE_TEXT)
                station.flags |= NameIsText;
            if (sqlite3_column_type(s, 5) == SQLITE_TEXT)
                station.flags |= AreasIsText;
            const std::string_view name = TBuilder::ColumnText(s, 3, scratch[0]);
            const std::string_view buses = TBuilder::ColumnText(s, 4, scratch[1]);
            const std::string_view areas = TBuilder::ColumnText(s, 5, scratch[2]);
            station.nameSize = static_cast<std::uint32_t>(name.size());
            station.busesSize = static_cast<std::uint32_t>(buses.size());
            station.areasSize = static_cast<std::uint32_t>(areas.size());
            station.text = index->FArena.AddTexts({name, buses, areas});
            stationRowids.push_back(sqlite3_column_int64(s, 0));
            index->FStations.push_back(station);
        }
    }

    // Lines, the same way.
    static constexpr const char* LineRead = "select rowid, bid, cid, name, line1, line2, other from bus where cid=?";
    const TPlanOrder lineRead = PlanOrder(connection, LineRead);
    std::vector<std::int64_t> lineRowids;
    {
        std::string scratch[3];
        std::vector<std::int32_t> stops; // both directions'
        TStatement read(db, LineRead);
        read.Bind(1, cid);
        sqlite3_stmt* s = read.Get();
        while (read.Step()) {
            const auto row = static_cast<std::uint32_t>(index->FLines.size());
            TLineRow line;
            const TDbValue bid = ReadDbValue(s, 1);
            try {
                line.bid = DbValueAsInteger(bid);
            } catch (const EConvertError& e) {
                line.flags |= BidError;
                index->FLineErrors.emplace(row * 8 + BidError, e.what());
            }
            if (bid.kind == TDbValue::Kind::Integer && bid.integer >= INT32_MIN && bid.integer <= INT32_MAX)
                line.flags |= Keyed;
            if (!HoldsCity(s, 2, cid))
                return index;
            const int nameType = sqlite3_column_type(s, 3);
            if (nameCanMatch(nameType))
                line.flags |= NameMatches;
            if (nameType == SQLITE_TEXT)
                line.flags |= NameIsText;
            stops.clear();
            const auto load = [&](int column, std::uint8_t flag) {
                const std::size_t before = stops.size();
                if (std::optional<std::string> error = ReadLineListNumbers(TBuilder::ColumnText(s, column, scratch[1]), stops)) {
                    line.flags |= flag;
                    index->FLineErrors.emplace(row * 8 + flag, std::move(*error));
                }
                return static_cast<std::uint32_t>(stops.size() - before);
            };
            line.goCount = load(4, GoError);
            line.backCount = load(5, BackError);
            line.stops = index->FArena.AddNumbers(stops);
            const std::string_view name = TBuilder::ColumnText(s, 3, scratch[0]);
            const std::string_view other = TBuilder::ColumnText(s, 6, scratch[2]);
            line.nameSize = static_cast<std::uint32_t>(name.size());
            line.otherSize = static_cast<std::uint32_t>(other.size());
            line.text = index->FArena.AddTexts({name, other});
            lineRowids.push_back(sqlite3_column_int64(s, 0));
            index->FLines.push_back(line);
        }
    }

    // The look-ups, each in the order of its statement's plan.
    const auto& stations = index->FStations;
    const auto& lines = index->FLines;
    const auto stationRanking = [&](const TPlanOrder& order) {
        return builder.Ranking(order, stationRead, "station", stationRowids);
    };
    const auto lineRanking = [&](const TPlanOrder& order) {
        return builder.Ranking(order, lineRead, "bus", lineRowids);
    };
    const auto hashNumber = [](std::int32_t key) { return TRowTable::Hash(key); };
    const auto hashText = [](std::string_view key) { return TRowTable::Hash(key); };
    TBuilder::FirstRows(
        index->FStationBySid, stations.size(), stationRanking(stationBySid),
        [&](std::uint32_t row) { return (stations[row].flags & Keyed) != 0; },
        [&](std::uint32_t row) { return stations[row].sid; }, hashNumber);
    TBuilder::FirstRows(
        index->FStationByName, stations.size(), stationRanking(stationByName),
        [&](std::uint32_t row) { return (stations[row].flags & NameIsText) != 0; },
        [&](std::uint32_t row) { return stations[row].Name(); }, hashText);
    TBuilder::Group(
        index->FStationsByLetter, stations.size(), stationRanking(stationByLetter),
        [&](std::uint32_t row) { return (stations[row].flags & AreasIsText) != 0; },
        [&](std::uint32_t row) { return stations[row].Areas(); });
    for (const std::uint32_t row : stationRanking(stationLike).Rows()) {
        if (stations[row].flags & NameMatches)
            index->FStationLikeOrder.push_back(row);
    }
    TBuilder::FirstRows(
        index->FLineByBid, lines.size(), lineRanking(lineByBid),
        [&](std::uint32_t row) { return (lines[row].flags & Keyed) != 0; },
        [&](std::uint32_t row) { return lines[row].bid; }, hashNumber);
    TBuilder::Group(
        index->FLinesByName, lines.size(), lineRanking(lineByName),
        [&](std::uint32_t row) { return (lines[row].flags & NameIsText) != 0; },
        [&](std::uint32_t row) { return lines[row].Name(); });
    for (const std::uint32_t row : lineRanking(lineLike).Rows()) {
        if (lines[row].flags & NameMatches)
            index->FLineLikeOrder.push_back(row);
    }
    index->FSupported = true;
    return index;
}

const std::string& TCityIndex::StationError(std::uint32_t row) const
{
    return FStationErrors.at(row);
}

const std::string& TCityIndex::LineError(std::uint32_t row, std::uint8_t field) const
{
    return FLineErrors.at(row * 8 + field);
}

std::optional<std::uint32_t> TCityIndex::StationBySid(std::int32_t sid) const
{
    return FStationBySid.Find(TRowTable::Hash(sid), [&](std::uint32_t row) { return FStations[row].sid == sid; });
}

std::optional<std::uint32_t> TCityIndex::StationByName(std::string_view name) const
{
    return FStationByName.Find(TRowTable::Hash(name),
                               [&](std::uint32_t row) { return FStations[row].Name() == name; });
}

std::optional<std::uint32_t> TCityIndex::LineByBid(std::int32_t bid) const
{
    return FLineByBid.Find(TRowTable::Hash(bid), [&](std::uint32_t row) { return FLines[row].bid == bid; });
}

template <typename KeyOf>
std::span<const std::uint32_t> TCityIndex::FindGroup(const TGroups& groups, std::string_view key, KeyOf keyOf)
{
    const std::optional<std::uint32_t> group = groups.keys.Find(
        TRowTable::Hash(key), [&](std::uint32_t g) { return keyOf(groups.rows[groups.begin[g]]) == key; });
    if (!group)
        return {};
    return std::span(groups.rows).subspan(groups.begin[*group], groups.begin[*group + 1] - groups.begin[*group]);
}

std::span<const std::uint32_t> TCityIndex::StationsByLetter(std::string_view letter) const
{
    return FindGroup(FStationsByLetter, letter, [this](std::uint32_t row) { return FStations[row].Areas(); });
}

std::span<const std::uint32_t> TCityIndex::LinesByName(std::string_view name) const
{
    return FindGroup(FLinesByName, name, [this](std::uint32_t row) { return FLines[row].Name(); });
}

std::size_t TCityIndex::MemoryBytes() const
{
    const auto groups = [](const TGroups& g) {
        return g.keys.MemoryBytes() + (g.begin.capacity() + g.rows.capacity()) * sizeof(std::uint32_t);
    };
    return FArena.CapacityBytes() + FStations.CapacityBytes() + FLines.CapacityBytes()
           + (FStationLikeOrder.capacity() + FLineLikeOrder.capacity()) * sizeof(std::uint32_t)
           + FStationBySid.MemoryBytes() + FStationByName.MemoryBytes() + FLineByBid.MemoryBytes()
           + groups(FStationsByLetter) + groups(FLinesByName);
}

std::shared_ptr<const TLineNameIndex> TLineNameIndex::Build(TSqliteConnection& connection)
{
    auto index = std::make_shared<TLineNameIndex>();
    sqlite3* db = connection.Handle();
    const TReadTransaction transaction(db);
    if (!TableFits(db, "bus", {{"bid", Affinity::Integer}, {"name", {}}}))
        return index;
    const TCityIndex::TPlanOrder order = TCityIndex::PlanOrder(connection, stmt::LineInAnyCity);
    if (order.kind == TCityIndex::TPlanOrder::Kind::Unknown)
        return index;
    TStatement read(db, "select bid, name from bus order by "
                            + (order.kind == TCityIndex::TPlanOrder::Kind::Rowid ? std::string("rowid")
                                                                                  : order.orderBy));
    while (read.Step()) {
        if (sqlite3_column_type(read.Get(), 0) != SQLITE_INTEGER)
            continue;
        const std::int64_t bid = sqlite3_column_int64(read.Get(), 0);
        if (bid < INT32_MIN || bid > INT32_MAX)
            continue;
        index->FNames.try_emplace(static_cast<std::int32_t>(bid), DbValueAsString(ReadDbValue(read.Get(), 1)));
    }
    index->FSupported = true;
    return index;
}

const std::string* TLineNameIndex::Name(std::int32_t bid) const
{
    const auto it = FNames.find(bid);
    return it == FNames.end() ? nullptr : &it->second;
}

} // namespace kestrova
