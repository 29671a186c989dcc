#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace kestrova {

// Bump allocation in chunks that never move. A city index copies several
// megabytes of text out of SQLite; writing them into one growing buffer
// would copy them again at every doubling and fault fresh pages in each
// time. Chunks grow geometrically, so a small city stays small.
class TArena {
public:
    TArena() = default;
    TArena(const TArena&) = delete;
    TArena& operator=(const TArena&) = delete;

    // Copies of `texts`, one after the other, each followed by a NUL.
    const char* AddTexts(std::initializer_list<std::string_view> texts);
    // A copy of `numbers`, contiguous.
    const std::int32_t* AddNumbers(std::span<const std::int32_t> numbers);
    // The bytes of every chunk.
    [[nodiscard]] std::size_t CapacityBytes() const { return FCapacity; }

private:
    void* Allocate(std::size_t size, std::size_t align);

    std::vector<std::unique_ptr<std::byte[]>> FChunks;
    std::byte* FNext = nullptr;
    std::size_t FLeft = 0;
    std::size_t FChunkSize = 16 * 1024;
    std::size_t FCapacity = 0;
};

} // namespace kestrova
