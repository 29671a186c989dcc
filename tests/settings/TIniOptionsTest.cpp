/*
 * Exercises the city settings through their whole round trip: defaults, loading, saving into new
 * and existing files, and saves that must fail. A test usually puts exact bytes into a temporary
 * folder, runs LoadFromFile or SaveToFile on an object with known values, and compares either the
 * two fields or the whole file. The long case tables are the specification of the format, each row
 * standing for one rule. Failure tests also check what is left in the folder, since a failed save
 * must leave neither a changed file nor a temporary one.
 */
#include "settings/TIniOptions.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// The UTF-8 byte-order mark: loading has to skip it, and saving has to keep it in front of
// everything else.
const std::string Bom = "\xEF\xBB\xBF";

TIniOptions Options(const std::string& city, std::int32_t id)
{
    TIniOptions options;
    options.SetCityCity(city);
    options.SetCityID(id);
    return options;
}

TEST(TIniOptions, StartsWithTheDefaultsAndAMissingFileChangesNothing)
{
    TempFolder folder;
    const std::string file = folder.File("Kestrova.ini");

    TIniOptions fresh;
    fresh.LoadFromFile(file);
    EXPECT_EQ(fresh.CityCity(), "厦门");
    EXPECT_EQ(fresh.CityID(), 420);

    // Values other than the defaults show that a missing file leaves the object alone. That
    // differs from a file that exists but lacks the keys, which sets the defaults.
    TIniOptions chosen = Options("上海", 21);
    chosen.LoadFromFile(file);
    EXPECT_EQ(chosen.CityCity(), "上海");
    EXPECT_EQ(chosen.CityID(), 21);

    EXPECT_TRUE(folder.Entries().empty()) << "loading must not create the file";
}

TEST(TIniOptions, TheProgramHasOneSettingsObjectWithTheDefaults)
{
    // This is the one object shared by the whole process. A test that changed it would make the
    // default checks here depend on the order in which the tests run.
    TIniOptions& options = IniOptions();
    EXPECT_EQ(&options, &IniOptions());
    EXPECT_EQ(options.CityCity(), "厦门");
    EXPECT_EQ(options.CityID(), 420);
}

// Every load starts from an object that holds other values, so a key taken
// from its default is seen to overwrite what the object held.
TEST(TIniOptions, LoadReadsEachKeyOrItsDefault)
{
    struct Case {
        const char* name;
        std::string file;
        std::string city;
        std::int32_t id;
    };
    // For City the default stands in only for a missing key: "City=" gives an empty name, while no
    // City line gives 厦门. For ID it also replaces text that is not a whole 32-bit number, so
    // "10abc", "4.5" and 99999999999 all give 420, never a part of the number such as 10 or 4.
    const std::vector<Case> cases = {
        {"both keys", "[City]\nCity=上海\nID=21\n", "上海", 21},
        {"ID of letters", "[City]\nCity=北京\nID=abc\n", "北京", 420},
        {"ID with trailing letters", "[City]\nCity=北京\nID=10abc\n", "北京", 420},
        {"ID with a fraction", "[City]\nCity=北京\nID=4.5\n", "北京", 420},
        {"ID out of range", "[City]\nCity=北京\nID=99999999999\n", "北京", 420},
        {"empty ID", "[City]\nCity=北京\nID=\n", "北京", 420},
        {"no ID", "[City]\nCity=北京\n", "北京", 420},
        {"no City", "[City]\nID=10\n", "厦门", 10},
        {"empty City", "[City]\nCity=\nID=10\n", "", 10},
        {"no section", "[Other]\nCity=上海\nID=21\n", "厦门", 420},
        {"keys before any section", "City=上海\nID=21\n[City]\n", "厦门", 420},
        {"empty file", "", "厦门", 420},
        {"lower-case names", "[city]\ncity=广州\nid=20\n", "广州", 20},
        {"upper-case names", "[CITY]\nCITY=广州\nId=20\n", "广州", 20},
        {"byte-order mark and CR LF", Bom + "[City]\r\nCity=福州\r\nID=591\r\n", "福州", 591},
        {"no final line end", "[City]\r\nCity=福州\r\nID=591", "福州", 591},
        {"spaces and tabs around names and values", "  [ City ]  \n \tCity\t =  泉州 \t\nID = -7 \n", "泉州", -7},
        {"comments and blank lines", "; City=no\n\n[City]\n# ID=1\n\nCity=漳州\n;ID=2\nID=+8\n", "漳州", 8},
        {"another section after it", "[City]\nCity=漳州\n[Other]\nID=5\n", "漳州", 420},
        {"first of repeated keys", "[City]\nCity=甲\nCity=乙\nID=1\nID=2\n", "甲", 1},
        {"value with equals signs", "[City]\nCity=a=b=c\nID=3\n", "a=b=c", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string file = folder.File("Kestrova.ini");
        WriteBytes(file, c.file);
        TIniOptions options = Options("X", 1);
        options.LoadFromFile(file);
        EXPECT_EQ(options.CityCity(), c.city);
        EXPECT_EQ(options.CityID(), c.id);
    }
}

TEST(TIniOptions, SavingCreatesTheExactNewFile)
{
    TempFolder folder;
    const std::string file = folder.File("Kestrova.ini");
    TIniOptions().SaveToFile(file);
    EXPECT_EQ(ReadBytes(file), "[City]\nCity=厦门\nID=420\n");
    // The second save meets the file made by the first, so it must replace both values without
    // adding lines.
    Options("乌鲁木齐", -3).SaveToFile(file);
    EXPECT_EQ(ReadBytes(file), "[City]\nCity=乌鲁木齐\nID=-3\n");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"Kestrova.ini"}) << "no temporary file may remain";
}

