#include "TCityIndex.h"

#include "LineListText.h"
#include "TSqliteConnection.h"
#include "TransitErrors.h"
#include "TransitStatements.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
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

struct TLoadedStops {
    std::vector<std::int32_t> stops;
    std::optional<std::string> error;
};

// The stop numbers of a line-list text as TStationList::LoadFromText reads
// them, up to its first failure.
TLoadedStops LoadStops(std::string_view text)
{
    TLoadedStops loaded;
    // The usual text holds only digits and "|", each number short enough
    // for 32 bits: read it in place.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c == '|' || (c >= '0' && c <= '9'); })) {
        bool simple = true;
        std::int32_t value = 0;
        int digits = 0;
        for (const char c : text) {
            if (c == '|') {
                if (digits > 0)
                    loaded.stops.push_back(value);
                value = 0;
                digits = 0;
            } else if (++digits > 9) {
                simple = false;
                break;
            } else {
                value = value * 10 + (c - '0');
            }
        }
        if (simple) {
            if (digits > 0)
                loaded.stops.push_back(value);
            return loaded;
        }
        loaded.stops.clear();
    }
    for (const std::string& piece : SplitLineList(text)) {
        if (piece.empty())
            continue;
        try {
            loaded.stops.push_back(StrToInt(piece));
        } catch (const EConvertError& e) {
            loaded.error = e.what();
            break;
        }
    }
    return loaded;
}

