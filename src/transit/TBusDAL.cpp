#include "TBusDAL.h"

#include "LineListText.h"
#include "TRemarkCleaner.h"

namespace kestrova {

namespace {

std::string LikePattern(const std::string& key)
{
    return "%" + key + "%";
}

} // namespace

TBusDAL::TBusDAL(std::shared_ptr<const TDbConnection> connection)
    : FCon(std::move(connection))
{
}

TBusDAL::~TBusDAL()
{
    FQuery.reset(); // before the handle it reads from goes back to the pool
}

TSqliteConnection& TBusDAL::Db()
{
    if (!FLease)
        FLease = FCon->Acquire();
    return **FLease;
}

TDbQuery& TBusDAL::Query()
{
    if (!FQuery)
        FQuery.emplace(Db());
    return *FQuery;
}

std::string TBusDAL::DealOtherStr(const std::string& remark)
{
    return TRemarkCleaner::Instance().Clean(remark);
}

std::unique_ptr<TBusLine> TBusDAL::ReadLineRow(const TDbQuery& query) const
{
    auto line = std::make_unique<TBusLine>();
    line->ID = query.AsInteger("bid");
    line->Name = query.AsString("name");
    line->Info = DealOtherStr(query.AsString("other"));
    line->GoLine.LoadFromText(query.AsString("line1"));
    line->BackLine.LoadFromText(query.AsString("line2"));
    return line;
}

void TBusDAL::ReadStationRow(const TDbQuery& query, TStation& station)
{
    station.ID = query.AsInteger("sid");
    station.CID = query.AsInteger("cid");
    station.Name = query.AsString("name");
    station.SetBusLineText(query.AsString("buses"));
    station.Letter = query.AsString("areas");
}

void TBusDAL::FillStations(TStationList& stations)
{
    // A query object of its own: the caller may still be reading FQuery.
    TDbQuery query(Db());
    for (TStation& station : stations) {
        query.Open("select * from station where cid=? and sid=?", {TDbParam{CityID}, TDbParam{station.ID}});
        if (query.Eof())
            station = TStation{};
        else
            ReadStationRow(query, station);
    }
}

TAreaList TBusDAL::GetArea(std::int32_t cid)
{
    TDbQuery& query = Query();
    query.Open("select * from area where cid=?", {TDbParam{cid}});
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

TBusLineList TBusDAL::ReadCompletedLines(const std::string& sql, const std::vector<TDbParam>& params)
{
    TDbQuery& query = Query();
    query.Open(sql, params);
    TBusLineList lines;
    for (; !query.Eof(); query.Next()) {
        TBusLine& line = lines.Add(ReadLineRow(query));
        FillStations(line.BackLine);
        FillStations(line.GoLine);
    }
    return lines;
}

TBusLineList TBusDAL::GetLine(const std::string& line)
{
    return ReadCompletedLines("select bid,name,line1,line2,other from bus where cid=? and name=?",
                              {TDbParam{CityID}, TDbParam{line}});
}

TBusLineList TBusDAL::SearchLine(const std::string& line)
{
    return ReadCompletedLines("select bid,name,line1,line2,other from bus where cid=? and name like ?",
                              {TDbParam{CityID}, TDbParam{LikePattern(line)}});
}

TBusLineList TBusDAL::GetLineFromArea(const std::string& area)
{
    TDbQuery& query = Query();
    query.Open("select bus.* from bus inner join area on bus.aid=area.aid where bus.cid=? and area.name=?",
               {TDbParam{CityID}, TDbParam{area}});
    TBusLineList lines;
    for (; !query.Eof(); query.Next())
        lines.Add(ReadLineRow(query));
    return lines;
}

TBusLine TBusDAL::GetLineFromID(std::int32_t id)
{
    TDbQuery& query = Query();
    query.Open("select * from bus where cid=? and bid=?", {TDbParam{CityID}, TDbParam{id}});
    if (query.Eof())
        return {};
    std::unique_ptr<TBusLine> line = ReadLineRow(query);
    FillStations(line->GoLine);
    FillStations(line->BackLine);
    return std::move(*line);
}

TBusLineList TBusDAL::GetStationLine(const std::string& key)
{
    TDbQuery& query = Query();
    query.Open("select * from station where cid=? and name=?", {TDbParam{CityID}, TDbParam{key}});
    TBusLineList lines;
    if (query.Eof())
        return lines;
    TStation station;
    ReadStationRow(query, station);
    for (const std::string& entry : station.BusLine) {
        if (entry.empty())
            continue;
        lines.Add(std::make_unique<TBusLine>(GetLineFromID(StrToInt(entry))));
    }
    return lines;
}

TStationList TBusDAL::ReadStations(const std::string& sql, const std::vector<TDbParam>& params)
{
    TDbQuery& query = Query();
    query.Open(sql, params);
    TStationList stations;
    for (; !query.Eof(); query.Next())
        ReadStationRow(query, stations.Add());
    return stations;
}

TStationList TBusDAL::SearchStation(const std::string& key)
{
    return ReadStations("select * from station where cid=? and name like ?",
                        {TDbParam{CityID}, TDbParam{LikePattern(key)}});
}

TStationList TBusDAL::GetStationFromLetter(const std::string& letter)
{
    return ReadStations("select * from station where cid=? and areas=?", {TDbParam{CityID}, TDbParam{letter}});
}

TStation TBusDAL::GetStationFromName(const std::string& name)
{
    TDbQuery& query = Query();
    query.Open("select * from station where cid=? and name=?", {TDbParam{CityID}, TDbParam{name}});
    TStation station;
    if (!query.Eof()) {
        station.ID = query.AsInteger("sid");
        station.Name = query.AsString("name");
        station.SetBusLineText(query.AsString("buses"));
        station.Letter = query.AsString("areas");
    }
    return station;
}

TStation TBusDAL::GetStationFromID(std::int32_t id)
{
    TDbQuery& query = Query();
    query.Open("select * from station where cid=? and sid=?", {TDbParam{CityID}, TDbParam{id}});
    TStation station;
    if (!query.Eof())
        ReadStationRow(query, station);
    return station;
}

std::string TBusDAL::GetStationName(std::int32_t id)
{
    TDbQuery& query = Query();
    query.Open("select * from station where cid=? and sid =?", {TDbParam{CityID}, TDbParam{id}});
    return query.Eof() ? std::string() : query.AsString("name");
}

TStationList TBusDAL::GetStationFromLine(std::int32_t /*id*/)
{
    return {};
}

TBusLineList TBusDAL::SearchHC1(const std::string& chufa, const std::string& mudi)
{
    TBusLineList lines;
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

THCInfoList TBusDAL::SearchHC2(const std::string& chufa, const std::string& mudi)
{
    THCInfoList plans;
    // Line names are looked up in every city, on a query object of their own.
    TDbQuery nameQuery(Db());
    const auto lineName = [&nameQuery](std::int32_t bid) {
        nameQuery.Open("select * from bus where bid=?", {TDbParam{bid}});
        return nameQuery.Eof() ? std::string() : nameQuery.AsString("name");
    };

    const TStation from = GetStationFromName(chufa);
    const TStation to = GetStationFromName(mudi);
    for (const std::string& d : from.BusLine) {
        if (d.empty())
            continue;
        const TBusLine first = GetLineFromID(StrToInt(d));
        for (const std::string& e : to.BusLine) {
            if (e.empty())
                continue;
            const TBusLine second = GetLineFromID(StrToInt(e));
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
