/*
 * Checks the rules by which an update counts as newer, the parsing of the download size limit, and
 * the reading of a signed version file. The first two are plain tables run through one function
 * each. The version file tests write a file into a temporary folder, signed with a key made for
 * the test, and then ask the thread object for its verdict, whether the signature held and what
 * version text it kept.
 */
#include "update/TCheckUpdateThread.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(IsNewerVersion, ComparesPartByPartAsNumbers)
{
    struct TCase {
        std::string local;
        std::string remote;
        bool newer;
    };
    const std::vector<TCase> cases = {
        {"1.0.0.1", "1.0.0.2", true},
        {"1.0.0.1", "1.0.0.1", false},
        {"1.0.0.1", "1.0.1", false},   // three parts against four
        {"1.0.0.1", "1.0.0.1.1", false},
        {"1.0.0.1", "2.0.0.0", true},
        {"1.0.1.0", "1.0.0.0", false}, // older
        {"1.0.0.9", "1.0.0.10", true}, // numbers, not text
        {"1.2.0.0", "1.10.0.0", true},
        {"1.0.0.1", "1.0.0.x", false}, // not a number: 0
        {"1.0.0.x", "1.0.0.1", true},
        {"1.0.0.1", "1.0.0.99999999999", false}, // too big for a number: 0
        {"1.0.0.1", "1.0.0.+2", true},
        {"1.0.0.1", " 1 . 0 . 0 . 2 ", true}, // blanks around the dots do not matter
        {"1.0.0.1", "1.0.0.2 beta", false},
        {"1.0.0.1", "", false},
        {"", "", false},
        {"1", "2", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNewerVersion(c.local, c.remote), c.newer) << c.local << " against " << c.remote;
}

TEST(MaxBytesSetting, APositiveNumberOfBytesElseTheDefault)
{
    // 268435456 bytes, written out here again, so a change of the default in the program has to be
    // made here as well.
    constexpr std::uint64_t Default = std::uint64_t{256} * 1024 * 1024;
    const std::vector<std::pair<std::string, std::uint64_t>> cases = {
        {"1048576", 1048576},
        {" 4096\t", 4096},
        {"8589934592", std::uint64_t{8} * 1024 * 1024 * 1024}, // beyond 32 bits
        {"", Default},
        {"0", Default},
        {"-1", Default},
        {"64MiB", Default},
        {"99999999999999999999999", Default},
        {"9223372036854775807", std::uint64_t{9223372036854775807}}, // the largest libcurl takes
        {"9223372036854775808", Default},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(TCheckUpdateThread::MaxBytesSetting(text), bytes) << text;
}

class CheckVerInfoTest : public ::testing::Test {
protected:
    // The thread trusts the key made for this fixture, so files signed with FKey pass. Each test
    // gets a fixture, and with it a key and folder, of its own.
    CheckVerInfoTest()
    {
        FThread.PublicKey = FKey.PublicHex();
        FThread.LocalVersion = "1.0.0.1";
    }
    bool Check(const std::string& fileText)
    {
        test::WriteBytes(FFolder.File("Update.txt"), fileText);
        return FThread.CheckVerInfo(FFolder.File("Update.txt"));
    }

    test::TempFolder FFolder;
    test::TReleaseKey FKey;
    TCheckUpdateThread FThread;
};

TEST_F(CheckVerInfoTest, TheFirstLineIsTheVersionAsDelimitedText)
{
    struct TCase {
        std::string versionLine;
        std::string version;
        bool newer;
    };
    // The byte order mark is a literal of its own because a hex escape takes every hex digit after
    // it and would swallow the "1".
    const std::vector<TCase> cases = {
        {"1.0.0.2", "1.0.0.2", true},
        {" 1.0.0.2 ", "1.0.0.2", true},
        {"1.0.0.1", "1.0.0.1", false},
        {"1.0.0.2\tbeta", "1.0.0.2,beta", false},
        {"1.0 0.2", "\"1.0 0.2\"", false},
        {"a,b\tsay \"hi\"", "\"a,b\",\"say \"\"hi\"\"\"", false},
        {"\t1.0.0.2", ",1.0.0.2", false},
        {"  \t", "\"\"", false},
        {"", "", false}, // no version on the first line
        {"\xEF\xBB\xBF" "1.0.0.2", "1.0.0.2", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Check(FKey.VersionFile(c.versionLine, "program")), c.newer) << c.versionLine;
        // The signature holds in every row, also where the version is not newer: the two results
        // are independent.
        EXPECT_TRUE(FThread.VersionFileSigned()) << c.versionLine;
        EXPECT_EQ(FThread.Version(), c.version) << c.versionLine;
    }
}

TEST_F(CheckVerInfoTest, NothingOfAnUnsignedFileIsUsed)
{
    // The last text is given its length, 8, because it starts with a zero byte, at which a string
    // built from the bare literal would end.
    for (const std::string& text : {std::string("1.0.0.2"), std::string("1.0.0.2\r\nsha256\t00\r\ned25519\t00\r\n"),
                                    std::string(""), std::string("\0" "1.0.0.2", 8)}) {
        EXPECT_FALSE(Check(text)) << text;
        EXPECT_FALSE(FThread.VersionFileSigned()) << text;
        EXPECT_EQ(FThread.Version(), "") << text;
    }
}

TEST_F(CheckVerInfoTest, NothingToReadIsNoNewVersion)
{
    EXPECT_FALSE(FThread.CheckVerInfo(""));
    // A file that can't be read back is a failure of the run, not an answer.
    EXPECT_THROW(FThread.CheckVerInfo(FFolder.File("missing.txt")), std::runtime_error);
}

} // namespace
} // namespace kestrova
