#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <mutex>
#include <string_view>

#include <sys/types.h>

namespace kestrova {

// The page files of the views: a private folder (0700) made afresh for the
// process, holding each view's current page as a file of its own (0600).
// A view reads its page from there through a file URL, which the engine
// loads in one go (a page handed over through a custom scheme arrives in
// small pieces). Every page gets a new name, so a reload is a real
// navigation and an old page's URL leads nowhere; the view's previous page
// file is removed. The folder and what it holds go with this object.
//
// Pages are written through a descriptor of the folder, never through its
// path, and only after checking that the path still leads to that same
// folder, ours and closed to others: a folder removed while the program
// runs (a cleaner of the temporary folder) and made again by another user,
// or put back as a link, is left alone and a new private folder made. Each
// folder is locked while its program runs; at start, this user's folders
// of programs that no longer run (killed, crashed) are removed.
class TPageFiles {
public:
    // The folder's name begins with this, followed by six random letters.
    static constexpr const char* Prefix = "kestrova-pages-";

    // Makes the folder under the first base of Bases() where that works,
    // after removing the stale folders of all of them.
    TPageFiles();
    // Makes the folder under the given base folder.
    explicit TPageFiles(const QString& base);
    ~TPageFiles();
    TPageFiles(const TPageFiles&) = delete;
    TPageFiles& operator=(const TPageFiles&) = delete;

    // Where the folder may go, best first: $XDG_RUNTIME_DIR when it is this
    // user's own and closed to others; "kestrova" in the user's cache folder
    // ($XDG_CACHE_HOME, else ~/.cache), made private; the shared temporary
    // folder last.
    static QStringList Bases();

    // The current folder; empty when none could be made.
    [[nodiscard]] QString Folder() const;

    // Writes the view's new page and returns its file URL, after removing
    // the view's previous page. An empty URL when the file cannot be made.
    QUrl Put(const void* view, std::string_view bytes);
    // Removes the view's page (the view is gone).
    void Drop(const void* view);
    // Whether the URL names the current page of some view, and the file
    // there is still the one written for it.
    [[nodiscard]] bool IsIssued(const QUrl& url) const;

private:
    explicit TPageFiles(QStringList bases);

    struct TIssued {
        QString path;
        dev_t device = 0;
        ino_t inode = 0;
    };

    // Removes, in the base, this user's page folders that no program holds.
    static void RemoveStale(const QString& base);
    // Makes a new locked folder under FBases (the first that works).
    void MakeFolder(const std::lock_guard<std::mutex>& held);
    // Whether the folder's path still leads to the folder we hold, which is
    // ours and private.
    [[nodiscard]] bool FolderIsOurs(const std::lock_guard<std::mutex>& held) const;
    // Gives up the folder: removes what we wrote into it, and the folder
    // itself when its path still leads to it.
    void LeaveFolder(const std::lock_guard<std::mutex>& held);
    void Drop(const void* view, const std::lock_guard<std::mutex>& held);

    QStringList FBases;
    mutable std::mutex FMutex;
    QString FFolder;
    int FFolderFd = -1; // open for the folder's life; holds its lock
    std::map<const void*, TIssued> FCurrent; // view -> its page file
    unsigned long long FSerial = 0;
};

} // namespace kestrova
