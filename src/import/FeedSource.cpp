#include "import/FeedSource.h"

#include "base/TFd.h"
#include "import/ImportError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <utility>

namespace kestrova::import {

namespace {

// Opens a file of a feed without blocking (a FIFO swapped in by another
// user would block a plain open for ever) and checks what was opened, on
// the descriptor itself: a name checked first could be swapped between the
// check and the open. Only a regular file is read, and then read blocking
// as usual. -1 with errno ENOENT when there is no such file.
int OpenRegular(int folder, const char* name, int flags, const std::string& shown)
{
    TFd fd(::openat(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | flags));
    if (fd.Get() < 0) {
        if (errno == ENOENT)
            return -1;
        if (errno == ELOOP)
            throw EImportError(shown + ": a link, which is not read (a table must be a file of its own)");
        throw EImportError(shown + ": cannot open it (" + std::strerror(errno) + ")");
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EImportError(shown + ": not a regular file (a FIFO, a device or a folder is not read)");
    const int status = ::fcntl(fd.Get(), F_GETFL);
    if (status < 0 || ::fcntl(fd.Get(), F_SETFL, status & ~O_NONBLOCK) != 0)
        throw EImportError(shown + ": cannot open it (" + std::strerror(errno) + ")");
    return fd.Release();
}

class TFileSource : public TByteSource {
public:
    explicit TFileSource(int fd) : FFd(fd)
    {
        struct stat st {};
        if (::fstat(fd, &st) == 0)
            FSize = static_cast<std::uint64_t>(st.st_size);
    }

    std::size_t Read(char* buffer, std::size_t size) override
    {
        while (true) {
            const ssize_t n = ::read(FFd.Get(), buffer, size);
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno != EINTR)
                throw std::runtime_error(std::string("read error: ") + std::strerror(errno));
        }
    }
    [[nodiscard]] std::uint64_t Size() const override { return FSize; }

private:
    TFd FFd;
    std::uint64_t FSize = 0;
};

// A folder of tables, held open: its tables are opened inside it, never
// through a link.
class TFolderFeed : public TFeedSource {
public:
    TFolderFeed(std::filesystem::path folder, int fd) : FFolder(std::move(folder)), FFd(fd) {}
    std::unique_ptr<TByteSource> Table(const std::string& name) override
    {
        const int fd = OpenRegular(FFd.Get(), name.c_str(), O_NOFOLLOW, Describe(name));
        if (fd < 0)
            return nullptr;
        return std::make_unique<TFileSource>(fd);
    }
    [[nodiscard]] std::string Describe(const std::string& name) const override { return (FFolder / name).string(); }

private:
    std::filesystem::path FFolder;
    TFd FFd;
};

// A zip entry may unpack to at most this many times its packed size (real
// tables pack 5 to 50 times); past that it is a zip bomb. Entries are
// allowed MinBombBytes whatever their packed size.
constexpr std::uint64_t MaxPackRatio = 1000;
constexpr std::uint64_t MinBombBytes = 16 << 20;

class TZipEntrySource : public TByteSource {
public:
    TZipEntrySource(zip_file_t* file, std::uint64_t size, std::uint64_t packed, std::string name)
        : FFile(file), FSize(size),
          // A packed size the archive claims may be anything: no overflow.
          FLimit(packed > UINT64_MAX / MaxPackRatio ? UINT64_MAX : std::max(MinBombBytes, packed * MaxPackRatio)),
          FName(std::move(name))
    {
    }
    ~TZipEntrySource() override { zip_fclose(FFile); }
    TZipEntrySource(const TZipEntrySource&) = delete;
    TZipEntrySource& operator=(const TZipEntrySource&) = delete;

