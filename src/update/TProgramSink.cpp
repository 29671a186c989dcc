/*
 * Streams a program into a newly created file while hashing the same bytes, then gives up write
 * access. Write may be called repeatedly, Reset starts file and hash afresh, and Digest comes
 * before Seal or after it.
 */
#include "update/TProgramSink.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

TProgramSink::TProgramSink(const std::string& fileName)
    : FFd(::open(fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700))
{
    // The mode must not depend on the umask: the file is started later.
    if (FFd.Valid() && ::fchmod(FFd.Get(), 0700) != 0)
        FFd.Reset();
    crypto_hash_sha256_init(&FHash);
}

bool TProgramSink::Write(const char* data, std::size_t size)
{
    // The hash takes the whole block first, so after a failed write it may cover bytes the file
    // lacks.
    crypto_hash_sha256_update(&FHash, reinterpret_cast<const unsigned char*>(data), size);
    while (size > 0) {
        const ssize_t written = ::write(FFd.Get(), data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool TProgramSink::Reset()
{
    crypto_hash_sha256_init(&FHash);
    // Truncating leaves the offset where it was; without the seek the next write would leave zeros
    // in front.
    return ::ftruncate(FFd.Get(), 0) == 0 && ::lseek(FFd.Get(), 0, SEEK_SET) == 0;
}

TProgramDigest TProgramSink::Digest()
{
    TProgramDigest digest{};
    // Finalising uses up the state: Reset must come before further hashing.
    crypto_hash_sha256_final(&FHash, digest.data());
    return digest;
}

TFd TProgramSink::Seal()
{
    const std::string self = "/proc/self/fd/" + std::to_string(FFd.Get());
    TFd readOnly(::open(self.c_str(), O_RDONLY | O_CLOEXEC));
    // Closed only now, because the path above leads through this descriptor.
    FFd.Reset();
    return readOnly;
}

} // namespace kestrova
