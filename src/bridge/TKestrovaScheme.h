#pragma once

#include "bridge/TPageFiles.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <map>
#include <mutex>
#include <set>
#include <string_view>

class QWebEngineProfile;
class QWebEngineView;

namespace kestrova {

// How pages reach their views. A page is written to a private page file and
// the view loads it from there (no size limit, unlike setHtml, and read in
// one go); the stylesheet it links is read as a file from the app folder.
// When no page file can be written, the page is served from memory through
// the "kestrova:" scheme instead, and so is the stylesheet, picture or font
// that page asks for, as a file, only when it lies inside the app folder.
// The request filter holds such a page to the same rule as a page file.
class TKestrovaScheme : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    static constexpr const char* Name = "kestrova";

    // Must run before the QApplication is created. Also adds the engine
    // switches that close every way out of a page the request filter does
    // not see (AppendEngineSwitches).
    static void Register();
    // The off-the-record profile of every view, with this scheme installed,
    // the page files made, and every request but for local pages and app
    // folder files blocked. Made on first use; it goes with the application.
    static QWebEngineProfile* Profile();
    // The page files of the profile's views (null before Profile() is made
    // or after it is gone).
    static const TPageFiles* PageFiles();

    // Keeps a page's bytes for a view and returns the URL that serves them;
    // the view's previous page is dropped.
    static QUrl PutPage(QWebEngineView& view, std::string_view bytes);
    // Whether the URL is the current page of some view.
    static bool IsPageUrl(const QUrl& url);
    // Whether the URL is a "kestrova:" page that is some view's current page.
    static bool IsSchemePageIssued(const QUrl& url);

    // The file inside the app folder that a "kestrova:" URL names, or an
    // empty string when it names none (or one outside the app folder).
    static QString ResolveFile(const QUrl& url, const QString& appFolder);

    ~TKestrovaScheme() override;
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    explicit TKestrovaScheme(QObject* parent);
    static TKestrovaScheme& Handler();
    static bool IsSchemePage(const QUrl& url);
    QUrl PutMemoryPage(const QWebEngineView* view, std::string_view bytes);
    void DropMemoryPage(const QWebEngineView* view);

    TPageFiles FFiles;
    // The fallback: pages waiting to be (re)read through the scheme, one per
    // view.
    std::mutex FMutex;
    std::map<QString, QByteArray> FPages;
    std::map<const QWebEngineView*, QString> FLatest;
    quint64 FSerial = 0;
    // Views whose pages are dropped when they go.
    std::set<const QWebEngineView*> FWatched;
};

} // namespace kestrova
