#pragma once

#include "transit/TBusStore.h"
#include "transit/TDbConnection.h"
#include "transit/TDbQuery.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kestrova {

// The literal reader of the city transit database: every operation runs its
// plain SELECT statements scoped to CityID, completing each stop of a line
// with a statement of its own, and returns new records that belong to the
// caller. Nothing is ever written. It is the reference that the fast store
// (TBusDAL) must answer exactly like, and that store's fallback when it
// cannot.
class TLiteralBusDAL : public TBusStore {
public:
    explicit TLiteralBusDAL(std::shared_ptr<const TDbConnection> connection);
    ~TLiteralBusDAL() override;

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
    std::shared_ptr<const TTimetable> Timetable() override;

    static std::string DealOtherStr(const std::string& remark);

    // The store's own read-only handle, borrowed on first use.
    TSqliteConnection& Db();

private:
    TDbQuery& Query();
    void FillStations(TStationList& stations);
    std::unique_ptr<TBusLine> ReadLineRow(const TDbQuery& query) const;
    static void ReadStationRow(const TDbQuery& query, TStation& station);
    TBusLineList ReadCompletedLines(const std::string& sql, const std::vector<TDbParam>& params);
    TStationList ReadStations(const std::string& sql, const std::vector<TDbParam>& params);

    std::shared_ptr<const TDbConnection> FCon;
    std::unique_ptr<TDbLease> FLease; // borrowed on first use, on the worker's thread
    std::optional<TDbQuery> FQuery;
};

} // namespace kestrova
