/*
 * Answers trips between two named stops by joining the line lists of the stops, first against each
 * other for direct lines, then through shared stop numbers for plans with one change. Plans turns
 * each departure line into its outbound stop numbers and probes them against a hash table built
 * once from the return direction of the destination's lines. Matches are sorted, then filled in
 * with the station and both line names. Names are cached in the object, so Plans and LineName
 * change its state while Direct does not.
 */
#include "transit/TTransferSearch.h"

#include "transit/LineListText.h"
#include "transit/TCityIndex.h"
#include "transit/TDbQuery.h"
#include "transit/TIndexCache.h"
#include "transit/TLineNameIndex.h"
#include "transit/TransitErrors.h"
#include "transit/TransitStatements.h"

#include <algorithm>
#include <optional>
#include <tuple>

namespace kestrova {

TTransferSearch::TTransferSearch(const TCityIndex& index, TIndexCache& indexes, TSqliteConnection& db)
    : FIndex(index)
    , FReader(index)
    , FIndexes(indexes)
    , FDb(db)
{
}

TBusLineList TTransferSearch::Direct(const std::string& chufa, const std::string& mudi) const
{
    TBusLineList lines;
    const TStation from = FReader.StationByName(chufa);
    const TStation to = FReader.StationByName(mudi);
    for (const std::string& d : from.BusLine) {
        for (const std::string& e : to.BusLine) {
            if (!d.empty() && d == e)
                lines.Add(std::make_unique<TBusLine>(FReader.LineFromID(StrToInt(d))));
        }
    }
    return lines;
}

THCInfoList TTransferSearch::Plans(const std::string& chufa, const std::string& mudi)
{
    THCInfoList plans;
    const TStation from = FReader.StationByName(chufa);
    const TStation to = FReader.StationByName(mudi);
    // The second lines are read after the first first line, and only when
    // there is one: a failure reading either comes in the literal order.
    std::optional<TSecondLines> seconds;
    for (const std::string& d : from.BusLine) {
        if (d.empty())
            continue;
        const TPlanLine first = PlanLine(StrToInt(d), true);
        if (!seconds)
            seconds = ReadSecondLines(to);
        AddPlans(first, *seconds, plans);
    }
    return plans;
}

TTransferSearch::TPlanLine TTransferSearch::PlanLine(std::int32_t bid, bool outbound) const
{
    TPlanLine line;
    // An unknown number yields id 0 and no stops, so that line adds no plans and raises no error.
    const std::optional<TLineRowId> row = FIndex.LineByBid(bid);
    if (!row)
        return line;
    const TCityIndex::TLineRow& r = FIndex.Line(*row);
    // Both directions are checked although only one is searched, so an error in the other one
    // throws too; with both flags set, GoError is reported.
    for (const std::uint8_t field : {TCityIndex::GoError, TCityIndex::BackError}) {
        if (r.flags & field)
            throw EConvertError(FIndex.LineError(*row, field));
    }
    line.id = r.bid;
    const std::int32_t* stops = outbound ? r.Go() : r.Back();
    const std::uint32_t count = outbound ? r.goCount : r.backCount;
    line.completed.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        line.completed.push_back(FReader.CompletedID(stops[i]));
    if (outbound)
        line.raw.assign(stops, stops + count);
    return line;
}

TTransferSearch::TSecondLines TTransferSearch::ReadSecondLines(const TStation& to) const
{
    TSecondLines seconds;
    for (const std::string& e : to.BusLine) {
        if (e.empty())
            continue;
        const TPlanLine second = PlanLine(StrToInt(e), false);
        // An unknown line still takes a slot, but having no stops it is never reached through
        // onReturn.
        const auto slot = static_cast<std::uint32_t>(seconds.ids.size());
        seconds.ids.push_back(second.id);
        for (std::uint32_t t = 0; t < second.completed.size(); ++t)
            seconds.onReturn[second.completed[t]].emplace_back(slot, t);
    }
    return seconds;
}

// The plans of one first line in result order: second line, then the
// change stop along the first line, then along the second.
void TTransferSearch::AddPlans(const TPlanLine& first, const TSecondLines& seconds, THCInfoList& plans)
{
    // Hits are found by position on the first line, so sorting brings the second line to the
    // front: (0,0,1), (1,0,4), (0,1,0) becomes (0,0,1), (0,1,0), (1,0,4).
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> hits;
    for (std::uint32_t s = 0; s < first.completed.size(); ++s) {
        const auto it = seconds.onReturn.find(first.completed[s]);
        if (it == seconds.onReturn.end())
            continue;
        for (const auto& [slot, t] : it->second)
            hits.emplace_back(slot, s, t);
    }
    std::sort(hits.begin(), hits.end());
    for (const auto& [slot, s, t] : hits) {
        THCInfo& plan = plans.Add();
        // The index s fits raw as well as completed because Plans reads first lines as outbound,
        // which fills both with equal length.
        FReader.Complete(first.raw[s], plan.HCStation);
        plan.StartLine.ID = first.id;
        plan.StartLine.Name = LineName(first.id);
        plan.EndLine.ID = seconds.ids[slot];
        plan.EndLine.Name = LineName(seconds.ids[slot]);
    }
}

const std::string& TTransferSearch::LineName(std::int32_t bid)
{
    if (auto it = FKnownNames.find(bid); it != FKnownNames.end())
        return it->second;
    if (!FLineNamesTried) {
        // Set before the call, so an index that is absent or throws is not asked for again; later
        // names then come from the statement.
        FLineNamesTried = true;
        FLineNames = FIndexes.LineNames(FDb);
        if (FLineNames && !FLineNames->Supported())
            FLineNames.reset();
    }
    std::string name;
    if (FLineNames) {
        if (const std::string* found = FLineNames->Name(bid))
            name = *found;
    } else {
        TDbQuery query(FDb);
        query.Open(stmt::LineInAnyCity, {TDbParam{bid}});
        name = query.Eof() ? std::string() : query.AsString("name");
    }
    // An unfound name is cached as empty text. References returned earlier stay valid, since
    // inserting into an unordered_map does not move its elements and none are erased here.
    return FKnownNames.emplace(bid, std::move(name)).first->second;
}

} // namespace kestrova
