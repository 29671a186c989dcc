#pragma once

#include "update/VersionFile.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// What a version file signed by the release key says: its first line (the
// version, as written) and the digest of the update program.
struct TSignedVersion {
    std::string_view VersionLine;
    TProgramDigest ProgramDigest{};
};

// The release key, decoded once, and the signature check of version files.
// A version file is three lines, ended by CR, LF or CR LF:
//   <version>
//   sha256<TAB><64 hex digits: SHA-256 of the update program>
//   ed25519<TAB><128 hex digits: signature of the first two lines>
// The signature covers the first two lines each ended by LF, whatever line
// ends the file itself uses.
class TVersionFileVerifier {
public:
    // publicKeyHex: the key as 64 hexadecimal digits; anything else makes a
    // verifier that trusts nothing.
    explicit TVersionFileVerifier(const std::string& publicKeyHex);

    // False when the key was not 64 hexadecimal digits (or the crypto
    // library cannot start): then no file ever passes.
    [[nodiscard]] bool Valid() const { return FValid; }
    // The signed content of the file's bytes; nothing when the first two
    // lines do not carry a valid signature by the key, and then why holds
    // the reason in a few words. The version line points into bytes.
    [[nodiscard]] std::optional<TSignedVersion> Verify(std::string_view bytes, std::string* why = nullptr) const;

private:
    std::array<unsigned char, 32> FKey{};
    bool FValid = false;
};

} // namespace kestrova
