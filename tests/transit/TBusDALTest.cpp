/*
 * Runs the store's lookups against small SQLite files and pins down what they return or throw.
 * Tests on the shared fixture get a fresh file and a store set to city 420; those that need more
 * rows add them through the database helper before their first lookup. The parameterized cases
 * then run lookups on incomplete schemas, and the tests after them feed in stop lists that are not
 * numeric. The last ones turn to the connection itself: a missing file, a file that is no
 * database, and a schema with a view that must not run.
 */
#include "transit/TBusDAL.h"
#include "support/TestDb.h"
#include "transit/TSqliteConnection.h"
#include "transit/TransitErrors.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace kestrova {
namespace {

// City 420 with lines 5, 7 and 12, and a city 421 whose rows share names
// with 420's to prove the city scope. Line 5's outbound and line 7's return
// direction share stop 300; line 12 is the direct line of stops 100 and 200.
const std::string Fixture = std::string(test::TestDb::Schema()) + R"sql(
insert into area values (1, 1, 420, '思明区'), (2, 1, 420, '湖里区'), (9, 1, 421, '思明区');
insert into bus values
  (12, 420, 1, '12路', '100|101|200|', '200|101|100|', '票价&lt;2元,查*公*交*上*8*6*8*4*公*交*网'),
  (5, 420, 1, '5路', '100|300|', '301|100|', '&gt;，查*公*交*上*8*6*8*4*公*交*网'),
  (7, 420, 2, '7路', '400|', '300|401|', NULL),
  (13, 421, 9, '12路', '900|', '', 'other city');
insert into station values
  (100, 420, '轮渡', '12|5|', 'L'),
  (101, 420, 'O''Brien 100%_x', '12|', 'O'),
  (200, 420, '厦门大学', '12|', 'X'),
  (300, 420, '中山公园', '5|7|', 'Z'),
  (301, 420, '思北', '5|', 'S'),
  (400, 420, '江头', '7|', 'J'),
  (401, 420, '吕厝', '7|12|12|', 'L'),
  (900, 421, '轮渡', '13|', 'L');
)sql";

class TBusDALTest : public ::testing::Test {
protected:
    TBusDALTest()
        : FDb(Fixture)
        , FStore(TDbConnection::Open(FDb.Path()))
    {
        // Lookups by name or number filter on this field, so it has to be set before the first of
        // them; left at 0 they would find none of the fixture's rows.
        FStore.CityID = 420;
    }

    // Keeps the list's order, so comparing the result checks the riding order of the stops as well
    // as their names.
    static std::vector<std::string> Names(const TStationList& stations)
    {
        std::vector<std::string> names;
        for (const TStation& s : stations)
            names.push_back(s.Name);
        return names;
    }

    // Declared before the store, so the file exists when the constructor opens it, and the store
    // is destroyed first.
    test::TestDb FDb;
    TBusDAL FStore;
};

TEST_F(TBusDALTest, GetAreaUsesItsArgumentNotCityID)
{
    const TAreaList areas = FStore.GetArea(420);
    ASSERT_EQ(areas.Count(), 2);
    EXPECT_EQ(areas.GetItem(0)->Name, "思明区");
    EXPECT_EQ(areas.GetItem(1)->ID, 2);
    EXPECT_EQ(areas.GetItem(1)->CID, 420);
    // CityID is still 420 here, so the one area of city 421 can only come from the argument.
    EXPECT_EQ(FStore.GetArea(421).Count(), 1);
    EXPECT_EQ(FStore.GetArea(999).Count(), 0);
}

TEST_F(TBusDALTest, GetLineCompletesBothDirectionsAndCleansTheRemark)
{
    const TBusLineList lines = FStore.GetLine("12路");
    ASSERT_EQ(lines.Count(), 1);
    const TBusLine& line = *lines.GetItem(0);
    EXPECT_EQ(line.ID, 12);
    // The stored remark holds an escaped '<' and ends in the advertising run. The first is decoded
    // and the run is cut together with its leading ASCII comma.
    EXPECT_EQ(line.Info, "票价<2元");
    EXPECT_EQ(Names(line.GoLine), (std::vector<std::string>{"轮渡", "O'Brien 100%_x", "厦门大学"}));
    EXPECT_EQ(Names(line.BackLine), (std::vector<std::string>{"厦门大学", "O'Brien 100%_x", "轮渡"}));
    EXPECT_EQ(line.GoLine.GetItem(0)->Letter, "L");
    EXPECT_EQ(line.GoLine.GetItem(0)->CID, 420);
    // The stop's own line list keeps the empty piece after its last separator, unlike the stop
    // lists of a line, where '100|101|200|' gives three stops.
    EXPECT_EQ(line.GoLine.GetItem(0)->BusLine, (std::vector<std::string>{"12", "5", ""}));
}