const std::vector<std::uint32_t> NoRows;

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

    std::uint32_t AddText(const std::string& text) const
    {
        const auto offset = static_cast<std::uint32_t>(index.FText.size());
        index.FText.append(text);
        index.FText.push_back('\0');
        return offset;
    }
    TText Text(const std::string& text) const { return {AddText(text), static_cast<std::uint32_t>(text.size())}; }
    // A column as a query object's AsString reads it, into the arena.
    TText Column(sqlite3_stmt* stmt, int column) const
    {
        const int type = sqlite3_column_type(stmt, column);
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            return Text(DbValueAsString(ReadDbValue(stmt, column)));
        const auto offset = static_cast<std::uint32_t>(index.FText.size());
        if (type != SQLITE_NULL) {
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
            if (bytes)
                index.FText.append(bytes, size);
        }
        index.FText.push_back('\0');
        return {offset, static_cast<std::uint32_t>(index.FText.size() - offset - 1)};
    }

    // rank[row]: the row's position in the order of a plan over this city.
    std::vector<std::uint32_t> Ranks(const TPlanOrder& order, const char* table,
                                     const std::vector<std::int64_t>& rowids) const
    {
        std::vector<std::uint32_t> rank(rowids.size());
        if (order.kind == TPlanOrder::Kind::Rowid) {
            std::iota(rank.begin(), rank.end(), 0U);
            return rank;
        }
        TStatement ordered(db, std::string("select rowid from ") + table + " where cid=? order by " + order.orderBy);
        ordered.Bind(1, index.FCityID);
        std::uint32_t position = 0;
        while (ordered.Step()) {
            const std::int64_t rowid = sqlite3_column_int64(ordered.Get(), 0);
            const auto it = std::lower_bound(rowids.begin(), rowids.end(), rowid);
            if (it == rowids.end() || *it != rowid)
                throw EDatabaseError("the rows of the city changed while it was read");
            rank[static_cast<std::size_t>(it - rowids.begin())] = position++;
        }
        if (position != rowids.size())
            throw EDatabaseError("the rows of the city changed while it was read");
        return rank;
    }

    static std::vector<std::uint32_t> InOrder(const std::vector<std::uint32_t>& rank)
    {
        std::vector<std::uint32_t> rows(rank.size());
        for (std::uint32_t row = 0; row < rank.size(); ++row)
            rows[rank[row]] = row;
        return rows;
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

    // Stops: one statement over the city, then into rowid order.
    std::vector<std::int64_t> stationRowids;
    std::vector<std::uint8_t> sidKeyed, nameIsText, areasIsText;
    {
        std::vector<std::pair<std::int64_t, std::uint32_t>> order;
        std::vector<TStationRow> rows;
        std::vector<std::array<std::uint8_t, 3>> kinds;
        std::unordered_map<std::uint32_t, std::string> errors;
        TStatement read(db, "select rowid, sid, cid, name, buses, areas from station where cid=?");
        read.Bind(1, cid);
        sqlite3_stmt* s = read.Get();
        while (read.Step()) {
            const auto row = static_cast<std::uint32_t>(rows.size());
            TStationRow station;
            const TDbValue sid = ReadDbValue(s, 1);
            try {
                station.sid = DbValueAsInteger(sid);
            } catch (const EConvertError& e) {
                station.flags |= SidError;
                errors.emplace(row, e.what());
            }
            if (!HoldsCity(s, 2, cid))
                return index;
            const int nameType = sqlite3_column_type(s, 3);
            if (nameCanMatch(nameType))
                station.flags |= NameMatches;
            station.name = builder.Column(s, 3);
            station.buses = builder.Column(s, 4);
            const int areasType = sqlite3_column_type(s, 5);
            station.areas = builder.Column(s, 5);
            const bool keyed = sid.kind == TDbValue::Kind::Integer && sid.integer >= INT32_MIN
                               && sid.integer <= INT32_MAX;
            kinds.push_back({static_cast<std::uint8_t>(keyed), static_cast<std::uint8_t>(nameType == SQLITE_TEXT),
                             static_cast<std::uint8_t>(areasType == SQLITE_TEXT)});
            order.emplace_back(sqlite3_column_int64(s, 0), row);
            rows.push_back(station);
        }
        std::sort(order.begin(), order.end());
        index->FStations.reserve(rows.size());
        for (const auto& [rowid, row] : order) {
            const auto now = static_cast<std::uint32_t>(index->FStations.size());
            index->FStations.push_back(rows[row]);
            stationRowids.push_back(rowid);
            sidKeyed.push_back(kinds[row][0]);
            nameIsText.push_back(kinds[row][1]);
            areasIsText.push_back(kinds[row][2]);
            if (auto it = errors.find(row); it != errors.end())
                index->FStationErrors.emplace(now, std::move(it->second));
        }
    }

    // Lines.
    std::vector<std::int64_t> lineRowids;
    std::vector<std::uint8_t> bidKeyed, lineNameIsText;
    {
        struct TRead {
            std::int64_t rowid;
            TLineRow line;
            std::vector<std::int32_t> go, back;
            std::uint8_t keyed, nameText;
        };
        std::vector<TRead> rows;
        std::unordered_map<std::uint32_t, std::string> errors; // read position * 8 + field
        TStatement read(db, "select rowid, bid, cid, name, line1, line2, other from bus where cid=?");
        read.Bind(1, cid);
        sqlite3_stmt* s = read.Get();
        while (read.Step()) {
            const auto row = static_cast<std::uint32_t>(rows.size());
            TRead r{};
            r.rowid = sqlite3_column_int64(s, 0);
            const TDbValue bid = ReadDbValue(s, 1);
            try {
                r.line.bid = DbValueAsInteger(bid);
            } catch (const EConvertError& e) {
                r.line.flags |= BidError;
                errors.emplace(row * 8 + BidError, e.what());
            }
            if (!HoldsCity(s, 2, cid))
                return index;
            const int nameType = sqlite3_column_type(s, 3);
            if (nameCanMatch(nameType))
                r.line.flags |= NameMatches;
            r.nameText = nameType == SQLITE_TEXT;
            r.keyed = bid.kind == TDbValue::Kind::Integer && bid.integer >= INT32_MIN && bid.integer <= INT32_MAX;
            r.line.name = builder.Column(s, 3);
            // The line texts are read in place; only a number stored as
            // such needs converting to text first.
            const auto load = [s](int column) {
                const int type = sqlite3_column_type(s, column);
                if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
                    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
                    return LoadStops(bytes ? std::string_view(bytes, static_cast<std::size_t>(
                                                                         sqlite3_column_bytes(s, column)))
                                           : std::string_view());
                }
                return LoadStops(DbValueAsString(ReadDbValue(s, column)));
            };
            TLoadedStops go = load(4);
            TLoadedStops back = load(5);
            if (go.error) {
                r.line.flags |= GoError;
                errors.emplace(row * 8 + GoError, *go.error);
            }
            if (back.error) {
                r.line.flags |= BackError;
                errors.emplace(row * 8 + BackError, *back.error);
            }
            r.go = std::move(go.stops);
            r.back = std::move(back.stops);
            r.line.other = builder.Column(s, 6);
            rows.push_back(std::move(r));
        }
        std::vector<std::uint32_t> order(rows.size());
        std::iota(order.begin(), order.end(), 0U);
        std::sort(order.begin(), order.end(), [&rows](auto a, auto b) { return rows[a].rowid < rows[b].rowid; });
        index->FLines.reserve(rows.size());
        for (const std::uint32_t row : order) {
            TRead& r = rows[row];
            const auto now = static_cast<std::uint32_t>(index->FLines.size());
            r.line.goBegin = static_cast<std::uint32_t>(index->FStops.size());
            r.line.goCount = static_cast<std::uint32_t>(r.go.size());
            index->FStops.insert(index->FStops.end(), r.go.begin(), r.go.end());
            r.line.backBegin = static_cast<std::uint32_t>(index->FStops.size());
            r.line.backCount = static_cast<std::uint32_t>(r.back.size());
            index->FStops.insert(index->FStops.end(), r.back.begin(), r.back.end());
            index->FLines.push_back(r.line);
            lineRowids.push_back(r.rowid);
            bidKeyed.push_back(r.keyed);
            lineNameIsText.push_back(r.nameText);
            for (const std::uint8_t field : {BidError, GoError, BackError}) {
                if (auto it = errors.find(row * 8 + field); it != errors.end())
                    index->FLineErrors.emplace(now * 8 + field, std::move(it->second));
            }
        }
    }

    // The look-ups, each filled in the order of its statement's plan. Their
    // keys view the arena, which does not move from here on.
    index->FText.shrink_to_fit();
    index->FStops.shrink_to_fit();
    {
        const auto rows = TBuilder::InOrder(builder.Ranks(stationBySid, "station", stationRowids));
        index->FStationBySid.reserve(rows.size());
        for (const std::uint32_t row : rows) {
            if (sidKeyed[row])
                index->FStationBySid.emplace(index->FStations[row].sid, row);
        }
    }
    {
        const auto rows = TBuilder::InOrder(builder.Ranks(stationByName, "station", stationRowids));
        index->FStationByName.reserve(rows.size());
        for (const std::uint32_t row : rows) {
            if (nameIsText[row])
                index->FStationByName.emplace(index->View(index->FStations[row].name), row);
        }
    }
    {
        const auto rows = TBuilder::InOrder(builder.Ranks(stationByLetter, "station", stationRowids));
        for (const std::uint32_t row : rows) {
            if (areasIsText[row])
                index->FStationsByLetter[index->View(index->FStations[row].areas)].push_back(row);
        }
    }
    for (const std::uint32_t row : TBuilder::InOrder(builder.Ranks(stationLike, "station", stationRowids))) {
        if (index->FStations[row].flags & NameMatches)
            index->FStationLikeOrder.push_back(row);
    }
    {
        const auto rows = TBuilder::InOrder(builder.Ranks(lineByBid, "bus", lineRowids));
        index->FLineByBid.reserve(rows.size());
        for (const std::uint32_t row : rows) {
            if (bidKeyed[row])
                index->FLineByBid.emplace(index->FLines[row].bid, row);
        }
    }
    for (const std::uint32_t row : TBuilder::InOrder(builder.Ranks(lineByName, "bus", lineRowids))) {
        if (lineNameIsText[row])
            index->FLinesByName[index->View(index->FLines[row].name)].push_back(row);
    }
    for (const std::uint32_t row : TBuilder::InOrder(builder.Ranks(lineLike, "bus", lineRowids))) {
        if (index->FLines[row].flags & NameMatches)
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
    const auto it = FStationBySid.find(sid);
    return it == FStationBySid.end() ? std::nullopt : std::optional(it->second);
}

