// Writing a city beside others: new numbers, refusal, --replace, atomicity.

#include "FeedFixture.h"
#include "support/TempFolder.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kestrova::import::test {
namespace {

using TNames = std::vector<std::string>;
using kestrova::test::ReadBytes;

// Another city already in the database: 厦门 with one line and two stops.
const char* const OtherCity =
    "insert into province values(1,'福建');"
    "insert into city values(420,1,'厦门');"
    "insert into area values(1,1,420,'思明区');"
    "insert into bus values(1,420,1,'1路','101|102|','102|101|','');"
    "insert into station values(101,420,'轮渡','1|','L');"
    "insert into station values(102,420,'中山路','1|','Z');";

// Every row of the five tables as text, for before/after comparisons.
std::string Dump(const std::string& database, const std::string& where = "")
{
    sqlite3* db = nullptr;
    // Read-only, as the dump is taken between byte comparisons of the same file.
    sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::string out;
    for (const char* table : {"province", "city", "area", "bus", "station"}) {
        sqlite3_stmt* stmt = nullptr;
        // Sorted by the first column, the row's number, so that the order in which SQLite stores
        // the rows does not matter. The filter is put into the statement as it stands.
        sqlite3_prepare_v2(db, (std::string("select * from ") + table + " " + where + " order by 1").c_str(), -1, &stmt, nullptr);
        // The province table has no cid column, so with a filter on cid its statement cannot be
        // prepared and stays null. The table is then passed over, and a filtered dump covers the
        // other four.
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            out += table;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                // SQLite gives a null pointer for a NULL value. It is shown as empty text, so the
                // dump does not tell NULL from an empty string.
                const unsigned char* text = sqlite3_column_text(stmt, i);
                out += std::string("|") + (text ? reinterpret_cast<const char*>(text) : "");
            }
            out += '\n';
        }
        sqlite3_finalize(stmt); // null for province under a cid filter
    }
    sqlite3_close(db);
    return out;
}

TEST(CityWriter, AddsACityBesideOthersWithNumbersThatCollideWithNothing)
{
    kestrova::test::TestDb db(std::string(kestrova::test::TestDb::Schema()) + OtherCity);
    const std::string before = Dump(db.Path(), "where cid=420");
    const TImported imported = Import(BaseFeed(), db.Path());
    EXPECT_FALSE(imported.result.created);
    EXPECT_EQ(imported.result.cid, 421);
    EXPECT_EQ(imported.result.pid, 2);
    // The other city's rows are exactly as they were.
    EXPECT_EQ(Dump(db.Path(), "where cid=420"), before);
    const std::string all = Dump(db.Path());
    // Looked for as one piece, so the new province must follow the old one directly, with the next
    // number.
    EXPECT_NE(all.find("province|1|福建\nprovince|2|Lowland\n"), std::string::npos) << all;
    // New lines, stops and areas start after the existing numbers.
    TCityView city(db.Path(), 421);
    EXPECT_EQ(city.Stops("1"), (TNames{"Alder Road", "Birch Lane", "Cedar Square", "Dock Street"}));
    // Line number 2 in city 421 and area 2, with the name 1. Area and city both point at the new
    // rows, not at those of 厦门.
    EXPECT_NE(all.find("bus|2|421|2|1|"), std::string::npos) << all;
    EXPECT_NE(all.find("station|103|421|"), std::string::npos) << all;
    // The program's own city keeps its lines.
    TCityView xiamen(db.Path(), 420);
    EXPECT_EQ(xiamen.Stops("1路"), (TNames{"轮渡", "中山路"}));
}

