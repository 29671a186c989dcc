// kestrova-sign: makes the release key pair and writes the signed version
// file that the update endpoint publishes beside the update program.

#include <sodium.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The key lines described here are produced by KeyGen and the version file by Sign. Both layouts
// are read by other code, so text and functions must change together.
constexpr const char* Usage = R"(Usage: kestrova-sign keygen
       kestrova-sign sign SECRET-KEY-FILE VERSION PROGRAM

keygen   prints a new Ed25519 key pair in hexadecimal, as two lines:
           PublicKey=<64 hex digits>
           SecretKey=<128 hex digits>
         The PublicKey line goes into the [Update] section of Kestrova.ini;
         keep the whole output, the secret key above all, private.
sign     prints the whole version file that offers PROGRAM as VERSION:
           VERSION
           sha256<TAB><64 hex digits: SHA-256 of PROGRAM>
           ed25519<TAB><128 hex digits>
         The signature covers the first two lines, each ended by LF.
         VERSION is numbers separated by dots, such as 1.0.0.2.
         SECRET-KEY-FILE is the saved keygen output (its SecretKey line is
         used) or a file holding only the 128 hex digits of the secret key.

Exit status: 0 done; 1 a file could not be read or the key is not valid;
2 a usage error.
)";

// Status 2 is for a wrong command line; Failure below gives 1 for a correct command that could not
// be carried out.
int UsageError(const std::string& message)
{
    std::cerr << "kestrova-sign: " << message << "\nTry 'kestrova-sign --help'.\n";
    return 2;
}

int Failure(const std::string& message)
{
    std::cerr << "kestrova-sign: " << message << "\n";
    return 1;
}

// sodium_bin2hex also writes a closing zero byte, so the buffer needs one character more than the
// digits: 32 bytes take 65, and pop_back leaves 64.
std::string Hex(const unsigned char* bytes, std::size_t size)
{
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

// The set includes the carriage return, so a key file saved with CRLF line ends reads the same.
// For "  ab \r" the first kept position is 2 and the last is 3, which gives a length of 2. Blank
// text gives an empty string.
std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// False means that the file could not be read; an empty file is a success with empty bytes.
bool ReadFile(const std::string& name, std::string& bytes)
{
    std::ifstream file(name, std::ios::binary);
    if (!file.is_open())
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// The SHA-256 of the file in hexadecimal, read in blocks (a program may be
// large); empty when it cannot be read.
std::string FileDigest(const std::string& name)
{
    std::ifstream file(name, std::ios::binary);
    if (!file.is_open())
        return {};
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<char> block(1 << 16);
    // The last block is usually short: read then sets the end and fail flags, which stops the
    // loop, but gcount still tells how many bytes arrived. A file of 70000 bytes is hashed as
    // 65536 and then 4464. Using the block size instead would hash leftovers of the block before.
    while (file) {
        file.read(block.data(), static_cast<std::streamsize>(block.size()));
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(block.data()),
                                  static_cast<unsigned long long>(file.gcount()));
    }
    // Reaching the end of the file is normal; only bad means a real read error, and then the
    // partial hash must not be used. Even an empty file has a digest of 64 digits, so an empty
    // result can stand for failure.
    if (file.bad())
        return {};
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return Hex(digest, sizeof digest);
}

// Numbers separated by single dots: the form the program compares.
bool ValidVersion(const std::string& version)
{
    // True while the last character seen was a digit. A dot is accepted only then, so ".1" and
    // "1..2" fail in the loop, while "1." and the empty text fail at the final return. No line
    // break can pass either, which keeps the version on one line of the signed text.
    bool digit = false;
    for (const char c : version) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && digit) {
            digit = false;
        } else {
            return false;
        }
    }
    return digit;
}

// The secret key's hex digits: the value of a "SecretKey=" line, else the
// first line that is not empty.
std::string SecretKeyText(const std::string& fileText)
{
    std::istringstream lines(fileText);
    std::string line;
    std::string first;
    while (std::getline(lines, line)) {
        line = Trim(line);
        // rfind with position 0 tests only the start of the line. In saved keygen output the
        // PublicKey line comes first and is remembered, but the SecretKey line is returned as soon
        // as it is met.
        if (line.rfind("SecretKey=", 0) == 0)
            return Trim(line.substr(10));
        if (first.empty())
            first = line;
    }
    // Reached when no line has the prefix. A file without text gives an empty string, and a lone
    // PublicKey line has 74 characters; Sign refuses both by their length.
    return first;
}

