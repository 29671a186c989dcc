// The page scheme's file handler: whatever URL a page asks for, it never
// names a file outside the app folder; and the stylesheet address that a page
// writes for a folder decodes back to that folder's path.
#include "pages/PageFrame.h"
#include "bridge/TKestrovaScheme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdint>
#include <cstdlib>

namespace {

struct Fixture {
    QTemporaryDir root;
    QString app;
    Fixture()
    {
        app = root.path() + "/app";
        QDir().mkpath(app + "/data");
        QDir().mkpath(root.path() + "/outside");
        QFile(app + "/data/style.css").open(QIODevice::WriteOnly);
        QFile(root.path() + "/outside/secret").open(QIODevice::WriteOnly);
        QFile::link(root.path() + "/outside/secret", app + "/data/link");
        QFile::link(root.path() + "/outside", app + "/out");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Fixture fixture;
    const QString tail = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QString& candidate : {"kestrova://app" + fixture.app + "/" + tail, "kestrova://app/" + tail, tail}) {
        const QString file = kestrova::TKestrovaScheme::ResolveFile(QUrl(candidate), fixture.app);
        if (file.isEmpty())
            continue;
        const QString root = QFileInfo(fixture.app).canonicalFilePath() + "/";
        if (!file.startsWith(root) || !QFileInfo(file).isFile() || QFileInfo(file).canonicalFilePath() != file)
            std::abort();
    }

    // The input as a folder path, normalised as the program's folder always
    // is: no dot segments (resolving against the page removes them, as it
    // should) and no leading "//" (which would name a host).
    if (!tail.contains('.') && !tail.contains(QChar(0)) && !tail.startsWith('/')) {
        const QString path = "/" + tail;
        const QString address = QString::fromStdString(kestrova::frame::StylesheetAddress(path.toStdString()));
        const QUrl url = QUrl("kestrova://app/.kestrova-page/1").resolved(QUrl(address));
        if (url.path(QUrl::FullyDecoded) != path || url.hasQuery() || url.hasFragment())
            std::abort();
    }
    return 0;
}
