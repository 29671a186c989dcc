// The importer as the desktop program drives it: names suggested from a
// feed, an import into the user's own database that can be stopped at any
// point without a trace, and the removal of an imported city.

#include "FeedFixture.h"

#include "base/AppPath.h"
#include "import/CityImport.h"
#include "import/CityRemoval.h"
#include "import/FeedNames.h"
#include "support/TempFolder.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <ostream>
#include <filesystem>
#include <stdexcept>

namespace kestrova::import {
// Names as the test shows them when they differ.
void PrintTo(const TFeedNames& names, std::ostream* out)
{
    *out << '{' << names.province << " | " << names.city << " | " << names.operatorName << '}';
}
} // namespace kestrova::import

namespace kestrova::import::test {
namespace {

namespace fs = std::filesystem;
using kestrova::test::ReadBytes;

// Each case writes its feed under the given path in a fresh folder and lets SuggestFeedNames read
// it from disk. The expected values stand in the order province, city, operator. They are compared
// one by one, so a failure tells which name went wrong.
TEST(FeedNames, SuggestsTheCityAndProvinceFromTheFeed)
{
    // The column line shared by the agency tables below. One case puts a UTF-8 byte-order mark
    // before it, which must not spoil the first column's name.
    const std::string agencyHeader = "agency_id,agency_name,agency_url,agency_timezone\n";
    struct TCase {
        const char* what;
        // Table name to table text, as WriteZip and WriteFolder take them. An empty map means that
        // no feed is written at all.
        TFiles files;
        const char* path; // the feed's name inside the test folder
        TFeedNames expected;
    };
    // The place comes from the last part of the agency's time zone, so America/New_York gives New
    // York, while Etc/GMT+3 and UTC give no place. The first case has no routes.txt and the city
    // takes the agency's name, River Transit. The later case with the same agency adds three
    // routes of type 1, and the city becomes New York Subway while the operator stays River
    // Transit.
    const TCase cases[] = {
        {"one agency names the city, its time zone the province",
         {{"agency.txt", agencyHeader + "RT,River Transit,http://rt.example,America/New_York\n"}}, "x.zip",
         {"New York", "River Transit", "River Transit"}},
        {"several agencies: the publisher of feed_info.txt",
         {{"agency.txt", agencyHeader + "A,Metro,u,Europe/Berlin\nB,  Bus   Co ,u,Europe/Berlin\n"},
          {"feed_info.txt", "feed_publisher_name,feed_publisher_url,feed_lang\nVBB Verbund,u,de\n"}},
         "x.zip", {"Berlin", "VBB Verbund", "VBB Verbund"}},
        {"several agencies and no publisher: the first agency",
         {{"agency.txt", "\xEF\xBB\xBF" + agencyHeader + "A,Metro,u,Etc/GMT+3\nB,Bus,u,UTC\n"}}, "x.zip",
         {"", "Metro", "Metro"}},
        {"a name that is not UTF-8 is read as Latin-1",
         {{"agency.txt", agencyHeader + "A,Z\xFCrich Bus,u,Europe/Zurich\n"}}, "x.zip", {"Zurich", "Z\xC3\xBCrich Bus", "Z\xC3\xBCrich Bus"}},
        {"the place of the time zone and the kind of service of the routes",
         {{"agency.txt", agencyHeader + "RT,River Transit,http://rt.example,America/New_York\n"},
          {"routes.txt", "route_id,route_short_name,route_type\n1,1,1\n2,2,1\nS,S,1\n"}},
         "x.zip", {"New York", "New York Subway", "River Transit"}},
        {"a zip without agency.txt: the file name", {{"readme.txt", "hello\n"}}, "Riverton.ZIP", {"", "Riverton", ""}},
        {"no such file: still the file name, and no error", {}, "missing.zip", {"", "missing", ""}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        kestrova::test::TempFolder dir;
        const fs::path feed = dir.Path() / c.path;
        // Skipped for the missing.zip case, so that the path names a file that is not there. The
        // suggestion must then come from the path alone.
        if (!c.files.empty())
            WriteZip(feed, c.files);
        const TFeedNames names = SuggestFeedNames(feed.string());
        EXPECT_EQ(names.province, c.expected.province);
        EXPECT_EQ(names.city, c.expected.city);
        EXPECT_EQ(names.operatorName, c.expected.operatorName);
    }

    // A folder feed, named with or without its trailing slash.
    kestrova::test::TempFolder dir;
    // The folder has no agency.txt, so the name can come only from the folder itself. With a
    // trailing slash the last component of a std::filesystem path is empty, and the name has to be
    // taken from the part before it.
    WriteFolder(dir.Path() / "lakeside", {{"stops.txt", "stop_id\n"}});
    EXPECT_EQ(SuggestFeedNames((dir.Path() / "lakeside").string()).city, "lakeside");
    EXPECT_EQ(SuggestFeedNames((dir.Path() / "lakeside/").string()).city, "lakeside");
    // A hostile name is cut to a suggestion's length.
    WriteFolder(dir.Path() / "long", {{"agency.txt", agencyHeader + "A," + std::string(500, 'x') + ",u,UTC\n"}});
    // 500 letters go in and 60 come out. The letters are ASCII, so this does not tell whether the
    // limit counts bytes or characters.
    EXPECT_EQ(SuggestFeedNames((dir.Path() / "long").string()).city, std::string(60, 'x'));
}

// The names made from what a feed tells: the place and the kind of service,
// the operator as a hint, and a name made to differ from the cities there are.
TEST(FeedNames, ThePlaceAndTheKindOfServiceNameTheCity)
{
    // Round brackets matter here: they make ten routes of type 1, where braces would make a list
    // of the two numbers 10 and 1.
    const std::vector<int> subway(10, 1);
    const std::vector<int> bus(10, 3);
    // Nine subway routes and one bus route, so nine in ten are of one kind. That is enough for the
    // feed to be named a subway, while the even split in mixed names no kind.
    std::vector<int> subwayAndShuttle(9, 1);
    subwayAndShuttle.push_back(3);
    const std::vector<int> mixed{3, 3, 0, 0};
    const std::string mta = "MTA New York City Transit";
    struct TCase {
        const char* what;
        // Filled in the order agency names, time zone, publisher, route types, file name. NameFeed
        // works on these facts directly, so no feed has to be written to disk here.
        TFeedFacts facts;
        TLanguage language;
        // Names of the cities already there. The suggested city must differ from each of them.
        std::vector<std::string> taken;
        TFeedNames expected;
    };
    // The bus cases show the steps taken when a name is in use. New York Bus comes first. If it is
    // taken, the file name is added with its underscore turned into a space, giving New York Bus
    // (gtfs si). If that is taken too, numbers are tried from 2 upwards, and as New York Bus 2 is
    // also there the answer is New York Bus 3. A file called Berlin Bus would add nothing to the
    // name Berlin Bus, so that case goes straight to Berlin Bus 2.
    const TCase cases[] = {
        {"a subway", {{mta}, "America/New_York", "", subway, "gtfs_subway"}, TLanguage::English, {},
         {"New York", "New York Subway", mta}},
        {"in Chinese, the place as Chinese names it", {{mta}, "America/New_York", "", subway, "gtfs_subway"},
         TLanguage::Chinese, {}, {"\xE7\xBA\xBD\xE7\xBA\xA6", "\xE7\xBA\xBD\xE7\xBA\xA6\xE5\x9C\xB0\xE9\x93\x81", mta}}, // 纽约, 纽约地铁
        {"a subway with a shuttle bus is a subway", {{mta}, "America/New_York", "", subwayAndShuttle, ""},
         TLanguage::English, {}, {"New York", "New York Subway", mta}},
        {"the same operator's buses, the subway there already", {{mta}, "America/New_York", "", bus, "gtfs_si"},
         TLanguage::English, {"New York Subway"}, {"New York", "New York Bus", mta}},
        {"a second bus feed: the feed file's words", {{mta}, "America/New_York", "", bus, "gtfs_si"},
         TLanguage::English, {"New York Subway", "New York Bus"}, {"New York", "New York Bus (gtfs si)", mta}},
        {"in Chinese with Chinese brackets", {{mta}, "America/New_York", "", bus, "gtfs_si"}, TLanguage::Chinese,
         {"\xE7\xBA\xBD\xE7\xBA\xA6\xE5\x85\xAC\xE4\xBA\xA4"}, // 纽约公交
         {"\xE7\xBA\xBD\xE7\xBA\xA6", "\xE7\xBA\xBD\xE7\xBA\xA6\xE5\x85\xAC\xE4\xBA\xA4\xEF\xBC\x88gtfs si\xEF\xBC\x89", mta}},
        {"the file's words taken too: a number", {{mta}, "America/New_York", "", bus, "gtfs_si"}, TLanguage::English,
         {"New York Bus", "New York Bus (gtfs si)", "New York Bus 2"}, {"New York", "New York Bus 3", mta}},
        {"a file named as the city: a number", {{"Metro"}, "Europe/Berlin", "", bus, "Berlin Bus"}, TLanguage::English,
         {"Berlin Bus"}, {"Berlin", "Berlin Bus 2", "Metro"}},
        {"extended route types", {{"Metro"}, "Europe/Berlin", "", {700, 702, 3, 715}, ""}, TLanguage::English, {},
         {"Berlin", "Berlin Bus", "Metro"}},
        {"extended rail types", {{"DB"}, "Europe/Berlin", "", {109, 106, 2}, ""}, TLanguage::English, {},
         {"Berlin", "Berlin Rail", "DB"}},
        {"a zone by its old name", {{mta}, "US/Eastern", "", subway, ""}, TLanguage::English, {},
         {"New York", "New York Subway", mta}},
        {"a zone ICU does not know: the place its id spells, a space before Chinese words",
         {{"Subte"}, "America/Nowhere_Town", "", subway, ""}, TLanguage::Chinese, {},
         {"Nowhere Town", "Nowhere Town \xE5\x9C\xB0\xE9\x93\x81", "Subte"}}, // 地铁
        {"a mix of kinds: the operator", {{"Metro"}, "Europe/Berlin", "", mixed, ""}, TLanguage::English, {},
         {"Berlin", "Metro", "Metro"}},
        {"several agencies: the publisher", {{"A", "B"}, "Europe/Berlin", "VBB", mixed, ""}, TLanguage::English, {},
         {"Berlin", "VBB", "VBB"}},
        {"no place: the operator", {{"Metro"}, "UTC", "", bus, ""}, TLanguage::English, {}, {"", "Metro", "Metro"}},
        {"nothing but the file", {{}, "", "", {}, "riverton"}, TLanguage::English, {}, {"", "riverton", ""}},
        {"route types that tell nothing", {{"Metro"}, "Europe/Berlin", "", {-1, 99999}, ""}, TLanguage::English, {},
         {"Berlin", "Metro", "Metro"}},
    };
    // The names are compared as one value here, and PrintTo above makes a failed comparison
    // readable.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NameFeed(c.facts, c.language, c.taken), c.expected);
    }
}

// The program's folders for one test: a shipped database in the app folder
// and the user's data folder, which starts without a database.
class UserFolders {
public:
    // Builds the app folder with its database, then points the program at it and at a data folder
    // that is deliberately not created. Tests rely on that: a share folder found later was made by
    // the importer.
    UserFolders()
    {
        // Lives only until the constructor ends, which is why its file is copied into the app
        // folder below. The highest city number is 420, so the first imported city gets 421.
        kestrova::test::TestDb shipped(std::string(kestrova::test::TestDb::Schema()) +
                                       "insert into province values(1,'福建');"
                                       "insert into city values(420,1,'厦门');"
                                       "insert into area values(1,1,420,'思明区');");
        fs::create_directories(FDir.Path() / "app/data");
        fs::copy_file(shipped.Path(), FDir.Path() / "app/data/Kestrova.db");
        SetAppPath((FDir.Path() / "app").string());
        // The old value is copied into a string, because the pointer from getenv may no longer
        // hold after setenv changes the same variable.
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            FOldDataHome = old;
        ::setenv("XDG_DATA_HOME", (FDir.Path() / "share").c_str(), 1);
    }
    // The variable is put back before the members go, so it no longer points into the folder by
    // the time that is removed. An empty saved value means the variable was not set, and it is
    // then unset again.
    ~UserFolders()
    {
        if (FOldDataHome.empty())
            ::unsetenv("XDG_DATA_HOME");
        else
            ::setenv("XDG_DATA_HOME", FOldDataHome.c_str(), 1);
    }
    // A copy would put the old XDG_DATA_HOME back when it ended, while the first object's test was
    // still running.
    UserFolders(const UserFolders&) = delete;
    UserFolders& operator=(const UserFolders&) = delete;

