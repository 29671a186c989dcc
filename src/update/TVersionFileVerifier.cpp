/*
 * Checks a three-line version file against one release key and yields its version line and program
 * digest. The constructor decodes the key once; Verify splits the bytes, decodes digest and
 * signature from hex, rebuilds the signed message and checks it. Content is returned only after
 * the signature holds.
 */
#include "update/TVersionFileVerifier.h"

#include <sodium.h>

#include <vector>

namespace kestrova {

namespace {

constexpr std::string_view DigestTag = "sha256";
constexpr std::string_view SignatureTag = "ed25519";

static_assert(std::tuple_size_v<TProgramDigest> == crypto_hash_sha256_BYTES);

bool SodiumReady()
{
    // Initialised once, at first use; sodium_init returns 1 when the library is already running,
    // so only negative values are failures.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Exactly size bytes written as 2 * size hexadecimal digits, nothing else.
bool HexToBytes(std::string_view hex, unsigned char* out, std::size_t size)
{
    if (hex.size() != size * 2)
        return false;
    std::size_t length = 0;
    const char* end = nullptr;
    // Decoding stops at the first character that is not a hex digit, so end must also have reached
    // the end of the input.
    return sodium_hex2bin(out, size, hex.data(), hex.size(), nullptr, &length, &end) == 0 && length == size &&
           end == hex.data() + hex.size();
}

// The first lines of a text, without their line ends (CR, LF or CR LF).
std::vector<std::string_view> FirstLines(std::string_view text, std::size_t count)
{
    std::vector<std::string_view> lines;
    while (lines.size() < count && !text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        // CR LF is skipped as one break, but empty lines count: "a\n\nb" gives "a", "" and "b".
        const std::size_t next = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
        text.remove_prefix(next);
    }
    return lines;
}

// The hexadecimal value of a "<tag><TAB><hex>" line; empty when the line has
// another shape.
std::string_view TaggedValue(std::string_view line, std::string_view tag)
{
    // The length test comes first, as it keeps the index of the tab within the line; a tag and tab
    // without a value are refused too.
    if (line.size() <= tag.size() + 1 || line.substr(0, tag.size()) != tag || line[tag.size()] != '\t')
        return {};
    return line.substr(tag.size() + 1);
}

} // namespace

TVersionFileVerifier::TVersionFileVerifier(const std::string& publicKeyHex)
{
    static_assert(std::tuple_size_v<decltype(FKey)> == crypto_sign_PUBLICKEYBYTES);
    FValid = SodiumReady() && HexToBytes(publicKeyHex, FKey.data(), FKey.size());
}

std::optional<TSignedVersion> TVersionFileVerifier::Verify(std::string_view bytes, std::string* why) const
{
    const auto refuse = [why](const char* reason) {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (!FValid)
        return refuse("no valid release key");
    const std::vector<std::string_view> lines = FirstLines(bytes, 3);
    if (lines.size() < 3)
        return refuse("not a signed version file (fewer than three lines)");
    TSignedVersion version{lines[0], {}};
    unsigned char signature[crypto_sign_BYTES];
    if (!HexToBytes(TaggedValue(lines[1], DigestTag), version.ProgramDigest.data(), version.ProgramDigest.size()))
        return refuse("not a signed version file (no sha256 line)");
    if (!HexToBytes(TaggedValue(lines[2], SignatureTag), signature, sizeof signature))
        return refuse("not a signed version file (no ed25519 line)");
    std::string message;
    // The lines go in as written, so changing even the case of a hex digit in the digest line
    // breaks the signature.
    message.append(lines[0]).append("\n").append(lines[1]).append("\n");
    if (crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                    FKey.data()) != 0)
        return refuse("the signature is not the release key's");
    // Clears a reason left by an earlier call.
    if (why)
        why->clear();
    return version;
}

} // namespace kestrova
