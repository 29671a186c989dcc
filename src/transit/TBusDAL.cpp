/*
 * Answers queries on a city's lines and stations from the in-memory index where possible, and
 * otherwise through the TLiteralBusDAL it owns. A query that can use the index first calls
 * Index(); a null result sends it to Literal(). Both paths use the CityID of the moment. Results
 * follow the row order the index supplies, so a loop here must not reorder them.
 */
#include "transit/TBusDAL.h"

#include "transit/LineListText.h"
#include "transit/TCityIndex.h"
#include "transit/TIndexCache.h"
#include "transit/TIndexReader.h"
#include "transit/TTransferSearch.h"
#include "transit/TransitStatements.h"

#include <sqlite3.h>

#include <optional>

namespace kestrova {

namespace {

// sqlite3_strlike returns 0 for a match, and the last argument 0 means that the pattern has no
// escape character. It is the matcher behind SQLite's own LIKE, so both paths agree on case and
// wildcards.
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

// Go through this rather than FLiteral for queries: it copies CityID over first, so a change of
// city between two calls reaches the literal path too.
TLiteralBusDAL& TBusDAL::Literal()
{
    FLiteral.CityID = CityID;
    return FLiteral;
}

// Null means that the caller must take the literal path: the mode asks for it, there is no index,
// or the index does not support this city. Callers hold the returned pointer for the whole query,
// which keeps the index alive while a reader works on it.
std::shared_ptr<const TCityIndex> TBusDAL::Index()
{
    if (FMode == TStoreMode::Literal)
        return nullptr;
    std::shared_ptr<const TCityIndex> index = FCon->Indexes().City(FLiteral.Db(), CityID);
    if (!index || !index->Supported())
        return nullptr;
    return index;
}

// Unlike Index(), this does not look at the mode, so the timetable comes from the shared cache in
// literal mode as well.
std::shared_ptr<const TTimetable> TBusDAL::Timetable()
{
    return FCon->Indexes().Timetable(FLiteral.Db(), CityID);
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
    for (const TLineRowId row : index->LinesByName(line))
        lines.Add(reader.ReadLine(row));
    return lines;
}

TBusLineList TBusDAL::SearchLine(const std::string& line)
{
    const auto index = Index();
    const std::string pattern = stmt::LikePattern(line);
    // A pattern over the index's limit is left to the literal path, which then decides the
    // outcome. The length counts the finished pattern in bytes, not the text the user gave.
    if (!index || pattern.size() > static_cast<std::size_t>(index->LikePatternLimit()))
        return Literal().SearchLine(line);
    const TIndexReader reader(*index);
    TBusLineList lines;
    // LIKE needs a test of each row; the walk follows LineLikeOrder, so the matches come out in
    // that order.
    for (const TLineRowId row : index->LineLikeOrder()) {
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

// Finds the station by its exact key, then looks up a line for each non-empty entry of its
// BusLine, in the order of the entries. An unknown station gives an empty list, and an entry that
// occurs twice gives its line twice.
TBusLineList TBusDAL::GetStationLine(const std::string& key)
{
    const auto index = Index();
    if (!index)
        return Literal().GetStationLine(key);
    const TIndexReader reader(*index);
    TBusLineList lines;
    const std::optional<TStationRowId> row = index->StationByName(key);
    if (!row)
        return lines;
    TStation station;
    reader.ReadStation(*row, station);
    for (const std::string& entry : station.BusLine) {
        if (entry.empty())
            continue;
        // An entry that is not a number, such as "12a", makes StrToInt throw EConvertError; the
        // lines gathered so far are lost with it.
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
    // Same scheme as SearchLine, with the station rows in their own LIKE order.
    for (const TStationRowId row : index->StationLikeOrder()) {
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
    for (const TStationRowId row : index->StationsByLetter(letter))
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
    // An unknown id leaves the station as default-constructed; no error is raised.
    if (const std::optional<TStationRowId> row = index->StationBySid(id))
        TIndexReader(*index).ReadStation(*row, station);
    return station;
}

std::string TBusDAL::GetStationName(std::int32_t id)
{
    const auto index = Index();
    if (!index)
        return Literal().GetStationName(id);
    const std::optional<TStationRowId> row = index->StationBySid(id);
    // Copies the name out, since the index may go once this call returns. An unknown id gives an
    // empty text.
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
    // The search object lives for this one call. It gets the index cache and the database besides
    // the city index, and the local index pointer outlasts it.
    return TTransferSearch(*index, FCon->Indexes(), FLiteral.Db()).Direct(chufa, mudi);
}

THCInfoList TBusDAL::SearchHC2(const std::string& chufa, const std::string& mudi)
{
    const auto index = Index();
    if (!index)
        return Literal().SearchHC2(chufa, mudi);
    return TTransferSearch(*index, FCon->Indexes(), FLiteral.Db()).Plans(chufa, mudi);
}

} // namespace kestrova
