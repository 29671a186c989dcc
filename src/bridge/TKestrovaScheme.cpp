#include "bridge/TKestrovaScheme.h"

#include "base/AppPath.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace kestrova {

namespace {

constexpr const char* Host = "app";
constexpr const char* PagePrefix = "/.kestrova-page/";

// The pages waiting to be (re)read by their views: one per view.
struct TPageStore {
    std::mutex mutex;
    std::map<QString, QByteArray> pages;
    std::map<const QWebEngineView*, QString> latest;
    quint64 serial = 0;
};

TPageStore& Store()
{
    static TPageStore store;
    return store;
}

// Pages never fetch from the network: only our own scheme (and inline data)
// may be loaded.
class TLocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != QLatin1String(TKestrovaScheme::Name) && scheme != QLatin1String("data"))
            info.block(true);
    }
};

QByteArray MimeOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "css")
        return "text/css";
    if (suffix == "png")
        return "image/png";
    if (suffix == "bmp")
        return "image/bmp";
    if (suffix == "svg")
        return "image/svg+xml";
    if (suffix == "jpg" || suffix == "jpeg")
        return "image/jpeg";
    return "application/octet-stream";
}

} // namespace

TKestrovaScheme::TKestrovaScheme(QObject* parent)
    : QWebEngineUrlSchemeHandler(parent)
{
}

void TKestrovaScheme::Register()
{
    QWebEngineUrlScheme scheme(Name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QWebEngineProfile* TKestrovaScheme::Profile()
{
    static QWebEngineProfile* profile = [] {
        auto* p = new QWebEngineProfile(QCoreApplication::instance()); // owned by the application
        p->installUrlSchemeHandler(Name, new TKestrovaScheme(p));
        p->setUrlRequestInterceptor(new TLocalOnlyInterceptor(p));
        p->setHttpCacheType(QWebEngineProfile::NoCache);
        return p;
    }();
    return profile;
}

QUrl TKestrovaScheme::PutPage(const QWebEngineView* view, const QByteArray& bytes)
{
    TPageStore& store = Store();
    const std::lock_guard lock(store.mutex);
    const QString key = QString::number(++store.serial);
    if (auto it = store.latest.find(view); it != store.latest.end())
        store.pages.erase(it->second);
    store.latest[view] = key;
    store.pages[key] = bytes;
    QUrl url;
    url.setScheme(Name);
    url.setHost(Host);
    url.setPath(QString::fromLatin1(PagePrefix) + key);
    return url;
}

bool TKestrovaScheme::IsPageUrl(const QUrl& url)
{
    return url.scheme() == QLatin1String(Name) && url.host() == QLatin1String(Host)
        && url.path().startsWith(QLatin1String(PagePrefix));
}

QString TKestrovaScheme::ResolveFile(const QUrl& url, const QString& appFolder)
{
    if (url.scheme() != QLatin1String(Name) || url.host() != QLatin1String(Host))
        return {};
    const QString requested = url.path(QUrl::FullyDecoded);
    if (!requested.startsWith('/') || requested.contains(QChar(0)))
        return {};
    // Compare real paths, so neither ".." nor a symbolic link leads out.
    const QString root = QFileInfo(appFolder).canonicalFilePath();
    const QString file = QFileInfo(requested).canonicalFilePath();
    if (root.isEmpty() || file.isEmpty() || !file.startsWith(root + '/') || !QFileInfo(file).isFile())
        return {};
    return file;
}

void TKestrovaScheme::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QUrl url = job->requestUrl();
    QByteArray body;
    QByteArray mime;
    if (IsPageUrl(url)) {
        TPageStore& store = Store();
        const std::lock_guard lock(store.mutex);
        const auto it = store.pages.find(url.path().mid(static_cast<qsizetype>(strlen(PagePrefix))));
        if (it == store.pages.end()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        body = it->second;
        mime = "text/html";
    } else {
        const QString file = ResolveFile(url, QString::fromStdString(GetAppPath()));
        QFile in(file);
        if (file.isEmpty() || !in.open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        body = in.readAll();
        mime = MimeOf(file);
    }
    auto* buffer = new QBuffer(job); // owned by the job
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    job->reply(mime, buffer);
}

} // namespace kestrova
