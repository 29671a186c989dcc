/*
 * Checks how separated lists of line and stop numbers turn into pieces and then into records.
 * Splitting keeps empty pieces, so a trailing separator yields one more piece, while loading a
 * station list skips them and converts the rest to numbers. The other tests cover what surrounds
 * that path: the quoting of a bad value in the conversion error, range checks on list access, and
 * copies of a station.
 */
#include "transit/LineListText.h"
#include "transit/TStation.h"
#include "transit/TStationList.h"
#include "transit/TransitErrors.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

struct SplitCase {
    const char* text;
    std::vector<std::string> pieces;
};

class SplitLineListTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLineListTest, SplitsIntoPieces)
{
    EXPECT_EQ(SplitLineList(GetParam().text), GetParam().pieces);
}

// Quotes shield a separator, and a doubled quote inside them stands for one quote. White space
// separates too, but next to a '|' it adds no empty piece: " 12 | 34 " gives two pieces, "12||34"
// three.
INSTANTIATE_TEST_SUITE_P(Cases, SplitLineListTest,
                         ::testing::Values(SplitCase{"", {}}, SplitCase{"   ", {}},
                                           SplitCase{"12|34|", {"12", "34", ""}},
                                           SplitCase{"|", {"", ""}},
                                           SplitCase{"12||34", {"12", "", "34"}},
                                           SplitCase{"|12|34", {"", "12", "34"}},
                                           SplitCase{"12 34", {"12", "34"}},
                                           SplitCase{" 12 | 34 ", {"12", "34"}},
                                           SplitCase{"1\t2\r\n3", {"1", "2", "3"}},
                                           SplitCase{"\"a|b\"|c", {"a|b", "c"}},
                                           SplitCase{"\"x\"\"y\"|", {"x\"y", ""}},
                                           SplitCase{"\"open", {"open"}}));

TEST(LoadFromText, KeepsOrderSkipsEmptyPiecesAndAppends)
{
    // Skipped pieces leave no gap in the list, so 34 sits at index 1 for every spelling.
    for (const char* text : {"12|34|", "12||34", "|12|34", "12 34", " 12 | 34 "}) {
        TStationList list;
        list.LoadFromText(text);
        ASSERT_EQ(list.Count(), 2) << text;
        EXPECT_EQ(list.GetItem(0)->ID, 12) << text;
        EXPECT_EQ(list.GetItem(1)->ID, 34) << text;
        EXPECT_EQ(list.GetItem(1)->Name, "") << text;
    }
    // Loading appends and keeps duplicates: two fives, nothing from the blanks, then -7 make three
    // items.
    TStationList list;
    list.LoadFromText("5|5|");
    list.LoadFromText("   ");
    list.LoadFromText("-7");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetItem(1)->ID, 5);
    EXPECT_EQ(list.GetItem(2)->ID, -7);
}

TEST(LoadFromText, StopsAtTheFirstPieceThatIsNoNumber)
{
    TStationList list;
    EXPECT_THROW(list.LoadFromText("7|x|9"), EConvertError);
    // Pieces are converted and stored one by one, so 7 stays in the list after the throw. A caller
    // that catches the error holds a partly filled list.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetItem(0)->ID, 7);
    // 99999999999 is all digits but lies beyond the 32-bit range.
    for (const char* bad : {"1.5", "12a", "99999999999", "+", "--3"}) {
        TStationList other;
        EXPECT_THROW(other.LoadFromText(bad), EConvertError) << bad;
    }
}

// A value quoted in an error message is cut to 40 characters, never inside one.
TEST(QuotedForMessage, CutsLongValuesAtACharacter)
{
    const std::string forty = std::string(39, 'a') + "\xe6\x96\x87"; // 39 letters and one Chinese character
    EXPECT_EQ(QuotedForMessage(""), "''");
    EXPECT_EQ(QuotedForMessage(forty), "'" + forty + "'");
    EXPECT_EQ(QuotedForMessage(forty + "b"), "'" + forty + "\u2026'");
    EXPECT_EQ(QuotedForMessage(std::string(39, 'a') + "\xe6\x96\x87\xe6\x96\x87"), "'" + forty + "\u2026'");
    std::string hostile = "<h3>\xe6\x95\xb0</h3><p><a href=\"http://127.0.0.1:8765/phish\">x</a>";
    hostile += std::string(10000, 'x');
    try {
        StrToInt(hostile);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        // The 40 characters kept include one of three bytes, hence 42 bytes.
        EXPECT_EQ(std::string(e.what()), "'" + hostile.substr(0, 42) + "\u2026' is not a valid integer value");
    }
}

TEST(RecordList, GetItemIsRangeChecked)
{
    TStationList list;
    EXPECT_EQ(list.GetItem(0), nullptr);
    list.LoadFromText("1|2");
    // An index outside the list answers null instead of throwing.
    EXPECT_EQ(list.GetItem(-1), nullptr);
    EXPECT_EQ(list.GetItem(2), nullptr);
    EXPECT_NE(list.GetItem(1), nullptr);
}

TEST(Station, BusLineKeepsEmptyPiecesAndAssignCopiesDeeply)
{
    TStation source;
    source.SetBusLineText("12|34|");
    EXPECT_EQ(source.BusLine, (std::vector<std::string>{"12", "34", ""}));
    source.ID = 3;
    source.Name = "轮渡";
    TStation copy;
    copy.Assign(source);
    copy.BusLine.push_back("99");
    EXPECT_EQ(source.BusLine.size(), 3U);
    EXPECT_EQ(copy.Name, "轮渡");
}

} // namespace
} // namespace kestrova
