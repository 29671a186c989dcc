// Kestrova: the desktop program.

#include "TBaseThread.h"
#include "TFrmCity.h"
#include "TFrmMain.h"
#include "TIniOptions.h"
#include "TKestrovaScheme.h"
#include "TQtDispatcher.h"

#include <QApplication>

#include <unistd.h>

int main(int argc, char** argv)
{
    using namespace kestrova;
    // The engine's sandbox cannot run as root (CI, containers); only then is it off.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    TKestrovaScheme::Register();
    IniOptions(); // the settings object exists, with its defaults, before any window

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Kestrova"));
    auto dispatcher = std::make_shared<TQtDispatcher>();
    TBaseThread::SetMainDispatcher(dispatcher);

    int status = 0;
    {
        TFrmMain main;
        TFrmCity city(main, main.Connection());
        main.SetCityWindow(&city);
        main.show();
        status = QApplication::exec();
        // Workers still running finish without reaching the windows.
        dispatcher->Shutdown();
    }
    return status;
}
