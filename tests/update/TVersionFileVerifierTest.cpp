/*
 * Checks what the verifier hands back for a signed version file and how much of the file it needs.
 * A release key from the test support makes the signed text, and the verifier gets the matching
 * public key as hex. Results are compared with a digest computed here directly from the program's
 * bytes.
 */
#include "update/TVersionFileVerifier.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// libsodium writes 32 raw bytes into the digest, so TProgramDigest has to hold at least that many.
TProgramDigest Sha256(const std::string& bytes)
{
    TProgramDigest digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return digest;
}

// Changes only a to f, so the decimal digits stay as they are.
std::string UpperHex(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

TEST(TVersionFileVerifier, GivesTheSignedLineAsWrittenAndTheDigestAsBytes)
{
    const test::TReleaseKey key;
    const TVersionFileVerifier verifier(key.PublicHex());
    ASSERT_TRUE(verifier.Valid());
    const std::string program = "#!/bin/sh\n";
    const std::string digestLine = test::TReleaseKey::DigestLine(program);
    struct TCase {
        const char* name;
        std::string versionLine;
        std::string digestLine;
    };
    // substr(7) skips the six letters of "sha256" and the tab, so only the hex digits become
    // capitals.
    const std::vector<TCase> cases = {
        {"lower-case digest", "1.0.0.2", digestLine},
        // The digest is compared as bytes, so capitals name the same program.
        {"upper-case digest", "1.0.0.2", "sha256\t" + UpperHex(digestLine.substr(7))},
        // The line is handed on untouched: reading it is the caller's part.
        {"byte-order mark and blanks", "\xEF\xBB\xBF 1.0.0.2\tbeta ", digestLine},
    };
    for (const auto& c : cases) {
        const std::string file = key.SignedLines(c.versionLine, c.digestLine);
        const auto signedVersion = verifier.Verify(file);
        // Has to stop the test here, because the lines below dereference the optional.
        ASSERT_TRUE(signedVersion.has_value()) << c.name;
        EXPECT_EQ(signedVersion->VersionLine, c.versionLine) << c.name;
        EXPECT_EQ(signedVersion->ProgramDigest, Sha256(program)) << c.name;
    }
}

TEST(TVersionFileVerifier, ACutFilePassesOnlyOnceItsSignatureLineIsWhole)
{
    const test::TReleaseKey key;
    const TVersionFileVerifier verifier(key.PublicHex());
    for (const std::string lineEnd : {"\r\n", "\n", "\r"}) {
        const std::string file = key.VersionFile("1.0.0.2", "program", lineEnd);
        // The final line end is not needed: with CR LF, a file of 200 bytes passes at 198, 199 and
        // 200, and 199 leaves a lone CR.
        const std::size_t whole = file.size() - lineEnd.size();
        // Runs from the empty text up to and including the full file, so every possible cut is
        // tried.
        for (std::size_t size = 0; size <= file.size(); ++size)
            EXPECT_EQ(verifier.Verify(file.substr(0, size)).has_value(), size >= whole)
                << size << " of " << file.size() << " bytes";
    }
}

} // namespace
} // namespace kestrova
