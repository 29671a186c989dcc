#pragma once

#include "transit/TArea.h"
#include "transit/TBusLine.h"
#include "transit/THCInfo.h"
#include "transit/TStationList.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kestrova {

class TTimetable;

// What the pages ask of a city's transit data. Two stores answer it: the
// literal one (TLiteralBusDAL), which runs plain statements, and the fast
// one (TBusDAL), which answers from the city's in-memory index exactly as
// the literal one would, rows in the same order and the same failures.
// Every operation is scoped to CityID and returns new records that belong
// to the caller; nothing is ever written.
class TBusStore {
public:
    virtual ~TBusStore() = default;

    std::int32_t CityID = 0;

    virtual TAreaList GetArea(std::int32_t cid) = 0;
    virtual TBusLineList GetLineFromArea(const std::string& area) = 0;
    virtual TBusLineList GetLine(const std::string& line) = 0;
    virtual TBusLineList SearchLine(const std::string& line) = 0;
    virtual TBusLineList GetStationLine(const std::string& key) = 0;
    virtual TStationList SearchStation(const std::string& key) = 0;
    virtual TStationList GetStationFromLetter(const std::string& letter) = 0;
    virtual TBusLine GetLineFromID(std::int32_t id) = 0;
    virtual TStation GetStationFromName(const std::string& name) = 0;
    virtual TStation GetStationFromID(std::int32_t id) = 0;
    virtual std::string GetStationName(std::int32_t id) = 0;
    virtual TStationList GetStationFromLine(std::int32_t id) = 0;

    // Trips between two stops by name: lines serving both (direct), and
    // plans with one change of line.
    virtual TBusLineList SearchHC1(const std::string& chufa, const std::string& mudi) = 0;
    virtual THCInfoList SearchHC2(const std::string& chufa, const std::string& mudi) = 0;

    // The city's timetable, read once per state of the file and shared by
    // every store on the connection; nullptr for a city without one.
    virtual std::shared_ptr<const TTimetable> Timetable() = 0;

protected:
    TBusStore() = default;
    TBusStore(const TBusStore&) = delete;
    TBusStore& operator=(const TBusStore&) = delete;
};

} // namespace kestrova
