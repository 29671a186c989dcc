#include "transit/TArena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestrova {
namespace {

// Everything written stays where it was put while the arena grows, texts
// keep their NULs and are terminated, numbers come out aligned, and a piece
// larger than any chunk gets one of its own.
TEST(TArena, KeepsEveryPieceInPlaceAcrossChunks)
{
    using namespace std::string_literals;
    TArena arena;
    struct TPiece {
        const char* text;
        std::string a, b;
        const std::int32_t* numbers;
        std::vector<std::int32_t> expected;
    };
    std::vector<TPiece> pieces;
    const std::string huge(3 * 1024 * 1024, 'x');
    for (int i = 0; i < 3000; ++i) {
        TPiece piece;
        piece.a = i == 1500 ? huge : std::string(static_cast<std::size_t>(i % 7), 'a') + "\0z"s;
        piece.b = std::to_string(i);
        piece.text = arena.AddTexts({piece.a, piece.b});
        piece.expected.assign(static_cast<std::size_t>(i % 50), i);
        piece.numbers = arena.AddNumbers(piece.expected);
        pieces.push_back(std::move(piece));
    }
    for (const TPiece& piece : pieces) {
        EXPECT_EQ(std::string(piece.text, piece.a.size()), piece.a);
        EXPECT_EQ(piece.text[piece.a.size()], '\0');
        EXPECT_EQ(std::string(piece.text + piece.a.size() + 1), piece.b);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(piece.numbers) % alignof(std::int32_t), 0U);
        EXPECT_EQ(std::vector<std::int32_t>(piece.numbers, piece.numbers + piece.expected.size()), piece.expected);
    }
    EXPECT_GE(arena.CapacityBytes(), huge.size());
    EXPECT_LT(arena.CapacityBytes(), 3 * huge.size());
}

} // namespace
} // namespace kestrova
