/*
 * Feeds TCsvReader from text in memory and checks the records, line numbers and errors it gives
 * back. ReadAll turns a whole read into lists of strings, with the line number or the row error
 * marked in them, so that a table of cases can be compared by equality. TMemorySource hands the
 * text out in steps of a chosen size, which moves the chunk ends through the records. Reading goes
 * on after a row error, while the tests of an open quote and of the limits stop at the first
 * error.
 */
#include "import/CsvReader.h"

#include <gtest/gtest.h>

namespace kestrova::import {
namespace {

using TRecords = std::vector<std::vector<std::string>>;

// Reads every record, the bytes handed out step at a time so that records
// cross chunk ends; a spoilt record shows as {"!" line}.
TRecords ReadAll(const std::string& text, std::size_t step, std::size_t chunk = 8, TCsvLimits limits = {})
{
    TCsvReader reader(std::make_unique<TMemorySource>(text, step), "t.txt", chunk, limits);
    TRecords records;
    while (true) {
        try {
            if (!reader.NextRecord())
                break;
        } catch (const TCsvReader::ECsvRowError& e) {
            records.push_back({"!" + std::to_string(e.Line())});
            // The reader stays usable after a row error: the next call must give the record after
            // the spoilt one.
            continue;
        }
        records.emplace_back(reader.Fields().begin(), reader.Fields().end());
        records.back().push_back("@" + std::to_string(reader.Line()));
    }
    return records;
}

TEST(CsvReader, ReadsTheQuirksOfRealFeedsAtAnyChunkSize)
{
    const struct {
        const char* name;
        std::string text;
        TRecords expected;
    } cases[] = {
        {"plain LF", "a,b\n1,2\n", {{"a", "b", "@1"}, {"1", "2", "@2"}}},
        {"CRLF and no final line end", "a,b\r\n1,2", {{"a", "b", "@1"}, {"1", "2", "@2"}}},
        {"lone CR", "a\r1\r", {{"a", "@1"}, {"1", "@2"}}},
        {"byte-order mark", "\xEF\xBB\xBFid,name\n7,x\n", {{"id", "name", "@1"}, {"7", "x", "@2"}}},
        {"quoted comma, quote and line break", "\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\"\nnext\n",
         {{"a,b", "say \"hi\"", "two\r\nlines", "@1"}, {"next", "@3"}}},
        {"empty fields", ",,\n\"\",x,\n", {{"", "", "", "@1"}, {"", "x", "", "@2"}}},
        {"blank lines skipped", "a\n\n\r\n\nb\n", {{"a", "@1"}, {"b", "@5"}}},
        {"stray quote inside a field is text", "5\" gauge,x\n", {{"5\" gauge", "x", "@1"}}},
        {"text after a closing quote spoils one record", "\"a\"b,c\nok\n", {{"!1"}, {"ok", "@2"}}},
        {"UTF-8 kept as it is", "\xE5\x8E\xA6\xE9\x97\xA8,\"\xE8\xBD\xAE\xE6\xB8\xA1\"\n",
         {{"\xE5\x8E\xA6\xE9\x97\xA8", "\xE8\xBD\xAE\xE6\xB8\xA1", "@1"}}},
    };
    // Steps of one byte split each CRLF, doubled quote, byte-order mark and UTF-8 character, while
    // the largest step offers the text at once. The result must be the same.
    for (const auto& c : cases)
        for (const std::size_t step : {1, 2, 3, 7, 1 << 20}) {
            SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(step));
            EXPECT_EQ(ReadAll(c.text, step), c.expected);
        }
}

TEST(CsvReader, QuoteLeftOpenIsAnErrorNamingFileAndLine)
{
    TCsvReader reader(std::make_unique<TMemorySource>("a,b\n1,\"never\nclosed\n"), "stops.txt");
    ASSERT_TRUE(reader.NextRecord());
    try {
        reader.NextRecord();
        FAIL() << "no error";
    } catch (const TCsvReader::ECsvRowError&) {
        // An open quote swallows the rest of the text, so no next record is left to go on with. It
        // must not look like an error that ReadAll would read past.
        FAIL() << "reported as a row error";
    } catch (const ECsvError& e) {
        EXPECT_EQ(e.File(), "stops.txt");
        // The line on which the record began, not the one where the text ran out.
        EXPECT_EQ(e.Line(), 2U);
        EXPECT_NE(std::string(e.what()).find("stops.txt:2:"), std::string::npos);
    }
}

TEST(CsvReader, RecordLongerThanTheBufferIsRead)
{
    const std::string longField(3 << 20, 'x');
    // The quoted field has 3 MiB, three times the 1 MiB chunk, and stays under the limits of 8 MiB
    // for a record and 4 MiB for a field.
    const TRecords records = ReadAll("id,text\n1,\"" + longField + "\"\n2,y\n", 1 << 20, 1 << 20, {8 << 20, 4 << 20});
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[1][1].size(), longField.size());
    EXPECT_EQ(records[2], (std::vector<std::string>{"2", "y", "@3"}));
}

// The buffer grows only up to the record limit: a record without a line end
// is refused there, not read until memory runs out.
TEST(CsvReader, RecordOrFieldOverItsLimitIsRefusedNamingTheLimit)
{
    const std::string field(255, 'x'); // four of them make a record of 1 KiB with its line end
    // Four fields of 255, three commas and the line end make 1020 + 3 + 1 = 1024 bytes, which is
    // just allowed; one more x is refused. The 600 quotes in the last case stand for 300 once each
    // pair is read as one, still over 256.
    const struct {
        const char* name;
        std::string text;
        std::string message; // empty: read
    } cases[] = {
        {"record at the limit", "id\n" + field + "," + field + "," + field + "," + field + "\n", ""},
        {"record over the limit", "id\n" + field + "," + field + "," + field + "," + field + "x\n", "t.txt:2: a record longer than 1 KiB (the limit of one record)"},
        {"record without a line end", "id\n\"" + std::string(100000, 'x'), "t.txt:2: a record longer than 1 KiB"},
        {"field over the limit", "id,a,b\n1," + std::string(257, 'x') + ",2\n", "t.txt:2: a field longer than 256 B (the limit of one field)"},
        {"quoted field over the limit", "id\n\"" + std::string(600, '"') + "\"\n", "t.txt:2: a field longer than 256 B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The chunk of 64 bytes is far below both limits, so the buffer has to grow before a limit
        // can be met.
        TCsvReader reader(std::make_unique<TMemorySource>(c.text, 100), "t.txt", 64, {1024, 256});
        try {
            while (reader.NextRecord()) {
            }
            // Reaching the end is right only for the case without a message, and the handler below
            // checks the reverse.
            EXPECT_EQ(c.message, "");
        } catch (const ECsvError& e) {
            EXPECT_NE(c.message, "");
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // A larger unit is used when the number is a whole multiple of it, so 1000 stays in bytes. The
    // ULL in the next line is needed because 3 << 30 does not fit an int.
    EXPECT_EQ(ByteCount(64 << 10), "64 KiB");
    EXPECT_EQ(ByteCount(3ULL << 30), "3 GiB");
    EXPECT_EQ(ByteCount(1000), "1000 B");
}

} // namespace
} // namespace kestrova::import
