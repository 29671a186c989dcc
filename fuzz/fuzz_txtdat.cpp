// The downloaded version file and dotted versions: any bytes load, a saved
// table loads back with the same records, no two versions are each newer
// than the other, no bytes pass the signature check unsigned, and a file
// signed by the release key is read for its version whatever it holds.
#include "update/TCheckUpdateThread.h"
#include "update/TTxtDatFile.h"

#include <sodium.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>
#include <string>
#include <unistd.h>

namespace {

std::vector<std::string> Significant(std::vector<std::string> fields)
{
    while (!fields.empty() && fields.back().empty())
        fields.pop_back();
    return fields;
}

const std::string& Folder()
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrova-fuzz-txt-XXXXXX").string();
        return std::string(mkdtemp(pattern.data()));
    }();
    return folder;
}

std::string Hex(const unsigned char* bytes, std::size_t size)
{
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

// The release key of the run and a checker that trusts it.
struct TSigner {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    kestrova::TCheckUpdateThread checker;

    TSigner()
    {
        if (sodium_init() < 0)
            std::abort();
        crypto_sign_keypair(publicKey, secretKey);
        checker.PublicKey = Hex(publicKey, sizeof publicKey);
        checker.LocalVersion = "1.0.0.0";
    }
};

TSigner& Signer()
{
    static TSigner signer;
    return signer;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Unsigned bytes never pass; the same first line signed with a digest line
// always does, and then the answer is the version comparison.
void CheckSignature(const std::string& bytes)
{
    TSigner& signer = Signer();
    const std::string path = Folder() + "/Signed.txt";
    WriteFile(path, bytes);
    if (signer.checker.CheckVerInfo(path) || signer.checker.VersionFileSigned())
        std::abort();

    const std::string version = bytes.substr(0, bytes.find('\n'));
    if (version.find_first_of(std::string("\r\0", 2)) != std::string::npos)
        return; // a line end of its own would cut the signed first line short
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    const std::string message = version + "\nsha256\t" + Hex(digest, sizeof digest) + "\n";
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         signer.secretKey);
    WriteFile(path, message + "ed25519\t" + Hex(signature, sizeof signature) + "\n");
    const bool newer = signer.checker.CheckVerInfo(path);
    if (!signer.checker.VersionFileSigned()
        || newer != kestrova::IsNewerVersion(signer.checker.LocalVersion, signer.checker.Version()))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream stream(bytes);
    kestrova::TTxtDatFile table;
    table.LoadFromStream(stream);
    for (int i = 0; i < table.Count(); ++i)
        (void)table.GetLineText(i);

    // Saving and loading keeps every record but for the empty fields at its
    // end (a saved line cannot tell a last empty field from none).
    const std::string path = Folder() + "/Update.txt";
    table.SaveFromFile(path);
    {
        // A saved first field that begins with the bytes of a byte-order
        // mark is read back as one: the file format cannot tell them apart.
        std::ifstream in(path, std::ios::binary);
        char head[3] = {};
        in.read(head, 3);
        const std::string start(head, static_cast<std::size_t>(in.gcount()));
        if (start.rfind("\xEF\xBB\xBF", 0) == 0 || start.rfind("\xFF\xFE", 0) == 0 || start.rfind("\xFE\xFF", 0) == 0)
            return 0;
    }
    kestrova::TTxtDatFile again;
    again.LoadFromFile(path);
    if (again.Count() != table.Count())
        std::abort();
    for (int i = 0; i < table.Count(); ++i) {
        if (Significant(*table.GetItem(i)) != Significant(*again.GetItem(i)))
            std::abort();
    }

    CheckSignature(bytes);

    const std::size_t half = size / 2;
    const std::string a = bytes.substr(0, half);
    const std::string b = bytes.substr(half);
    if (kestrova::IsNewerVersion(a, a) || (kestrova::IsNewerVersion(a, b) && kestrova::IsNewerVersion(b, a)))
        std::abort();
    return 0;
}
