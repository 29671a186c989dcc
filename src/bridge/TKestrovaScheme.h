#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <map>
#include <mutex>

class QWebEngineProfile;
class QWebEngineView;

namespace kestrova {

// The "kestrova:" scheme through which every page reaches its view. A page
// is served from memory (no size limit, unlike setHtml); anything else the
// page asks for (the stylesheet) is a file, served only when it lies inside
// the app folder.
class TKestrovaScheme : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    static constexpr const char* Name = "kestrova";

    // Must run before the QApplication is created.
    static void Register();
    // The off-the-record profile of every view, with this scheme installed
    // and every request for another scheme blocked.
    static QWebEngineProfile* Profile();

    // Keeps a page's bytes for a view and returns the URL that serves them;
    // the view's previous page is dropped.
    static QUrl PutPage(const QWebEngineView* view, const QByteArray& bytes);
    static bool IsPageUrl(const QUrl& url);

    // The file inside the app folder that a URL names, or an empty string
    // when it names none (or one outside the app folder).
    static QString ResolveFile(const QUrl& url, const QString& appFolder);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    explicit TKestrovaScheme(QObject* parent);
};

} // namespace kestrova
