/*
 * Answers each question with a query of its own on the shared connection and copies the rows into
 * new values, so nothing is remembered between calls.
 */
#include "transit/TCityCatalog.h"

#include "transit/TDbQuery.h"

namespace kestrova {

std::vector<TCityCatalog::TProvince> TCityCatalog::Provinces() const
{
    std::vector<TProvince> provinces;
    TDbQuery query(FDb);
    query.Open("select * from province");
    for (; !query.Eof(); query.Next())
        provinces.push_back({query.AsInteger("pid"), query.AsString("name")});
    return provinces;
}

std::vector<std::string> TCityCatalog::CityNamesOf(std::int32_t pid) const
{
    std::vector<std::string> names;
    TDbQuery query(FDb);
    query.Open("select * from city where pid=?", {TDbParam{pid}});
    for (; !query.Eof(); query.Next())
        names.push_back(query.AsString("name"));
    return names;
}

std::vector<TCityCatalog::TCity> TCityCatalog::Cities() const
{
    std::vector<TCity> cities;
    TDbQuery query(FDb);
    // The left join keeps a city whose pid matches no province. Both tables have a name column, so
    // the aliases tell AsString which one to read.
    query.Open("select c.name as city, c.cid as cid, p.name as province"
               " from city c left join province p on p.pid = c.pid order by c.cid");
    for (; !query.Eof(); query.Next())
        cities.push_back({query.AsInteger("cid"), query.AsString("city"), query.AsString("province")});
    return cities;
}

std::int32_t TCityCatalog::CityID(const std::string& name) const
{
    TDbQuery query(FDb);
    query.Open("select * from city where name=?", {TDbParam{name}});
    // With no ORDER BY, SQLite's plan decides which of several namesakes comes first.
    return query.Eof() ? 0 : query.AsInteger("cid");
}

} // namespace kestrova