// Three imports of one city name: the first succeeds, the second is refused, and the third
// replaces the city because it asks to.
TEST(CityWriter, ACityOfTheSameNameIsRefusedUnlessReplaced)
{
    kestrova::test::TestDb db(std::string(kestrova::test::TestDb::Schema()) + OtherCity);
    const TImported first = Import(BaseFeed(), db.Path());
    const std::string bytes = ReadBytes(db.Path());
    // Caught by hand rather than with EXPECT_THROW, because the message is checked too.
    // ADD_FAILURE is reached only if nothing was thrown.
    try {
        Import(BaseFeed(), db.Path());
        ADD_FAILURE() << "imported twice";
    } catch (const EWriteError& e) {
        EXPECT_NE(std::string(e.what()).find("already has a city named Riverton"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadBytes(db.Path()), bytes); // nothing written

    TFiles changed = BaseFeed();
    changed["routes.txt"] = "route_id,agency_id,route_short_name,route_long_name,route_type\nR1,RT,1X,,3\nR2,RT,2,,3\n";
    const std::string other = Dump(db.Path(), "where cid=420");
    const TImported second = Import(changed, db.Path(), "Riverton", {}, true);
    EXPECT_TRUE(second.result.replaced);
    // The city keeps its number through the replacement, so it is still 421.
    EXPECT_EQ(second.result.cid, first.result.cid);
    EXPECT_EQ(Dump(db.Path(), "where cid=420"), other);
    TCityView city(db.Path(), second.result.cid);
    // With no line of that name, Stops gives a single text that tells how many were found, here
    // none.
    EXPECT_EQ(city.Stops("1"), TNames{"<0 lines named 1>"});
    EXPECT_EQ(city.Stops("1X").size(), 4U);
    // Six as in one import. Had the old stations stayed, there would be twelve.
    EXPECT_EQ(city.Stations().size(), 6U); // the old stations are gone
}

// The path names a file that does not exist yet. With no rows to follow, the city's number starts
// at 1.
TEST(CityWriter, ANewDatabaseIsCreatedWholeOrNotAtAll)
{
    kestrova::test::TempFolder dir;
    const std::string path = (dir.Path() / "new.db").string();
    const TImported imported = Import(BaseFeed(), path);
    EXPECT_TRUE(imported.result.created);
    EXPECT_EQ(imported.result.cid, 1);
    EXPECT_EQ(TCityView(path, 1).Stops("2").size(), 3U);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(files, 1U); // no temporary file left behind

    // A file that is not a city database is refused and left alone.
    const kestrova::test::TestDb notes("create table notes(x);");
    // A sound SQLite database, but with a table of another purpose and none of the city tables.
    const std::string foreign = notes.Path();
    const std::string bytes = ReadBytes(foreign);
    EXPECT_THROW(Import(BaseFeed(), foreign), EWriteError);
    EXPECT_EQ(ReadBytes(foreign), bytes);
}

// A database from elsewhere may hold triggers, which every row written
// would run, or views standing in for a table: it is refused unchanged.
TEST(CityWriter, ADatabaseWithTriggersOrViewsIsRefusedUnchanged)
{
    // The five tables are right in themselves, with the columns OtherCity fills, so the trigger or
    // view is what sets the database apart.
    const std::string schema = "create table province(pid integer, name text);"
                               "create table city(cid integer, pid integer, name text);"
                               "create table area(aid integer, pid integer, cid integer, name text);"
                               "create table bus(bid integer, cid integer, aid integer, name text, line1 text, line2 text, other text);"
                               "create table station(sid integer, cid integer, name text, buses text, areas text);";
    // The view replaces no table here, and its mere presence is enough for a refusal.
    for (const std::string extra : {"create trigger t after insert on city begin update city set name = 'x'; end;",
             "create view v as select * from city;"}) {
        SCOPED_TRACE(extra);
        // The extra statement comes last, after the rows of OtherCity. An earlier trigger would
        // run on the fixture's own insert and rename 厦门 to x.
        const kestrova::test::TestDb db(schema + OtherCity + extra);
        const std::string bytes = ReadBytes(db.Path());
        try {
            Import(BaseFeed(), db.Path());
            ADD_FAILURE() << "written";
        } catch (const EWriteError& e) {
            EXPECT_NE(std::string(e.what()).find(": the database holds triggers or views"), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(ReadBytes(db.Path()), bytes);
    }
    // A new database is its owner's alone.
    kestrova::test::TempFolder dir;
    const std::string path = (dir.Path() / "new.db").string();
    Import(BaseFeed(), path);
    // The mask keeps the nine read, write and execute bits. Equality then demands reading and
    // writing for the owner and nothing for group or others.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Runs the check made beforehand and the write itself against the same bad file. Both must fail
// with the same words.
TEST(CityWriter, WhatSQLiteRefusesIsAWriteErrorInTheToolsWords)
{
    kestrova::test::TempFolder dir;
    const std::string path = (dir.Path() / "garbage.db").string();
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before they are read back. They lack the header that begins an SQLite file.
    std::ofstream(path, std::ios::binary) << std::string(4096, 'x');
    const std::string bytes = ReadBytes(path);
    TWriteOptions options;
    options.database = path;
    options.province = "Riverland";
    options.city = "Riverton";
    // The model for WriteCity can be empty, as the refusal is about the file and not about what
    // would be written.
    for (const bool check : {true, false}) {
        SCOPED_TRACE(check ? "CheckCanWrite" : "WriteCity");
        try {
            if (check)
                CheckCanWrite(options);
            else
                WriteCity(options, TCityModel{});
            ADD_FAILURE() << "no error";
        } catch (const EWriteError& e) {
            // The whole text is compared: the prefix, then SQLite's own message for such a file.
            EXPECT_STREQ(e.what(), "database error: file is not a database");
        }
    }
    EXPECT_EQ(ReadBytes(path), bytes);
}

} // namespace
} // namespace kestrova::import::test