TEST_F(TBusDALTest, LookupsThatMatchNothingGiveEmptyResults)
{
    EXPECT_EQ(FStore.GetLine("99路").Count(), 0);
    EXPECT_EQ(FStore.SearchLine("无此线").Count(), 0);
    EXPECT_EQ(FStore.GetLineFromArea("无此区").Count(), 0);
    EXPECT_EQ(FStore.SearchStation("无此站").Count(), 0);
    EXPECT_EQ(FStore.GetStationFromLetter("Q").Count(), 0);
    EXPECT_EQ(FStore.GetStationLine("无此站").Count(), 0);
    // Lookups that return a single record signal "not found" with a default one, number 0 and
    // empty name, rather than with an exception. Callers have to test for that.
    EXPECT_EQ(FStore.GetLineFromID(999).ID, 0);
    EXPECT_EQ(FStore.GetStationFromName("无此站").Name, "");
    EXPECT_EQ(FStore.GetStationFromID(999).ID, 0);
    EXPECT_EQ(FStore.GetStationName(999), "");
    EXPECT_EQ(FStore.GetStationFromLine(12).Count(), 0);
}

TEST_F(TBusDALTest, EveryLookupIsScopedToTheCity)
{
    EXPECT_EQ(FStore.GetLine("12路").Count(), 1); // 421 has a 12路 too
    EXPECT_EQ(FStore.SearchStation("轮渡").Count(), 1);
    FStore.CityID = 421;
    const TBusLineList other = FStore.GetLine("12路");
    ASSERT_EQ(other.Count(), 1);
    EXPECT_EQ(other.GetItem(0)->ID, 13);
    EXPECT_EQ(other.GetItem(0)->BackLine.Count(), 0);
    FStore.CityID = 0; // never written: sees only rows of city 0
    EXPECT_EQ(FStore.SearchLine("").Count(), 0);
}

TEST_F(TBusDALTest, SearchesUseLikeWithTheKeyAsGiven)
{
    // An empty key matches every name, but still within the city: three of the four lines and
    // seven of the eight stations belong to 420.
    EXPECT_EQ(FStore.SearchLine("").Count(), 3);
    EXPECT_EQ(FStore.SearchStation("").Count(), 7);
    EXPECT_EQ(Names(FStore.SearchStation("o'b")), (std::vector<std::string>{"O'Brien 100%_x"})); // ASCII case folding
    EXPECT_EQ(FStore.SearchStation("100%").Count(), 1);
    EXPECT_EQ(FStore.SearchStation("%").Count(), 7); // LIKE wildcards keep their meaning
    // The quote and the statement after it are treated as part of the name sought, so nothing
    // matches and nothing is executed.
    EXPECT_EQ(FStore.SearchStation("'; drop table station; --").Count(), 0);
    EXPECT_EQ(FStore.SearchStation("\\").Count(), 0);
    EXPECT_EQ(FStore.SearchStation("").Count(), 7); // the table is still there
}

TEST_F(TBusDALTest, GetLineFromAreaLeavesStopsAsNumbers)
{
    const TBusLineList lines = FStore.GetLineFromArea("思明区");
    ASSERT_EQ(lines.Count(), 2);
    const TBusLine& line = *lines.GetItem(0);
    EXPECT_EQ(line.GoLine.Count(), 3);
    // The stops carry just the number from the line's text. Callers that need names have to look
    // them up, whereas GetLine fills them in.
    EXPECT_EQ(line.GoLine.GetItem(1)->ID, 101);
    EXPECT_EQ(line.GoLine.GetItem(1)->Name, "");
}

TEST_F(TBusDALTest, GetStationLineFollowsTheStopsLineList)
{
    const TBusLineList lines = FStore.GetStationLine("吕厝"); // "7|12|12|"
    ASSERT_EQ(lines.Count(), 3);
    EXPECT_EQ(lines.GetItem(0)->Name, "7路");
    EXPECT_EQ(lines.GetItem(1)->Name, "12路");
    EXPECT_EQ(lines.GetItem(2)->Name, "12路");
    EXPECT_EQ(lines.GetItem(2)->GoLine.GetItem(2)->Name, "厦门大学");
}

