#include "transit/TBusDAL.h"

#include "transit/LineListText.h"
#include "transit/TCityIndex.h"
#include "transit/TIndexCache.h"
#include "transit/TRemarkCleaner.h"
#include "transit/TransitErrors.h"
#include "transit/TransitStatements.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <tuple>
#include <unordered_map>

namespace kestrova {

namespace {

using TRow = std::uint32_t;

// Reads records out of one city index exactly as the literal store reads
// them out of its rows.
class TIndexReader {
public:
    explicit TIndexReader(const TCityIndex& index)
        : FIndex(index)
    {
    }

    // A stop completed from its row by number, or the empty stop.
    void Complete(std::int32_t sid, TStation& station) const
    {
        const std::optional<TRow> row = FIndex.StationBySid(sid);
        if (!row) {
            station = TStation{};
            return;
        }
        Fill(*row, station);
    }

    // The number a stop holds after completion: its own with a row, else 0.
    [[nodiscard]] std::int32_t CompletedID(std::int32_t sid) const { return FIndex.StationBySid(sid) ? sid : 0; }

    // A station row: the number first, which may fail to read.
    void ReadStation(TRow row, TStation& station) const
    {
        if (FIndex.Station(row).flags & TCityIndex::SidError)
            throw EConvertError(FIndex.StationError(row));
        Fill(row, station);
    }

    // GetStationFromName's reading: as a station row but without the city.
    [[nodiscard]] TStation StationByName(const std::string& name) const
    {
        TStation station;
        if (const std::optional<TRow> row = FIndex.StationByName(name)) {
            ReadStation(*row, station);
            station.CID = 0;
        }
        return station;
    }

    // A line row with its stops as numbers; conversion errors in the order
    // in which the literal reader meets them.
    [[nodiscard]] std::unique_ptr<TBusLine> ReadLine(TRow row) const
    {
        const TCityIndex::TLineRow& r = FIndex.Line(row);
        for (const std::uint8_t field : {TCityIndex::BidError, TCityIndex::GoError, TCityIndex::BackError}) {
            if (r.flags & field)
                throw EConvertError(FIndex.LineError(row, field));
        }
        auto line = std::make_unique<TBusLine>();
        line->ID = r.bid;
        line->Name = r.Name();
        line->Info = TRemarkCleaner::Instance().Clean(r.Other());
        const auto load = [&](TStationList& stops, const std::int32_t* sids, std::uint32_t count) {
            for (std::uint32_t i = 0; i < count; ++i)
                Complete(sids[i], stops.Add());
        };
        load(line->GoLine, r.Go(), r.goCount);
        load(line->BackLine, r.Back(), r.backCount);
        return line;
    }

    [[nodiscard]] TBusLine LineFromID(std::int32_t id) const
    {
        const std::optional<TRow> row = FIndex.LineByBid(id);
        if (!row)
            return {};
        return std::move(*ReadLine(*row));
    }

private:
    void Fill(TRow row, TStation& station) const
    {
        const TCityIndex::TStationRow& r = FIndex.Station(row);
        station.ID = r.sid;
        station.CID = FIndex.CityID();
        station.Name = r.Name();
        station.SetBusLineText(std::string(r.Buses()));
        station.Letter = r.Areas();
    }

