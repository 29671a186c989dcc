#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

namespace kestrova {

class TPageFiles;

// What the views may load: nothing from the network, and of the local files
// only the views' own pages and what the app folder holds.
class TLocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit TLocalOnlyInterceptor(QObject* parent);

    // Allowed are inline data (but as a frame, worker or media), a page
    // issued to a view as a main frame document, as a page file or through
    // our "kestrova:" scheme, and as a stylesheet, image, font or icon a file
    // of that kind whose real path lies inside the app folder, as a file or
    // through the scheme. No other file, nothing else.
    static bool Allows(const QUrl& url, QWebEngineUrlRequestInfo::ResourceType type, const TPageFiles* pages,
                       const QString& appFolder);

    // The real path of a file inside the folder, or an empty string when the
    // path names no file there (neither ".." nor a symbolic link leads out).
    static QString FileInside(const QString& path, const QString& folder);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

} // namespace kestrova
