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

} // namespace

int main(int argc, char** argv)
{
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
