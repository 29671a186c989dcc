/*
 * Builds line and station records from the rows of one city index. ReadLine raises any conversion
 * error stored for the row before it builds anything, then passes each stop number to Complete in
 * the header, so a number without a row becomes an empty stop. LineFromID finds the row by number
 * and leaves the rest to ReadLine.
 */
#include "transit/TIndexReader.h"

#include "transit/TRemarkCleaner.h"

namespace kestrova {

TStation TIndexReader::StationByName(const std::string& name) const
{
    TStation station;
    if (const std::optional<TStationRowId> row = FIndex.StationByName(name)) {
        ReadStation(*row, station);
        // ReadStation has just filled in the city, so it is cleared again.
        station.CID = 0;
    }
    return station;
}

std::unique_ptr<TBusLine> TIndexReader::ReadLine(TLineRowId row) const
{
    const TCityIndex::TLineRow& r = FIndex.Line(row);
    // The order decides which error is thrown: a row flagged for both BidError and BackError
    // reports the bid.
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

TBusLine TIndexReader::LineFromID(std::int32_t id) const
{
    const std::optional<TLineRowId> row = FIndex.LineByBid(id);
    if (!row)
        return {};
    return std::move(*ReadLine(*row));
}

} // namespace kestrova
