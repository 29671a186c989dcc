#pragma once

#include <QString>
#include <QUrl>

#include <map>
#include <mutex>
#include <string_view>

namespace kestrova {

// The page files of the views: a private folder (0700) made afresh for the
// process, holding each view's current page as a file of its own (0600).
// A view reads its page from there through a file URL, which the engine
// loads in one go (a page handed over through a custom scheme arrives in
// small pieces). Every page gets a new name, so a reload is a real
// navigation and an old page's URL leads nowhere; the view's previous page
// file is removed. The folder and what it holds go with this object.
class TPageFiles {
public:
    // Makes the folder under the user's runtime folder ($XDG_RUNTIME_DIR
    // when it is the user's own and private), else under the temporary
    // folder. Folder() is empty when none could be made.
    TPageFiles();
    // Makes the folder under the given base folder.
    explicit TPageFiles(const QString& base);
    ~TPageFiles();
    TPageFiles(const TPageFiles&) = delete;
    TPageFiles& operator=(const TPageFiles&) = delete;

    [[nodiscard]] const QString& Folder() const { return FFolder; }

    // Writes the view's new page and returns its file URL, after removing
    // the view's previous page. An empty URL when the file cannot be made.
    QUrl Put(const void* view, std::string_view bytes);
    // Removes the view's page (the view is gone).
    void Drop(const void* view);
    // Whether the URL names the current page of some view.
    [[nodiscard]] bool IsIssued(const QUrl& url) const;

private:
    void Drop(const void* view, const std::lock_guard<std::mutex>& held);

    QString FFolder;
    mutable std::mutex FMutex;
    std::map<const void*, QString> FCurrent; // view -> its page file
    unsigned long long FSerial = 0;
};

} // namespace kestrova