TEST_F(TBusDALTest, StopsWithoutARowBecomeEmpty)
{
    FDb.Exec("insert into bus values (20, 420, 1, '20路', '100|555|', '', ''); "
             "update station set buses='12|5|20|77|' where sid=100;");
    const TBusLineList lines = FStore.GetLine("20路");
    // Stop 555 has no row, yet it keeps its place as a blank record, so positions in the result
    // still match those in the stored text.
    ASSERT_EQ(lines.GetItem(0)->GoLine.Count(), 2);
    EXPECT_EQ(lines.GetItem(0)->GoLine.GetItem(1)->ID, 0);
    EXPECT_EQ(lines.GetItem(0)->GoLine.GetItem(1)->Name, "");
    const TBusLineList atStop = FStore.GetStationLine("轮渡");
    // The four numbers 12, 5, 20 and 77 give four items; the unknown 77 is the blank one at index
    // 3.
    ASSERT_EQ(atStop.Count(), 4);
    EXPECT_EQ(atStop.GetItem(3)->ID, 0); // line 77 has no row
    EXPECT_EQ(atStop.GetItem(3)->Name, "");
}

TEST_F(TBusDALTest, GetStationFromNameReadsTheFirstRowButNotItsCity)
{
    FDb.Exec("insert into station values (102, 420, '轮渡', '7|', 'L');");
    const TStation stop = FStore.GetStationFromName("轮渡");
    // Stations 100 and 102 now share the name within city 420, and the lookup settles on 100.
    EXPECT_EQ(stop.ID, 100);
    // The city number stays 0 in a lookup by name, while the lookup by number below fills it in.
    // Code that needs the city must not take it from this result.
    EXPECT_EQ(stop.CID, 0);
    EXPECT_EQ(stop.BusLine, (std::vector<std::string>{"12", "5", ""}));
    EXPECT_EQ(FStore.GetStationFromID(100).CID, 420);
    EXPECT_EQ(FStore.GetStationName(300), "中山公园");
}

TEST_F(TBusDALTest, RemarkCleaningIsExact)
{
    // Only "&lt;" is decoded. The "&gt;" at the end stays as it is, and the new '<' before it does
    // not change that.
    EXPECT_EQ(TBusDAL::DealOtherStr("a&lt;b&lt;&gt;"), "a<b<&gt;");
    // Both occurrences of the run go, the one in the middle and the one at the end, which leaves x
    // and y side by side.
    EXPECT_EQ(TBusDAL::DealOtherStr("x,查*公*交*上*8*6*8*4*公*交*网y,查*公*交*上*8*6*8*4*公*交*网"), "xy");
    // A full-width comma is not the ASCII comma of the advertising run.
    EXPECT_EQ(TBusDAL::DealOtherStr("，查*公*交*上*8*6*8*4*公*交*网"), "，查*公*交*上*8*6*8*4*公*交*网");
    // The text holds "lt;" but no '&' directly before it, so there is no match and no second round
    // of decoding.
    EXPECT_EQ(TBusDAL::DealOtherStr("&amp;lt;"), "&amp;lt;");
    EXPECT_EQ(TBusDAL::DealOtherStr(""), "");
    // Broken UTF-8 passes through untouched around the matches.
    EXPECT_EQ(TBusDAL::DealOtherStr("\xff&lt;\xfe"), "\xff<\xfe");
}

TEST_F(TBusDALTest, DirectTripsFollowTheDepartureList)
{
    const TBusLineList direct = FStore.SearchHC1("轮渡", "厦门大学");
    // The departure lists 12 and 5, the destination only 12, so one line is common to both.
    ASSERT_EQ(direct.Count(), 1);
    EXPECT_EQ(direct.GetItem(0)->Name, "12路");
    EXPECT_EQ(direct.GetItem(0)->Info, "票价<2元");
    EXPECT_EQ(direct.GetItem(0)->GoLine.Count(), 3);
    // Matches are counted per entry at the destination: its text "7|12|12|" meets the departure's
    // 12 twice. Callers that want distinct lines have to drop the repeats themselves.
    EXPECT_EQ(FStore.SearchHC1("轮渡", "吕厝").Count(), 2); // 12 listed twice at the destination
    // Both texts end in an empty piece, and that pair does not count as a common line; otherwise
    // there would be three results.
    EXPECT_EQ(FStore.SearchHC1("轮渡", "轮渡").Count(), 2); // every line of the stop, once each
    EXPECT_EQ(FStore.SearchHC1("无此站", "轮渡").Count(), 0);
}

