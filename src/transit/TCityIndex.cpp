/*
 * Starts the build of a city's index and answers look-ups from the finished rows. The row tables
 * give back row or group numbers, so every search passes a hash with a test on the real key in the
 * row, which settles hash collisions. Grouped look-ups return spans into the index's own storage,
 * valid while it lives.
 */
#include "transit/TCityIndex.h"

#include "transit/TCityIndexBuilder.h"

namespace kestrova {

std::shared_ptr<const TCityIndex> TCityIndex::Build(TSqliteConnection& connection, std::int32_t cid)
{
    auto index = std::make_shared<TCityIndex>();
    index->FCityID = cid;
    // The builder fills the index in place and may stop early, so an unsupported index can be
    // partly empty.
    index->FSupported = TCityIndexBuilder(*index, connection).Build();
    return index;
}

const std::string& TCityIndex::StationError(TStationRowId row) const
{
    return FStationErrors.at(row);
}

const std::string& TCityIndex::LineError(TLineRowId row, std::uint8_t field) const
{
    // The key joins row and field, so pass a single flag; at() throws when that field has no
    // error.
    return FLineErrors.at(LineFieldKey(row, field));
}

std::optional<TStationRowId> TCityIndex::StationBySid(std::int32_t sid) const
{
    // Only Keyed rows were entered, so a number converted from text is not found here.
    const std::optional<std::uint32_t> row =
        FStationBySid.Find(TRowTable::Hash(sid), [&](std::uint32_t row) { return FStations[row].sid == sid; });
    return row ? std::optional(TStationRowId(*row)) : std::nullopt;
}

std::optional<TStationRowId> TCityIndex::StationByName(std::string_view name) const
{
    const std::optional<std::uint32_t> row =
        FStationByName.Find(TRowTable::Hash(name), [&](std::uint32_t row) { return FStations[row].Name() == name; });
    return row ? std::optional(TStationRowId(*row)) : std::nullopt;
}

std::optional<TLineRowId> TCityIndex::LineByBid(std::int32_t bid) const
{
    const std::optional<std::uint32_t> row =
        FLineByBid.Find(TRowTable::Hash(bid), [&](std::uint32_t row) { return FLines[row].bid == bid; });
    return row ? std::optional(TLineRowId(*row)) : std::nullopt;
}

template <typename Row, typename KeyOf>
std::span<const Row> TCityIndex::FindGroup(const TGroups<Row>& groups, std::string_view key, KeyOf keyOf)
{
    // A group's key is read from its first row, which exists because no group is empty.
    const std::optional<std::uint32_t> group = groups.keys.Find(
        TRowTable::Hash(key), [&](std::uint32_t g) { return keyOf(groups.rows[groups.begin[g]]) == key; });
    if (!group)
        return {};
    // With begin {0, 2, 5}, group 1 is subspan(2, 3): rows 2 to 4.
    return std::span(groups.rows).subspan(groups.begin[*group], groups.begin[*group + 1] - groups.begin[*group]);
}

std::span<const TStationRowId> TCityIndex::StationsByLetter(std::string_view letter) const
{
    return FindGroup(FStationsByLetter, letter, [this](TStationRowId row) { return Station(row).Areas(); });
}

std::span<const TLineRowId> TCityIndex::LinesByName(std::string_view name) const
{
    return FindGroup(FLinesByName, name, [this](TLineRowId row) { return Line(row).Name(); });
}

std::size_t TCityIndex::MemoryBytes() const
{
    const auto groups = [](const auto& g) {
        return g.keys.MemoryBytes() + g.begin.capacity() * sizeof(std::uint32_t)
               + g.rows.capacity() * sizeof(g.rows[0]);
    };
    // Capacities include reserved space; the two error maps are not counted.
    return FArena.CapacityBytes() + FStations.CapacityBytes() + FLines.CapacityBytes()
           + FStationLikeOrder.capacity() * sizeof(TStationRowId) + FLineLikeOrder.capacity() * sizeof(TLineRowId)
           + FStationBySid.MemoryBytes() + FStationByName.MemoryBytes() + FLineByBid.MemoryBytes()
           + groups(FStationsByLetter) + groups(FLinesByName);
}

} // namespace kestrova
