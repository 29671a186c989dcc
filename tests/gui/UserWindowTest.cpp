// The desktop program as an ordinary user runs it once installed: the
// program's folder (with its settings file) belongs to root and cannot be
// written, the user's settings and cities live in the user's own folders.
// Run as root, the test makes the folders as root and then runs the windows
// as an ordinary user in a child process; the browser engine's sandbox stays
// on, as it does for every user but root.

#include "base/AppPath.h"
#include "support/FolderSnapshot.h"
#include "support/OrdinaryUser.h"
#include "PageScript.h"
#include "threads/TBaseThread.h"
#include "MainWindows.h"
#include "bridge/TMyExternal.h"
#include "settings/TIniOptions.h"
#include "bridge/TKestrovaScheme.h"
#include "shell/ViewGraphics.h"
#include "shell/TQtDispatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWebEngineView>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrova;
namespace fs = std::filesystem;

namespace {

using test::ReadFile;
using test::Snapshot;

// The folders of one run: the program's, shipped like the package ships it,
// and the user's home with its own city database (the shipped cities and
// one imported).
struct TFolders {
    fs::path root;
    fs::path app;
    fs::path home;
    fs::path userIni() const { return home / ".config/kestrova/Kestrova.ini"; }
};

TFolders MakeFolders()
{
    char name[] = "/tmp/kestrova-user-test-XXXXXX";
    if (!::mkdtemp(name))
        throw std::runtime_error("mkdtemp failed");
    TFolders f{name, fs::path(name) / "app", fs::path(name) / "home"};
    fs::permissions(f.root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const fs::path built = KESTROVA_APP_DIR;
    fs::create_directories(f.app / "data");
    fs::copy_file(built / "data/Kestrova.db", f.app / "data/Kestrova.db");
    fs::copy_file(built / "data/style.css", f.app / "data/style.css");
    fs::copy(built / "Images", f.app / "Images", fs::copy_options::recursive);
    fs::copy_file(built / "Kestrova", f.app / "Kestrova"); // the program itself, for the signal test
    std::ofstream(f.app / "Kestrova.ini") << "; shipped\n[City]\nCity=厦门\nID=420\n";

    const fs::path share = f.home / ".local/share/kestrova";
    fs::create_directories(share);
    fs::create_directories(f.home / ".config");
    fs::copy_file(built / "data/Kestrova.db", share / "Kestrova.db");
    sqlite3* db = nullptr;
    if (sqlite3_open((share / "Kestrova.db").c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "insert into province values (9, 'Lowland'); insert into city values (441, 9, 'Riverton');",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot add the imported city");
    sqlite3_close(db);
    // The display's key, readable by the user.
    if (const char* xauth = std::getenv("XAUTHORITY"); xauth && fs::exists(xauth)) {
        fs::copy_file(xauth, f.home / "Xauthority");
        ::setenv("XAUTHORITY", (f.home / "Xauthority").c_str(), 1);
    }
    ::setenv("HOME", f.home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (f.home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (f.home / ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (f.home / ".cache").c_str(), 1);
    // No runtime folder of the user's (started outside a login session):
    // the page files go to the temporary folder.
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    return f;
}

// Hands the home to the user, recursively.
void GiveHome(const fs::path& home, const test::OrdinaryUser& user)
{
    ::chown(home.c_str(), user.uid, user.gid);
    for (const auto& entry : fs::recursive_directory_iterator(home))
        ::lchown(entry.path().c_str(), user.uid, user.gid);
    fs::permissions(home, fs::perms::owner_all);
}

TFolders Folders; // set up by main before the test runs
QString ShotDir = KESTROVA_ARTEFACT_DIR; // the user's own folder when root runs the test

} // namespace

class UserWindowTest : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<TQtDispatcher> FDispatcher;
    std::unique_ptr<TFrmMain> FMain;
    std::unique_ptr<TFrmCity> FCity;
    QMap<int, int> FLoads; // command -> completions seen
    std::map<std::string, std::string> FShipped;

    void OpenWindows()
    {
        FLoads.clear();
        test::OpenMainWindows(FMain, FCity); // a new start of the program
        connect(FMain.get(), &TFrmMain::pageLoaded, this, [this](int index) { ++FLoads[index]; });
        FMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(FMain.get()));
    }

    void CloseWindows()
    {
        QTRY_COMPARE_WITH_TIMEOUT(FMain->RunningQueries(), 0, 30000);
        FCity.reset();
        FMain.reset();
    }

    QVariant Js(QWebEngineView* view, const QString& script) { return test::RunScript(view, script); }

    // The visible text of the page in the view, once its page has come.
    QString PageText(QWebEngineView* view)
    {
        return Js(view, "document.readyState == 'complete' && document.body ? document.body.innerText : ''").toString();
    }

    // A real click with the mouse on the link of that text in the city window.
    void ClickCity(const QString& name)
    {
        FCity->activateWindow();
        const QString find = "Array.from(document.querySelectorAll('.cityin a')).find(a => a.textContent == '" + name + "')";
        QTRY_VERIFY_WITH_TIMEOUT(Js(FCity->WebBrowser1, find + " != undefined").toBool(), 20000);
        const QVariantList centre =
            Js(FCity->WebBrowser1, "(function(){var a=" + find +
                                       "; a.scrollIntoView(); var r=a.getBoundingClientRect();"
                                       " return [r.left + r.width / 2, r.top + r.height / 2];})()")
                .toList();
        QCOMPARE(centre.size(), 2);
        const QPoint at(qRound(centre[0].toDouble()), qRound(centre[1].toDouble()));
        QWidget* surface = FCity->WebBrowser1->focusProxy();
        QVERIFY(surface);
        QTest::mouseMove(surface, at);
        QTest::mouseClick(surface, Qt::LeftButton, {}, at);
    }

    void OpenCityWindow()
    {
        QTest::mouseClick(FMain->lbChange, Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowExposed(FCity.get()));
    }

    static void Screenshot(const QString& name)
    {
        QDir().mkpath(ShotDir);
        QTest::qWait(300);
        QGuiApplication::primaryScreen()->grabWindow(0).copy(200, 200, 900, 620).save(ShotDir + "/" + name + ".png");
    }

    static QMessageBox* VisibleMessageBox()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                return box;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(::geteuid() != 0);
        QVERIFY(qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"));
        SetAppPath(Folders.app.string());
        FShipped = Snapshot(Folders.app);
        FDispatcher = std::make_shared<TQtDispatcher>();
        TBaseThread::SetMainDispatcher(FDispatcher);
    }

    void init() { OpenWindows(); }
    void cleanup() { CloseWindows(); }
    void cleanupTestCase() { FDispatcher->Shutdown(); }

    // Picks 泉州 with the mouse: the window changes, the choice goes to the
    // user's settings file, and a new start shows 泉州 again. The city window
    // lists the imported city beside the shipped ones.
    void pickedCityIsKeptForTheUser()
    {
        QTRY_VERIFY_WITH_TIMEOUT(PageText(FMain->wb_BusLine).contains(QStringLiteral("思明区")), 20000);
        // The page came from the user's own private page file.
        const QUrl page(Js(FMain->wb_BusLine, "location.href").toString());
        QVERIFY2(page.isLocalFile(), qPrintable(page.toString()));
        const QString folder = QFileInfo(page.toLocalFile()).absolutePath();
        QCOMPARE(folder, TKestrovaScheme::PageFiles()->Folder());
        // No runtime folder: the user's cache folder, not the shared one.
        QCOMPARE(QFileInfo(folder).absolutePath(), QString::fromStdString((Folders.home / ".cache/kestrova").string()));
        QCOMPARE(QFileInfo(folder).ownerId(), ::geteuid());
        QVERIFY(fs::status(folder.toStdString()).permissions() == fs::perms::owner_all);
        OpenCityWindow();
        QTRY_COMPARE_WITH_TIMEOUT(Js(FCity->WebBrowser1, "document.querySelectorAll('.cityin a').length").toInt(), 7,
                                  20000);
        QVERIFY(Js(FCity->WebBrowser1, "document.body.innerText").toString().contains("Riverton"));
        Screenshot("user-city-window");
        ClickCity(QStringLiteral("泉州"));
        QTRY_VERIFY_WITH_TIMEOUT(FLoads.value(1) >= 2, 20000);
        QCOMPARE(FMain->lbArea->text(), QStringLiteral("泉州"));
        QCOMPARE(IniOptions().CityID(), 421);
        QTRY_VERIFY(!FCity->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(PageText(FMain->wb_BusLine).contains(QStringLiteral("鲤城区")), 20000);
        QCOMPARE(ReadFile(Folders.userIni()), std::string("[City]\nCity=泉州\nID=421\n"));
        QVERIFY(Snapshot(Folders.app) == FShipped);

        CloseWindows();
        OpenWindows();
        QCOMPARE(FMain->lbArea->text(), QStringLiteral("泉州"));
        QTRY_VERIFY_WITH_TIMEOUT(PageText(FMain->wb_BusLine).contains(QStringLiteral("鲤城区")), 20000);
        Screenshot("user-window-restarted");
        QVERIFY(Snapshot(Folders.app) == FShipped);
    }

    // The user's settings file made read-only: picking 厦门 changes nothing
    // in the window, on any tab, and a message box says why.
    void failedSaveLeavesTheWindowAsItWas()
    {
        QCOMPARE(FMain->lbArea->text(), QStringLiteral("泉州"));
        fs::permissions(Folders.userIni(), fs::perms::owner_read);
        const auto userFolder = Snapshot(Folders.home / ".config");

        QTest::mouseClick(FMain->btnBusStation, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(FLoads.value(5) == 1, 20000);
        QTest::mouseClick(FMain->btnBusHc, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(FLoads.value(9) == 1, 20000);
        QList<QString> pages;
        for (QWebEngineView* view : {FMain->wb_BusLine, FMain->wb_BusStation, FMain->wb_BusHc}) {
            QTRY_VERIFY_WITH_TIMEOUT(!PageText(view).isEmpty(), 20000);
            pages << PageText(view);
        }
        QVERIFY(pages[0].contains(QStringLiteral("鲤城区")));
        const auto loads = FLoads;

        OpenCityWindow();
        ClickCity(QStringLiteral("厦门"));
        QMessageBox* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = VisibleMessageBox()) != nullptr, 20000);
        QVERIFY2(box->text().contains(QStringLiteral("无法保存")), qPrintable(box->text()));
        QVERIFY2(box->text().contains(QString::fromStdString(Folders.userIni().string())), qPrintable(box->text()));
        QVERIFY2(box->text().contains("Permission denied"), qPrintable(box->text()));
        Screenshot("user-save-failed");

        QTest::qWait(1000); // time for anything that should not happen
        QCOMPARE(FMain->lbArea->text(), QStringLiteral("泉州"));
        QCOMPARE(IniOptions().CityCity(), std::string("泉州"));
        QCOMPARE(IniOptions().CityID(), 421);
        QCOMPARE(FMain->pg_Bus->currentWidget(), FMain->ts_BusHc);
        QCOMPARE(FLoads, loads);
        QList<QString> after;
        for (QWebEngineView* view : {FMain->wb_BusLine, FMain->wb_BusStation, FMain->wb_BusHc})
            after << PageText(view);
        QCOMPARE(after, pages);
        // The stops and transfers tabs keep their pages: no index is asked again.
        QTest::mouseClick(FMain->btnBusStation, Qt::LeftButton);
        QTest::qWait(500);
        QCOMPARE(FLoads.value(5), 1);
        QVERIFY(Snapshot(Folders.home / ".config") == userFolder);
        QVERIFY(Snapshot(Folders.app) == FShipped);

        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        QTRY_VERIFY(VisibleMessageBox() == nullptr);
        FCity->close();

        // The page that asked is told as well: DoChangeCity fails with the reason.
        const auto result = FMain->External(FMain->wb_BusLine).InvokeByName("DoChangeCity", {"厦门"});
        QCOMPARE(result.code, TMyExternal::E_UNEXPECTED);
        QVERIFY2(result.message.find("not changed") != std::string::npos, result.message.c_str());
        QVERIFY2(result.message.find("Permission denied") != std::string::npos, result.message.c_str());
        QCOMPARE(FMain->lbArea->text(), QStringLiteral("泉州"));
        QTRY_VERIFY((box = VisibleMessageBox()) != nullptr);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        QTRY_VERIFY(VisibleMessageBox() == nullptr);
    }

    // The program itself, ended by a signal (the system shutting down, a
    // terminal closed or Ctrl+C, a package script's kill), quits as its close
    // button would: its page folder, with the user's last searches, goes.
    // Each start also removes the folder that a killed program left.
    void signalQuitsWithoutLeavingPages_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void signalQuitsWithoutLeavingPages()
    {
        QFETCH(int, signal);
        const fs::path cache = Folders.home / "signal-cache";
        const fs::path pages = cache / "kestrova";
        fs::create_directories(pages);
        fs::permissions(pages, fs::perms::owner_all, fs::perm_options::replace);
        // What a program killed before left: its folder with a page.
        fs::create_directories(pages / "kestrova-pages-Killed");
        std::ofstream(pages / "kestrova-pages-Killed/7.html") << "searched stops";
        const auto pageFolders = [&pages] {
            QStringList found;
            for (const auto& entry : fs::directory_iterator(pages))
                found << QString::fromStdString(entry.path().filename().string());
            return found;
        };

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CACHE_HOME", QString::fromStdString(cache.string()));
        env.remove("XDG_RUNTIME_DIR");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QString::fromStdString((Folders.app / "Kestrova").string()), {});
        QVERIFY(program.waitForStarted(10000));
        // Its first page is written: a folder of its own with a page in it.
        const auto hasPage = [&] {
            const QStringList folders = pageFolders();
            if (folders.size() != 1 || folders.first() == "kestrova-pages-Killed")
                return false;
            return !fs::is_empty(pages / folders.first().toStdString());
        };
        QTRY_VERIFY_WITH_TIMEOUT(hasPage(), 60000);
        QTest::qWait(500);

        QCOMPARE(::kill(static_cast<pid_t>(program.processId()), signal), 0);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(pageFolders(), QStringList());
        fs::remove_all(cache);
    }
};

int main(int argc, char** argv)
{
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::setenv("TZ", "UTC", 1);
    Folders = MakeFolders();
    const bool root = ::geteuid() == 0;
    pid_t child = 0;
    if (root) {
        // The program's folder stays root's; the windows run as the user in a
        // child, and root removes everything afterwards.
        const test::OrdinaryUser user = test::FindOrMakeOrdinaryUser();
        ShotDir = QString::fromStdString((Folders.home / "screenshots").string());
        GiveHome(Folders.home, user);
        child = ::fork();
        if (child == 0)
            test::BecomeUser(user);
    } else {
        fs::permissions(Folders.app / "Kestrova.ini", fs::perms::owner_read | fs::perms::group_read);
        fs::permissions(Folders.app, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    }
    if (!root || child == 0) {
        int status = 0;
        QString pageFolder;
        {
            TKestrovaScheme::Register();
            QApplication app(argc, argv);
            ChooseViewGraphics();
            UserWindowTest test;
            status = QTest::qExec(&test, argc, argv);
            if (const TPageFiles* files = TKestrovaScheme::PageFiles())
                pageFolder = files->Folder();
        }
        // The page files go with the application.
        if (pageFolder.isEmpty() || QFileInfo::exists(pageFolder)) {
            std::fprintf(stderr, "FAIL: page folder \"%s\" left behind\n", qPrintable(pageFolder));
            status = status ? status : 1;
        }
        if (root)
            ::_exit(status);
        fs::permissions(Folders.app, fs::perms::owner_all);
        fs::remove_all(Folders.root);
        return status;
    }
    int raw = 0;
    ::waitpid(child, &raw, 0);
    std::error_code ec;
    fs::create_directories(KESTROVA_ARTEFACT_DIR, ec);
    for (const auto& shot : fs::directory_iterator(Folders.home / "screenshots", ec))
        fs::copy_file(shot.path(), fs::path(KESTROVA_ARTEFACT_DIR) / shot.path().filename(),
                      fs::copy_options::overwrite_existing, ec);
    fs::remove_all(Folders.root);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 1;
}

#include "UserWindowTest.moc"
