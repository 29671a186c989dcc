#include "bridge/TLocalOnlyInterceptor.h"

#include "base/AppPath.h"
#include "bridge/TKestrovaScheme.h"
#include "bridge/TPageFiles.h"

#include <QFileInfo>

namespace kestrova {

TLocalOnlyInterceptor::TLocalOnlyInterceptor(QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent)
{
}

bool TLocalOnlyInterceptor::Allows(const QUrl& url, QWebEngineUrlRequestInfo::ResourceType type,
                                   const TPageFiles* pages, const QString& appFolder)
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("data") || scheme == QLatin1String(TKestrovaScheme::Name))
        return true;
    if (scheme != QLatin1String("file") || !url.host().isEmpty())
        return false;
    using Type = QWebEngineUrlRequestInfo::ResourceType;
    switch (type) {
    case Type::ResourceTypeMainFrame:
        // A page file is only ever the document of a view.
        return pages && pages->IsIssued(url);
    case Type::ResourceTypeStylesheet:
    case Type::ResourceTypeImage:
    case Type::ResourceTypeFontResource:
    case Type::ResourceTypeFavicon:
        return !FileInside(url.toLocalFile(), appFolder).isEmpty();
    default:
        // Frames, scripts, and reads by script: a file page's scripts may
        // read other file URLs (the engine's switch for that also keeps a
        // file page from its stylesheet), so no file is given to them.
        return false;
    }
}

QString TLocalOnlyInterceptor::FileInside(const QString& path, const QString& folder)
{
    if (!path.startsWith('/') || path.contains(QChar(0)))
        return {};
    // Compare real paths, so neither ".." nor a symbolic link leads out.
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    if (root.isEmpty() || file.isEmpty() || !file.startsWith(root + '/') || !QFileInfo(file).isFile())
        return {};
    return file;
}

void TLocalOnlyInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (!Allows(info.requestUrl(), info.resourceType(), TKestrovaScheme::PageFiles(),
                QString::fromStdString(GetAppPath())))
        info.block(true);
}

} // namespace kestrova
