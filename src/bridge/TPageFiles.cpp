#include "bridge/TPageFiles.h"

#include "base/TFd.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

namespace {

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// A folder that is this user's alone: a real folder (no link), owned by us,
// that nobody else may enter.
bool IsPrivateFolder(const struct stat& st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Whether the name is one that mkdtemp gives our page folders.
bool IsPageFolderName(const char* name)
{
    const std::size_t prefix = std::strlen(TPageFiles::Prefix);
    if (std::strncmp(name, TPageFiles::Prefix, prefix) != 0 || std::strlen(name) != prefix + 6)
        return false;
    for (const char* c = name + prefix; *c; ++c) {
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')))
            return false;
    }
    return true;
}

// Removes every entry of the folder open as fd, through fd (no path is
// followed); a folder inside is emptied first.
void EmptyFolder(int fd)
{
    const int listFd = ::dup(fd);
    if (listFd < 0)
        return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        if (::unlinkat(fd, name.c_str(), 0) == 0 || errno != EISDIR)
            continue;
        const TFd inner(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner.Get() >= 0)
            EmptyFolder(inner.Get());
        ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
}

// Whether the path leads, without a link at its end, to the folder open as fd.
bool PathIsFolder(const QByteArray& path, int fd)
{
    struct stat atPath {};
    struct stat held {};
    return ::lstat(path.constData(), &atPath) == 0 && ::fstat(fd, &held) == 0 && S_ISDIR(atPath.st_mode)
        && atPath.st_dev == held.st_dev && atPath.st_ino == held.st_ino;
}

// Writes the bytes to a file of the folder that must not exist yet (no link
// followed), readable by this user alone. False, with nothing left behind,
// on failure.
bool WriteNewFile(int folderFd, const char* name, std::string_view bytes, struct stat& written)
{
    const TFd fd(::openat(folderFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.Get() < 0)
        return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd.Get(), bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            ok = false;
    }
    ok = ok && ::fstat(fd.Get(), &written) == 0;
    if (!ok)
        ::unlinkat(folderFd, name, 0);
    return ok;
}

} // namespace

TPageFiles::TPageFiles()
    : TPageFiles(Bases())
{
}

TPageFiles::TPageFiles(const QString& base)
    : TPageFiles(QStringList{base})
{
}

TPageFiles::TPageFiles(QStringList bases)
    : FBases(std::move(bases))
{
    // Every base, not only the one used now: an earlier run may have had
    // no runtime folder and left its folder in another.
    for (const QString& base : FBases) {
        if (!base.isEmpty())
            RemoveStale(base);
    }
    const std::lock_guard lock(FMutex);
    MakeFolder(lock);
}

TPageFiles::~TPageFiles()
{
    const std::lock_guard lock(FMutex);
    LeaveFolder(lock);
}

QStringList TPageFiles::Bases()
{
    QStringList bases;
    struct stat st {};
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && ::stat(runtime.constData(), &st) == 0 && IsPrivateFolder(st))
        bases << QFile::decodeName(runtime);