TEST_F(TBusDALTest, OneChangePlansUseOutboundOfFirstAndReturnOfSecond)
{
    // 5's outbound (100, 300) meets 7's return (300, 401) at 300.
    const THCInfoList plans = FStore.SearchHC2("思北", "江头");
    ASSERT_EQ(plans.Count(), 1);
    const THCInfo& plan = *plans.GetItem(0);
    EXPECT_EQ(plan.StartLine.Name, "5路");
    EXPECT_EQ(plan.StartLine.ID, 5);
    EXPECT_EQ(plan.HCStation.Name, "中山公园");
    EXPECT_EQ(plan.HCStation.CID, 420);
    // The change stop is a completed record with city and line list, whereas the lines of the plan
    // come without their outbound stops.
    EXPECT_EQ(plan.HCStation.BusLine, (std::vector<std::string>{"5", "7", ""}));
    EXPECT_EQ(plan.EndLine.Name, "7路");
    EXPECT_TRUE(plan.StartLine.GoLine.IsEmpty());
    // The other way round, 7's outbound (400) never meets 5's return (301, 100).
    EXPECT_EQ(FStore.SearchHC2("江头", "思北").Count(), 0);
    EXPECT_EQ(FStore.SearchHC2("无此站", "江头").Count(), 0);
}

TEST_F(TBusDALTest, EveryCommonStopGivesAPlanInRidingOrder)
{
    FDb.Exec("insert into bus values (30, 420, 1, '30路', '1|2|3|', '', ''), (31, 420, 1, '31路', '', '3|9|1|2|', '');"
             "insert into station values (1, 420, 'A1', '', 'A'), (2, 420, 'A2', '', 'A'), (3, 420, 'A3', '', 'A'),"
             "(9, 420, 'A9', '', 'A'), (50, 420, 'From', '30|', 'F'), (51, 420, 'To', '31|', 'T');");
    const THCInfoList plans = FStore.SearchHC2("From", "To");
    // The outbound 1, 2, 3 is compared with the return 3, 9, 1, 2. The plans follow the outbound
    // order, not 3, 1, 2, and stop 9 gives none because only the return has it.
    ASSERT_EQ(plans.Count(), 3);
    EXPECT_EQ(plans.GetItem(0)->HCStation.Name, "A1");
    EXPECT_EQ(plans.GetItem(1)->HCStation.Name, "A2");
    EXPECT_EQ(plans.GetItem(2)->HCStation.Name, "A3");
}

TEST_F(TBusDALTest, SecondLineNamesAreLookedUpInEveryCity)
{
    // The destination lists line 13 of city 421: its stops are not of city
    // 420, so they complete to number 0 and match 420's unknown stop 555.
    FDb.Exec("insert into bus values (40, 420, 1, '40路', '555|', '', '');"
             "insert into station values (60, 420, 'P', '40|', 'P'), (61, 420, 'Q', '13|', 'Q');"
             "update bus set line2='777|' where bid=13;");
    EXPECT_EQ(FStore.SearchHC2("P", "Q").Count(), 0); // 13 is not a line of 420: no stops
}