TEST(TIniOptions, SavedValuesReadBackUnchanged)
{
    // Values that look like ini syntax, such as "[City]" or "#1 ;not a comment", must come back as
    // plain text. None has spaces at its ends, because loading trims those.
    const std::vector<std::string> cities = {
        "厦门", "乌鲁木齐", "呼和浩特市", "O'Brien & Sons = Town", "St. John's  Wood", "#1 ;not a comment",
        "[City]", "a\tb", "",
    };
    const std::vector<std::int32_t> ids = {0, 420, -1, INT32_MAX, INT32_MIN};
    // The shorter list starts again when it runs out, so every city and every number is used. With
    // nine cities and five numbers, i = 5 pairs "#1 ;not a comment" with 0, and i = 8 pairs the
    // empty name with INT32_MAX.
    for (std::size_t i = 0; i < std::max(cities.size(), ids.size()); ++i) {
        const std::string& city = cities[i % cities.size()];
        const std::int32_t id = ids[i % ids.size()];
        SCOPED_TRACE(city + " / " + std::to_string(id));
        TempFolder folder;
        const std::string file = folder.File("Kestrova.ini");

        Options(city, id).SaveToFile(file); // creates the file
        TIniOptions first;
        first.LoadFromFile(file);
        EXPECT_EQ(first.CityCity(), city);
        EXPECT_EQ(first.CityID(), id);

        // Other values go in between, so the next save has to change both lines. Saving the same
        // values twice would pass even if the second save did nothing.
        Options("X", 1).SaveToFile(file);
        Options(city, id).SaveToFile(file); // replaces both keys in place
        TIniOptions second;
        second.LoadFromFile(file);
        EXPECT_EQ(second.CityCity(), city);
        EXPECT_EQ(second.CityID(), id);
    }
}

// Saving 上海 / 21 over an existing file changes only the two key lines.
TEST(TIniOptions, SavingKeepsEverythingElseInPlace)
{
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    // Expected files are compared byte for byte. A rewritten line is normalised to "City=上海",
    // whatever its old case and spacing, but keeps its own line end, or the lack of one: a final
    // "ID=1" becomes "ID=21" with nothing after it. An added line is always terminated, and an
    // unterminated line before it is terminated first, so "City=x" at the end becomes
    // "City=上海\nID=21\n".
    const std::vector<Case> cases = {
        {"other sections, comments, blank lines, CR LF and the byte-order mark",
         Bom + "; Kestrova\r\n[Window]\r\nLeft=10\r\n\r\n[City]\r\n; current city\r\nCity=厦门\r\nID=420\r\n"
               "\r\n[Update]\r\nHost=example.org\r\n",
         Bom + "; Kestrova\r\n[Window]\r\nLeft=10\r\n\r\n[City]\r\n; current city\r\nCity=上海\r\nID=21\r\n"
               "\r\n[Update]\r\nHost=example.org\r\n"},
        {"keys in another order with other keys between", "[City]\nID=1\nZoom=2\nCity=x\n",
         "[City]\nID=21\nZoom=2\nCity=上海\n"},
        {"names in another case, with spaces", "[city]\n city = 厦门 \nid=420\n", "[city]\nCity=上海\nID=21\n"},
        {"each line keeps its own line end", "[City]\r\nCity=x\nID=1\r\n", "[City]\r\nCity=上海\nID=21\r\n"},
        {"an unterminated last key", "[City]\r\nCity=x\r\nID=1", "[City]\r\nCity=上海\r\nID=21"},
        {"missing key goes after the section's last key", "[City]\nCity=x\n; note\n\n[Other]\nx=1\n",
         "[City]\nCity=上海\nID=21\n; note\n\n[Other]\nx=1\n"},
        {"missing key after an unterminated last line", "[City]\nCity=x", "[City]\nCity=上海\nID=21\n"},
        {"section without keys", "[City]\n\n[Other]\nx=1\n", "[City]\nCity=上海\nID=21\n\n[Other]\nx=1\n"},
        {"commented-out key does not count", "[City]\n;ID=1\nCity=x\n", "[City]\n;ID=1\nCity=上海\nID=21\n"},
        {"missing section goes to the end", "[Other]\nx=1\n\n", "[Other]\nx=1\n\n[City]\nCity=上海\nID=21\n"},
        {"missing section in an unterminated CR LF file", "[Other]\r\nx=1",
         "[Other]\r\nx=1\r\n[City]\r\nCity=上海\r\nID=21\r\n"},
        {"repeated section: first occurrence of each key",
         "[City]\nCity=a\n[Other]\n[City]\nID=5\n", "[City]\nCity=上海\n[Other]\n[City]\nID=21\n"},
        {"empty file", "", "[City]\nCity=上海\nID=21\n"},
        {"byte-order mark only", Bom, Bom + "[City]\nCity=上海\nID=21\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string file = folder.File("Kestrova.ini");
        WriteBytes(file, c.before);
        Options("上海", 21).SaveToFile(file);
        EXPECT_EQ(ReadBytes(file), c.after);

        // Loading the result shows that the lines were put where the reader finds them, for
        // instance in the repeated [City] section that holds the ID.
        TIniOptions reloaded;
        reloaded.LoadFromFile(file);
        EXPECT_EQ(reloaded.CityCity(), "上海");
        EXPECT_EQ(reloaded.CityID(), 21);
    }
}

TEST(TIniOptions, AnUnwritableFileThrowsNamingIt)
{
    TempFolder folder;
    // A regular file, so that "plain/Kestrova.ini" has a parent that cannot be a folder.
    WriteBytes(folder.File("plain"), "x");
    std::filesystem::create_directory(folder.Path() / "folder.ini");
    const std::vector<std::string> files = {
        folder.File("missing/Kestrova.ini"), // folder does not exist
        folder.File("plain/Kestrova.ini"),   // "folder" is a file
        folder.File("folder.ini"),           // the name is a folder
        "/proc/kestrova-test.ini",           // a folder that takes no new files
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        // EXPECT_THROW would check only the type. Catching the exception here lets the test also
        // demand that the message holds the full path that was passed in.
        try {
            TIniOptions().SaveToFile(file);
            ADD_FAILURE() << "saving did not throw";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
        }
    }
    // Only what the test itself made may be there: no temporary file, no newly created "missing"
    // folder, and nothing inside folder.ini.
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"folder.ini", "plain"}));
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path() / "folder.ini"));
}

