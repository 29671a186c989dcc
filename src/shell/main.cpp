// Kestrova: the desktop program.

#include "base/AppPath.h"
#include "KestrovaVersion.h"
#include "threads/TBaseThread.h"
#include "update/TCheckUpdateThread.h"
#include "shell/HeapTuning.h"
#include "shell/TCityManager.h"
#include "shell/TFrmCity.h"
#include "shell/TFrmMain.h"
#include "update/TFrmUpdate.h"
#include "settings/TProgramSettings.h"
#include "bridge/TKestrovaScheme.h"
#include "shell/TQtDispatcher.h"
#include "shell/TQuitOnSignals.h"
#include "shell/TSingleInstance.h"
#include "shell/UiLanguage.h"
#include "shell/ViewGraphics.h"
#include "update/TUpdateUiProxy.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include <unistd.h>

namespace {

using namespace kestrova;

// The background update check, started first thing while the main window
// is made. The endpoint and the release signing key are settings (read at
// start with the others); with no endpoint there is no check and nothing is
// ever shown. The program keeps
// the checker until its end, stops it then and waits for its thread, so the
// thread never outlives what it uses (the client, the files, the libraries'
// state torn down at exit).
std::shared_ptr<TCheckUpdateThread> StartUpdateCheck(const TUpdateSettings& settings, TUpdateUi& ui)
{
    // An unreadable settings file left the endpoint empty: no check this time.
    if (settings.URL.empty())
        return {};
    auto checker = std::make_shared<TCheckUpdateThread>();
    checker->FreeOnTerminate = false;
    checker->DownLoadPath = settings.URL + "/UpdateApp.php?App=%s&ParentID=%d";
    checker->ParentID = 10;
    checker->PublicKey = settings.PublicKey;
    checker->MaxBytes = settings.MaxBytes;
    checker->LocalVersion = KESTROVA_VERSION;
    checker->Ui = &ui;
    checker->Start();
    return checker;
}

constexpr const char* Usage = R"(Usage: Kestrova [FEED]
       Kestrova --help | --version

Looks up the bus lines and stops of a city, and trips between two stops,
in a window.

  FEED        a GTFS transit feed (a zip file or a folder of its tables) to
              add as a city: the add-city window opens with it. When
              Kestrova already runs for this user and display, that program
              shows its window and takes the feed, and this start ends.
  --help      show this text and end
  --version   show the version and end

Settings: ~/.config/kestrova/Kestrova.ini ([General] Language=zh or en).
See kestrova(1), kestrova-import(1) and kestrova-query(1).
)";

// --help and --version answer on the terminal, with no window; -1 when
// the command line asks for neither.
int AnswerOnTheTerminal(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << Usage;
            return 0;
        }
        if (arg == "--version") {
            std::cout << "Kestrova " << KESTROVA_VERSION << "\n";
            return 0;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (const int status = AnswerOnTheTerminal(argc, argv); status >= 0)
        return status;
    TuneHeapForPages();
    // The engine's sandbox cannot run as root (CI, containers); only then is it off.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    TKestrovaScheme::Register();
    // Every setting, each file read once, before any window.
    const TProgramSettings settings = TProgramSettings::ReadProgramFiles();

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Kestrova"));
    app.setApplicationVersion(QStringLiteral(KESTROVA_VERSION));
    // Ties the window to its menu entry (taskbar icon and name) when installed.
    app.setDesktopFileName(QStringLiteral("org.kestrova.Kestrova"));
    // The language of the windows, pages and pictures, for this run.
    const TLanguage language = ChooseLanguage({}, settings.Options.Language(), ProcessEnvironment(), std::cerr, "kestrova");
    SetProgramLanguage(language);
    if (!InstallTranslation(language))
        std::cerr << "kestrova: the window texts of language '" << LanguageCode(language) << "' are missing\n";
    // "Kestrova FEED" (the file manager's "Open with") adds the feed's city
    // once the window is up. Qt has taken its own options out.
    QStringList feeds;
    for (const QString& arg : QApplication::arguments().mid(1)) {
        if (!arg.startsWith(QLatin1Char('-'))) {
            feeds << arg;
            break;
        }
    }
    // One program per user and display: a later start hands its feed (or
    // nothing) to the one running, which shows itself, and ends.
    TSingleInstance instance;
    if (instance.HandOverOrListen(feeds))
        return 0;
    ChooseViewGraphics();
    // A signal to end the program quits it as its close button would.
    TQuitOnSignals quitOnSignals;
    auto dispatcher = std::make_shared<TQtDispatcher>();
    TBaseThread::SetMainDispatcher(dispatcher);

    int status = 0;
    {
        TUpdateUiProxy updateUi;
        std::shared_ptr<TCheckUpdateThread> update;
        TFrmMain main(settings, [&] { update = StartUpdateCheck(settings.Update, updateUi); });
        TFrmCity city(main, main.Connection());
        main.SetCityWindow(&city);
        TCityManager cities(main, city);
        TFrmUpdate frmUpdate(QStringLiteral(KESTROVA_VERSION));
        frmUpdate.SetUpdate(update);
        frmUpdate.SetMainWindow(&main);
        updateUi.Window = &frmUpdate;
        main.show();
        for (const QString& feed : feeds)
            QTimer::singleShot(0, &cities, [&cities, feed] { cities.AddCity(feed); });
        QObject::connect(&instance, &TSingleInstance::argumentsReceived, &cities,
                         [&main, &cities](const QStringList& arguments) {
                             // The window comes to the front, out of the task bar if need be.
                             main.setWindowState(main.windowState() & ~Qt::WindowMinimized);
                             main.show();
                             main.raise();
                             main.activateWindow();
                             for (const QString& argument : arguments) {
                                 if (!argument.startsWith(QLatin1Char('-'))) {
                                     cities.AddCity(argument);
                                     break;
                                 }
                             }
                         });
        status = QApplication::exec();
        // A download in progress ends at once (its partial file goes, as at a
        // cancel); workers and the update check still running end without
        // reaching the windows; then the check's thread is waited for.
        if (update)
            update->Stop();
        dispatcher->Shutdown();
        if (update && !update->WaitFor(std::chrono::seconds(update->ExitTimeout()))) {
            // Never seen: a thread stuck past its exit time-out. Ending
            // without the exit handlers keeps them from tearing down what it
            // still uses.
            std::cerr << "Kestrova: the update check did not end in time\n";
            std::_Exit(status);
        }
    }
    return status;
}
