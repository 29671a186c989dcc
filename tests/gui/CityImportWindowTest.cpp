// Adding a city from a transit feed in the window, as an ordinary user does
// once the program is installed: the program's folder cannot be written,
// the city goes into the user's own database. The feed comes each of the
// three ways (the city window's button, a drop on a window, the command
// line); the names suggested are taken with Enter; the import shows its
// progress, then its summary; the new city is listed, switched to, and
// removed again. A cancelled or failed import leaves the database byte for
// byte as it was. Run as root, the test prepares the folders (and a small
// full disk) as root and runs the windows as the user in a child process.

#include "base/AppPath.h"
#include "import/CityRemoval.h"
#include "import/ImportSummary.h"
#include "support/FolderSnapshot.h"
#include "support/OrdinaryUser.h"
#include "PageScript.h"
#include "RealInput.h"
#include "threads/TBaseThread.h"
#include "shell/TCityManager.h"
#include "shell/TFrmAddCity.h"
#include "MainWindows.h"
#include "settings/TIniOptions.h"
#include "shell/TQtDispatcher.h"
#include "bridge/TKestrovaScheme.h"
#include "shell/ViewGraphics.h"
#include "shell/UiLanguage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QCompleter>
#include <QAbstractItemView>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>
#include <QWebEngineView>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <stdexcept>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrova;
namespace fs = std::filesystem;

