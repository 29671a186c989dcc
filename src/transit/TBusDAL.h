#pragma once

#include "transit/TBusStore.h"
#include "transit/TDbConnection.h"
#include "transit/TLiteralBusDAL.h"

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
class TBusDAL : public TBusStore {
public:
    explicit TBusDAL(std::shared_ptr<const TDbConnection> connection, TStoreMode mode = TStoreMode::Fast);
    ~TBusDAL() override;

    TAreaList GetArea(std::int32_t cid) override;
    TBusLineList GetLineFromArea(const std::string& area) override;
    TBusLineList GetLine(const std::string& line) override;
    TBusLineList SearchLine(const std::string& line) override;
    TBusLineList GetStationLine(const std::string& key) override;
    TStationList SearchStation(const std::string& key) override;
    TStationList GetStationFromLetter(const std::string& letter) override;
    TBusLine GetLineFromID(std::int32_t id) override;
    TStation GetStationFromName(const std::string& name) override;
    TStation GetStationFromID(std::int32_t id) override;
    std::string GetStationName(std::int32_t id) override;
    TStationList GetStationFromLine(std::int32_t id) override;
    TBusLineList SearchHC1(const std::string& chufa, const std::string& mudi) override;
    THCInfoList SearchHC2(const std::string& chufa, const std::string& mudi) override;

    static std::string DealOtherStr(const std::string& remark);

    std::shared_ptr<const TTimetable> Timetable() override;

private:
    // The city's index, or nullptr when the literal statements must answer.
    std::shared_ptr<const TCityIndex> Index();
    TLiteralBusDAL& Literal();

    std::shared_ptr<const TDbConnection> FCon;
    TStoreMode FMode;
    TLiteralBusDAL FLiteral;
};

} // namespace kestrova
