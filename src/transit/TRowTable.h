#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrova {

// Values (row or group numbers) by key, for an index that is built once and
// then only read: open addressing with linear probing over a power-of-two
// table of 8-byte slots, at most three quarters full. The table does not hold the keys; the caller's
// `equal(value)` compares the key of a stored value. Each slot keeps 32 bits
// of the key's hash, so that most probes never look at a key and growing
// needs no key at all.
class TRowTable {
public:
    static std::uint32_t Hash(std::int32_t key);
    static std::uint32_t Hash(std::string_view key);

    // Stores `value` under a key unless an equal key is there. Returns the
    // value stored under the key and whether it is the new one.
    template <typename Equal>
    std::pair<std::uint32_t, bool> Insert(std::uint32_t hash, std::uint32_t value, Equal equal)
    {
        TSlot& slot = Locate(hash, equal);
        if (slot.valuePlusOne != 0)
            return {slot.valuePlusOne - 1, false};
        slot = {value + 1, hash};
        ++FCount;
        return {value, true};
    }

    // Stores `value` under a key; if an equal key is there, its value is
    // replaced when `replace(old value)` says so.
    template <typename Equal, typename Replace>
    void Upsert(std::uint32_t hash, std::uint32_t value, Equal equal, Replace replace)
    {
        TSlot& slot = Locate(hash, equal);
        if (slot.valuePlusOne == 0) {
            slot = {value + 1, hash};
            ++FCount;
        } else if (replace(slot.valuePlusOne - 1)) {
            slot.valuePlusOne = value + 1;
        }
    }

    template <typename Equal>
    [[nodiscard]] std::optional<std::uint32_t> Find(std::uint32_t hash, Equal equal) const
    {
        if (FSlots.empty())
            return std::nullopt;
        const std::size_t mask = FSlots.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const TSlot& slot = FSlots[at];
            if (slot.valuePlusOne == 0)
                return std::nullopt;
            if (slot.hash == hash && equal(slot.valuePlusOne - 1))
                return slot.valuePlusOne - 1;
        }
    }

    // Room for `count` keys without growing.
    void Reserve(std::size_t count);
    [[nodiscard]] std::size_t MemoryBytes() const { return FSlots.capacity() * sizeof(TSlot); }

private:
    struct TSlot {
        std::uint32_t valuePlusOne = 0; // 0: empty
        std::uint32_t hash = 0;
    };
    // The slot of an equal key, or the empty slot where it would go (with
    // room for one more key).
    template <typename Equal>
    TSlot& Locate(std::uint32_t hash, Equal equal)
    {
        if ((FCount + 1) * 4 > FSlots.size() * 3)
            Grow();
        const std::size_t mask = FSlots.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            TSlot& slot = FSlots[at];
            if (slot.valuePlusOne == 0 || (slot.hash == hash && equal(slot.valuePlusOne - 1)))
                return slot;
        }
    }
    void Grow();
    void Rehash(std::size_t slots);

    std::vector<TSlot> FSlots;
    std::size_t FCount = 0;
};

} // namespace kestrova