namespace {

using test::ReadFile;
using test::Snapshot;

void Run(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

// The folders of one run. The program's folder is shipped like the package
// ships it; the user starts without a database of their own.
struct TFolders {
    fs::path root;
    fs::path app;
    fs::path home;
    fs::path feeds;
    fs::path fullDisk; // a small file system with no room left; empty when it cannot be made
    fs::path share() const { return home / ".local/share"; }
    fs::path userDb() const { return share() / "kestrova/Kestrova.db"; }
};

// The feeds: a small generated one (as a zip and as a folder), one that
// names another agency, a large one that takes long enough to cancel, and
// the bad ones.
void MakeFeeds(const fs::path& feeds)
{
    const std::string tool = std::string(KESTROVA_SOURCE_DIR) + "/tools/make-gtfs-feed.py";
    const auto make = [&](const std::string& name, int stopTimes) {
        Run("python3 " + tool + " --out " + (feeds / name).string() + " --zip " + (feeds / (name + ".zip")).string() +
            " --stop-times " + std::to_string(stopTimes) + " >/dev/null");
    };
    make("small", 3000);
    // The zip by a name of its own: a file window's completion would take a
    // folder of the same stem.
    fs::rename(feeds / "small.zip", feeds / "town.zip");
    make("large", 1000000);
    fs::remove_all(feeds / "large");
    // The command line's feed names an agency of its own.
    fs::copy(feeds / "small", feeds / "harbour", fs::copy_options::recursive);
    std::ofstream(feeds / "harbour/agency.txt")
        << "agency_id,agency_name,agency_url,agency_timezone\nBVX,Harbour Lines,https://h.example,Europe/Oslo\n";
    // A zip of something else, a feed without stop times, a file that is
    // not a zip at all.
    std::ofstream(feeds / "readme.txt") << "holiday photos\n";
    Run("cd " + feeds.string() + " && python3 -c \"import zipfile; z=zipfile.ZipFile('photos.zip','w');"
        " z.write('readme.txt'); z.close()\"");
    fs::copy(feeds / "small", feeds / "no-stop-times", fs::copy_options::recursive);
    std::ofstream(feeds / "no-stop-times/stop_times.txt") << "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n";
    std::ofstream(feeds / "broken.zip") << "PK this is not really a zip\n";
    fs::copy_file(feeds / "town.zip", feeds / "locked.zip");
}

TFolders MakeFolders()
{
    char name[] = "/tmp/kestrova-import-test-XXXXXX";
    if (!::mkdtemp(name))
        throw std::runtime_error("mkdtemp failed");
    TFolders f{name, fs::path(name) / "app", fs::path(name) / "home", fs::path(name) / "home/feeds", {}};
    fs::permissions(f.root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const fs::path built = KESTROVA_APP_DIR;
    fs::create_directories(f.app / "data");
    fs::copy_file(built / "data/Kestrova.db", f.app / "data/Kestrova.db");
    fs::copy_file(built / "data/style.css", f.app / "data/style.css");
    fs::copy(built / "Images", f.app / "Images", fs::copy_options::recursive);
    fs::copy_file(built / "Kestrova", f.app / "Kestrova"); // the program itself, for its command line
    std::ofstream(f.app / "Kestrova.ini") << "[City]\nCity=厦门\nID=420\n";
    fs::create_directories(f.home / ".config");
    fs::create_directories(f.home / "tmp");
    fs::create_directories(f.feeds);
    MakeFeeds(f.feeds);
    if (const char* xauth = std::getenv("XAUTHORITY"); xauth && fs::exists(xauth)) {
        fs::copy_file(xauth, f.home / "Xauthority");
        ::setenv("XAUTHORITY", (f.home / "Xauthority").c_str(), 1);
    }
    ::setenv("HOME", f.home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (f.home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", f.share().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (f.home / ".cache").c_str(), 1);
    ::setenv("TMPDIR", (f.home / "tmp").c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    return f;
}

// A file system of 256 KiB holding the user's database and a file that
// takes the rest of the room; only root can mount it.
fs::path MakeFullDisk(const fs::path& where, const test::OrdinaryUser& user)
{
    fs::create_directories(where);
    const std::string options = "size=256k,mode=0700,uid=" + std::to_string(user.uid) + ",gid=" + std::to_string(user.gid);
    if (::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return {};
    fs::create_directories(where / "kestrova");
    fs::copy_file(fs::path(KESTROVA_APP_DIR) / "data/Kestrova.db", where / "kestrova/Kestrova.db");
    {
        std::ofstream filler(where / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }
    for (const auto& entry : fs::recursive_directory_iterator(where))
        ::lchown(entry.path().c_str(), user.uid, user.gid);
    return where;
}

void GiveHome(const fs::path& home, const test::OrdinaryUser& user)
{
    ::chown(home.c_str(), user.uid, user.gid);
    for (const auto& entry : fs::recursive_directory_iterator(home))
        ::lchown(entry.path().c_str(), user.uid, user.gid);
    fs::permissions(home, fs::perms::owner_all);
}

// The cities of a database by name, with their province; empty when there
// is no such file.
std::map<std::string, std::string> Cities(const fs::path& database)
{
    std::map<std::string, std::string> cities;
    if (!fs::exists(database))
        return cities;
    sqlite3* db = nullptr;
    sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "select c.name, p.name from city c left join province p on p.pid=c.pid", -1, &stmt, nullptr);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* city = sqlite3_column_text(stmt, 0);
        const auto* province = sqlite3_column_text(stmt, 1);
        cities[city ? reinterpret_cast<const char*>(city) : ""] = province ? reinterpret_cast<const char*>(province) : "";
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return cities;
}

TFolders Folders; // set up by main before the test runs
QString ShotDir = KESTROVA_ARTEFACT_DIR;

// The number of a city in a database; 0 when there is none of that name.
int CityId(const fs::path& database, const std::string& name)
{
    int cid = 0;
    sqlite3* db = nullptr;
    sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "select cid from city where name=?", -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        cid = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return cid;
}

// Waits up to the time for the process to end; its exit status, or -1
// when it is still running (it is then ended).
int WaitForExit(pid_t pid, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (timer.elapsed() > timeoutMs) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        QTest::qWait(50);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the program with the arguments.
pid_t StartProgram(const std::vector<std::string>& arguments)
{
    const pid_t program = ::fork();
    if (program == 0) {
        const std::string exe = (Folders.app / "Kestrova").string();
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    return program;
}

// The process that owns an X window, as its toolkit says (_NET_WM_PID).
pid_t WindowPid(Display* display, Window window)
{
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        if (count == 1)
            pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

// The top-level X window of that title that a program shows.
std::optional<Window> FindXWindow(Display* display, Window under, const std::string& title, pid_t pid)
{
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, under, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        const std::string name(reinterpret_cast<char*>(data), count);
        XFree(data);
        XWindowAttributes attributes{};
        if (name == title && XGetWindowAttributes(display, under, &attributes) && attributes.map_state == IsViewable &&
            WindowPid(display, under) == pid)
            return under;
    }
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display, under, &rootReturn, &parent, &children, &n))
        return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < n && !found; ++i)
        found = FindXWindow(display, children[i], title, pid);
    if (children)
        XFree(children);
    return found;
}

// Gives the X input focus to the program's window of that title; false
// when there is none (yet).
bool FocusXWindow(const std::string& title, pid_t pid)
{
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return false;
    const auto window = FindXWindow(display.get(), DefaultRootWindow(display.get()), title, pid);
    if (!window)
        return false;
    XRaiseWindow(display.get(), *window);
    XSetInputFocus(display.get(), *window, RevertToParent, CurrentTime);
    XSync(display.get(), False);
    return true;
}

} // namespace

class CityImportWindowTest : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<TQtDispatcher> FDispatcher;
    std::unique_ptr<TFrmMain> FMain;
    std::unique_ptr<TFrmCity> FCity;
    std::unique_ptr<TCityManager> FCities;
    std::map<std::string, std::string> FShipped;

    QVariant Js(QWebEngineView* view, const QString& script) { return test::RunScript(view, script); }

    QString PageText(QWebEngineView* view)
    {
        return Js(view, "document.readyState == 'complete' && document.body ? document.body.innerText : ''").toString();
    }

    // The city names the city window's page lists.
    QStringList ListedCities()
    {
        return Js(FCity->WebBrowser1,
                  "document.readyState == 'complete' ? Array.from(document.querySelectorAll('.cityin a'))"
                  ".map(a => a.textContent) : []")
            .toStringList();
    }

    void OpenCityWindow()
    {
        if (!FCity->isVisible())
            QTest::mouseClick(FMain->lbChange, Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowExposed(FCity.get()));
    }

    static void Screenshot(const QString& name, QWidget* window = nullptr, int settleMs = 300)
    {
        QDir().mkpath(ShotDir);
        QTest::qWait(settleMs);
        QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        if (window) {
            // The window with a margin, in screen pixels.
            shot = shot.copy(window->frameGeometry().adjusted(-20, -20, 20, 20));
        }
        shot.save(ShotDir + "/" + name + ".png");
    }

    // The open add-city window, once it is shown.
    TFrmAddCity* AddCityWindow()
    {
        TFrmAddCity* window = nullptr;
        [&] { QTRY_VERIFY_WITH_TIMEOUT((window = FCities->AddCityWindow()) && window->isVisible(), 10000); }();
        // The names the feed suggests come a moment after the window opens.
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(!window || window->SuggestionsShown() ||
                                         window->pgSteps->currentWidget() != window->tsNames,
                                     10000);
        }();
        // Keys then go where a user's would.
        if (window && !QTest::qWaitForWindowActive(window))
            qWarning("the add-city window did not become active");
        return window;
    }

    // A drag of the file from the file manager, let go over the widget.
    static void DropFile(QWidget* target, const QString& file)
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());
    }

    // Waits for the summary of a finished import.
    static void WaitForSummary(TFrmAddCity* window)
    {
        QTRY_VERIFY_WITH_TIMEOUT(window->pgSteps->currentWidget() == window->tsSummary ||
                                     window->pgSteps->currentWidget() == window->tsMessage,
                                 120000);
        QVERIFY2(window->pgSteps->currentWidget() == window->tsSummary, qPrintable(window->lbMessage->text()));
    }

    // Runs kestrova-import as a user would in a terminal; its standard
    // output, or empty with a failed test when it failed.
    static std::string ImportTool(const std::vector<std::string>& args)
    {
        std::string command = KESTROVA_IMPORT_TOOL;
        for (const std::string& arg : args)
            command += " '" + arg + "'"; // the tests' own names: no quotes in them
        command += " 2>/dev/null";
        std::string printed;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe)
            return {};
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            printed.append(buffer, n);
        const int status = ::pclose(pipe);
        [&] { QVERIFY2(status == 0, command.c_str()); }();
        return status == 0 ? printed : std::string();
    }