    const TCityIndex& FIndex;
};

bool Likes(const std::string& pattern, const char* text)
{
    return sqlite3_strlike(pattern.c_str(), text, 0) == 0;
}

} // namespace

TBusDAL::TBusDAL(std::shared_ptr<const TDbConnection> connection, TStoreMode mode)
    : FCon(std::move(connection))
    , FMode(mode)
    , FLiteral(FCon)
{
}

TBusDAL::~TBusDAL() = default;

TLiteralBusDAL& TBusDAL::Literal()
{
    FLiteral.CityID = CityID;
    return FLiteral;
}

std::shared_ptr<const TCityIndex> TBusDAL::Index()
{
    if (FMode == TStoreMode::Literal)
        return nullptr;
    std::shared_ptr<const TCityIndex> index = FCon->Indexes().City(FLiteral.Db(), CityID);
    if (!index || !index->Supported())
        return nullptr;
    return index;
}

std::string TBusDAL::DealOtherStr(const std::string& remark)
{
    return TLiteralBusDAL::DealOtherStr(remark);
}

TAreaList TBusDAL::GetArea(std::int32_t cid)
{
    return Literal().GetArea(cid);
}

TBusLineList TBusDAL::GetLineFromArea(const std::string& area)
{
    return Literal().GetLineFromArea(area);
}

TBusLineList TBusDAL::GetLine(const std::string& line)
{
    const auto index = Index();
    if (!index)
        return Literal().GetLine(line);
    const TIndexReader reader(*index);
    TBusLineList lines;
    for (const TRow row : index->LinesByName(line))
        lines.Add(reader.ReadLine(row));
    return lines;
}

TBusLineList TBusDAL::SearchLine(const std::string& line)
{
    const auto index = Index();
    const std::string pattern = stmt::LikePattern(line);
    if (!index || pattern.size() > static_cast<std::size_t>(index->LikePatternLimit()))
        return Literal().SearchLine(line);
    const TIndexReader reader(*index);
    TBusLineList lines;
    for (const TRow row : index->LineLikeOrder()) {
        if (Likes(pattern, index->Line(row).NameCStr()))
            lines.Add(reader.ReadLine(row));
    }
    return lines;
}

TBusLine TBusDAL::GetLineFromID(std::int32_t id)
{
    const auto index = Index();
    if (!index)
        return Literal().GetLineFromID(id);
    return TIndexReader(*index).LineFromID(id);
}

TBusLineList TBusDAL::GetStationLine(const std::string& key)
{
    const auto index = Index();
    if (!index)
        return Literal().GetStationLine(key);
    const TIndexReader reader(*index);
    TBusLineList lines;
    const std::optional<TRow> row = index->StationByName(key);
    if (!row)
        return lines;
    TStation station;
    reader.ReadStation(*row, station);
    for (const std::string& entry : station.BusLine) {
        if (entry.empty())
            continue;
        lines.Add(std::make_unique<TBusLine>(reader.LineFromID(StrToInt(entry))));
    }
    return lines;
}

TStationList TBusDAL::SearchStation(const std::string& key)
{
    const auto index = Index();
    const std::string pattern = stmt::LikePattern(key);
    if (!index || pattern.size() > static_cast<std::size_t>(index->LikePatternLimit()))
        return Literal().SearchStation(key);
    const TIndexReader reader(*index);
    TStationList stations;
    for (const TRow row : index->StationLikeOrder()) {
        if (Likes(pattern, index->Station(row).NameCStr()))
            reader.ReadStation(row, stations.Add());
    }
    return stations;
}

TStationList TBusDAL::GetStationFromLetter(const std::string& letter)
{
    const auto index = Index();
    if (!index)
        return Literal().GetStationFromLetter(letter);
    const TIndexReader reader(*index);
    TStationList stations;
    for (const TRow row : index->StationsByLetter(letter))
        reader.ReadStation(row, stations.Add());
    return stations;
}

TStation TBusDAL::GetStationFromName(const std::string& name)
{
    const auto index = Index();
    if (!index)
        return Literal().GetStationFromName(name);
    return TIndexReader(*index).StationByName(name);
}

TStation TBusDAL::GetStationFromID(std::int32_t id)
{
    const auto index = Index();
    if (!index)
        return Literal().GetStationFromID(id);
    TStation station;
    if (const std::optional<TRow> row = index->StationBySid(id))
        TIndexReader(*index).ReadStation(*row, station);
    return station;
}

std::string TBusDAL::GetStationName(std::int32_t id)
{
    const auto index = Index();
    if (!index)
        return Literal().GetStationName(id);
    const std::optional<TRow> row = index->StationBySid(id);
    return row ? std::string(index->Station(*row).Name()) : std::string();
}

TStationList TBusDAL::GetStationFromLine(std::int32_t /*id*/)
{
    return {};
}

TBusLineList TBusDAL::SearchHC1(const std::string& chufa, const std::string& mudi)
{
    const auto index = Index();
    if (!index)
        return Literal().SearchHC1(chufa, mudi);
    const TIndexReader reader(*index);
    TBusLineList lines;
    const TStation from = reader.StationByName(chufa);
    const TStation to = reader.StationByName(mudi);
    for (const std::string& d : from.BusLine) {
        for (const std::string& e : to.BusLine) {
            if (!d.empty() && d == e)
                lines.Add(std::make_unique<TBusLine>(reader.LineFromID(StrToInt(d))));
        }
    }
    return lines;
}

THCInfoList TBusDAL::SearchHC2(const std::string& chufa, const std::string& mudi)
{
    const auto index = Index();
    if (!index)
        return Literal().SearchHC2(chufa, mudi);
    const TIndexReader reader(*index);
    THCInfoList plans;

    // Line names over all cities, from their own index or, failing that,
    // from the literal statement; each number is looked up once.
    std::shared_ptr<const TLineNameIndex> names;
    bool namesTried = false;
    std::unordered_map<std::int32_t, std::string> knownNames;
    const auto lineName = [&](std::int32_t bid) -> const std::string& {
        if (auto it = knownNames.find(bid); it != knownNames.end())
            return it->second;
        if (!namesTried) {
            namesTried = true;
            names = FCon->Indexes().LineNames(FLiteral.Db());
            if (names && !names->Supported())
                names.reset();
        }
        std::string name;
        if (names) {
            if (const std::string* found = names->Name(bid))
                name = *found;
        } else {
            TDbQuery query(FLiteral.Db());
            query.Open(stmt::LineInAnyCity, {TDbParam{bid}});
            name = query.Eof() ? std::string() : query.AsString("name");
        }
        return knownNames.emplace(bid, std::move(name)).first->second;
    };

    const TStation from = reader.StationByName(chufa);
    const TStation to = reader.StationByName(mudi);

    // The second lines, read once: the return direction of each, as the
    // numbers its stops hold after completion, indexed by number.
    std::vector<std::int32_t> seconds; // line numbers, one per non-empty entry
    std::unordered_map<std::int32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>> onReturn;
    bool secondsRead = false;
    // A line as GetLineFromID reads it (failing where that fails), reduced
    // to its number and the numbers its stops hold after completion.
    struct TPlanLine {
        std::int32_t id = 0;
        std::vector<std::int32_t> raw;       // outbound stop numbers as listed
        std::vector<std::int32_t> completed; // of the searched direction
    };
    const auto planLine = [&](std::int32_t bid, bool outbound) {
        TPlanLine line;
        const std::optional<TRow> row = index->LineByBid(bid);
        if (!row)
            return line;
        const TCityIndex::TLineRow& r = index->Line(*row);
        for (const std::uint8_t field : {TCityIndex::GoError, TCityIndex::BackError}) {
            if (r.flags & field)
                throw EConvertError(index->LineError(*row, field));
        }
        line.id = r.bid;
        const std::int32_t* stops = outbound ? r.Go() : r.Back();
        const std::uint32_t count = outbound ? r.goCount : r.backCount;
        line.completed.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
            line.completed.push_back(reader.CompletedID(stops[i]));
        if (outbound)
            line.raw.assign(stops, stops + count);
        return line;
    };

    for (const std::string& d : from.BusLine) {
        if (d.empty())
            continue;
        const TPlanLine first = planLine(StrToInt(d), true);
        if (!secondsRead) {
            secondsRead = true;
            for (const std::string& e : to.BusLine) {
                if (e.empty())
                    continue;
                const TPlanLine second = planLine(StrToInt(e), false);
                const auto slot = static_cast<std::uint32_t>(seconds.size());
                seconds.push_back(second.id);
                for (std::uint32_t t = 0; t < second.completed.size(); ++t)
                    onReturn[second.completed[t]].emplace_back(slot, t);
            }
        }
        // Plans of this first line in result order: second line, then the
        // change stop along the first line, then along the second.
        std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> hits;
        for (std::uint32_t s = 0; s < first.completed.size(); ++s) {
            const auto it = onReturn.find(first.completed[s]);
            if (it == onReturn.end())
                continue;
            for (const auto& [slot, t] : it->second)
                hits.emplace_back(slot, s, t);
        }
        std::sort(hits.begin(), hits.end());
        for (const auto& [slot, s, t] : hits) {
            THCInfo& plan = plans.Add();
            reader.Complete(first.raw[s], plan.HCStation);
            plan.StartLine.ID = first.id;
            plan.StartLine.Name = lineName(first.id);
            plan.EndLine.ID = seconds[slot];
            plan.EndLine.Name = lineName(seconds[slot]);
        }
    }
    return plans;
}

} // namespace kestrova
