#pragma once

#include "base/TFd.h"
#include "update/THttpClient.h"
#include "update/VersionFile.h"

#include <sodium.h>

#include <string>

namespace kestrova {

// The update program, written to a new file as it arrives and hashed on the
// way, so the body is never held in memory. The file is created by this
// sink alone (an existing file or link of that name is refused) and only
// its owner may read it.
class TProgramSink : public THttpClient::TBodySink {
public:
    explicit TProgramSink(const std::string& fileName);

    [[nodiscard]] bool Valid() const { return FFd.Valid(); }
    bool Write(const char* data, std::size_t size) override;
    bool Reset() override;

    // The SHA-256 of everything written since the last Reset.
    TProgramDigest Digest();
    // A read-only descriptor of the same file, opened through the open one
    // (never by the file's name), and closes the writable one: a file open
    // for writing cannot be executed.
    TFd Seal();

private:
    TFd FFd;
    crypto_hash_sha256_state FHash{};
};

} // namespace kestrova
