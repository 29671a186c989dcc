#include "ToolRun.h"
#include "UpdateTestSupport.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova {
namespace {

bool FromHex(const std::string& hex, unsigned char* out, std::size_t size)
{
    std::size_t length = 0;
    return hex.size() == 2 * size && sodium_hex2bin(out, size, hex.data(), hex.size(), nullptr, &length, nullptr) == 0 &&
           length == size;
}

class SignToolTest : public ::testing::Test {
protected:
    SignToolTest()
    {
        EXPECT_GE(sodium_init(), 0);
        const test::ToolRun keygen = test::RunTool(KESTROVA_SIGN_TOOL, {"keygen"});
        EXPECT_EQ(keygen.status, 0);
        FKeys = keygen.out;
        const auto publicAt = FKeys.find("PublicKey=");
        const auto secretAt = FKeys.find("\nSecretKey=");
        if (publicAt == 0 && secretAt != std::string::npos) {
            FPublicHex = FKeys.substr(10, secretAt - 10);
            FSecretHex = FKeys.substr(secretAt + 11, FKeys.size() - secretAt - 12);
        }
        test::WriteBytes(FFolder.File("keys.txt"), FKeys);
        test::WriteBytes(FFolder.File("Kestrova"), FProgram);
    }

    // True when the tool's line is a signature of the bytes by the key.
    [[nodiscard]] bool Verifies(const std::string& line, const std::string& bytes) const
    {
        unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
        unsigned char signature[crypto_sign_BYTES];
        if (line.rfind("ed25519\t", 0) != 0 || line.back() != '\n' || !FromHex(FPublicHex, publicKey, sizeof publicKey) ||
            !FromHex(line.substr(8, line.size() - 9), signature, sizeof signature))
            return false;
        return crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(bytes.data()),
                                           bytes.size(), publicKey) == 0;
    }

    test::TempFolder FFolder;
    const std::string FProgram = std::string("\x7f" "ELF\0\1\2 program bytes", 21);
    std::string FKeys;
    std::string FPublicHex;
    std::string FSecretHex;
};

TEST_F(SignToolTest, KeyGenPrintsAFreshKeyPairInHexadecimal)
{
    EXPECT_EQ(FPublicHex.size(), 64U);
    EXPECT_EQ(FSecretHex.size(), 128U);
    EXPECT_EQ(FKeys, "PublicKey=" + FPublicHex + "\nSecretKey=" + FSecretHex + "\n");
    EXPECT_NE(test::RunTool(KESTROVA_SIGN_TOOL, {"keygen"}).out, FKeys);
}

TEST_F(SignToolTest, SignsTheProgramBytesForTheVersionFile)
{
    // The keygen output as saved, or the secret key's digits alone.
    test::WriteBytes(FFolder.File("secret.txt"), FSecretHex + "\n");
    for (const char* keyFile : {"keys.txt", "secret.txt"}) {
        const test::ToolRun run = test::RunTool(KESTROVA_SIGN_TOOL, {"sign", FFolder.File(keyFile), FFolder.File("Kestrova")});
        EXPECT_EQ(run.status, 0) << keyFile;
        EXPECT_EQ(run.out.size(), 8U + 128U + 1U) << keyFile;
        EXPECT_TRUE(Verifies(run.out, FProgram)) << keyFile;
        EXPECT_FALSE(Verifies(run.out, FProgram + " ")) << keyFile;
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
    const std::vector<TCase> cases = {
        {{}, 2},
        {{"frob"}, 2},
        {{"sign", FFolder.File("keys.txt")}, 2},
        {{"keygen", "extra"}, 2},
        {{"sign", FFolder.File("missing.txt"), FFolder.File("Kestrova")}, 1},
        {{"sign", FFolder.File("damaged.txt"), FFolder.File("Kestrova")}, 1},
        {{"sign", FFolder.File("short.txt"), FFolder.File("Kestrova")}, 1},
        {{"sign", FFolder.File("public.txt"), FFolder.File("Kestrova")}, 1},
        {{"sign", FFolder.File("keys.txt"), FFolder.File("missing")}, 1},
    };
    for (const auto& c : cases) {
        const test::ToolRun run = test::RunTool(KESTROVA_SIGN_TOOL, c.args);
        const std::string name = c.args.empty() ? std::string("(none)") : c.args[0];
        EXPECT_EQ(run.status, c.status) << name << " with " << c.args.size() << " arguments";
        EXPECT_EQ(run.out, "") << name;
    }
}

} // namespace
} // namespace kestrova
