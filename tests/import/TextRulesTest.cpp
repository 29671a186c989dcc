/*
 * Checks the text functions of the import one by one, with literal inputs and no feed or database.
 * They cover index letters, the keys that decide whether two names are the same, decoding of bytes
 * that are not UTF-8, escaping of remarks and the order of names with numbers. The tests share no
 * state and can run in any order.
 */
#include "import/TextRules.h"

#include <gtest/gtest.h>

namespace kestrova::import {
namespace {

TEST(TextRules, IndexLetterIsTheFirstLatinLetterOrThePinyinInitial)
{
    const struct {
        // Digits, quotes and spaces before the first letter are passed over, so "86 St" is under
        // S. The reading of a Chinese character depends on its word: 重 gives C in 重庆北站 but Z in
        // 重要.
        const char* name;
        const char* letter;
    } cases[] = {
        {"Alder Road", "A"}, {"  elm park", "E"}, {"86 St", "S"}, {"\"Zoo\" Gate", "Z"},
        {"École Militaire", "E"}, {"Öresundsvägen", "O"}, {"Москва", "M"},
        {"轮渡", "L"}, {"厦门大学", "X"}, {"1号码头", "H"}, {"中山路", "Z"}, {"BRT第一码头", "B"},
        {"长安路", "C"}, {"大厦", "D"}, {"重庆北站", "C"}, {"重要", "Z"},
        {"123", ""}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IndexLetter(c.name), c.letter) << c.name;
    // A Latin city files names that start with a digit under their own group.
    const struct {
        const char* name;
        // The bytes E2 80 93 are an en dash. The literal is split after them because a hex escape
        // would take the 9 as one more digit.
        const char* letter;
    } latin[] = {
        {"14 St-Union Sq", "0\xE2\x80\x93" "9"}, {"  86 St", "0\xE2\x80\x93" "9"}, {"123", "0\xE2\x80\x93" "9"},
        {"St 14", "S"}, {"#1 Pier", "P"}, {"", ""},
    };
    for (const auto& c : latin)
        EXPECT_EQ(IndexLetter(c.name, true), c.letter) << c.name;
}

TEST(TextRules, MergeKeyIgnoresSpacesAndLetterCaseOnly)
{
    for (const char* name : {"Jamaica Av /153 St", "JAMAICA AV/ 153 ST", "Jamaica Av / 153 St", "Jamaica  Av/153 St"})
        EXPECT_EQ(MergeKey(name), MergeKey("jamaica av/153 st")) << name;
    EXPECT_NE(MergeKey("A/B"), MergeKey("AB"));
    EXPECT_EQ(MergeKey("A - B"), MergeKey("A-B"));
    EXPECT_EQ(MergeKey("  Main \t  St "), MergeKey("MAIN ST"));
    EXPECT_EQ(MergeKey("STRASSE"), MergeKey("straße"));
    EXPECT_NE(MergeKey("Main St"), MergeKey("Main St."));
    EXPECT_EQ(MergeKey("MainSt"), MergeKey("Main St"));
    EXPECT_EQ(MergeKey("BAY VIEW"), MergeKey("Bayview"));
    // A space between digits keeps numbers apart.
    EXPECT_NE(MergeKey("Gate 1 23"), MergeKey("Gate 12 3"));
    // The space between a letter and a digit does not count; the one between 1 and 23 does, and
    // both names have it.
    EXPECT_EQ(MergeKey("Gate 1 23"), MergeKey("Gate1 23"));
    EXPECT_EQ(TidyName("  Main \t  St "), "Main St");
    EXPECT_EQ(TidyName("人民\xE3\x80\x80广场"), "人民 广场"); // ideographic space
}

TEST(TextRules, TextThatIsNotUtf8IsReadAsLatin1)
{
    // C3 89 is É in UTF-8. A lone C9 opens a two-byte character, and the space after it cannot
    // complete one.
    EXPECT_TRUE(IsUtf8("CAF\xC3\x89 SQ"));
    EXPECT_FALSE(IsUtf8("CAF\xC9 SQ"));
    EXPECT_FALSE(IsUtf8("\xED\xA0\x80")); // a surrogate
    EXPECT_EQ(Latin1ToUtf8("CAF\xC9 SQ, Gar\xE7on"), "CAF\xC3\x89 SQ, Gar\xC3\xA7on");
    EXPECT_EQ(Latin1ToUtf8("St John\x92s \x80"), "St John\xE2\x80\x99s \xE2\x82\xAC"); // the Windows form
}

// Each character is escaped once: "<" becomes "&#60;", whose own "&" is not escaped again, while
// an "&" already in the text is. A carriage return with its line feed makes one break, not two.
TEST(TextRules, RemarkTextEscapesWhatTheReaderWouldTakeAsMarkup)
{
    const struct {
        const char* text;
        const char* remark;
    } cases[] = {
        {"Mon-Fri 6:00-22:00", "Mon-Fri 6:00-22:00"},
        {"A & B", "A &amp; B"},
        {"<script>x</script>", "&#60;script&gt;x&#60;/script&gt;"},
        {"&lt;b&gt;", "&amp;lt;b&amp;gt;"},
        {"one\r\ntwo\nthree", "one<br/>two<br/>three"},
        {"ok,查*公*交", "ok&#44;查*公*交"},
        {"a,b", "a,b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemarkText(c.text), c.remark) << c.text;
}

TEST(TextRules, NaturalOrderCountsNumbers)
{
    // Digits compare by value, so 2 comes before 10, and "010X" counts as 10 with a suffix and
    // falls between "10" and "100".
    const std::vector<std::string> sorted = {"1", "2", "2A", "10", "010X", "100", "M1", "M2", "M10"};
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
        EXPECT_TRUE(NaturalLess(sorted[i], sorted[i + 1])) << sorted[i] << " < " << sorted[i + 1];
        EXPECT_FALSE(NaturalLess(sorted[i + 1], sorted[i])) << sorted[i + 1] << " !< " << sorted[i];
    }
    // Equal names must not be less than each other, or std::sort could not use this order.
    EXPECT_FALSE(NaturalLess("7", "7"));
}

} // namespace
} // namespace kestrova::import
