/*
 * Gives out memory by moving a pointer through the current chunk and starts a new chunk when the
 * rest is too small. Pieces are not freed singly: they keep their address and live as long as the
 * arena.
 */
#include "transit/TArena.h"

#include <algorithm>
#include <cstring>

namespace kestrova {

namespace {
constexpr std::size_t LargestChunk = 1024 * 1024;
}

void* TArena::Allocate(std::size_t size, std::size_t align)
{
    // The outer remainder makes the padding 0 for an aligned address; with align 4, an address 2
    // past a boundary gets 2.
    const std::size_t pad = (align - reinterpret_cast<std::uintptr_t>(FNext) % align) % align;
    if (!FNext || pad + size > FLeft) {
        // A request larger than a chunk gets a chunk of its own size.
        const std::size_t chunk = std::max(FChunkSize, size + align);
        FChunks.push_back(std::make_unique_for_overwrite<std::byte[]>(chunk));
        FCapacity += chunk;
        if (chunk == FChunkSize)
            FChunkSize = std::min(FChunkSize * 2, LargestChunk);
        FNext = FChunks.back().get();
        FLeft = chunk;
        // This call fits: the chunk has at least size + align bytes and the padding is below
        // align.
        return Allocate(size, align);
    }
    std::byte* at = FNext + pad;
    FNext = at + size;
    FLeft -= pad + size;
    return at;
}

const char* TArena::AddTexts(std::initializer_list<std::string_view> texts)
{
    std::size_t size = 0;
    for (const std::string_view text : texts)
        size += text.size() + 1;
    auto* const start = static_cast<char*>(Allocate(size, 1));
    char* at = start;
    for (const std::string_view text : texts) {
        if (!text.empty())
            std::memcpy(at, text.data(), text.size());
        at += text.size();
        *at++ = '\0';
    }
    return start;
}

const std::int32_t* TArena::AddNumbers(std::span<const std::int32_t> numbers)
{
    auto* at = static_cast<std::int32_t*>(Allocate(numbers.size_bytes(), alignof(std::int32_t)));
    if (!numbers.empty())
        std::memcpy(at, numbers.data(), numbers.size_bytes());
    return at;
}

} // namespace kestrova
