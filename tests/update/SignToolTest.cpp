/*
 * Runs the signing tool as a separate process and checks its output against the update checker
 * itself, so that both sides agree on the format of the version file. The fixture calls keygen,
 * splits the printed pair into its two keys and saves the key file and a program file in a
 * temporary folder. The tests then sign with these files, hand the result to CheckVerInfo, or give
 * the tool bad input and look at its exit status.
 */
#include "update/TCheckUpdateThread.h"
#include "support/ToolRun.h"
#include "UpdateTestSupport.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova {
namespace {

class SignToolTest : public ::testing::Test {
protected:
    // A constructor cannot use the fatal ASSERT macros, so a failure here is recorded and the test
    // still runs. If the keygen output has another form, both keys stay empty and the size checks
    // in the first test fail.
    SignToolTest()
    {
        EXPECT_GE(sodium_init(), 0);
        const test::ToolRun keygen = test::RunTool(KESTROVA_SIGN_TOOL, {"keygen"});
        EXPECT_EQ(keygen.status, 0);
        FKeys = keygen.out;
        const auto publicAt = FKeys.find("PublicKey=");
        const auto secretAt = FKeys.find("\nSecretKey=");
        if (publicAt == 0 && secretAt != std::string::npos) {
            // "PublicKey=" is 10 characters long. With 64 digits after it, secretAt is 74.
            FPublicHex = FKeys.substr(10, secretAt - 10);
            // Skips the 11 characters of "\nSecretKey=" and leaves out the final line end as well:
            // of 214 characters in all, 214 - 74 - 12 = 128 digits remain.
            FSecretHex = FKeys.substr(secretAt + 11, FKeys.size() - secretAt - 12);
        }
        test::WriteBytes(FFolder.File("keys.txt"), FKeys);
        test::WriteBytes(FFolder.File("Kestrova"), FProgram);
    }

    test::TempFolder FFolder;
    // The length is given because the bytes contain a NUL, at which a plain C string would end.
    const std::string FProgram = std::string("\x7f" "ELF\0\1\2 program bytes", 21);
    std::string FKeys;
    std::string FPublicHex;
    std::string FSecretHex;
};

TEST_F(SignToolTest, KeyGenPrintsAFreshKeyPairInHexadecimal)
{
    EXPECT_EQ(FPublicHex.size(), 64U);
    EXPECT_EQ(FSecretHex.size(), 128U);
    // Putting the output together again from its parts shows that the tool prints nothing else.
    EXPECT_EQ(FKeys, "PublicKey=" + FPublicHex + "\nSecretKey=" + FSecretHex + "\n");
    EXPECT_NE(test::RunTool(KESTROVA_SIGN_TOOL, {"keygen"}).out, FKeys);
}

TEST_F(SignToolTest, PrintsTheVersionFileThatTheCheckerTrusts)
{
    // The keygen output as saved, or the secret key's digits alone.
    test::WriteBytes(FFolder.File("secret.txt"), FSecretHex + "\n");
    for (const char* keyFile : {"keys.txt", "secret.txt"}) {
        SCOPED_TRACE(keyFile);
        const test::ToolRun run =
            test::RunTool(KESTROVA_SIGN_TOOL, {"sign", FFolder.File(keyFile), "1.0.0.2", FFolder.File("Kestrova")});
        EXPECT_EQ(run.status, 0);
        const std::string digestLine = test::TReleaseKey::DigestLine(FProgram);
        ASSERT_EQ(run.out.substr(0, 8 + digestLine.size() + 1), "1.0.0.2\n" + digestLine + "\n");
        // The version line takes 8 bytes with its line end. The signature line takes 8 for
        // "ed25519" and a tab, 128 for the digits of a 64-byte signature and 1 for the line end.
        EXPECT_EQ(run.out.size(), 8 + digestLine.size() + 1 + 8 + 128 + 1);

        // The checker of a 1.0.0.1 program with the public key accepts it as
        // a newer version, also with CR LF line ends.
        TCheckUpdateThread checker;
        checker.PublicKey = FPublicHex;
        checker.LocalVersion = "1.0.0.1";
        std::string crlf;
        for (const char c : run.out)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        for (const std::string& text : {run.out, crlf}) {
            test::WriteBytes(FFolder.File("Update.txt"), text);
            EXPECT_TRUE(checker.CheckVerInfo(FFolder.File("Update.txt")));
        }
        // Another version in the first line breaks the signature.
        test::WriteBytes(FFolder.File("Update.txt"), "1.0.0.3" + run.out.substr(7));
        EXPECT_FALSE(checker.CheckVerInfo(FFolder.File("Update.txt")));
        EXPECT_FALSE(checker.VersionFileSigned());
    }
}

TEST_F(SignToolTest, RefusesBadKeysAndBadUsage)
{
    std::string damaged = FSecretHex;
    damaged.back() = damaged.back() == '0' ? '1' : '0'; // in the key's public half
    test::WriteBytes(FFolder.File("damaged.txt"), "SecretKey=" + damaged + "\n");
    test::WriteBytes(FFolder.File("short.txt"), FSecretHex.substr(2));
    test::WriteBytes(FFolder.File("public.txt"), FPublicHex);
    struct TCase {
        std::vector<std::string> args;
        int status;
    };
    // Status 2 stands for a command line of the wrong shape, status 1 for a well-formed command
    // whose key, program or version is refused. A version with a line break would add a line of
    // its own to the signed text.
    const std::vector<TCase> cases = {
        {{}, 2},
        {{"frob"}, 2},
        {{"sign", FFolder.File("keys.txt")}, 2},
        {{"sign", FFolder.File("keys.txt"), FFolder.File("Kestrova")}, 2}, // no version
        {{"keygen", "extra"}, 2},
        {{"sign", FFolder.File("missing.txt"), "1.0.0.2", FFolder.File("Kestrova")}, 1},
        {{"sign", FFolder.File("damaged.txt"), "1.0.0.2", FFolder.File("Kestrova")}, 1},
        {{"sign", FFolder.File("short.txt"), "1.0.0.2", FFolder.File("Kestrova")}, 1},
        {{"sign", FFolder.File("public.txt"), "1.0.0.2", FFolder.File("Kestrova")}, 1},
        {{"sign", FFolder.File("keys.txt"), "1.0.0.2", FFolder.File("missing")}, 1},
        {{"sign", FFolder.File("keys.txt"), "", FFolder.File("Kestrova")}, 1},
        {{"sign", FFolder.File("keys.txt"), "1.0..2", FFolder.File("Kestrova")}, 1},
        {{"sign", FFolder.File("keys.txt"), "1.0.0.2\nsha256", FFolder.File("Kestrova")}, 1},
        {{"sign", FFolder.File("keys.txt"), "1.0.0.2 ", FFolder.File("Kestrova")}, 1},
    };
    for (const auto& c : cases) {
        const test::ToolRun run = test::RunTool(KESTROVA_SIGN_TOOL, c.args);
        const std::string name = c.args.empty() ? std::string("(none)") : c.args[0];
        EXPECT_EQ(run.status, c.status) << name << " with " << c.args.size() << " arguments";
        // A failed run leaves standard output empty, so output redirected to a file holds no
        // partial version file.
        EXPECT_EQ(run.out, "") << name;
    }
}

} // namespace
} // namespace kestrova
