#pragma once

// Whole numbers packed into bytes, seven bits a byte (the high bit says
// more follow), small numbers in few bytes: the timetable's blobs hold
// offsets of a few minutes, most of them one or two bytes. Signed numbers
// go through zigzag so that small negatives stay small too.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kestrova {

inline void PutVarint(std::string& out, std::uint64_t value)
{
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

inline void PutSignedVarint(std::string& out, std::int64_t value)
{
    PutVarint(out, (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63));
}

// Reads numbers from a blob that may be cut short or made up: every read
// checks the end, and a number longer than ten bytes is a fault.
class TVarintReader {
public:
    explicit TVarintReader(std::span<const unsigned char> bytes)
        : FBytes(bytes)
    {
    }

    [[nodiscard]] bool AtEnd() const { return FAt >= FBytes.size(); }

    std::optional<std::uint64_t> Next()
    {
        std::uint64_t value = 0;
        for (unsigned shift = 0; shift < 64; shift += 7) {
            if (FAt >= FBytes.size())
                return std::nullopt;
            const unsigned char byte = FBytes[FAt++];
            value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return value;
        }
        return std::nullopt;
    }

    std::optional<std::int64_t> NextSigned()
    {
        const auto raw = Next();
        if (!raw)
            return std::nullopt;
        return static_cast<std::int64_t>(*raw >> 1) ^ -static_cast<std::int64_t>(*raw & 1);
    }

private:
    std::span<const unsigned char> FBytes;
    std::size_t FAt = 0;
};

} // namespace kestrova
