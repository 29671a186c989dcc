/*
 * Answers each transit question by running SQL on a leased connection and turning the rows into
 * records. Db borrows the lease on first use, and Query builds one query object on it that most
 * operations share. A method must therefore have copied what it needs before it calls another one
 * that opens a statement through Query. Work nested inside a running read, such as completing
 * stops, uses a separate query object on the same connection.
 */
#include "transit/TLiteralBusDAL.h"

#include "transit/TIndexCache.h"
#include "transit/TTimetable.h"

#include "transit/LineListText.h"
#include "transit/TRemarkCleaner.h"
#include "transit/TransitStatements.h"

namespace kestrova {

TLiteralBusDAL::TLiteralBusDAL(std::shared_ptr<const TDbConnection> connection)
    : FCon(std::move(connection))
{
}

TLiteralBusDAL::~TLiteralBusDAL()
{
    FQuery.reset(); // before the handle it reads from goes back to the pool
}

std::shared_ptr<const TTimetable> TLiteralBusDAL::Timetable()
{
    return FCon->Indexes().Timetable(Db(), CityID);
}

TSqliteConnection& TLiteralBusDAL::Db()
{
    if (!FLease)
        FLease = FCon->Acquire();
    // FLease points to a lease, and the lease in turn yields the connection, hence two
    // dereferences.
    return **FLease;
}

TDbQuery& TLiteralBusDAL::Query()
{
    if (!FQuery)
        FQuery.emplace(Db());
    return *FQuery;
}

std::string TLiteralBusDAL::DealOtherStr(const std::string& remark)
{
    return TRemarkCleaner::Instance().Clean(remark);
}

// Stops hold only what the line text gives; the caller decides whether to complete them with
// FillStations, which costs one statement per stop.
std::unique_ptr<TBusLine> TLiteralBusDAL::ReadLineRow(const TDbQuery& query) const
{
    auto line = std::make_unique<TBusLine>();
    line->ID = query.AsInteger("bid");
    line->Name = query.AsString("name");
    line->Info = DealOtherStr(query.AsString("other"));
    line->GoLine.LoadFromText(query.AsString("line1"));
    line->BackLine.LoadFromText(query.AsString("line2"));
    return line;
}

void TLiteralBusDAL::ReadStationRow(const TDbQuery& query, TStation& station)
{
    station.ID = query.AsInteger("sid");
    station.CID = query.AsInteger("cid");
    station.Name = query.AsString("name");
    station.SetBusLineText(query.AsString("buses"));
    station.Letter = query.AsString("areas");
}

void TLiteralBusDAL::FillStations(TStationList& stations)
{
    // A query object of its own: the caller may still be reading FQuery.
    TDbQuery query(Db());
    for (TStation& station : stations) {
        // The stop's own number is the key, so it is read before the row overwrites the record. A
        // stop without a row is reset as a whole and loses that number too.
        query.Open(stmt::StationByID, {TDbParam{CityID}, TDbParam{station.ID}});
        if (query.Eof())
            station = TStation{};
        else
            ReadStationRow(query, station);
    }
}

TAreaList TLiteralBusDAL::GetArea(std::int32_t cid)
{
    TDbQuery& query = Query();
    query.Open(stmt::AreaOfCity, {TDbParam{cid}});
    TAreaList areas;
    for (; !query.Eof(); query.Next()) {
        TArea& area = areas.Add();
        area.ID = query.AsInteger("aid");
        area.PID = query.AsInteger("pid");
        area.CID = query.AsInteger("cid");
        area.Name = query.AsString("name");
    }
    return areas;
}

TBusLineList TLiteralBusDAL::ReadCompletedLines(const std::string& sql, const std::vector<TDbParam>& params)
{
    TDbQuery& query = Query();
    query.Open(sql, params);
    TBusLineList lines;
    for (; !query.Eof(); query.Next()) {
        // The line is owned by the list from here on, and the reference stays valid because the
        // list holds its records by pointer.
        TBusLine& line = lines.Add(ReadLineRow(query));
        // BackLine is completed before GoLine here, the other way round than in GetLineFromID. If
        // reading a stop throws, this order settles which stop is met first.
        FillStations(line.BackLine);
        FillStations(line.GoLine);
    }
    return lines;
}

TBusLineList TLiteralBusDAL::GetLine(const std::string& line)
{
    return ReadCompletedLines(stmt::LineByName,
                              {TDbParam{CityID}, TDbParam{line}});
}

TBusLineList TLiteralBusDAL::SearchLine(const std::string& line)
{
    return ReadCompletedLines(stmt::LineLike,
                              {TDbParam{CityID}, TDbParam{stmt::LikePattern(line)}});
}

TBusLineList TLiteralBusDAL::GetLineFromArea(const std::string& area)
{
    TDbQuery& query = Query();
    query.Open(stmt::LinesOfArea,
               {TDbParam{CityID}, TDbParam{area}});
    TBusLineList lines;
    // FillStations is left out on purpose of speed or not at the caller's cost: these lines come
    // back with uncompleted stops, unlike those of GetLine and SearchLine.
    for (; !query.Eof(); query.Next())
        lines.Add(ReadLineRow(query));
    return lines;
}

TBusLine TLiteralBusDAL::GetLineFromID(std::int32_t id)
{
    TDbQuery& query = Query();
    query.Open(stmt::LineByID, {TDbParam{CityID}, TDbParam{id}});
    // An unknown number gives a default line and no error. GetStationLine and SearchHC1 add that
    // result to their lists like any other, so an entry without a row still takes up a place.
    if (query.Eof())
        return {};
    std::unique_ptr<TBusLine> line = ReadLineRow(query);
    FillStations(line->GoLine);
    FillStations(line->BackLine);
    return std::move(*line);
}

TBusLineList TLiteralBusDAL::GetStationLine(const std::string& key)
{
    TDbQuery& query = Query();
    query.Open(stmt::StationByName, {TDbParam{CityID}, TDbParam{key}});
    TBusLineList lines;
    if (query.Eof())
        return lines;
    TStation station;
    // The station is copied out of the first matching row before the loop starts, because
    // GetLineFromID opens its own statement on the same query object. Further rows with this name
    // are not read.
    ReadStationRow(query, station);
    for (const std::string& entry : station.BusLine) {
        // Empty entries are dropped before StrToInt has to convert them.
        if (entry.empty())
            continue;
        lines.Add(std::make_unique<TBusLine>(GetLineFromID(StrToInt(entry))));
    }
    return lines;
}

TStationList TLiteralBusDAL::ReadStations(const std::string& sql, const std::vector<TDbParam>& params)
{
    TDbQuery& query = Query();
    query.Open(sql, params);
    TStationList stations;
    for (; !query.Eof(); query.Next())
        ReadStationRow(query, stations.Add());
    return stations;
}

TStationList TLiteralBusDAL::SearchStation(const std::string& key)
{
    return ReadStations(stmt::StationLike,
                        {TDbParam{CityID}, TDbParam{stmt::LikePattern(key)}});
}

TStationList TLiteralBusDAL::GetStationFromLetter(const std::string& letter)
{
    return ReadStations(stmt::StationByLetter, {TDbParam{CityID}, TDbParam{letter}});
}

TStation TLiteralBusDAL::GetStationFromName(const std::string& name)
{
    TDbQuery& query = Query();
    query.Open(stmt::StationByName, {TDbParam{CityID}, TDbParam{name}});
    TStation station;
    // Unlike ReadStationRow, this does not touch CID. TIndexReader::StationByName clears the city
    // for the same result.
    if (!query.Eof()) {
        station.ID = query.AsInteger("sid");
        station.Name = query.AsString("name");
        station.SetBusLineText(query.AsString("buses"));
        station.Letter = query.AsString("areas");
    }
    return station;
}

TStation TLiteralBusDAL::GetStationFromID(std::int32_t id)
{
    TDbQuery& query = Query();
    query.Open(stmt::StationByID, {TDbParam{CityID}, TDbParam{id}});
    TStation station;
    if (!query.Eof())
        ReadStationRow(query, station);
    return station;
}

std::string TLiteralBusDAL::GetStationName(std::int32_t id)
{
    TDbQuery& query = Query();
    query.Open(stmt::StationNameByID, {TDbParam{CityID}, TDbParam{id}});
    // A missing row and a row with an empty name give the same answer.
    return query.Eof() ? std::string() : query.AsString("name");
}

TStationList TLiteralBusDAL::GetStationFromLine(std::int32_t /*id*/)
{
    return {};
}

TBusLineList TLiteralBusDAL::SearchHC1(const std::string& chufa, const std::string& mudi)
{
    TBusLineList lines;
    // Both stations are full copies, so the loops can call GetLineFromID, which reuses the query
    // they were read with.
    const TStation from = GetStationFromName(chufa);
    const TStation to = GetStationFromName(mudi);
    for (const std::string& d : from.BusLine) {
        for (const std::string& e : to.BusLine) {
            if (!d.empty() && d == e)
                lines.Add(std::make_unique<TBusLine>(GetLineFromID(StrToInt(d))));
        }
    }
    return lines;
}

THCInfoList TLiteralBusDAL::SearchHC2(const std::string& chufa, const std::string& mudi)
{
    THCInfoList plans;
    // Line names are looked up in every city, on a query object of their own.
    TDbQuery nameQuery(Db());
    const auto lineName = [&nameQuery](std::int32_t bid) {
        nameQuery.Open(stmt::LineInAnyCity, {TDbParam{bid}});
        return nameQuery.Eof() ? std::string() : nameQuery.AsString("name");
    };

    const TStation from = GetStationFromName(chufa);
    const TStation to = GetStationFromName(mudi);
    for (const std::string& d : from.BusLine) {
        if (d.empty())
            continue;
        // Fetched once per entry of the first station, while the second line is fetched anew for
        // each pair: 3 entries against 4, none empty, make 3 + 12 calls of GetLineFromID.
        const TBusLine first = GetLineFromID(StrToInt(d));
        for (const std::string& e : to.BusLine) {
            if (e.empty())
                continue;
            const TBusLine second = GetLineFromID(StrToInt(e));
            // A plan arises for each pair of equal station numbers, one from GoLine of the first
            // line and one from BackLine of the second. Two lines that share three such stations
            // yield three plans.
            for (const TStation& s : first.GoLine) {
                for (const TStation& t : second.BackLine) {
                    if (s.ID != t.ID)
                        continue;
                    THCInfo& plan = plans.Add();
                    plan.HCStation.Assign(s);
                    plan.StartLine.ID = first.ID;
                    plan.StartLine.Name = lineName(first.ID);
                    plan.EndLine.ID = second.ID;
                    plan.EndLine.Name = lineName(second.ID);
                }
            }
        }
    }
    return plans;
}

} // namespace kestrova
