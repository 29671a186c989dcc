/*
 * Checks the filter that decides which requests a web view may make, and the engine switches that
 * go with it. A real folder tree is laid out in a temporary directory, with an app folder, a
 * secret file outside it and links leading from one to the other. Addresses into that tree are
 * then put to Allows together with a resource type, since the same address can pass as one type
 * and fail as another. Page files come from TPageFiles, whose record of issued pages decides what
 * may be a document. The last test changes a process-wide environment variable and restores it.
 */
#include "pages/PageFrame.h"
#include "bridge/EngineSwitches.h"
#include "bridge/TLocalOnlyInterceptor.h"
#include "bridge/TPageFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kestrova {
namespace {

using Type = QWebEngineUrlRequestInfo::ResourceType;

// Creates an empty file. A failed ASSERT here leaves only this helper: the test is marked as
// failed but goes on.
void Touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Which requests of a view go through: the page file issued to it as the
// document, app folder files for what the document asks for, and nothing
// else of the disk or the network.
TEST(TLocalOnlyInterceptor, LetsThroughOnlyIssuedPagesAndAppFiles)
{
    QTemporaryDir root;
    const QString app = root.path() + "/app";
    ASSERT_TRUE(QDir().mkpath(app + "/data"));
    ASSERT_TRUE(QDir().mkpath(app + "/Images"));
    ASSERT_TRUE(QDir().mkpath(root.path() + "/secret"));
    Touch(app + "/data/style.css");
    Touch(app + "/Images/zhandian.bmp");
    Touch(app + "/data/Kestrova.db");
    Touch(app + "/data/page.woff2");
    Touch(root.path() + "/secret/key");
    // Both links lie inside the app folder by name while their targets lie outside it, so
    // comparing path prefixes alone would let them through. The rows "link out" and "linked folder
    // out" rely on them.
    ASSERT_TRUE(QFile::link(root.path() + "/secret/key", app + "/data/link"));
    ASSERT_TRUE(QFile::link(root.path() + "/secret", app + "/data/secretdir"));

    ASSERT_TRUE(QDir().mkpath(root.path() + "/run"));
    // The base folder has to exist by now: with a missing one TPageFiles has no folder and Put
    // returns empty addresses.
    TPageFiles files(root.path() + "/run");
    // A view is known to TPageFiles only by its address, so two plain ints can stand for two
    // views. Their values do not matter.
    int view = 0;
    int otherView = 0;
    // The order matters: the second Put for the same view withdraws the first page, which leaves
    // "old" stale and "page" current. The other view's page is not affected.
    const QUrl old = files.Put(&view, "old");
    const QUrl page = files.Put(&view, "page");
    const QUrl otherPage = files.Put(&otherView, "other");
    // This file lies in the page folder but never went through Put, so being in the right folder
    // is not enough to be a document.
    Touch(files.Folder() + "/planted.html");
    const QUrl planted = QUrl::fromLocalFile(files.Folder() + "/planted.html");
    const QUrl file = QUrl::fromLocalFile(app + "/data/style.css");
    const auto scheme = [&app](const QString& path) {
        return QUrl("kestrova://app" + QUrl::fromLocalFile(app + path).path(QUrl::FullyEncoded));
    };

    struct Case {
        const char* name;
        QUrl url;
        Type type;
        bool allowed;
    };
    // Many rows repeat one address and change only the type, so style.css passes as a stylesheet
    // but fails as a document, frame, script or font. The "dot dot" rows climb from app/data two
    // steps to the root and name secret/key, which exists, so they are not refused merely because
    // a file is missing. When a resource type or file kind is added to the rule, add both an
    // allowed and a refused row.
    const Case cases[] = {
        {"issued page", page, Type::ResourceTypeMainFrame, true},
        {"another view's page", otherPage, Type::ResourceTypeMainFrame, true},
        {"page replaced since", old, Type::ResourceTypeMainFrame, false},
        {"other file beside the pages", planted, Type::ResourceTypeMainFrame, false},
        {"page asked for by a document", otherPage, Type::ResourceTypeXhr, false},
        {"page as a frame", page, Type::ResourceTypeSubFrame, false},
        {"page as a stylesheet", page, Type::ResourceTypeStylesheet, false},
        {"stylesheet", file, Type::ResourceTypeStylesheet, true},
        {"picture", QUrl::fromLocalFile(app + "/Images/zhandian.bmp"), Type::ResourceTypeImage, true},
        {"app file as the document", file, Type::ResourceTypeMainFrame, false},
        {"app file in a frame", file, Type::ResourceTypeSubFrame, false},
        {"app file read by script", file, Type::ResourceTypeXhr, false},
        {"app file as a script", file, Type::ResourceTypeScript, false},
        {"app file to a worker", file, Type::ResourceTypeWorker, false},
        {"font", QUrl::fromLocalFile(app + "/data/page.woff2"), Type::ResourceTypeFontResource, true},
        {"stylesheet as a font", file, Type::ResourceTypeFontResource, false},
        {"city database as a stylesheet", QUrl::fromLocalFile(app + "/data/Kestrova.db"), Type::ResourceTypeStylesheet, false},
        {"city database as a picture", QUrl::fromLocalFile(app + "/data/Kestrova.db"), Type::ResourceTypeImage, false},
        {"city database read by script", QUrl::fromLocalFile(app + "/data/Kestrova.db"), Type::ResourceTypeXhr, false},
        {"missing app file", QUrl::fromLocalFile(app + "/data/none.css"), Type::ResourceTypeStylesheet, false},
        {"the app folder itself", QUrl::fromLocalFile(app + "/data"), Type::ResourceTypeStylesheet, false},
        {"dot dot out", QUrl::fromLocalFile(app + "/data/../../secret/key"), Type::ResourceTypeStylesheet, false},
        {"escaped dot dot out", QUrl("file://" + app + "/data/%2e%2e/%2e%2e/secret/key"), Type::ResourceTypeImage, false},
        {"link out", QUrl::fromLocalFile(app + "/data/link"), Type::ResourceTypeStylesheet, false},
        {"linked folder out", QUrl::fromLocalFile(app + "/data/secretdir/key"), Type::ResourceTypeImage, false},
        {"folder beside with the app's name as prefix", QUrl::fromLocalFile(root.path() + "/app2/x"), Type::ResourceTypeImage, false},
        {"NUL in the path", QUrl("file://" + app + "/data/style.css%00.png"), Type::ResourceTypeImage, false},
        {"file on another host", QUrl("file://server" + app + "/data/style.css"), Type::ResourceTypeStylesheet, false},
        {"http", QUrl("http://example.com/style.css"), Type::ResourceTypeStylesheet, false},
        {"https document", QUrl("https://example.com/"), Type::ResourceTypeMainFrame, false},
        {"web socket", QUrl("ws://localhost:1/"), Type::ResourceTypeWebSocket, false},
        {"ftp", QUrl("ftp://example.com/x"), Type::ResourceTypeImage, false},
        {"inline data", QUrl("data:text/css,p{}"), Type::ResourceTypeStylesheet, true},
        {"inline data read by script", QUrl("data:text/plain,x"), Type::ResourceTypeXhr, true},
        {"inline data as a frame", QUrl("data:text/html,x"), Type::ResourceTypeSubFrame, false},
        {"inline data as a worker", QUrl("data:text/javascript,x"), Type::ResourceTypeWorker, false},
        // Through our scheme (no page file could be written): the same rule.
        {"scheme page issued to no view", QUrl("kestrova://app/.kestrova-page/1"), Type::ResourceTypeMainFrame, false},
        {"scheme stylesheet", scheme("/data/style.css"), Type::ResourceTypeStylesheet, true},
        {"scheme picture", scheme("/Images/zhandian.bmp"), Type::ResourceTypeImage, true},
        {"scheme stylesheet read by script", scheme("/data/style.css"), Type::ResourceTypeXhr, false},
        {"scheme stylesheet as a frame", scheme("/data/style.css"), Type::ResourceTypeSubFrame, false},
        {"scheme file as the document", scheme("/data/style.css"), Type::ResourceTypeMainFrame, false},
        {"scheme city database read by script", scheme("/data/Kestrova.db"), Type::ResourceTypeXhr, false},
        {"scheme city database as a stylesheet", scheme("/data/Kestrova.db"), Type::ResourceTypeStylesheet, false},
        {"scheme link out", scheme("/data/link"), Type::ResourceTypeStylesheet, false},
        {"scheme to a worker", scheme("/data/style.css"), Type::ResourceTypeWorker, false},
        {"scheme media", scheme("/Images/zhandian.bmp"), Type::ResourceTypeMedia, false},
        {"scheme on another host", QUrl("kestrova://other" + app + "/data/style.css"), Type::ResourceTypeStylesheet, false},
    };
    for (const Case& c : cases) {
        // All rows share one EXPECT, so the trace is what names the failing row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TLocalOnlyInterceptor::Allows(c.url, c.type, &files, app), c.allowed);
    }
    // Without page files no file is a document.
    EXPECT_FALSE(TLocalOnlyInterceptor::Allows(page, Type::ResourceTypeMainFrame, nullptr, app));
    // App files are judged by the app folder alone and still pass when there is no page folder.
    EXPECT_TRUE(TLocalOnlyInterceptor::Allows(file, Type::ResourceTypeStylesheet, nullptr, app));
}

// The link address a page writes for its stylesheet, read relative to the
// page's file, leads back to the file whatever the folder is called.
TEST(TLocalOnlyInterceptor, StylesheetAddressFromAPageFileOfAnyFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.path() + "/secret"));
    Touch(root.path() + "/secret/key");
    // Serves only as the base for resolving relative addresses; no such file is created, and none
    // is needed.
    const QUrl page = QUrl::fromLocalFile(root.path() + "/run/1.html");
    // These names hold characters that mean something in an address. Left unescaped, "C#" would
    // end the path at the fragment, "what?" would start a query, and "50%41" would decode to
    // "50A", each leading to a different folder.
    for (const QString folder : {"my app", "公交", "100%", "C#", "what?", "50%41", "#%23%25?", "C# 100%", "back\\slash", "tab\there"}) {
        SCOPED_TRACE(folder.toStdString());
        const QString app = root.path() + "/" + folder + "/app";
        ASSERT_TRUE(QDir().mkpath(app + "/data"));
        Touch(app + "/data/style.css");
        const auto address = [](const QString& path) {
            return QString::fromStdString(frame::StylesheetAddress(path.toStdString()));
        };
        const auto allows = [&](const QString& relative) {
            // Resolves the address as the engine does for a link in the page, then asks the
            // filter. Stylesheets do not need the page files, hence the null.
            return TLocalOnlyInterceptor::Allows(page.resolved(QUrl(relative)), Type::ResourceTypeStylesheet, nullptr, app);
        };
        EXPECT_TRUE(allows(address(app + "/data/style.css")));
        // From root/folder/app two steps up reach the root, where secret/key exists.
        EXPECT_FALSE(allows(address(app + "/../../secret/key")));
        // The encoded slashes make the dots part of one long segment, so resolving the address
        // does not fold them away. The steps up appear only once the path is decoded, and the
        // filter has to judge it after that.
        EXPECT_FALSE(allows(address(app) + "/data/%2e%2e%2F%2e%2e%2F..%2F..%2Fsecret/key"));
    }
}

