/*
 * Checks how an ini file object reads whole numbers, which section and key names it refuses, and
 * which bytes it leaves on disk. Each test works in a temporary folder of its own and opens a
 * TIniFile on a path there, then judges the result through reads, Text() or the bytes of the file.
 * Tests that look at written bytes call UpdateFile() first.
 */
#include "settings/TIniFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace kestrova {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

TEST(TIniFile, ReadIntegerTakesOnlyWholeNumbers)
{
    struct Case {
        std::string text;
        std::int32_t expected; // -99 is the default
    };
    // 2147483648 does not fit an int, so the lowest value is spelled -2147483647 - 1 to stay
    // within int arithmetic. One step past either limit must give the default, not a wrapped or
    // clamped number.
    const std::vector<Case> cases = {
        {"42", 42},
        {"  -7\t", -7},
        {"+8", 8},
        {"007", 7},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", -99},
        {"-2147483649", -99},
        {"", -99},
        {"abc", -99},
        {"12abc", -99},
        {"1 2", -99},
        {"4.5", -99},
        {"1e3", -99},
        {"0x10", -99},
        {"+", -99},
        {"-", -99},
        {"--1", -99},
        {"+-1", -99},
        {"１２", -99}, // full-width digits
    };
    TempFolder folder;
    const std::string file = folder.File("t.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteBytes(file, "[S]\nK=" + c.text + "\n");
        const TIniFile ini(file);
        EXPECT_EQ(ini.ReadInteger("S", "K", -99), c.expected);
    }
}

TEST(TIniFile, NamesALineCannotHoldAreRefused)
{
    struct Case {
        std::string section;
        std::string key;
    };
    const std::vector<Case> cases = {
        {"", "K"}, {" S", "K"}, {"S ", "K"}, {"a]b", "K"}, {"a\nb", "K"}, {"a\rb", "K"},
        {"S", ""}, {"S", " K"}, {"S", "K\t"}, {"S", "a=b"}, {"S", "a\nb"}, {"S", "[K"},
        {"S", ";K"}, {"S", "#K"},
    };
    TempFolder folder;
    const std::string file = folder.File("t.ini");
    WriteBytes(file, "[S]\nK=1\n");
    TIniFile ini(file);
    // The cases share one object, so the Text() check after the loop shows that no refused write
    // left a section or key behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.section) + " " + testing::PrintToString(c.key));
        EXPECT_THROW(ini.WriteString(c.section, c.key, "v"), std::invalid_argument);
    }
    EXPECT_EQ(ini.Text(), "[S]\nK=1\n");
}

TEST(TIniFile, ValuesAreWrittenAsGiven)
{
    TempFolder folder;
    const std::string file = folder.File("t.ini");
    TIniFile ini(file);
    // The two spaces on each side must reach the file, although reading the value back trims them.
    ini.WriteString("S", "K", "  padded ; = 'x' & \"y\"  ");
    ini.WriteInteger("S", "N", -12);
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(file), "[S]\nK=  padded ; = 'x' & \"y\"  \nN=-12\n");
    EXPECT_EQ(TIniFile(file).ReadString("s", "k", "default"), "padded ; = 'x' & \"y\"");
}

// The file is replaced by renaming a new one over it; that must not lose
// what the old file was: its permission bits, or the symbolic link that
// named it.
TEST(TIniFile, ReplacingTheFileKeepsItsModeAndLink)
{
    TempFolder folder;
    const std::string real = folder.File("real.ini");
    const std::string link = folder.File("Kestrova.ini");
    WriteBytes(real, "[S]\nK=1\n");
    ::chmod(real.c_str(), 0640);
    // The target is relative, so it is looked up from the link's own folder.
    std::filesystem::create_symlink("real.ini", link);

    TIniFile ini(link);
    ini.WriteString("S", "K", "2");
    ini.UpdateFile();

    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(real), "[S]\nK=2\n");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The mask drops the file-type bits of st_mode and leaves the permission bits to compare.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"Kestrova.ini", "real.ini"}));
}

} // namespace
} // namespace kestrova
