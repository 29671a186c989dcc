#pragma once

#include "transit/TStrongIndex.h"

#include <cstdint>
#include <type_traits>

namespace kestrova {

// Rows of a city index: a station row and a line row are numbered apart
// (each table from 0, in the order the index read them), so each kind has
// its own type.
using TStationRowId = TStrongIndex<struct TStationRowTag, std::uint32_t>;
using TLineRowId = TStrongIndex<struct TLineRowTag, std::uint32_t>;

// One field of one line row, the key of that field's conversion error.
using TLineFieldKey = TStrongIndex<struct TLineFieldTag, std::uint32_t>;

// A line row has at most three fields that can fail to convert, each a
// single bit below 8, so row * 8 + field keeps them apart.
constexpr TLineFieldKey LineFieldKey(TLineRowId row, std::uint8_t field)
{
    return TLineFieldKey(row.Value() * 8 + field);
}

static_assert(sizeof(TStationRowId) == sizeof(std::uint32_t) && sizeof(TLineRowId) == sizeof(std::uint32_t));
static_assert(std::is_trivially_copyable_v<TStationRowId> && std::is_trivially_copyable_v<TLineRowId>);
static_assert(!std::is_convertible_v<TLineRowId, TStationRowId> && !std::is_convertible_v<TStationRowId, TLineRowId>);
static_assert(!std::is_convertible_v<std::uint32_t, TStationRowId>);

} // namespace kestrova