    // Gives only the path. The test has to write the feed there before it imports.
    [[nodiscard]] std::string Feed() const { return (FDir.Path() / "feed").string(); }
    [[nodiscard]] const fs::path& Dir() const { return FDir.Path(); }

private:
    kestrova::test::TempFolder FDir;
    // XDG_DATA_HOME as it was before this object changed it, empty if it was not set.
    std::string FOldDataHome;
};

// A type of the test's own, so that EXPECT_THROW can tell the caller's stop from an error of the
// importer. It also shows that the exception leaves ImportCity as it was thrown, not wrapped in
// another type.
struct TStop : std::runtime_error {
    TStop() : std::runtime_error("stopped") {}
};

// A caller may stop the import from any of its callbacks; whether the
// user's database existed before or not, it is then exactly as it was.
TEST(CityImport, StoppedAnywhereLeavesTheUsersDatabaseAsItWas)
{
    // Progress and Warning stop from the callbacks in the read options, Reading and Writing from
    // the step callback. With a database there or not, that makes eight rounds.
    enum class TWhere { Progress, Warning, Reading, Writing };
    for (const TWhere where : {TWhere::Progress, TWhere::Warning, TWhere::Reading, TWhere::Writing}) {
        for (const bool existed : {false, true}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(where)) + (existed ? " existing" : " new"));
            // Made anew in each round, so that a folder or database left by one round cannot hide
            // or cause a failure in the next.
            UserFolders folders;
            TFiles feed = BaseFeed();
            // The coordinates x and y are not numbers. Without this row the Warning rounds might
            // never reach their callback, and EXPECT_THROW would fail for want of a stop.
            feed["stops.txt"] += "G,Ghost Stop,x,y\n"; // one warning
            WriteFolder(folders.Feed(), feed);
            const std::string user = UserDatabaseFile();
            if (existed) {
                // Another city than the one imported below, so that the second import cannot be
                // refused for a name already taken before it reaches the callback under test.
                TWriteOptions first{"", "Lowland", "Lakeside", {}, false};
                ImportCity(folders.Feed(), first, {});
                ASSERT_TRUE(fs::exists(user));
            }
            // Taken after the first import and before the stopped one, so the comparison below
            // covers just the stopped one.
            const std::string before = existed ? ReadBytes(user) : "";

            TReadOptions read;
            read.progress = [&](std::uint64_t, std::uint64_t) {
                if (where == TWhere::Progress)
                    throw TStop();
            };
            read.warn = [&](const std::string&) {
                if (where == TWhere::Warning)
                    throw TStop();
            };
            // Called with the step concerned. The Writing round gets furthest, since by then the
            // feed has been read and the database is next.
            const auto step = [&](TImportStep s) {
                if ((where == TWhere::Reading && s == TImportStep::Reading) ||
                    (where == TWhere::Writing && s == TImportStep::Writing))
                    throw TStop();
            };
            EXPECT_THROW(ImportCity(folders.Feed(), {"", "Lowland", "Riverton", {}, false}, read, step), TStop);
            EXPECT_EQ(fs::exists(user), existed);
            if (existed) {
                EXPECT_EQ(ReadBytes(user), before);
            }
            // Nothing else is left beside it: no copy, no journal, and no
            // folder made for a copy.
            if (existed) {
                // Counts whatever lies in the database's folder. One entry is the database itself,
                // so a leftover copy or SQLite journal would make it two or more.
                std::size_t files = 0;
                for ([[maybe_unused]] const auto& entry : fs::directory_iterator(fs::path(user).parent_path()))
                    ++files;
                EXPECT_EQ(files, 1U);
            } else {
                // UserFolders does not create this folder, so if it exists the stopped import made
                // it.
                EXPECT_FALSE(fs::exists(folders.Dir() / "share"));
            }
        }
    }
}

