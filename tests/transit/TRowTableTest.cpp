#include "transit/TRowTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova {
namespace {

// Keys that all share one hash, and keys spread out: probing, growing from
// empty and replacing must give the same answers either way.
TEST(TRowTable, FindsEveryKeyThroughCollisionsAndGrowth)
{
    std::vector<std::string> keys;
    for (int i = 0; i < 1000; ++i)
        keys.push_back("stop " + std::to_string(i));
    keys.push_back(keys[6]); // row 1000
    keys.push_back(keys[7]); // row 1001
    for (const bool collide : {false, true}) {
        SCOPED_TRACE(collide ? "one hash for all" : "hashed");
        const auto hash = [&](std::string_view key) { return collide ? 7U : TRowTable::Hash(key); };
        TRowTable table; // grows from nothing
        for (std::uint32_t row = 0; row < 1000; ++row) {
            const auto [value, added] =
                table.Insert(hash(keys[row]), row, [&](std::uint32_t other) { return keys[other] == keys[row]; });
            EXPECT_TRUE(added);
            EXPECT_EQ(value, row);
        }
        // A second insert of a key keeps the first value.
        const auto [kept, added] =
            table.Insert(hash(keys[5]), 999, [&](std::uint32_t other) { return keys[other] == keys[5]; });
        EXPECT_FALSE(added);
        EXPECT_EQ(kept, 5U);
        // Upsert replaces only when asked to.
        const auto same = [&](std::uint32_t row) {
            return [&, row](std::uint32_t other) { return keys[other] == keys[row]; };
        };
        table.Upsert(hash(keys[1000]), 1000, same(1000), [](std::uint32_t) { return false; });
        table.Upsert(hash(keys[1001]), 1001, same(1001), [](std::uint32_t old) { return old == 7; });
        for (std::uint32_t row = 0; row < 1000; ++row) {
            const auto found = table.Find(hash(keys[row]), same(row));
            ASSERT_TRUE(found.has_value()) << keys[row];
            EXPECT_EQ(*found, row == 7 ? 1001U : row);
        }
        EXPECT_FALSE(table.Find(hash("none"), [&](std::uint32_t other) { return keys[other] == "none"; }));
    }
    EXPECT_FALSE(TRowTable().Find(1, [](std::uint32_t) { return true; }));
}

TEST(TRowTable, TextHashesTellTrailingNulsAndLengthsApart)
{
    using namespace std::string_literals;
    const std::vector<std::string> keys = {""s, "\0"s, "\0\0"s, "abcdefgh"s, "abcdefgh\0"s, "abcdefg"s};
    for (std::size_t a = 0; a < keys.size(); ++a)
        for (std::size_t b = a + 1; b < keys.size(); ++b)
            EXPECT_NE(TRowTable::Hash(keys[a]), TRowTable::Hash(keys[b])) << a << " " << b;
}

} // namespace
} // namespace kestrova