    // A cache folder of relative or no path is ignored, as the XDG rules say.
    QByteArray cache = qgetenv("XDG_CACHE_HOME");
    if (!cache.startsWith('/')) {
        const QByteArray home = qgetenv("HOME");
        cache = home.startsWith('/') ? home + "/.cache" : QByteArray();
    }
    if (!cache.isEmpty()) {
        QDir().mkpath(QFile::decodeName(cache));
        const QByteArray ours = cache + "/kestrova";
        ::mkdir(ours.constData(), 0700);
        // An existing folder of ours that others may enter is closed first.
        const TFd fd(::open(ours.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.Get() >= 0 && ::fstat(fd.Get(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
            && ((st.st_mode & 077) == 0 || ::fchmod(fd.Get(), 0700) == 0))
            bases << QFile::decodeName(ours);
    }
    bases << QDir::tempPath();
    return bases;
}

void TPageFiles::RemoveStale(const QString& base)
{
    const QByteArray basePath = Native(base);
    const TFd baseFd(::open(basePath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (baseFd.Get() < 0)
        return;
    DIR* dir = ::fdopendir(::dup(baseFd.Get()));
    if (!dir)
        return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (IsPageFolderName(entry->d_name))
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        const TFd fd(::openat(baseFd.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || st.st_uid != ::geteuid())
            continue; // another user's, or not a folder
        // A running program holds its folder's lock for its whole life.
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // Removed while locked: a program that makes a folder of that name
        // meanwhile waits for the lock, then sees it gone and makes another.
        EmptyFolder(fd.Get());
        struct stat atName {};
        if (::fstatat(baseFd.Get(), name.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0 && atName.st_dev == st.st_dev
            && atName.st_ino == st.st_ino)
            ::unlinkat(baseFd.Get(), name.c_str(), AT_REMOVEDIR);
    }
}

void TPageFiles::MakeFolder(const std::lock_guard<std::mutex>&)
{
    for (const QString& base : FBases) {
        if (base.isEmpty())
            continue;
        // A few tries: a folder removed as stale between mkdtemp and the lock
        // (another program's start) is made again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            QByteArray name = Native(base + '/' + QLatin1String(Prefix) + QStringLiteral("XXXXXX"));
            // mkdtemp never reuses a name that exists, so nothing planted
            // beforehand is taken over; the folder is 0700.
            if (!::mkdtemp(name.data()))
                break;
            TFd fd(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat st {};
            if (fd.Get() < 0 || ::flock(fd.Get(), LOCK_EX) != 0 || ::fstat(fd.Get(), &st) != 0 || !IsPrivateFolder(st)
                || st.st_nlink == 0 || !PathIsFolder(name, fd.Get()))
                continue;
            FFolder = QFile::decodeName(name);
            FFolderFd = fd.Release();
            return;
        }
    }
}

bool TPageFiles::FolderIsOurs(const std::lock_guard<std::mutex>&) const
{
    struct stat st {};
    return FFolderFd >= 0 && ::fstat(FFolderFd, &st) == 0 && IsPrivateFolder(st) && st.st_nlink > 0
        && PathIsFolder(Native(FFolder), FFolderFd);
}

void TPageFiles::LeaveFolder(const std::lock_guard<std::mutex>& held)
{
    if (FFolderFd < 0)
        return;
    // Our pages go through the descriptor, wherever the folder is now. The
    // folder itself is removed only where its path still leads to it: what
    // now has its name belongs to someone else.
    const bool atItsPath = FolderIsOurs(held);
    EmptyFolder(FFolderFd);
    if (atItsPath)
        ::rmdir(Native(FFolder).constData());
    ::close(FFolderFd);
    FFolderFd = -1;
    FFolder.clear();
    FCurrent.clear();
}

QString TPageFiles::Folder() const
{
    const std::lock_guard lock(FMutex);
    return FFolder;
}

QUrl TPageFiles::Put(const void* view, std::string_view bytes)
{
    const std::lock_guard lock(FMutex);
    Drop(view, lock);
    if (!FolderIsOurs(lock)) {
        LeaveFolder(lock);
        MakeFolder(lock);
        if (FFolderFd < 0)
            return {};
    }
    const QString name = QString::number(++FSerial) + QStringLiteral(".html");
    struct stat written {};
    if (!WriteNewFile(FFolderFd, Native(name).constData(), bytes, written))
        return {};
    const QString path = FFolder + '/' + name;
    FCurrent[view] = TIssued{path, written.st_dev, written.st_ino};
    return QUrl::fromLocalFile(path);
}

void TPageFiles::Drop(const void* view)
{
    const std::lock_guard lock(FMutex);
    Drop(view, lock);
}

void TPageFiles::Drop(const void* view, const std::lock_guard<std::mutex>&)
{
    if (const auto it = FCurrent.find(view); it != FCurrent.end()) {
        if (FFolderFd >= 0) {
            // Removed through the folder we hold, and only while the name
            // there is still the file we wrote.
            const QByteArray name = Native(it->second.path.mid(FFolder.size() + 1));
            struct stat st {};
            if (::fstatat(FFolderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
                && st.st_dev == it->second.device && st.st_ino == it->second.inode)
                ::unlinkat(FFolderFd, name.constData(), 0);
        }
        FCurrent.erase(it);
    }
}

bool TPageFiles::IsIssued(const QUrl& url) const
{
    if (!url.isLocalFile() || !url.host().isEmpty() || url.hasQuery())
        return false;
    const QString path = url.toLocalFile();
    const std::lock_guard lock(FMutex);
    for (const auto& [view, file] : FCurrent) {
        if (file.path != path)
            continue;
        // The engine opens the path: it must still lead to the file we wrote.
        struct stat st {};
        return ::stat(Native(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == file.device
            && st.st_ino == file.inode;
    }
    return false;
}

} // namespace kestrova
