#pragma once

#include "transit/CityRowIds.h"
#include "transit/QueryPlanOrder.h"
#include "transit/TCityIndex.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kestrova {

class TSqliteConnection;

// Fills one city index in one read transaction, so the rows of both tables
// belong to the same state of the file: the schema check, the plans of the
// literal statements, the station rows, the line rows, then the look-ups in
// the order of each statement's plan. One builder builds one index.
class TCityIndexBuilder {
public:
    TCityIndexBuilder(TCityIndex& index, TSqliteConnection& connection);

    // True when the index is complete; false when the schema, a plan or a
    // row is not one the index understands. Database errors propagate.
    bool Build();

private:
    // The plans of the statements the look-ups stand for.
    struct TPlans {
        TPlanOrder stationBySid, stationByName, stationByLetter, stationLike;
        TPlanOrder lineByBid, lineByName, lineLike;
    };
    // What the columns both tables share say about a row: rowid, number,
    // city and name, read as columns 0 to 3.
    struct TRowHead {
        std::int32_t number = 0;                // as read, when numberError is none
        std::uint8_t flags = 0;                 // Keyed, NameMatches, NameIsText
        std::optional<std::string> numberError; // the message reading the number throws
    };
    template <typename Row>
    struct TRanking;

    std::optional<TPlans> ReadPlans();
    bool ReadStations();
    bool ReadLines();
    template <typename Row, typename ReadRest>
    bool ReadRows(const char* sql, std::vector<std::int64_t>& rowids, ReadRest readRest);
    [[nodiscard]] TRowHead ReadHead(sqlite3_stmt* stmt) const;
    void BuildStationLookups(const TPlans& plans);
    void BuildLineLookups(const TPlans& plans);

    template <typename Row>
    TRanking<Row> Ranking(const TPlanOrder& order, const TPlanOrder& read, const char* table,
                          const std::vector<std::int64_t>& rowids) const;
    template <typename Row, typename HasKey, typename KeyOf, typename Hash>
    static void FirstRows(TRowTable& table, const TRanking<Row>& ranking, HasKey hasKey, KeyOf keyOf, Hash hash);
    template <typename Row, typename HasKey, typename KeyOf>
    static void Group(TCityIndex::TGroups<Row>& groups, const TRanking<Row>& ranking, HasKey hasKey, KeyOf keyOf);
    template <typename Row, typename CanMatch>
    static std::vector<Row> LikeOrder(const TRanking<Row>& ranking, CanMatch canMatch);

    TCityIndex& FIndex;
    TSqliteConnection& FConnection;
    sqlite3* FDb;
    bool FLikeMatchesBlobs = false; // whether LIKE compares a blob as text
    // The plans of the reads of the two tables, and the rowid of each row
    // in the order read.
    TPlanOrder FStationRead, FLineRead;
    std::vector<std::int64_t> FStationRowids, FLineRowids;
};

} // namespace kestrova