// The engine switches that close the ways out of a page the filter does
// not see come after whatever the user gave the engine, never instead, and
// only once.
TEST(EngineSwitches, AppendedToTheUsersFlags)
{
    const QByteArray saved = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // qgetenv gives an empty value both for an unset variable and for one set to nothing, so this
    // flag is kept to restore the right one of the two.
    const bool wasSet = qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS");
    struct Case {
        const char* user; // null: not set
        QByteArray expected;
    };
    // Unset and empty both give the bare switches, with no space in front. In the third case the
    // spaces around the user's text are dropped and a single one joins it to the switches.
    for (const Case& c : {Case{nullptr, EngineSwitches()}, Case{"", EngineSwitches()},
                          Case{" --disable-gpu --lang=zh-CN ", "--disable-gpu --lang=zh-CN " + EngineSwitches()}}) {
        SCOPED_TRACE(c.user ? c.user : "(unset)");
        c.user ? qputenv("QTWEBENGINE_CHROMIUM_FLAGS", c.user) : qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        AppendEngineSwitches();
        // The second call must find the switches already there and leave the value as it is.
        AppendEngineSwitches();
        EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), c.expected);
    }
    // The environment belongs to the whole process, so later tests would otherwise inherit the
    // last case's flags.
    wasSet ? qputenv("QTWEBENGINE_CHROMIUM_FLAGS", saved) : qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
}

} // namespace
} // namespace kestrova
