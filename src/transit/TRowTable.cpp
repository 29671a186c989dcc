#include "transit/TRowTable.h"

#include <bit>
#include <cstring>

namespace kestrova {

namespace {

std::uint64_t Mix(std::uint64_t x)
{
    // The finaliser of SplitMix64: every input bit reaches every output bit.
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

} // namespace

std::uint32_t TRowTable::Hash(std::int32_t key)
{
    return static_cast<std::uint32_t>(Mix(static_cast<std::uint32_t>(key)));
}

std::uint32_t TRowTable::Hash(std::string_view key)
{
    // Eight bytes at a time, then the tail; the length goes in too, so that
    // keys differing only in trailing NULs differ.
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ key.size();
    std::size_t at = 0;
    for (; at + 8 <= key.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, key.data() + at, 8);
        h = Mix(h ^ word);
    }
    if (at < key.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, key.data() + at, key.size() - at);
        h = Mix(h ^ word ^ (std::uint64_t{0xff} << 56));
    }
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

void TRowTable::Reserve(std::size_t count)
{
    const std::size_t wanted = count * 4 / 3 + 1;
    const std::size_t slots = std::bit_ceil(wanted < 8 ? std::size_t{8} : wanted);
    if (slots > FSlots.size())
        Rehash(slots);
}

void TRowTable::Grow()
{
    Rehash(FSlots.empty() ? 8 : FSlots.size() * 2);
}

void TRowTable::Rehash(std::size_t slots)
{
    std::vector<TSlot> old = std::move(FSlots);
    FSlots.assign(slots, TSlot{});
    const std::size_t mask = slots - 1;
    for (const TSlot& slot : old) {
        if (slot.valuePlusOne == 0)
            continue;
        std::size_t at = slot.hash & mask;
        while (FSlots[at].valuePlusOne != 0)
            at = (at + 1) & mask;
        FSlots[at] = slot;
    }
}

} // namespace kestrova