// A read-only folder cannot take the temporary file of an atomic replace:
// a writable file in it is rewritten in place, a read-only one stays alone.
TEST(TIniOptions, AReadOnlyFolderKeepsItsWritableFileInPlaceAndRefusesTheRest)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser can write into read-only folders";
    TempFolder folder;
    const std::string file = folder.File("Kestrova.ini");
    WriteBytes(file, "; mine\n[City]\nCity=厦门\nID=420\n");
    // Only the write bit goes. The owner can still list the folder and open files in it, which the
    // save and the checks below need.
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    Options("上海", 21).SaveToFile(file);
    EXPECT_EQ(ReadBytes(file), "; mine\n[City]\nCity=上海\nID=21\n");
    // With the file read-only as well, neither replacing it nor rewriting it in place is possible,
    // so the save has to throw.
    std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    EXPECT_THROW(Options("厦门", 420).SaveToFile(file), std::runtime_error);
    // Deleting a file needs write permission on its folder, not on the file, so restoring the
    // folder is enough for the clean-up.
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(ReadBytes(file), "; mine\n[City]\nCity=上海\nID=21\n");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"Kestrova.ini"});
}

TEST(TIniOptions, ACityNameWithALineBreakIsRefused)
{
    const std::string existing = "[City]\nCity=厦门\nID=420\n";
    // Covers LF, CR LF and CR alone, in the middle and at the end. A break at the end counts too:
    // it must be refused, not trimmed away.
    for (const std::string city : {"上\n海", "上\r\n海", "上\r海", "上海\n", "\n"}) {
        SCOPED_TRACE(testing::PrintToString(city));
        TempFolder folder;
        const std::string file = folder.File("Kestrova.ini");
        EXPECT_THROW(Options(city, 21).SaveToFile(file), std::invalid_argument);
        EXPECT_TRUE(folder.Entries().empty()) << "a refused save must not create the file";

        // The same save is tried again with a file in place, which must come through without a
        // changed byte.
        WriteBytes(file, existing);
        EXPECT_THROW(Options(city, 21).SaveToFile(file), std::invalid_argument);
        EXPECT_EQ(ReadBytes(file), existing);
    }
}

TEST(TIniOptions, NoFileObjectDoesNothing)
{
    // These are not the default values, so a call that reset the object would be noticed as well.
    TIniOptions options = Options("上海", 21);
    options.LoadSettings(nullptr);
    options.SaveSettings(nullptr);
    EXPECT_EQ(options.CityCity(), "上海");
    EXPECT_EQ(options.CityID(), 21);
}

} // namespace
} // namespace kestrova