int KeyGen()
{
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    // Fills both arrays from the library's random source, which main has started with sodium_init.
    crypto_sign_keypair(publicKey, secretKey);
    std::cout << "PublicKey=" << Hex(publicKey, sizeof publicKey) << "\n"
              << "SecretKey=" << Hex(secretKey, sizeof secretKey) << "\n";
    // A plain memset on an array that is not read again may be optimised away; sodium_memzero is
    // not.
    sodium_memzero(secretKey, sizeof secretKey);
    return std::cout.good() ? 0 : 1;
}

// All checks come before the first output, so a refused version, key or program leaves standard
// output empty. From the moment the key has been decoded, each way out has to wipe secretKey
// first.
int Sign(const std::string& keyFile, const std::string& version, const std::string& program)
{
    if (!ValidVersion(version))
        return Failure("the version must be numbers separated by dots, such as 1.0.0.2: " + version);
    std::string keyText;
    if (!ReadFile(keyFile, keyText))
        return Failure("cannot read the secret key file " + keyFile);
    const std::string hex = SecretKeyText(keyText);
    sodium_memzero(keyText.data(), keyText.size());

    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    std::size_t length = 0;
    const char* end = nullptr;
    // The key is 64 bytes, hence 128 digits. sodium_hex2bin stops at the first character that is
    // no hex digit and, when given an end pointer, does not report that as an error: with a "g" in
    // place 11 it would return 5 bytes. The tests on length and end catch this.
    if (hex.size() != 2 * sizeof secretKey ||
        sodium_hex2bin(secretKey, sizeof secretKey, hex.data(), hex.size(), nullptr, &length, &end) != 0 ||
        length != sizeof secretKey || end != hex.data() + hex.size())
        return Failure("the secret key must be 128 hexadecimal digits");

    // A damaged key would sign, but nothing it signs would ever verify: the
    // key pair made again from the key's seed must give the key back.
    unsigned char seed[crypto_sign_SEEDBYTES];
    // The call that rebuilds the pair needs somewhere to put the public key; the comparison uses
    // only the rebuilt secret key.
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char rebuilt[crypto_sign_SECRETKEYBYTES];
    // A libsodium Ed25519 secret key is the 32-byte seed followed by the 32-byte public key.
    // Deriving the pair again from the seed therefore shows a mismatch between the two halves.
    crypto_sign_ed25519_sk_to_seed(seed, secretKey);
    crypto_sign_seed_keypair(publicKey, rebuilt, seed);
    const bool consistent = sodium_memcmp(rebuilt, secretKey, sizeof secretKey) == 0;
    // Both copies are wiped before the result is looked at, so the success path and the failure
    // path are covered alike.
    sodium_memzero(seed, sizeof seed);
    sodium_memzero(rebuilt, sizeof rebuilt);
    if (!consistent) {
        sodium_memzero(secretKey, sizeof secretKey);
        return Failure("the secret key is damaged");
    }

    const std::string digest = FileDigest(program);
    if (digest.empty()) {
        sodium_memzero(secretKey, sizeof secretKey);
        return Failure("cannot read " + program);
    }
    // The version and the program's digest are signed together, so neither
    // can be paired with another.
    const std::string signedLines = version + "\n" + "sha256\t" + digest + "\n";
    unsigned char signature[crypto_sign_BYTES];
    // The length pointer may be null because an Ed25519 signature has the fixed size of the array.
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(signedLines.data()),
                         signedLines.size(), secretKey);
    sodium_memzero(secretKey, sizeof secretKey);
    std::cout << signedLines << "ed25519\t" << Hex(signature, sizeof signature) << "\n";
    return std::cout.good() ? 0 : 1;
}

} // namespace

// Dispatches on the exact number of arguments, so "sign" with one file missing falls through to
// the usage error and does not run on partial input.
int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << Usage;
        return 0;
    }
    // Must come before any other libsodium call. It returns 1 when the library is already started,
    // so only a negative result is a failure.
    if (sodium_init() < 0)
        return Failure("the cryptography library cannot start");
    if (args.size() == 1 && args[0] == "keygen")
        return KeyGen();
    if (args.size() == 4 && args[0] == "sign")
        return Sign(args[1], args[2], args[3]);
    // Tested before the last line, which reads args[0].
    if (args.empty())
        return UsageError("no command given");
    return UsageError("unknown command or wrong arguments: " + args[0]);
}
