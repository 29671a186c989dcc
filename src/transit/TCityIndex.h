#pragma once

#include "transit/CityRowIds.h"
#include "transit/TArena.h"
#include "transit/TRowTable.h"
#include "transit/TSegmentedVector.h"

#include <cstdint>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrova {

class TSqliteConnection;

// The bus and station rows of one city, read in one pass and kept in memory
// with the look-ups the store needs: stops by number, name, letter and name
// pattern; lines by number, name and name pattern. It is immutable once
// built and shared by every worker of the city.
//
// Rows are kept as SQLite gave them: values that the literal statements would
// convert (a stop's number, a line's stop lists) keep the outcome of that
// conversion, failure included, and the failure is raised only by the
// look-up that reads the row, as the statement's reader would.
//
// Statements without ORDER BY return rows in the order of the plan SQLite
// chooses, which depends on the indexes of the file. The index asks SQLite
// for the plan of each statement of the literal store and keeps every result
// in that order. If a plan or the schema is not one it understands,
// Supported() is false and the store answers with the literal statements.
class TCityIndex {
public:
    // Reads city `cid` on `db` inside one read transaction (see
    // TCityIndexBuilder). Database errors propagate; an unsupported schema
    // or plan gives an unsupported index.
    static std::shared_ptr<const TCityIndex> Build(TSqliteConnection& db, std::int32_t cid);

    [[nodiscard]] bool Supported() const { return FSupported; }
    [[nodiscard]] std::int32_t CityID() const { return FCityID; }
    // The longest LIKE pattern SQLite accepts; a longer one fails the literal
    // statement, so the store leaves it to that statement.
    [[nodiscard]] int LikePatternLimit() const { return FLikeLimit; }

    // A row's texts lie one after the other in the index's arena, each
    // followed by a NUL (a text may itself hold NULs); the row keeps where
    // they start and their sizes.
    struct TStationRow {
        std::int32_t sid = 0; // the number as read, when SidError is clear
        std::uint8_t flags = 0;
        std::uint32_t nameSize = 0, busesSize = 0, areasSize = 0;
        const char* text = "\0\0";

        [[nodiscard]] std::string_view Name() const { return {text, nameSize}; }
        [[nodiscard]] const char* NameCStr() const { return text; }
        [[nodiscard]] std::string_view Buses() const { return {text + nameSize + 1, busesSize}; }
        [[nodiscard]] std::string_view Areas() const { return {text + nameSize + busesSize + 2, areasSize}; }
    };
    struct TLineRow {
        std::int32_t bid = 0; // the number as read, when BidError is clear
        std::uint8_t flags = 0;
        std::uint32_t nameSize = 0, otherSize = 0;
        std::uint32_t goCount = 0, backCount = 0;
        const char* text = "\0";
        const std::int32_t* stops = nullptr; // line1's stop numbers, then line2's

        [[nodiscard]] std::string_view Name() const { return {text, nameSize}; }
        [[nodiscard]] const char* NameCStr() const { return text; }
        [[nodiscard]] std::string_view Other() const { return {text + nameSize + 1, otherSize}; }
        [[nodiscard]] const std::int32_t* Go() const { return stops; }
        [[nodiscard]] const std::int32_t* Back() const { return stops + goCount; }
    };
    enum Flags : std::uint8_t {
        SidError = 1,     // reading the stop's number throws
        BidError = 1,     // reading the line's number throws
        GoError = 2,      // line1 holds a piece that is not a number
        BackError = 4,    // line2 holds a piece that is not a number
        NameMatches = 8,  // the name may match a LIKE pattern
        Keyed = 16,       // the number is an integer an equality on it finds
        NameIsText = 32,  // the name is stored as text
        AreasIsText = 64, // the letter is stored as text
    };

    // Station and line rows are numbered apart, each by its own type.
    [[nodiscard]] const TStationRow& Station(TStationRowId row) const { return FStations[row.Value()]; }
    [[nodiscard]] const TLineRow& Line(TLineRowId row) const { return FLines[row.Value()]; }
    // The message of the conversion error of a row's field (see Flags).
    [[nodiscard]] const std::string& StationError(TStationRowId row) const;
    [[nodiscard]] const std::string& LineError(TLineRowId row, std::uint8_t field) const;

    // The first row of each equality statement, or none.
    [[nodiscard]] std::optional<TStationRowId> StationBySid(std::int32_t sid) const;
    [[nodiscard]] std::optional<TStationRowId> StationByName(std::string_view name) const;
    [[nodiscard]] std::optional<TLineRowId> LineByBid(std::int32_t bid) const;
    // Every row of an equality statement, in statement order.
    [[nodiscard]] std::span<const TStationRowId> StationsByLetter(std::string_view letter) const;
    [[nodiscard]] std::span<const TLineRowId> LinesByName(std::string_view name) const;
    // The rows that a name LIKE statement walks, in its order (rows whose
    // name can never match are left out).
    [[nodiscard]] const std::vector<TStationRowId>& StationLikeOrder() const { return FStationLikeOrder; }
    [[nodiscard]] const std::vector<TLineRowId>& LineLikeOrder() const { return FLineLikeOrder; }

    // The arena, rows and look-up tables, in bytes (for the memory benchmark).
    [[nodiscard]] std::size_t MemoryBytes() const;

private:
    friend class TCityIndexBuilder;

    bool FSupported = false;
    std::int32_t FCityID = 0;
    int FLikeLimit = 0;
    TArena FArena; // every text and stop list of the rows
    TSegmentedVector<TStationRow> FStations;
    TSegmentedVector<TLineRow> FLines;
    std::unordered_map<TStationRowId, std::string> FStationErrors;
    std::unordered_map<TLineFieldKey, std::string> FLineErrors;

    // Rows by a text key, each key's rows in statement order: group g holds
    // rows[begin[g]] up to rows[begin[g + 1]], and its first row's key is
    // the group's key.
    template <typename Row>
    struct TGroups {
        TRowTable keys; // key: group
        std::vector<std::uint32_t> begin;
        std::vector<Row> rows;
    };
    template <typename Row, typename KeyOf>
    static std::span<const Row> FindGroup(const TGroups<Row>& groups, std::string_view key, KeyOf keyOf);

    // The row tables hold the row numbers of their kind.
    TRowTable FStationBySid;  // the first row of each number
    TRowTable FStationByName; // the first row of each name
    TGroups<TStationRowId> FStationsByLetter;
    std::vector<TStationRowId> FStationLikeOrder;
    TRowTable FLineByBid;
    TGroups<TLineRowId> FLinesByName;
    std::vector<TLineRowId> FLineLikeOrder;
};

} // namespace kestrova
