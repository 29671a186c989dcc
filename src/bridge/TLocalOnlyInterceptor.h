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

    // Allowed are inline data, our "kestrova:" scheme (which serves only its
    // pages and app folder files), a page file issued to a view as a main
    // frame document, and as a stylesheet, image or font a file whose real
    // path lies inside the app folder. No other file, nothing else.
    static bool Allows(const QUrl& url, QWebEngineUrlRequestInfo::ResourceType type, const TPageFiles* pages,
                       const QString& appFolder);

    // The real path of a file inside the folder, or an empty string when the
    // path names no file there (neither ".." nor a symbolic link leads out).
    static QString FileInside(const QString& path, const QString& folder);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

} // namespace kestrova