// The import that runs to its end, with the steps recorded in the order they are told. It goes
// into the user's database, although the numbers continue from the shipped one.
TEST(CityImport, WritesTheUsersCopyOfTheShippedDatabaseAndSaysWhatItWrote)
{
    UserFolders folders;
    WriteFolder(folders.Feed(), BaseFeed());
    std::vector<TImportStep> steps;
    const TImportOutcome outcome =
        ImportCity(folders.Feed(), {"", "Lowland", "Riverton", {}, false}, {}, [&](TImportStep s) { steps.push_back(s); });
    EXPECT_EQ(outcome.write.database, UserDatabaseFile());
    // One more than 420, the city in the shipped database. A database begun from nothing would
    // have given 1.
    EXPECT_EQ(outcome.result.cid, 421);
    // The second pair of brackets keeps the comma between the two steps from splitting the macro's
    // argument, as braces do not protect it.
    EXPECT_TRUE((steps == std::vector{TImportStep::Reading, TImportStep::Writing}));
    EXPECT_EQ(outcome.city.lines.size(), 2U);
    EXPECT_EQ(outcome.report.trips, 5U);
    // 厦门 is in the user's copy as well but also in the shipped database, so it does not count as
    // imported.
    EXPECT_EQ(ImportedCities(UserDatabaseFile(), ShippedDatabaseFile()), std::vector<std::string>{"Riverton"});
}