    std::size_t Read(char* buffer, std::size_t size) override
    {
        const zip_int64_t n = zip_fread(FFile, buffer, size);
        if (n < 0)
            throw std::runtime_error(std::string("zip read error: ") + zip_error_strerror(zip_file_get_error(FFile)));
        FRead += static_cast<std::uint64_t>(n);
        if (FRead > FLimit)
            throw EImportError(FName + ": unpacks to more than " + std::to_string(MaxPackRatio)
                + " times its packed size (a zip bomb); the feed is refused");
        return static_cast<std::size_t>(n);
    }
    [[nodiscard]] std::uint64_t Size() const override { return FSize; }

private:
    zip_file_t* FFile;
    std::uint64_t FSize;
    std::uint64_t FLimit;
    std::string FName;
    std::uint64_t FRead = 0;
};

class TZipFeed : public TFeedSource {
public:
    // fd: the archive, opened; the feed takes it over.
    TZipFeed(const std::string& path, int fd) : FPath(path)
    {
        TFd owned(fd);
        struct stat st {};
        if (::fstat(fd, &st) == 0)
            FArchiveBytes = static_cast<std::uint64_t>(st.st_size);
        int error = 0;
        FZip = zip_fdopen(fd, 0, &error); // read-only
        if (FZip)
            owned.Release(); // the archive closes it
        if (!FZip) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, error);
            const std::string message = zip_error_strerror(&ze);
            zip_error_fini(&ze);
            throw std::runtime_error(path + ": not a readable zip archive (" + message + ")");
        }
    }
    ~TZipFeed() override { zip_discard(FZip); }
    TZipFeed(const TZipFeed&) = delete;
    TZipFeed& operator=(const TZipFeed&) = delete;

    std::unique_ptr<TByteSource> Table(const std::string& name) override
    {
        const zip_int64_t index = Find(name);
        if (index < 0)
            return nullptr;
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(FZip, static_cast<zip_uint64_t>(index), 0, &stat) != 0)
            throw std::runtime_error(Describe(name) + ": " + zip_strerror(FZip));
        zip_file_t* file = zip_fopen_index(FZip, static_cast<zip_uint64_t>(index), 0);
        if (!file)
            throw std::runtime_error(Describe(name) + ": " + zip_strerror(FZip));
        // The packed size an entry claims is at most the archive's.
        const std::uint64_t packed
            = std::min((stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0, FArchiveBytes);
        return std::make_unique<TZipEntrySource>(file, (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0, packed,
            Describe(name));
    }
    [[nodiscard]] std::string Describe(const std::string& name) const override
    {
        return FPath + ":" + (FEntry.count(name) ? FEntry.at(name) : name);
    }

private:
    // The entry at the root, else the one entry with that name in a folder.
    zip_int64_t Find(const std::string& name)
    {
        const zip_int64_t root = zip_name_locate(FZip, name.c_str(), 0);
        if (root >= 0)
            return root;
        const zip_int64_t found = zip_name_locate(FZip, name.c_str(), ZIP_FL_NODIR);
        if (found >= 0)
            FEntry[name] = zip_get_name(FZip, static_cast<zip_uint64_t>(found), 0);
        return found;
    }

    std::string FPath;
    std::uint64_t FArchiveBytes = 0;
    zip_t* FZip = nullptr;
    std::map<std::string, std::string> FEntry;
};

} // namespace

std::unique_ptr<TFeedSource> TFeedSource::Open(const std::string& path)
{
    // The feed the user named may be reached through a link; what it is, is
    // told by the descriptor opened, without blocking on a FIFO.
    const std::string missing = path + ": no such feed (a GTFS zip or a folder of its tables)";
    TFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0)
        throw std::runtime_error(missing);
    if (S_ISDIR(st.st_mode))
        return std::make_unique<TFolderFeed>(path, fd.Release());
    if (!S_ISREG(st.st_mode))
        throw std::runtime_error(missing);
    const int status = ::fcntl(fd.Get(), F_GETFL);
    if (status < 0 || ::fcntl(fd.Get(), F_SETFL, status & ~O_NONBLOCK) != 0)
        throw std::runtime_error(missing);
    return std::make_unique<TZipFeed>(path, fd.Release());
}

} // namespace kestrova::import
