#pragma once

#include "transit/CityRowIds.h"
#include "transit/TBusLine.h"
#include "transit/TCityIndex.h"
#include "transit/TStation.h"
#include "transit/TransitErrors.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kestrova {

// Reads records out of one city index exactly as the literal store reads
// them out of its rows. The look-ups that run once per stop of a line are
// defined here, so that they inline into the loops that call them.
class TIndexReader {
public:
    explicit TIndexReader(const TCityIndex& index)
        : FIndex(index)
    {
    }

    // A stop completed from its row by number, or the empty stop.
    void Complete(std::int32_t sid, TStation& station) const
    {
        const std::optional<TStationRowId> row = FIndex.StationBySid(sid);
        if (!row) {
            station = TStation{};
            return;
        }
        Fill(*row, station);
    }

    // The number a stop holds after completion: its own with a row, else 0.
    [[nodiscard]] std::int32_t CompletedID(std::int32_t sid) const { return FIndex.StationBySid(sid) ? sid : 0; }

    // A station row: the number first, which may fail to read.
    void ReadStation(TStationRowId row, TStation& station) const
    {
        if (FIndex.Station(row).flags & TCityIndex::SidError)
            throw EConvertError(FIndex.StationError(row));
        Fill(row, station);
    }

    // GetStationFromName's reading: as a station row but without the city.
    [[nodiscard]] TStation StationByName(const std::string& name) const;

    // A line row with its stops as numbers; conversion errors in the order
    // in which the literal reader meets them.
    [[nodiscard]] std::unique_ptr<TBusLine> ReadLine(TLineRowId row) const;

    // A line by number as GetLineFromID reads it, or the empty line.
    [[nodiscard]] TBusLine LineFromID(std::int32_t id) const;

private:
    void Fill(TStationRowId row, TStation& station) const
    {
        const TCityIndex::TStationRow& r = FIndex.Station(row);
        station.ID = r.sid;
        station.CID = FIndex.CityID();
        station.Name = r.Name();
        station.SetBusLineText(r.Buses());
        station.Letter = r.Areas();
    }

    const TCityIndex& FIndex;
};

} // namespace kestrova