// Counts of rows per table, for what a removal leaves.
std::string Counts(const std::string& database)
{
    sqlite3* db = nullptr;
    // Opened read-only, so that counting cannot change the bytes that the test compares
    // afterwards.
    sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::string out;
    // The fixed order, and the space after each count, are part of the strings the test expects.
    for (const char* table : {"province", "city", "area", "bus", "station"}) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, (std::string("select count(*) from ") + table).c_str(), -1, &stmt, nullptr);
        // A count without grouping gives exactly one row, so one step is enough.
        sqlite3_step(stmt);
        out += std::string(table) + "=" + std::to_string(sqlite3_column_int(stmt, 0)) + " ";
        // Finalized before the close, because sqlite3_close refuses to close a connection that
        // still has statements.
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return out;
}

// Four imports build the database up, and the row counts then follow it down. Each import of
// BaseFeed brings one area, two lines and six stations.
TEST(CityRemoval, RemovesOnlyImportedCitiesWithEverythingFiledUnderThem)
{
    UserFolders folders;
    WriteFolder(folders.Feed(), BaseFeed());
    const std::string user = UserDatabaseFile();
    const std::string shipped = ShippedDatabaseFile();
    const std::string shippedBytes = ReadBytes(shipped);
    ImportCity(folders.Feed(), {"", "Lowland", "Riverton", {}, false}, {});
    ImportCity(folders.Feed(), {"", "Lowland", "Lakeside", {}, false}, {});
    ImportCity(folders.Feed(), {"", "Upland", "Hillside", {}, false}, {});
    // Swapping a shipped city for an import does not make it removable.
    ImportCity(folders.Feed(), {"", "福建", "厦门", {}, true}, {});
    // Listed in the order they were imported. 厦门 is missing although its rows now come from the
    // feed, because the shipped database has a city of that name.
    EXPECT_EQ(ImportedCities(user, shipped), (std::vector<std::string>{"Riverton", "Lakeside", "Hillside"}));
    // The provinces are 福建, Lowland and Upland. Four cities hold BaseFeed's rows, 厦门 included
    // after its swap, which gives 4 x 2 = 8 lines and 4 x 6 = 24 stations.
    EXPECT_EQ(Counts(user), "province=3 city=4 area=4 bus=8 station=24 ");

    // Refused: shipped, unknown. Nothing changes.
    const std::string before = ReadBytes(user);
    for (const char* name : {"厦门", "Nowhere", ""}) {
        SCOPED_TRACE(name);
        // The bytes are compared after each refusal, so a change made by one name is not blamed on
        // another.
        EXPECT_THROW(RemoveImportedCity(user, shipped, name), EWriteError);
        EXPECT_EQ(ReadBytes(user), before);
    }

    // Lakeside goes; Lowland stays for Riverton. Hillside goes with Upland.
    RemoveImportedCity(user, shipped, "Lakeside");
    // One area, two lines and six stations fewer, while the number of provinces stays at three.
    EXPECT_EQ(Counts(user), "province=3 city=3 area=3 bus=6 station=18 ");
    RemoveImportedCity(user, shipped, "Hillside");
    // Hillside was the last city of Upland, so the province count falls from three to two along
    // with the city's own rows.
    EXPECT_EQ(Counts(user), "province=2 city=2 area=2 bus=4 station=12 ");
    EXPECT_EQ(ImportedCities(user, shipped), std::vector<std::string>{"Riverton"});
    // Riverton was imported first and still has number 421: removing its neighbours neither
    // renumbers it nor takes stops from its line.
    TCityView riverton(user, 421);
    EXPECT_EQ(riverton.Stops("1").size(), 4U);
    EXPECT_EQ(ReadBytes(shipped), shippedBytes);

    // Without a database of the user's there is nothing to remove.
    fs::remove(user);
    // Asking for the list without a database gives an empty list, while asking for a removal is an
    // error.
    EXPECT_TRUE(ImportedCities(user, shipped).empty());
    EXPECT_THROW(RemoveImportedCity(user, shipped, "Riverton"), EWriteError);
}

} // namespace
} // namespace kestrova::import::test