    // The window lists the importer's one summary, each section's title
    // and then its lines, and kestrova-import prints the same sections and
    // lines for the same feed and names (into a database of its own).
    void SameSummaryAsTheTool(TFrmAddCity* window, const std::string& feed, const char* lang)
    {
        const import::TImportSummary& summary = window->Summary();
        QVERIFY(summary.sections.size() >= 3);
        QString listed;
        int titles = 0;
        for (int i = 0; i < window->lstSummary->count(); ++i) {
            const QListWidgetItem* row = window->lstSummary->item(i);
            const int role = row->data(Qt::UserRole).toInt();
            if (role == TFrmAddCity::SectionTitleRole) {
                listed += row->text() + '\n';
                ++titles;
            } else if (role == TFrmAddCity::SectionLineRole) {
                QVERIFY(row->text().startsWith(QStringLiteral("    ")));
                listed += QStringLiteral("  ") + row->text().mid(4) + '\n';
            }
        }
        QCOMPARE(titles, static_cast<int>(summary.sections.size()));
        const std::string text = import::SummaryText(summary);
        const std::string sections = text.substr(text.find('\n') + 1);
        QCOMPARE(listed, QString::fromStdString(sections));

        const fs::path db = Folders.home / "tool-summary.db";
        fs::remove(db);
        const std::string printed = ImportTool({(Folders.feeds / feed).string(), "--db", db.string(), "--province",
                                                window->cbProvince->currentText().toStdString(), "--city",
                                                window->edCity->text().toStdString(), "--lang", lang});
        fs::remove(db);
        // The headline names the city's number, and the tool adds where it wrote.
        const std::size_t start = printed.find('\n') + 1;
        const std::size_t end = printed.rfind(lang == std::string("zh") ? "数据库：" : "Database: ");
        QVERIFY2(end != std::string::npos && end > start, printed.c_str());
        QCOMPARE(QString::fromStdString(printed.substr(start, end - start)), listed);
    }

