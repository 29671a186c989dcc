/*
 * Gives each view's page a URL and answers requests for the "kestrova:" scheme. PutPage tries a
 * page file first and falls back to keeping the bytes in memory, from where requestStarted serves
 * them. Profile() creates the handler together with the profile and the request filter, and the
 * static functions reach that handler through Instance. FPages holds the bytes by key and FLatest
 * the current key of each view; both are used under FMutex and must change together.
 */
#include "bridge/TKestrovaScheme.h"

#include "base/AppPath.h"
#include "bridge/EngineSwitches.h"
#include "bridge/TLocalOnlyInterceptor.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>

#include <map>

namespace kestrova {

namespace {

constexpr const char* Host = "app";
// Marks a memory page: "/.kestrova-page/7" names the page with key "7", while a path without this
// prefix is looked up as a file in the app folder.
constexpr const char* PagePrefix = "/.kestrova-page/";

// The handler installed in Profile(), while it lives.
TKestrovaScheme* Instance = nullptr;

// The type of an app folder file a page may load; empty for every other
// kind of file, which is never served (the city database, the settings).
QByteArray MimeOf(const QString& path)
{
    // Lower case, so that "LOGO.PNG" is found as "png". An empty path has an empty suffix and so
    // gets no type.
    const QString suffix = QFileInfo(path).suffix().toLower();
    static const std::map<QString, QByteArray> types = {
        {"css", "text/css"},     {"png", "image/png"},   {"bmp", "image/bmp"},  {"gif", "image/gif"},
        {"svg", "image/svg+xml"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"ico", "image/x-icon"},
        {"webp", "image/webp"},  {"ttf", "font/ttf"},    {"otf", "font/otf"},   {"woff", "font/woff"},
        {"woff2", "font/woff2"}};
    const auto it = types.find(suffix);
    return it == types.end() ? QByteArray() : it->second;
}

} // namespace

TKestrovaScheme::TKestrovaScheme(QObject* parent)
    : QWebEngineUrlSchemeHandler(parent)
{
    Instance = this;
}

TKestrovaScheme::~TKestrovaScheme()
{
    // From here on PageFiles() gives null and IsSchemePageIssued() false, instead of reaching into
    // a destroyed handler.
    Instance = nullptr;
}

void TKestrovaScheme::Register()
{
    AppendEngineSwitches();
    QWebEngineUrlScheme scheme(Name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QWebEngineProfile* TKestrovaScheme::Profile()
{
    // The function runs once. The handler and the interceptor are children of the profile, and the
    // profile is a child of the application, so they all go together.
    static QWebEngineProfile* profile = [] {
        auto* p = new QWebEngineProfile(QCoreApplication::instance()); // owned by the application
        p->installUrlSchemeHandler(Name, new TKestrovaScheme(p));
        p->setUrlRequestInterceptor(new TLocalOnlyInterceptor(p));
        p->setHttpCacheType(QWebEngineProfile::NoCache);
        // A file page reaches nothing remote. Its access to other files stays
        // on, since without it the engine refuses a file page its stylesheet;
        // the interceptor gives no file to scripts and frames instead.
        p->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        return p;
    }();
    return profile;
}

const TPageFiles* TKestrovaScheme::PageFiles()
{
    return Instance ? &Instance->FFiles : nullptr;
}

TKestrovaScheme& TKestrovaScheme::Handler()
{
    // Called for its effect: the first call creates the handler, which sets Instance.
    Profile();
    return *Instance;
}

QUrl TKestrovaScheme::PutPage(QWebEngineView& view, std::string_view bytes)
{
    TKestrovaScheme& handler = Handler();
    // True just for the first page of a view, so a view that loads many pages still gets one
    // connection.
    if (handler.FWatched.insert(&view).second) {
        QObject::connect(&view, &QObject::destroyed, &handler, [&handler, key = &view] {
            // The view is already being destroyed, so its address serves as a key here. It must
            // leave FWatched too: a later view at the same address would otherwise pass for
            // watched and get no clean-up of its own.
            handler.FWatched.erase(key);
            handler.FFiles.Drop(key);
            handler.DropMemoryPage(key);
        });
    }
    // An empty URL means that no page file could be written, and the memory page below takes over.
    // Otherwise the view's older memory page is dropped, so its URL is no longer issued.
    if (QUrl url = handler.FFiles.Put(&view, bytes); !url.isEmpty()) {
        handler.DropMemoryPage(&view);
        return url;
    }
    return handler.PutMemoryPage(&view, bytes);
}

QUrl TKestrovaScheme::PutMemoryPage(const QWebEngineView* view, std::string_view bytes)
{
    const std::lock_guard lock(FMutex);
    // A new key for each page gives each load a new URL. If the view held "4" and FSerial is 6,
    // the new page becomes "7" and "4" is erased.
    const QString key = QString::number(++FSerial);
    if (auto it = FLatest.find(view); it != FLatest.end())
        FPages.erase(it->second);
    FLatest[view] = key;
    FPages[key] = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QUrl url;
    url.setScheme(Name);
    url.setHost(Host);
    url.setPath(QString::fromLatin1(PagePrefix) + key);
    return url;
}

void TKestrovaScheme::DropMemoryPage(const QWebEngineView* view)
{
    const std::lock_guard lock(FMutex);
    if (auto it = FLatest.find(view); it != FLatest.end()) {
        FPages.erase(it->second);
        FLatest.erase(it);
    }
}

bool TKestrovaScheme::IsSchemePage(const QUrl& url)
{
    return url.scheme() == QLatin1String(Name) && url.host() == QLatin1String(Host)
        && url.path().startsWith(QLatin1String(PagePrefix));
}

bool TKestrovaScheme::IsSchemePageIssued(const QUrl& url)
{
    // PutMemoryPage adds no query or fragment, so a URL that has one was not issued here.
    if (!IsSchemePage(url) || !Instance || url.hasQuery() || url.hasFragment())
        return false;
    const std::lock_guard lock(Instance->FMutex);
    return Instance->FPages.count(url.path().mid(static_cast<qsizetype>(strlen(PagePrefix)))) != 0;
}

bool TKestrovaScheme::IsPageUrl(const QUrl& url)
{
    if (IsSchemePage(url))
        return true;
    const TPageFiles* files = PageFiles();
    return files && files->IsIssued(url);
}

QString TKestrovaScheme::ResolveFile(const QUrl& url, const QString& appFolder)
{
    if (url.scheme() != QLatin1String(Name) || url.host() != QLatin1String(Host))
        return {};
    // The URL's path is taken as an absolute file path. It is decoded first, so "%20" is a space
    // by the time FileInside looks for the file.
    return TLocalOnlyInterceptor::FileInside(url.path(QUrl::FullyDecoded), appFolder);
}

void TKestrovaScheme::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QUrl url = job->requestUrl();
    QByteArray body;
    QByteArray mime;
    if (IsSchemePage(url)) {
        const std::lock_guard lock(FMutex);
        const auto it = FPages.find(url.path().mid(static_cast<qsizetype>(strlen(PagePrefix))));
        if (it == FPages.end()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // This QByteArray keeps the bytes alive even if the page is dropped once the lock is
        // released.
        body = it->second;
        mime = "text/html";
    } else {
        const QString file = ResolveFile(url, QString::fromStdString(GetAppPath()));
        mime = MimeOf(file);
        QFile in(file);
        // Opening comes last, so a file outside the app folder or of an unlisted type is refused
        // without being opened.
        if (file.isEmpty() || mime.isEmpty() || !in.open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        body = in.readAll();
    }
    // The engine reads the buffer after this function has returned, so it cannot be a local
    // object.
    auto* buffer = new QBuffer(job); // owned by the job
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    job->reply(mime, buffer);
}

} // namespace kestrova
