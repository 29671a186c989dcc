#pragma once

#include "transit/TBusLine.h"
#include "transit/THCInfo.h"
#include "transit/TIndexReader.h"
#include "transit/TStation.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrova {

class TCityIndex;
class TIndexCache;
class TLineNameIndex;
class TSqliteConnection;

// Trips between two stops by name over one city's index, answered as the
// literal store answers them: the lines serving both stops, and the plans
// with one change of line. Line names of the plans come from every city, by
// the line-name index of `indexes` or, failing that, by the literal statement
// on `db`.
class TTransferSearch {
public:
    TTransferSearch(const TCityIndex& index, TIndexCache& indexes, TSqliteConnection& db);

    // The lines that both stops list, as often as the pairs of entries match.
    TBusLineList Direct(const std::string& chufa, const std::string& mudi) const;
    // For each line of the departure stop, the plans that change to a line
    // of the destination stop at a stop both pass.
    THCInfoList Plans(const std::string& chufa, const std::string& mudi);

private:
    // A line as GetLineFromID reads it (failing where that fails), reduced
    // to its number and the numbers its stops hold after completion.
    struct TPlanLine {
        std::int32_t id = 0;
        std::vector<std::int32_t> raw;       // outbound stop numbers as listed
        std::vector<std::int32_t> completed; // of the searched direction
    };
    // The second lines, read once: the return direction of each, indexed by
    // the numbers its stops hold after completion.
    struct TSecondLines {
        std::vector<std::int32_t> ids; // line numbers, one per non-empty entry
        // stop number -> (index into ids, position along that line)
        std::unordered_map<std::int32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>> onReturn;
    };

    [[nodiscard]] TPlanLine PlanLine(std::int32_t bid, bool outbound) const;
    [[nodiscard]] TSecondLines ReadSecondLines(const TStation& to) const;
    void AddPlans(const TPlanLine& first, const TSecondLines& seconds, THCInfoList& plans);
    // A line's name over all cities; each number is looked up once.
    const std::string& LineName(std::int32_t bid);

    const TCityIndex& FIndex;
    const TIndexReader FReader;
    TIndexCache& FIndexes;
    TSqliteConnection& FDb;
    std::shared_ptr<const TLineNameIndex> FLineNames; // none: the literal statement names lines
    bool FLineNamesTried = false;
    std::unordered_map<std::int32_t, std::string> FKnownNames;
};

} // namespace kestrova