    void WaitForLineIndex(const QString& text)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(PageText(FMain->wb_BusLine).contains(text),
                                  qPrintable(FMain->lbArea->text() + QStringLiteral(": ") + PageText(FMain->wb_BusLine)),
                                  30000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(::geteuid() != 0);
        SetAppPath(Folders.app.string());
        FShipped = Snapshot(Folders.app);
        FDispatcher = std::make_shared<TQtDispatcher>();
        TBaseThread::SetMainDispatcher(FDispatcher);
        test::OpenMainWindows(FMain, FCity);
        FCities = std::make_unique<TCityManager>(*FMain, *FCity);
        FMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(FMain.get()));
        WaitForLineIndex(QStringLiteral("思明区"));
    }

    // A test that failed half way leaves no add-city window to the next.
    void cleanup()
    {
        if (TFrmAddCity* window = FCities->AddCityWindow()) {
            delete window;
        }
    }

    void cleanupTestCase()
    {
        QTRY_COMPARE_WITH_TIMEOUT(FMain->RunningQueries(), 0, 30000);
        FCities.reset();
        FCity.reset();
        FMain.reset();
        FDispatcher->Shutdown();
        QVERIFY(Snapshot(Folders.app) == FShipped);
    }

    // Feeds that cannot be imported, each by the way in that suits it: a
    // clear message in the window that names the file and the reason, no
    // database of the user's made (or, on the full disk, the one there byte
    // for byte as it was), and the program goes on.
    void badFeedsAreToldAndChangeNothing()
    {
        const fs::path locked = Folders.feeds / "locked.zip";
        fs::permissions(locked, fs::perms::none);
        struct TCase {
            const char* what;
            fs::path feed;
            QString reason;
            QString detail; // in the importer's words
            bool fullDisk = false;
        };
        std::vector<TCase> cases = {
            {"a zip that is not a feed", Folders.feeds / "photos.zip", QStringLiteral("不是可以导入的 GTFS 公交数据"),
             "the feed has no agency.txt"},
            {"a feed without stop times", Folders.feeds / "no-stop-times",
             QStringLiteral("不是可以导入的 GTFS 公交数据"), "no route with trips and stops"},
            {"a file that is not a zip", Folders.feeds / "broken.zip", QStringLiteral("不是 zip 压缩包"),
             "not a readable zip archive"},
            {"a file the user may not read", locked, QStringLiteral("没有读取它的权限"), ""},
            {"a file that is gone", Folders.feeds / "gone.zip", QStringLiteral("找不到这个文件或文件夹"), ""},
        };
        if (!Folders.fullDisk.empty())
            cases.push_back({"a full disk", Folders.feeds / "town.zip", QStringLiteral("磁盘已满"), "disk is full", true});
        else
            qWarning("the full disk case needs root, to mount a small file system; left out");

        for (const TCase& c : cases) {
            qInfo("%s", c.what);
            const fs::path share = c.fullDisk ? Folders.fullDisk : Folders.share();
            ::setenv("XDG_DATA_HOME", share.c_str(), 1);
            const fs::path database = share / "kestrova/Kestrova.db";
            const auto before = Snapshot(share);

            FCities->AddCity(QString::fromStdString(c.feed.string()));
            TFrmAddCity* window = AddCityWindow();
            QVERIFY(window);
            if (window->pgSteps->currentWidget() == window->tsNames) {
                // The names the feed suggests, taken with Enter.
                QVERIFY(window->btnImport->isEnabled());
                QTest::keyClick(window->edCity, Qt::Key_Return);
            }
            QTRY_VERIFY2_WITH_TIMEOUT(window->pgSteps->currentWidget() == window->tsMessage,
                                      qPrintable(window->pgSteps->currentWidget()->objectName() + ": " +
                                                 window->lbStep->text()),
                                      60000);
            const QString message = window->lbMessage->text();
            QVERIFY2(message.contains(QString::fromStdString(c.feed.string())), qPrintable(message));
            QVERIFY2(message.contains(c.reason), qPrintable(message));
            QVERIFY2(message.contains(c.detail), qPrintable(message));
            QVERIFY2(message.contains(QStringLiteral("城市数据库没有改变")), qPrintable(message));
            if (c.fullDisk)
                Screenshot("import-full-disk", window);
            QVERIFY(Snapshot(share) == before);
            QCOMPARE(fs::exists(database), c.fullDisk);
            QTest::mouseClick(window->btnMessageClose, Qt::LeftButton);
            QTRY_VERIFY(!FCities->AddCityWindow());
        }
        ::setenv("XDG_DATA_HOME", Folders.share().c_str(), 1);
        // The program goes on: a lookup still answers.
        QTest::mouseClick(FMain->btnBusStation, Qt::LeftButton);
        QVERIFY(test::WaitPage(*FMain, FMain->wb_BusStation, 5, 30000));
        QVERIFY(!PageText(FMain->wb_BusStation).isEmpty());
        QTest::mouseClick(FMain->btnBusLine, Qt::LeftButton);
    }

    // The city window's button, a file window, Enter on the names the feed
    // suggests: the progress, then the summary; the user's database is made
    // from the shipped one, the city window lists the new city, and
    // switching to it shows its lines.
    void addByTheCityWindowsButton()
    {
        QVERIFY(!fs::exists(Folders.userDb()));
        OpenCityWindow();
        QTRY_VERIFY_WITH_TIMEOUT(ListedCities().contains(QStringLiteral("杭州")), 20000);
        Screenshot("city-window-before-import", FCity.get());
        QTest::mouseClick(FCity->btnAddCity, Qt::LeftButton);
        QPointer<QFileDialog> chooser;
        QTRY_VERIFY((chooser = FCity->findChild<QFileDialog*>("dlgChooseFeed")) && chooser->isVisible());
        auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        // The user goes to the folder of feeds and types the file's name.
        chooser->setDirectory(QString::fromStdString(Folders.feeds.string()));
        QTest::keyClicks(name, QStringLiteral("town.zip"));
        // The completion list that typing opened goes, then "Open".
        QTest::qWait(200);
        if (name->completer() && name->completer()->popup()->isVisible())
            QTest::keyClick(name->completer()->popup(), Qt::Key_Escape);
        auto* buttons = chooser->findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
        QTRY_VERIFY(!chooser); // the file window frees itself when it closes

        TFrmAddCity* window = AddCityWindow();
        QVERIFY(window);
        QCOMPARE(window->pgSteps->currentWidget(), window->tsNames);
        QCOMPARE(window->edCity->text(), QStringLiteral("柏林公交"));
        QCOMPARE(window->cbProvince->currentText(), QStringLiteral("柏林"));
        // The place and the kind of service name it; the operator is a hint.
        QVERIFY(window->lbOperator->isVisible());
        QCOMPARE(window->lbOperator->text(), QStringLiteral("运营公司：Benchmark Transit"));
        QStringList provinces;
        for (int i = 0; i < window->cbProvince->count(); ++i)
            provinces << window->cbProvince->itemText(i);
        QCOMPARE(provinces, (QStringList{QStringLiteral("福建"), QStringLiteral("广东"), QStringLiteral("浙江")}));
        QVERIFY(!window->lbExists->isVisible());
        QCOMPARE(window->cbAreas->currentIndex(), 0);
        QVERIFY(window->cbAreas->currentText().contains(QStringLiteral("默认")));
        QTRY_VERIFY(window->edCity->hasFocus());
        Screenshot("add-city-names", window);

        // The progress bar moves (zero at the start, all at the end).
        QList<int> progress;
        connect(window->pbImport, &QProgressBar::valueChanged, this, [&progress](int value) { progress << value; });
        QTest::keyClick(window->edCity, Qt::Key_Return);
        WaitForSummary(window);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.back(), 1000);
        QVERIFY2(window->lbSummary->text().contains(QStringLiteral("已导入城市“柏林公交”")),
                 qPrintable(window->lbSummary->text()));
        SameSummaryAsTheTool(window, "town.zip", "zh");
        QTRY_VERIFY(window->btnSwitch->hasFocus());
        Screenshot("add-city-summary", window);

        // The user's database now holds the shipped cities and the new one;
        // the shipped folder is untouched.
        const auto cities = Cities(Folders.userDb());
        QCOMPARE(cities.size(), 7U);
        QCOMPARE(cities.at("柏林公交"), std::string("柏林"));
        QVERIFY(Snapshot(Folders.app) == FShipped);
        QTRY_VERIFY_WITH_TIMEOUT(ListedCities().contains(QStringLiteral("柏林公交")), 20000);

        // Enter switches to it: the line index shows its areas, and an area
        // its lines.
        QTest::keyClick(window->btnSwitch, Qt::Key_Return);
        QTRY_VERIFY(!FCities->AddCityWindow());
        QCOMPARE(FMain->lbArea->text(), QStringLiteral("柏林公交"));
        QCOMPARE(IniOptions().CityCity(), std::string("柏林公交"));
        WaitForLineIndex(QStringLiteral("1–99"));
        Screenshot("new-city-line-index", FMain.get());
        // The area "N" comes after the stop letters, of which one is "N" too.
        Js(FMain->wb_BusLine, "Array.from(document.querySelectorAll('a')).reverse().find(a => a.textContent == 'N').click()");
        WaitForLineIndex(QStringLiteral("N16"));
    }

    // A folder dropped on the main window: the name the place and the kind
    // give is taken, so the suggestion differs by the feed's own name; a
    // taken name typed in is told, and Enter does nothing until the name
    // changes or replacing is chosen. A zip dropped on the city window
    // replaces the city of that name.
    void addByDroppingOnAWindow()
    {
        QVERIFY(!FCity->isVisible());
        DropFile(FMain->wb_BusLine->focusProxy() ? FMain->wb_BusLine->focusProxy() : FMain->wb_BusLine,
                 QString::fromStdString((Folders.feeds / "small").string()));
        TFrmAddCity* window = AddCityWindow();
        QVERIFY(window);
        QCOMPARE(window->edCity->text(), QStringLiteral("柏林公交（small）"));
        QVERIFY(!window->lbExists->isVisible());
        window->edCity->setText(QStringLiteral("柏林公交"));
        QVERIFY(window->lbExists->isVisible());
        QVERIFY2(window->lbExists->text().contains(QStringLiteral("已有名为“柏林公交”的城市")),
                 qPrintable(window->lbExists->text()));
        QVERIFY(window->chkReplace->isVisible());
        QVERIFY(!window->btnImport->isEnabled());
        QTest::keyClick(window->edCity, Qt::Key_Return);
        QTest::qWait(300);
        QCOMPARE(window->pgSteps->currentWidget(), window->tsNames);
        Screenshot("add-city-name-taken", window);
        // Another name, and another province typed in.
        window->edCity->selectAll();
        QTest::keyClicks(window->edCity, QStringLiteral("Lakeside"));
        QVERIFY(!window->lbExists->isVisible());
        window->cbProvince->lineEdit()->selectAll();
        QTest::keyClicks(window->cbProvince->lineEdit(), QStringLiteral("Lowland"));
        QTest::keyClick(window->cbProvince->lineEdit(), Qt::Key_Return);
        WaitForSummary(window);
        QTest::mouseClick(window->btnClose, Qt::LeftButton);
        QTRY_VERIFY(!FCities->AddCityWindow());
        QCOMPARE(Cities(Folders.userDb()).at("Lakeside"), std::string("Lowland"));
        QCOMPARE(FMain->lbArea->text(), QStringLiteral("柏林公交")); // not switched

        OpenCityWindow();
        // The window opened by a click takes the keys at once.
        QTRY_VERIFY(FCity->isActiveWindow());
        QTRY_VERIFY_WITH_TIMEOUT(ListedCities().contains(QStringLiteral("Lakeside")), 20000);
        Screenshot("city-window-with-new-city", FCity.get());
        DropFile(FCity->WebBrowser1->focusProxy() ? FCity->WebBrowser1->focusProxy() : FCity->WebBrowser1,
                 QString::fromStdString((Folders.feeds / "town.zip").string()));
        window = AddCityWindow();
        QVERIFY(window);
        QCOMPARE(window->edCity->text(), QStringLiteral("柏林公交（town）"));
        window->edCity->setText(QStringLiteral("柏林公交"));
        QTest::mouseClick(window->chkReplace, Qt::LeftButton, {}, QPoint(8, window->chkReplace->height() / 2));
        QVERIFY(window->chkReplace->isChecked());
        QVERIFY(window->btnImport->isEnabled());
        QTest::keyClick(window->edCity, Qt::Key_Return);
        WaitForSummary(window);
        QVERIFY2(window->lbSummary->text().contains(QStringLiteral("已替换城市“柏林公交”")),
                 qPrintable(window->lbSummary->text()));
        // It was the city shown: the main window takes the new one, with
        // its new number, and its lines.
        QCOMPARE(FMain->Session().CityID(), CityId(Folders.userDb(), "柏林公交"));
        QTRY_COMPARE_WITH_TIMEOUT(FMain->RunningQueries(), 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(PageText(FMain->wb_BusLine).contains(QStringLiteral("柏林公交")) ||
                                     !PageText(FMain->wb_BusLine).trimmed().isEmpty(),
                                 60000);
        QTest::mouseClick(window->btnClose, Qt::LeftButton);
        QTRY_VERIFY(!FCities->AddCityWindow());
        QCOMPARE(Cities(Folders.userDb()).size(), 8U);
        // Something else dropped is left to the window: no import.
        QMimeData text;
        text.setText(QStringLiteral("hello"));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(FCity.get(), &enter);
        QVERIFY(!FCities->AddCityWindow());
        // A file that is no feed gets one clear line, and no import.
        DropFile(FCity.get(), QString::fromStdString((Folders.feeds / "readme.txt").string()));
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = FCity->findChild<QMessageBox*>("msgNotAFeed")) && box->isVisible());
        QVERIFY2(box->text().contains(QStringLiteral("“readme.txt”不是公交数据")) && !box->text().contains('\n'),
                 qPrintable(box->text()));
        Screenshot("dropped-file-not-a-feed", box);
        QVERIFY(!FCities->AddCityWindow());
        QTest::keyClick(box, Qt::Key_Return);
        QTRY_VERIFY(!FCity->findChild<QMessageBox*>("msgNotAFeed"));
        FCity->close();
    }

    // "Kestrova FEED", as the file manager's "Open with" starts it, while
    // the program already runs: the second start hands the feed to the
    // first and ends with status 0; the first opens the add-city window,
    // Enter (a real key) takes the names, and the city lands in the user's
    // database. A start with nothing to hand over ends the same way.
    void addFromTheCommandLine()
    {
        const pid_t program = StartProgram({});
        QVERIFY(program > 0);
        const auto stop = qScopeGuard([program] {
            ::kill(program, SIGTERM);
            int status = 0;
            ::waitpid(program, &status, 0);
        });
        QTRY_VERIFY_WITH_TIMEOUT(FocusXWindow("公车查询系统", program), 60000);
        const pid_t second = StartProgram({(Folders.feeds / "harbour").string()});
        QCOMPARE(WaitForExit(second, 20000), 0);
        QTRY_VERIFY_WITH_TIMEOUT(FocusXWindow("添加城市", program), 20000);
        QTest::qWait(500);
        Screenshot("command-line-names");
        QVERIFY(test::PressKeys({"Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(Cities(Folders.userDb()).count("奥斯陆公交") == 1, 60000);
        QCOMPARE(Cities(Folders.userDb()).at("奥斯陆公交"), std::string("奥斯陆"));
        QTest::qWait(1000);
        Screenshot("command-line-summary");
        QCOMPARE(WaitForExit(StartProgram({}), 20000), 0);
        QCOMPARE(::waitpid(program, nullptr, WNOHANG), 0); // the first still runs
    }

    // --help and --version answer on the terminal and end at once, with
    // no window and without reaching the program already running.
    void helpAndVersionOpenNoWindow()
    {
        struct TCase {
            const char* option;
            const char* printed;
        };
        for (const TCase& c : {TCase{"--help", "Usage: Kestrova [FEED]"}, TCase{"--version", "Kestrova "}}) {
            const std::string command = (Folders.app / "Kestrova").string() + " " + c.option;
            FILE* pipe = ::popen(command.c_str(), "r");
            QVERIFY(pipe);
            std::string out;
            char buffer[4096];
            while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
                out.append(buffer, n);
            const int status = ::pclose(pipe);
            QCOMPARE(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
            QVERIFY2(out.rfind(c.printed, 0) == 0, out.c_str());
        }
    }

    // Cancel in the middle of a large feed: the database is byte for byte
    // as it was, and nothing is left beside it.
    void cancelLeavesTheDatabaseAsItWas()
    {
        const auto before = Snapshot(Folders.share());
        FCities->AddCity(QString::fromStdString((Folders.feeds / "large.zip").string()));
        TFrmAddCity* window = AddCityWindow();
        QVERIFY(window);
        window->edCity->setText(QStringLiteral("Big City"));
        // Cancel is clicked as the bar passes a tenth, while stop_times.txt
        // is read, and the window is taken as it was then.
        QString step;
        QPixmap shot;
        const auto stopAt = [&](int share) {
            return connect(window->pbImport, &QProgressBar::valueChanged, window, [&, share](int value) {
                if (value < share || !window->btnStop->isEnabled())
                    return;
                step = window->lbStep->text();
                shot = window->grab();
                QTest::mouseClick(window->btnStop, Qt::LeftButton);
            });
        };
        const auto stopping = stopAt(100);
        QTest::keyClick(window->edCity, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!step.isEmpty(), 60000);
        disconnect(stopping);
        QVERIFY2(step.contains(QStringLiteral("stop_times.txt")), qPrintable(step));
        QDir().mkpath(ShotDir);
        shot.save(ShotDir + "/add-city-progress.png");
        QTRY_VERIFY_WITH_TIMEOUT(window->pgSteps->currentWidget() == window->tsMessage, 60000);
        QVERIFY2(window->lbMessage->text().contains(QStringLiteral("已取消导入")), qPrintable(window->lbMessage->text()));
        QVERIFY(Snapshot(Folders.share()) == before);
        // Esc half way through stop_times.txt (later, the lines are put
        // together so fast that the write may have begun before the key
        // comes): the import stops and the window says so.
        const auto halfWay = [&](const std::function<void()>& act) {
            auto done = std::make_shared<bool>(false);
            connect(window->pbImport, &QProgressBar::valueChanged, window, [done, act](int value) {
                if (value >= 400 && !*done) {
                    *done = true;
                    act();
                }
            });
            return done;
        };
        QTest::mouseClick(window->btnBack, Qt::LeftButton);
        QCOMPARE(window->pgSteps->currentWidget(), window->tsNames);
        auto escaped = halfWay([window] { QTest::keyClick(window, Qt::Key_Escape); });
        QTest::keyClick(window->edCity, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(*escaped, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(window->pgSteps->currentWidget() == window->tsMessage, 5000);
        QVERIFY2(window->lbMessage->text().contains(QStringLiteral("已取消导入")), qPrintable(window->lbMessage->text()));
        QVERIFY(Snapshot(Folders.share()) == before);
        // Closing the window at the same step ends the import within a second.
        QTest::mouseClick(window->btnBack, Qt::LeftButton);
        QElapsedTimer closing;
        auto closed = halfWay([window, &closing] {
            closing.start();
            window->close();
        });
        QTest::keyClick(window->edCity, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(*closed, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!FCities->AddCityWindow(), 60000);
        const qint64 closeMs = closing.elapsed();
        std::fprintf(stderr, "closing during the import took %lld ms\n", static_cast<long long>(closeMs));
        QVERIFY2(closeMs < 1000, qPrintable(QString::number(closeMs)));
        QVERIFY(Snapshot(Folders.share()) == before);
    }

    // The window opens before anything of the feed is read, fills the
    // names when they come, keeps what the user typed meanwhile, and may
    // close before they come.
    void suggestionsComeAfterTheWindowOpens()
    {
        const QString feed = QString::fromStdString((Folders.feeds / "harbour").string());
        {
            TFrmAddCity closedAtOnce(feed);
        }
        TFrmAddCity window(feed);
        QVERIFY(!window.SuggestionsShown());
        QVERIFY(window.edCity->text().isEmpty());
        window.edCity->setText(QStringLiteral("Typed"));
        QTRY_VERIFY_WITH_TIMEOUT(window.SuggestionsShown(), 10000);
        QCOMPARE(window.edCity->text(), QStringLiteral("Typed"));
        QCOMPARE(window.cbProvince->currentText(), QStringLiteral("奥斯陆"));
        TFrmAddCity untouched(feed);
        QTRY_VERIFY_WITH_TIMEOUT(untouched.SuggestionsShown(), 10000);
        // The city of that name is there already (imported from the command line).
        QCOMPARE(untouched.edCity->text(), QStringLiteral("奥斯陆公交（harbour）"));
    }

    // Another program changes the user's database while the window shows
    // one of its cities: kestrova-import run in a terminal adds a city (the
    // city window lists it), replaces the city shown (the window takes it
    // again: its new areas, not the old pages), and a removal by another
    // program sends the window back to the default city, as a removal here.
    void changedByAnotherProgram()
    {
        const std::string db = Folders.userDb().string();
        const std::string feed = (Folders.feeds / "small").string();
        // The main window in front again (the program started from the
        // command line earlier stood over it).
        FMain->raise();
        FMain->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FMain.get()));
        OpenCityWindow();
        ImportTool({feed, "--db", db, "--province", "New York", "--city", "Terminal Town", "--areas", "prefix"});
        QTRY_VERIFY_WITH_TIMEOUT(ListedCities().contains(QStringLiteral("Terminal Town")), 20000);
        // The columns fit their names: provinces of two words and of forty
        // letters each on one line, nothing wider than the window.
        ImportTool({feed, "--db", db, "--province", "Metropolitan Transportation Authority X", "--city",
                    "Long Island Rail Road Port Jefferson Branch"});
        QTRY_VERIFY_WITH_TIMEOUT(ListedCities().contains(QStringLiteral("Long Island Rail Road Port Jefferson Branch")),
                                 20000);
        const auto lines = [this](const QString& province) {
            return Js(FCity->WebBrowser1, QStringLiteral("(() => { const b = Array.from(document.querySelectorAll("
                                                         "'.cityin td b')).find(b => b.textContent == '%1');"
                                                         " return b ? Math.round(b.getBoundingClientRect().height /"
                                                         " parseFloat(getComputedStyle(b).lineHeight)) : -1; })()")
                                              .arg(province))
                .toInt();
        };
        QCOMPARE(lines(QStringLiteral("New York")), 1);
        QCOMPARE(lines(QStringLiteral("浙江")), 1);
        QCOMPARE(lines(QStringLiteral("Metropolitan Transportation Authority X")), 1);
        QVERIFY(Js(FCity->WebBrowser1, "(() => { const c = document.querySelector('.cityin');"
                                       " return c.scrollWidth <= c.clientWidth; })()")
                    .toBool());
        Screenshot("city-window-long-names", FCity.get());
        import::RemoveImportedCity(db, (Folders.app / "data/Kestrova.db").string(),
                                   "Long Island Rail Road Port Jefferson Branch");
        QTRY_VERIFY_WITH_TIMEOUT(!ListedCities().contains(QStringLiteral("Long Island Rail Road Port Jefferson Branch")),
                                 20000);
        FCity->close();

        FMain->SetCity("Terminal Town");
        QCOMPARE(FMain->lbArea->text(), QStringLiteral("Terminal Town"));
        QTRY_COMPARE_WITH_TIMEOUT(FMain->RunningQueries(), 0, 30000);
        WaitForLineIndex(QStringLiteral("1–99"));

        // Replaced with its lines grouped otherwise: the line index follows.
        ImportTool({feed, "--db", db, "--province", "Lowland", "--city", "Terminal Town", "--areas", "type", "--replace"});
        QTRY_VERIFY_WITH_TIMEOUT(!PageText(FMain->wb_BusLine).contains(QStringLiteral("1–99")), 20000);
        WaitForLineIndex(QStringLiteral("Bus"));
        QCOMPARE(FMain->lbArea->text(), QStringLiteral("Terminal Town"));
        // Replaced under another number: still taken again by its name.
        ImportTool({feed, "--db", db, "--province", "Lowland", "--city", "Terminal Town", "--areas", "prefix", "--replace",
                    "--city-id", "9001"});
        WaitForLineIndex(QStringLiteral("1–99"));
        QTRY_COMPARE_WITH_TIMEOUT(IniOptions().CityID(), 9001, 20000);
        QCOMPARE(FMain->Session().CityID(), 9001);

        // Removed by another program: back to the default city.
        import::RemoveImportedCity(db, (Folders.app / "data/Kestrova.db").string(), "Terminal Town");
        QTRY_COMPARE_WITH_TIMEOUT(FMain->lbArea->text(), QStringLiteral("厦门"), 20000);
        QCOMPARE(IniOptions().CityID(), 420);
        WaitForLineIndex(QStringLiteral("思明区"));
        Screenshot("city-removed-by-another-program", FMain.get());
        // Back to the city the next test removes.
        FMain->SetCity("柏林公交");
        WaitForLineIndex(QStringLiteral("1–99"));
    }

    // Removing: only imported cities are offered; a No keeps it; a city
    // removed goes from the list and the database; removing the current
    // city goes back to the default city.
    void removeCities()
    {
        OpenCityWindow();
        const auto pick = [this](const QString& city) {
            QTest::mouseClick(FCity->btnRemoveCity, Qt::LeftButton);
            QTRY_VERIFY(FCity->mnuRemoveCity->isVisible());
            QStringList offered;
            QAction* chosen = nullptr;
            for (QAction* action : FCity->mnuRemoveCity->actions()) {
                offered << action->text();
                if (action->text() == city)
                    chosen = action;
            }
            QCOMPARE(offered, (QStringList{QStringLiteral("柏林公交"), QStringLiteral("Lakeside"),
                                            QStringLiteral("奥斯陆公交")}));
            QVERIFY(chosen);
            Screenshot("remove-city-menu", FCity.get());
            QTest::mouseClick(FCity->mnuRemoveCity, Qt::LeftButton, {},
                              FCity->mnuRemoveCity->actionGeometry(chosen).center());
        };
        const auto answer = [](QMessageBox::StandardButton button) {
            QMessageBox* box = nullptr;
            const auto find = [&box] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if ((box = qobject_cast<QMessageBox*>(w)) && box->isVisible())
                        return true;
                return false;
            };
            QTRY_VERIFY(find());
            QVERIFY(box->text().contains(QStringLiteral("确定删除城市")));
            Screenshot("remove-city-question", box);
            QTest::mouseClick(box->button(button), Qt::LeftButton);
        };

        const std::string before = ReadFile(Folders.userDb());
        pick(QStringLiteral("Lakeside"));
        QVERIFY(!QTest::currentTestFailed());
        answer(QMessageBox::No);
        QVERIFY(!QTest::currentTestFailed());
        QTest::qWait(300);
        QCOMPARE(ReadFile(Folders.userDb()), before);

        pick(QStringLiteral("Lakeside"));
        answer(QMessageBox::Yes);
        QVERIFY(!QTest::currentTestFailed());
        QTRY_VERIFY_WITH_TIMEOUT(!ListedCities().contains(QStringLiteral("Lakeside")) &&
                                     ListedCities().contains(QStringLiteral("奥斯陆公交")),
                                 20000);
        QCOMPARE(Cities(Folders.userDb()).count("Lakeside"), 0U);
        QCOMPARE(FMain->lbArea->text(), QStringLiteral("柏林公交"));

        // The current city.
        QTest::mouseClick(FCity->btnRemoveCity, Qt::LeftButton);
        QTRY_VERIFY(FCity->mnuRemoveCity->isVisible());
        QAction* current = nullptr;
        for (QAction* action : FCity->mnuRemoveCity->actions())
            if (action->text() == QStringLiteral("柏林公交"))
                current = action;
        QVERIFY(current);
        QTest::mouseClick(FCity->mnuRemoveCity, Qt::LeftButton, {}, FCity->mnuRemoveCity->actionGeometry(current).center());
        answer(QMessageBox::Yes);
        QVERIFY(!QTest::currentTestFailed());
        QTRY_COMPARE_WITH_TIMEOUT(FMain->lbArea->text(), QStringLiteral("厦门"), 20000);
        QCOMPARE(IniOptions().CityID(), 420);
        WaitForLineIndex(QStringLiteral("思明区"));
        QCOMPARE(Cities(Folders.userDb()).count("柏林公交"), 0U);
        QCOMPARE(import::ImportedCities(Folders.userDb().string(), (Folders.app / "data/Kestrova.db").string()),
                 std::vector<std::string>{"奥斯陆公交"});
    }

    // Names of the user's (or a feed's) holding "%1" stay whole in the
    // window's texts, and pull no number or province into them.
    void namesHoldingPercentSignsStayWhole()
    {
        FCities->AddCity(QString::fromStdString((Folders.feeds / "small").string()));
        TFrmAddCity* window = AddCityWindow();
        QVERIFY(window);
        window->edCity->setText(QStringLiteral("%1%2"));
        window->cbProvince->setCurrentText(QStringLiteral("P%1"));
        QTest::keyClick(window->edCity, Qt::Key_Return);
        WaitForSummary(window);
        const QString summary = window->lbSummary->text();
        QVERIFY2(summary.contains(QStringLiteral("已导入城市“%1%2”（编号 ")) && summary.contains(QStringLiteral("属于P%1")),
                 qPrintable(summary));
        QTest::mouseClick(window->btnClose, Qt::LeftButton);
        QTRY_VERIFY(!FCities->AddCityWindow());
    }

    // The add-city window, its summary and the removal question in English:
    // the summary is the one kestrova-import prints with --lang en.
    void dialogsInEnglish()
    {
        SetProgramLanguage(TLanguage::English);
        QVERIFY(InstallTranslation(TLanguage::English));
        const auto back = qScopeGuard([] {
            InstallTranslation(TLanguage::Chinese);
            SetProgramLanguage(TLanguage::Chinese);
        });
        FCities->AddCity(QString::fromStdString((Folders.feeds / "small").string()));
        TFrmAddCity* window = AddCityWindow();
        QVERIFY(window);
        QCOMPARE(window->lbTitle->text(), QStringLiteral("Add city"));
        QCOMPARE(window->cbProvince->currentText(), QStringLiteral("Berlin"));
        QCOMPARE(window->edCity->text(), QStringLiteral("Berlin Bus"));
        QCOMPARE(window->lbOperator->text(), QStringLiteral("Operator: Benchmark Transit"));
        Screenshot("en-add-city-names", window);
        QTest::keyClick(window->edCity, Qt::Key_Return);
        WaitForSummary(window);
        QCOMPARE(window->lbSummary->text(), QStringLiteral("Imported city Berlin Bus (number %1) of Berlin")
                                                .arg(CityId(Folders.userDb(), "Berlin Bus")));
        SameSummaryAsTheTool(window, "small", "en");
        Screenshot("en-add-city-summary", window);
        QTest::mouseClick(window->btnClose, Qt::LeftButton);
        QTRY_VERIFY(!FCities->AddCityWindow());

        FCities->RemoveCity(QStringLiteral("Berlin Bus"));
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = FCity->findChild<QMessageBox*>("msgRemoveCity")) && box->isVisible());
        QVERIFY2(box->text().startsWith(QStringLiteral("Remove the city “Berlin Bus”?")), qPrintable(box->text()));
        Screenshot("en-remove-city-question", box);
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Cities(Folders.userDb()).count("Berlin Bus"), 0U, 20000);
    }

    // With KESTROVA_IMPORT_TIMING=FEED, the time from Enter to the city in
    // the city window's list, for the figures of a large feed.
    void timeFromEnterToTheList()
    {
        const QByteArray feed = qgetenv("KESTROVA_IMPORT_TIMING");
        if (feed.isEmpty())
            QSKIP("set KESTROVA_IMPORT_TIMING to a feed to measure");
        OpenCityWindow();
        FCities->AddCity(QString::fromLocal8Bit(feed));
        TFrmAddCity* window = AddCityWindow();
        QVERIFY(window);
        window->edCity->setText(QStringLiteral("Timed City"));
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(window->edCity, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(ListedCities().contains(QStringLiteral("Timed City")), 600000);
        std::fprintf(stderr, "TIMING: Enter to the city in the list: %lld ms\n", static_cast<long long>(timer.elapsed()));
        QTest::mouseClick(window->btnClose, Qt::LeftButton);
    }
};

int main(int argc, char** argv)
{
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::setenv("TZ", "UTC", 1);
    Folders = MakeFolders();
    const bool root = ::geteuid() == 0;
    std::optional<test::OrdinaryUser> user;
    pid_t child = 0;
    if (root) {
        user = test::FindOrMakeOrdinaryUser();
        ShotDir = QString::fromStdString((Folders.home / "screenshots").string());
        GiveHome(Folders.home, *user);
        Folders.fullDisk = MakeFullDisk(Folders.home / "full-disk", *user);
        child = ::fork();
        if (child == 0)
            test::BecomeUser(*user);
    } else {
        fs::permissions(Folders.app, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    }
    if (!root || child == 0) {
        int status = 0;
        {
            TKestrovaScheme::Register();
            // The file window is Qt's own, whatever the desktop, so the test can type into it.
            QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
            QApplication app(argc, argv);
            ChooseViewGraphics();
            CityImportWindowTest test;
            status = QTest::qExec(&test, argc, argv);
        }
        if (root)
            ::_exit(status);
        fs::permissions(Folders.app, fs::perms::owner_all);
        fs::permissions(Folders.feeds / "locked.zip", fs::perms::owner_all);
        fs::remove_all(Folders.root);
        return status;
    }
    int raw = 0;
    ::waitpid(child, &raw, 0);
    if (!Folders.fullDisk.empty())
        ::umount2(Folders.fullDisk.c_str(), MNT_DETACH);
    std::error_code ec;
    fs::create_directories(KESTROVA_ARTEFACT_DIR, ec);
    for (const auto& shot : fs::directory_iterator(Folders.home / "screenshots", ec))
        fs::copy_file(shot.path(), fs::path(KESTROVA_ARTEFACT_DIR) / shot.path().filename(),
                      fs::copy_options::overwrite_existing, ec);
    fs::remove_all(Folders.root);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 1;
}

#include "CityImportWindowTest.moc"