// One failing setup: the SQL is the entire content of the database, and the call is the lookup
// expected to fail on it.
struct BrokenCase {
    const char* name;
    const char* sql;
    std::function<void(TBusDAL&)> call;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// messages, instead of the raw bytes of the struct.
void PrintTo(const BrokenCase& c, std::ostream* out)
{
    *out << c.name;
}

class TBusDALFailureTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(TBusDALFailureTest, FailsWithAnError)
{
    test::TestDb db(GetParam().sql);
    TBusDAL store(TDbConnection::Open(db.Path()));
    store.CityID = 420;
    // Only the lookup stands inside the check. An exception while creating or opening the database
    // would fail the test instead of passing for the expected error.
    EXPECT_ANY_THROW(GetParam().call(store));
}

// Each list starts with a valid number followed by a letter, so conversion fails on the second
// piece, after the first has been accepted.
const char* const OneLine = "insert into bus values (1, 420, 1, 'L', '1|x|', '', '');"
                            "insert into station values (1, 420, 'S', '1|y|', 'S');";

// The first case has no bus table, the second a station table without the buses column, the third
// a bus table without the remark column. The final lambda turns the names into test name suffixes,
// so they must be unique and consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TBusDALFailureTest,
    ::testing::Values(
        BrokenCase{"MissingTable", "create table area(aid, pid, cid, name);",
                   [](TBusDAL& s) { s.GetLine("L"); }},
        BrokenCase{"MissingColumn", "create table station(sid, cid, name, areas); insert into station values (1, 420, 'S', 'S');",
                   [](TBusDAL& s) { s.SearchStation(""); }},
        BrokenCase{"MissingRemarkColumn",
                   "create table bus(bid, cid, aid, name, line1, line2); insert into bus values (1, 420, 1, 'L', '', '');",
                   [](TBusDAL& s) { s.GetLineFromID(1); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TBusDALBrokenRows, ConversionErrorsPropagate)
{
    test::TestDb db(std::string(test::TestDb::Schema()) + OneLine);
    TBusDAL store(TDbConnection::Open(db.Path()));
    store.CityID = 420;
    EXPECT_THROW(store.GetLine("L"), EConvertError);
    EXPECT_THROW(store.GetStationLine("S"), EConvertError);
    EXPECT_THROW(store.SearchHC1("S", "S"), EConvertError);
    EXPECT_THROW(store.SearchHC2("S", "S"), EConvertError);
    // No line belongs to an area of this name, so the lookup returns normally although the file
    // holds a list that cannot be converted.
    EXPECT_NO_THROW(store.GetLineFromArea("nothing"));
}

TEST(TDbConnection, RefusesAMissingFileAndNeverCreatesOne)
{
    const std::string path = testing::TempDir() + "kestrova-no-such.db";
    EXPECT_THROW(TDbConnection::Open(path), EDatabaseError);
    // SQLite's plain open call creates a file that does not exist, so the refusal must also leave
    // nothing on disk.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(TDbConnection, NotADatabaseFailsAtTheFirstLookup)
{
    test::TestDb db("");
    {
        // Replaces the whole content of the file. The block closes the stream, so the text is
        // written out before the store opens the file.
        std::ofstream out(db.Path(), std::ios::binary | std::ios::trunc);
        out << "this is not a database, just some text that is long enough to be a header.....";
    }
    // Opening has to succeed here, since SQLite does not read the header until the first access.
    // The error therefore belongs to the lookup below.
    TBusDAL store(TDbConnection::Open(db.Path()));
    EXPECT_THROW(store.GetArea(420), EDatabaseError);
}

// A city file from a stranger: its schema's views and triggers may not use
// what has side effects, and nothing the program runs can write to it.
TEST(TDbConnection, ACraftedSchemaIsNotTrustedAndTheFileNeverWritten)
{
    test::TestDb db("create table province(pid integer, name text);"
                    "create table city(cid integer, pid integer, name text);"
                    "create view area as select 1 as aid, 1 as pid, 420 as cid, name from pragma_function_list;"
                    "create table log(x text);"
                    "create table bus(bid integer, cid integer, aid integer, name text, line1 text, line2 text,"
                    " other text);"
                    "create table station(sid integer, cid integer, name text, buses text, areas text);");
    // In this file area is a view over a virtual table instead of a table. Its columns fit the
    // lookup, so a refusal does not come from a missing name.
    TBusDAL store(TDbConnection::Open(db.Path()));
    try {
        store.GetArea(420);
        ADD_FAILURE() << "the view over a virtual table was run";
    } catch (const EDatabaseError& e) {
        // The message is checked because other faults, such as a missing table, throw the same
        // type.
        EXPECT_NE(std::string(e.what()).find("unsafe use of virtual table"), std::string::npos) << e.what();
    }

    TSqliteConnection connection(db.Path());
    for (const char* sql : {"insert into log values ('x')", "create table planted(x)"}) {
        SCOPED_TRACE(sql);
        sqlite3_stmt* statement = connection.Prepare(sql);
        const int rc = sqlite3_step(statement);
        // The step may report either code, so the entry count at the end shows whether the table
        // was created.
        EXPECT_TRUE(rc == SQLITE_READONLY || rc == SQLITE_DONE) << rc;
    }
    int defensive = 0;
    // A value of -1 leaves the setting unchanged and only writes its current state to the
    // variable.
    sqlite3_db_config(connection.Handle(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
    EXPECT_EQ(defensive, 1);
    sqlite3_stmt* count = connection.Prepare("select count(*) from sqlite_schema");
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    // Five tables and one view make six entries; a table created above would be the seventh.
    EXPECT_EQ(sqlite3_column_int(count, 0), 6);
}

} // namespace
} // namespace kestrova
