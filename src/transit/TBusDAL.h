#pragma once

#include "transit/TArea.h"
#include "transit/TBusLine.h"
#include "transit/TDbConnection.h"
#include "transit/THCInfo.h"
#include "transit/TLiteralBusDAL.h"
#include "transit/TStationList.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kestrova {

class TCityIndex;
class TTimetable;

enum class TStoreMode {
    Fast,    // answers from the shared in-memory index of the city
    Literal, // runs the literal statements for everything
};

// The reader of the city transit database. Each query worker has its own
// store; every operation is scoped to CityID and returns new records that
// belong to the caller. Nothing is ever written.
//
// The operations answer exactly as the literal statements of TLiteralBusDAL
// do, rows in the same order and the same failures, but look lines and stops
// up in the city's in-memory index (TCityIndex), which the first lookup of a
// city builds and every store on the connection shares until the file
// changes. The areas and the lines of an area are read with their statement
// as before: one cheap statement each, whose join order stays SQLite's.
class TBusDAL {
public:
    explicit TBusDAL(std::shared_ptr<const TDbConnection> connection, TStoreMode mode = TStoreMode::Fast);
    ~TBusDAL();
    TBusDAL(const TBusDAL&) = delete;
    TBusDAL& operator=(const TBusDAL&) = delete;

    std::int32_t CityID = 0;

    TAreaList GetArea(std::int32_t cid);
    TBusLineList GetLineFromArea(const std::string& area);
    TBusLineList GetLine(const std::string& line);
    TBusLineList SearchLine(const std::string& line);
    TBusLineList GetStationLine(const std::string& key);
    TStationList SearchStation(const std::string& key);
    TStationList GetStationFromLetter(const std::string& letter);
    TBusLine GetLineFromID(std::int32_t id);
    TStation GetStationFromName(const std::string& name);
    TStation GetStationFromID(std::int32_t id);
    std::string GetStationName(std::int32_t id);
    TStationList GetStationFromLine(std::int32_t id);

    // Trips between two stops by name: lines serving both (direct), and
    // plans with one change of line.
    TBusLineList SearchHC1(const std::string& chufa, const std::string& mudi);
    THCInfoList SearchHC2(const std::string& chufa, const std::string& mudi);

    static std::string DealOtherStr(const std::string& remark);

    // The city's timetable, shared by every store on the connection;
    // nullptr for a city without one.
    std::shared_ptr<const TTimetable> Timetable();

private:
    // The city's index, or nullptr when the literal statements must answer.
    std::shared_ptr<const TCityIndex> Index();
    TLiteralBusDAL& Literal();

    std::shared_ptr<const TDbConnection> FCon;
    TStoreMode FMode;
    TLiteralBusDAL FLiteral;
};

} // namespace kestrova
