#include "bridge/TPageFiles.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

namespace {

// $XDG_RUNTIME_DIR when it is an absolute path to a folder of this user's
// that nobody else may enter; the temporary folder otherwise (a program
// started by root for another user, or outside a login session, has none
// of its own).
QString RuntimeBase()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (runtime.startsWith('/') && ::stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0)
        return QFile::decodeName(runtime);
    return QDir::tempPath();
}

// A new folder of our own (0700) under base; mkdtemp never reuses a name
// that exists, so nothing planted beforehand is taken over.
QString MakePrivateFolder(const QString& base)
{
    if (base.isEmpty()) // a temporary folder that does not exist
        return {};
    QByteArray name = QFile::encodeName(base + QStringLiteral("/kestrova-XXXXXX"));
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        return {};
    return QFile::decodeName(buffer.data());
}

// Writes the bytes to a file that must not exist yet (no link followed),
// readable by this user alone. False, with nothing left behind, on failure.
bool WriteNewFile(const QString& path, std::string_view bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            ok = false;
    }
    if (::close(fd) != 0)
        ok = false;
    if (!ok)
        ::unlink(name.constData());
    return ok;
}

} // namespace

TPageFiles::TPageFiles()
    : TPageFiles(RuntimeBase())
{
}

TPageFiles::TPageFiles(const QString& base)
    : FFolder(MakePrivateFolder(base))
{
}

TPageFiles::~TPageFiles()
{
    if (FFolder.isEmpty())
        return;
    std::error_code ec; // links inside are removed, never followed
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(FFolder).toStdString()), ec);
}

QUrl TPageFiles::Put(const void* view, std::string_view bytes)
{
    if (FFolder.isEmpty())
        return {};
    const std::lock_guard lock(FMutex);
    Drop(view, lock);
    const QString path = FFolder + '/' + QString::number(++FSerial) + QStringLiteral(".html");
    if (!WriteNewFile(path, bytes))
        return {};
    FCurrent[view] = path;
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
        QFile::remove(it->second);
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
        if (file == path)
            return true;
    }
    return false;
}

} // namespace kestrova