std::optional<std::uint32_t> TCityIndex::StationByName(std::string_view name) const
{
    const auto it = FStationByName.find(name);
    return it == FStationByName.end() ? std::nullopt : std::optional(it->second);
}

std::optional<std::uint32_t> TCityIndex::LineByBid(std::int32_t bid) const
{
    const auto it = FLineByBid.find(bid);
    return it == FLineByBid.end() ? std::nullopt : std::optional(it->second);
}

const std::vector<std::uint32_t>& TCityIndex::StationsByLetter(std::string_view letter) const
{
    const auto it = FStationsByLetter.find(letter);
    return it == FStationsByLetter.end() ? NoRows : it->second;
}

const std::vector<std::uint32_t>& TCityIndex::LinesByName(std::string_view name) const
{
    const auto it = FLinesByName.find(name);
    return it == FLinesByName.end() ? NoRows : it->second;
}

std::size_t TCityIndex::MemoryBytes() const
{
    // Hash nodes: the value plus a next pointer and the cached hash.
    const auto node = [](std::size_t value) { return value + 2 * sizeof(void*); };
    std::size_t bytes = FText.capacity() + FStations.capacity() * sizeof(TStationRow)
                        + FLines.capacity() * sizeof(TLineRow) + FStops.capacity() * sizeof(std::int32_t)
                        + (FStationLikeOrder.capacity() + FLineLikeOrder.capacity()) * sizeof(std::uint32_t);
    bytes += FStationBySid.bucket_count() * sizeof(void*) + FStationBySid.size() * node(8);
    bytes += FStationByName.bucket_count() * sizeof(void*) + FStationByName.size() * node(24);
    bytes += FLineByBid.bucket_count() * sizeof(void*) + FLineByBid.size() * node(8);
    for (const auto& [letter, rows] : FStationsByLetter)
        bytes += node(40) + rows.capacity() * sizeof(std::uint32_t);
    for (const auto& [name, rows] : FLinesByName)
        bytes += node(40) + rows.capacity() * sizeof(std::uint32_t);
    bytes += (FStationsByLetter.bucket_count() + FLinesByName.bucket_count()) * sizeof(void*);
    return bytes;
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
