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

namespace {

using Type = QWebEngineUrlRequestInfo::ResourceType;

// What a page may ask of the app folder: its stylesheet, pictures, fonts
// and icon, each only from a file whose name says it is one. The city
// database and the settings beside them are none of these.
bool AppFileFits(const QString& file, Type type)
{
    if (file.isEmpty())
        return false;
    const QString suffix = QFileInfo(file).suffix().toLower();
    const auto oneOf = [&suffix](std::initializer_list<const char*> suffixes) {
        for (const char* allowed : suffixes) {
            if (suffix == QLatin1String(allowed))
                return true;
        }
        return false;
    };
    switch (type) {
    case Type::ResourceTypeStylesheet:
        return oneOf({"css"});
    case Type::ResourceTypeImage:
    case Type::ResourceTypeFavicon:
        return oneOf({"png", "bmp", "gif", "jpg", "jpeg", "svg", "ico", "webp"});
    case Type::ResourceTypeFontResource:
        return oneOf({"ttf", "otf", "woff", "woff2"});
    default:
        return false;
    }
}

} // namespace

bool TLocalOnlyInterceptor::Allows(const QUrl& url, QWebEngineUrlRequestInfo::ResourceType type,
                                   const TPageFiles* pages, const QString& appFolder)
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("data")) {
        // Inline data carries only what the page itself holds; it may still
        // not become a frame, a worker or media.
        switch (type) {
        case Type::ResourceTypeMainFrame:
        case Type::ResourceTypeSubFrame:
        case Type::ResourceTypeWorker:
        case Type::ResourceTypeSharedWorker:
        case Type::ResourceTypeServiceWorker:
        case Type::ResourceTypeMedia:
        case Type::ResourceTypeObject:
        case Type::ResourceTypePluginResource:
            return false;
        default:
            return true;
        }
    }
    // A page file and a page served from memory through our scheme (when no
    // page file can be written) follow one rule: the document is a page
    // issued to a view, and what that document may load is a stylesheet,
    // picture, font or icon inside the app folder. Frames, scripts, workers,
    // media and reads by script get nothing: a page's script could otherwise
    // read the city database or another view's page.
    const bool ours = scheme == QLatin1String(TKestrovaScheme::Name);
    if (!ours && (scheme != QLatin1String("file") || !url.host().isEmpty()))
        return false;
    switch (type) {
    case Type::ResourceTypeMainFrame:
        return ours ? TKestrovaScheme::IsSchemePageIssued(url) : pages && pages->IsIssued(url);
    case Type::ResourceTypeStylesheet:
    case Type::ResourceTypeImage:
    case Type::ResourceTypeFontResource:
    case Type::ResourceTypeFavicon:
        return AppFileFits(ours ? TKestrovaScheme::ResolveFile(url, appFolder) : FileInside(url.toLocalFile(), appFolder),
                           type);
    default:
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
