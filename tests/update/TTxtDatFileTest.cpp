/*
 * Pins down how text becomes records and goes back to text. SplitStr cuts one line into trimmed
 * fields, and the table applies such cutting to lines that are added or loaded from a stream or
 * file. The separator depends on the table's FileFormat, which loading a file sets from its name,
 * so that state also affects later calls to Add and GetLineText. Most tests compare whole tables
 * as nested vectors, and the file tests work in a temporary folder of their own.
 */
#include "update/TTxtDatFile.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kestrova {
namespace {

using TRecords = std::vector<std::vector<std::string>>;

// Copies the records out so that a test can compare a whole table by value. GetItem gives a null
// pointer outside the range, so the dereference relies on the index staying below Count.
TRecords RecordsOf(const TTxtDatFile& table)
{
    TRecords records;
    for (int i = 0; i < table.Count(); ++i)
        records.push_back(*table.GetItem(i));
    return records;
}

// UTF-16 bytes of an ASCII or BMP text given as UTF-16 code units.
std::string Utf16(const std::u16string& text, bool bigEndian)
{
    // The byte-order mark comes first because it is what tells the loader the encoding and the
    // byte order.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        // Each code unit is written on its own: U+53A6 gives 53 A6 in big-endian order and A6 53
        // in little-endian. A surrogate pair is simply two units, so U+1F68C becomes D83D DE8C,
        // and little-endian order swaps the bytes within each unit but not the two units.
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

TEST(SplitStr, CutsAtEverySeparatorAndTrimsEachField)
{
    struct TCase {
        std::string text;
        std::string separator;
        std::vector<std::string> fields;
    };
    const std::vector<TCase> cases = {
        {"x\ty\t", "\t", {"x", "y"}},               // a separator at the end adds no field
        {"\tx", "\t", {"", "x"}},                   // one at the start gives an empty first field
        {"x\t\ty", "\t", {"x", "", "y"}},
        {" x \t y", "\t", {"x", "y"}},
        {"x\t  ", "\t", {"x", ""}},                 // a rest of blanks still counts
        {"\x01x\x1f\t\x7fy", "\t", {"x", "\x7fy"}}, // controls up to U+0020 go, DEL stays
        {" 厦门 \t思明区", "\t", {"厦门", "思明区"}},
        {"", "\t", {}},
        {"   ", "\t", {""}},
        {" a\tb ", "", {"a\tb"}},                   // an empty separator is never found
        {"a||b|c||", "||", {"a", "b|c"}},
        {"\"a,b\",c", ",", {"\"a", "b\"", "c"}},    // quotes protect nothing
        {"A.b", "B", {"A.b"}},                      // case-sensitive
    };
    for (const auto& c : cases) {
        // The stale entry shows that SplitStr replaces what the vector held, even for empty text,
        // where the result has no fields at all.
        std::vector<std::string> fields{"stale"};
        SplitStr(c.text, c.separator, fields);
        EXPECT_EQ(fields, c.fields) << "text \"" << c.text << "\" separator \"" << c.separator << "\"";
    }
}

// A CR LF pair counts as one line end, while a CR or LF alone also ends a line. So "c\r\r\nd"
// gives c, an empty line and d. An empty line becomes a record without fields, but empty input
// gives no record.
TEST(TTxtDatFile, LoadsLinesAndFieldsFromEveryEncodingAndLineEnd)
{
    struct TCase {
        const char* name;
        std::string bytes;
        TRecords records;
    };
    // Texts with a NUL inside need an explicit length, since the literal would otherwise stop
    // there. The UTF-8 mark is a separate literal before "a" because a hex escape takes in every
    // hex digit that follows it.
    const std::vector<TCase> cases = {
        {"CR LF", "a\tb\r\nc\r\n", {{"a", "b"}, {"c"}}},
        {"LF", "a\nb", {{"a"}, {"b"}}},
        {"CR", "a\rb\r", {{"a"}, {"b"}}},
        {"empty lines in between", "a\r\n\r\nb\n\nc\r\r\nd", {{"a"}, {}, {"b"}, {}, {"c"}, {}, {"d"}}},
        {"only a line break", "\n", {{}}},
        {"nothing", "", {}},
        {"NUL ends the text", std::string("a\nb\0c\nd", 7), {{"a"}, {"b"}}},
        {"UTF-8 mark", "\xEF\xBB\xBF厦门\tx\r\n", {{"厦门", "x"}}},
        {"UTF-8 mark then NUL", std::string("\xEF\xBB\xBF" "a\0b", 6), {{"a"}}},
        {"UTF-16 LE mark", Utf16(u"厦门\tx\r\ny", false), {{"厦门", "x"}, {"y"}}},
        {"UTF-16 BE mark", Utf16(u"厦门\tx\r\ny", true), {{"厦门", "x"}, {"y"}}},
        {"UTF-16 NUL ends the text", Utf16(std::u16string(u"a\nb\0c", 5), false), {{"a"}, {"b"}}},
        {"UTF-16 surrogate pair", Utf16(u"\U0001F68C\tbus", false), {{"\U0001F68C", "bus"}}},
        {"UTF-16 lone surrogate", Utf16(std::u16string(1, char16_t(0xD800)) + u"x", false), {{"\uFFFDx"}}},
        {"no mark: bytes as they are", "\xE5\x8E\xA6\xFF\tz", {{"\xE5\x8E\xA6\xFF", "z"}}},
    };
    for (const auto& c : cases) {
        TTxtDatFile table;
        // This record must be gone after the load, which replaces the contents instead of
        // appending to them.
        table.Add("left over");
        std::istringstream stream(c.bytes);
        table.LoadFromStream(stream);
        EXPECT_EQ(RecordsOf(table), c.records) << c.name;
    }
}

TEST(TTxtDatFile, FileNameChoosesTheSeparator)
{
    test::TempFolder folder;
    struct TCase {
        const char* name;
        std::int32_t format;
        TRecords records;
    };
    const std::vector<TCase> cases = {
        {"table.csv", 1, {{"a", "b\tc"}}},
        {"TABLE.CSV", 1, {{"a", "b\tc"}}},
        {"table.txt", 0, {{"a,b", "c"}}},
        {"table.csv.txt", 0, {{"a,b", "c"}}},
        {"table", 0, {{"a,b", "c"}}},
    };
    for (const auto& c : cases) {
        // The same bytes serve each name, so the result shows which separator was used: a comma
        // gives "a" and "b\tc", a tab gives "a,b" and "c".
        test::WriteBytes(folder.File(c.name), "a,b\tc\r\n");
        TTxtDatFile table;
        // Starts from the opposite format, so that the expected value can come only from
        // LoadFromFile and not from a default.
        table.FileFormat = 1 - c.format;
        table.LoadFromFile(folder.File(c.name));
        EXPECT_EQ(table.FileFormat, c.format) << c.name;
        EXPECT_EQ(RecordsOf(table), c.records) << c.name;
    }

    // A comma splits a text file once it is the chosen separator.
    TTxtDatFile commas;
    commas.SetInLineSeprate(",");
    // Reads the table.txt that the loop left in the folder. The name selects format 0, and the
    // separator set beforehand survives the load.
    commas.LoadFromFile(folder.File("table.txt"));
    EXPECT_EQ(RecordsOf(commas), (TRecords{{"a", "b\tc"}}));
}

// The format is taken from the name before the file is opened, and the old records are dropped
// only after that. A caller who catches the exception keeps the records but finds the format
// changed.
TEST(TTxtDatFile, AFileThatCannotBeOpenedLeavesTheRecords)
{
    test::TempFolder folder;
    TTxtDatFile table;
    table.Add("kept\tone");
    EXPECT_THROW(table.LoadFromFile(folder.File("missing.csv")), std::runtime_error);
    EXPECT_EQ(table.FileFormat, 1); // already taken from the name
    EXPECT_EQ(RecordsOf(table), (TRecords{{"kept", "one"}}));
}

TEST(TTxtDatFile, SaveAndLoadAgainLosesOnlyOuterBlanksAndALastEmptyField)
{
    test::TempFolder folder;
    TTxtDatFile table;
    // Fields given as a vector are stored without trimming or splitting, unlike a line of text.
    // Add returns the index of the new record.
    EXPECT_EQ(table.Add(std::vector<std::string>{" x ", "厦门", ""}), 0); // kept as given
    EXPECT_EQ(table.Add("1.0.0.2"), 1);
    EXPECT_EQ(table.Add(std::vector<std::string>{}), 2);
    EXPECT_EQ(table.Add(std::vector<std::string>{"", "y"}), 3);
    EXPECT_EQ(table.GetLineText(0), " x \t厦门\t");
    EXPECT_EQ(table.GetLineText(2), "");

    table.SaveFromFile(folder.File("saved.txt"));
    // Every record ends with CR LF, the last one included, so a record without fields is written
    // as a bare line end.
    EXPECT_EQ(test::ReadBytes(folder.File("saved.txt")), " x \t厦门\t\r\n1.0.0.2\r\n\r\n\ty\r\n");

    TTxtDatFile again;
    again.LoadFromFile(folder.File("saved.txt"));
    // Trimming turns " x " into "x", and the separator at the end of the first line adds no field.
    // The empty field before "y" stays, because its separator comes first.
    EXPECT_EQ(RecordsOf(again), (TRecords{{"x", "厦门"}, {"1.0.0.2"}, {}, {"", "y"}}));
}

TEST(TTxtDatFile, LineTextUsesTheSeparatorOfTheFormat)
{
    TTxtDatFile table;
    table.Add(std::vector<std::string>{"a", "b", "c"});
    EXPECT_EQ(table.GetLineText(0), "a\tb\tc");
    // Records hold fields and not the joined line, so a new separator changes the text of records
    // already stored, and Add splits by it from then on.
    table.SetInLineSeprate("::");
    EXPECT_EQ(table.GetLineText(0), "a::b::c");
    table.Add("d::e");
    EXPECT_EQ(*table.GetItem(1), (std::vector<std::string>{"d", "e"}));
    // Format 1 joins with a comma even though "::" is still set.
    table.FileFormat = 1;
    EXPECT_EQ(table.GetLineText(0), "a,b,c");
}

// The text may be any part of the second field, in matching case: "Kestrova" is found inside "the
// Kestrova program" at index 2. Empty text finds nothing.
TEST(TTxtDatFile, IndexOfSearchesTheSecondFieldOnly)
{
    TTxtDatFile table;
    table.Add("Kestrova.exe");             // one field: never matches
    table.Add("Kestrova.dll\tlibrary");    // first field is not searched
    table.Add("one\tthe Kestrova program");
    table.Add("two\tKestrova again");
    table.Add("three\tx\tKestrova");       // third field is not searched
    struct TCase {
        std::string text;
        int index;
    };
    const std::vector<TCase> cases = {
        {"Kestrova", 2}, // the first match wins
        {"again", 3},    {"kestrova", -1}, {"", -1}, {"Kestrova.dll", -1}, {"library", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(table.IndexOf(c.text), c.index) << c.text;
}

TEST(TTxtDatFile, GetItemDeleteAndClearKeepToTheirRange)
{
    TTxtDatFile table;
    table.Add("a");
    table.Add("b");
    table.Add("c");
    EXPECT_EQ(table.GetItem(-1), nullptr);
    EXPECT_EQ(table.GetItem(table.Count()), nullptr);

    // With three records the last valid index is 2. Delete throws outside the range, where GetItem
    // returns null, and leaves the table as it was.
    EXPECT_THROW(table.Delete(3), std::out_of_range);
    EXPECT_THROW(table.Delete(-1), std::out_of_range);
    EXPECT_EQ(table.Count(), 3);
    // Later records move down by one, so "c" goes from index 2 to 1 and the next Add returns 2. An
    // index kept from before a Delete may name another record.
    table.Delete(1);
    EXPECT_EQ(RecordsOf(table), (TRecords{{"a"}, {"c"}}));
    EXPECT_EQ(table.Add("d"), 2);

    table.Clear();
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Add("e"), 0);
}

} // namespace
} // namespace kestrova
