// The main window where no page file can be written (no runtime folder of
// the user's, and the temporary folder missing): pages reach the views from
// memory through the kestrova: scheme, styled and scripted as usual.

#include "base/AppPath.h"
#include "GuiFixture.h"
#include "PageScript.h"
#include "query/TBaseThread.h"
#include "shell/TFrmCity.h"
#include "shell/TFrmMain.h"
#include "shell/TIniOptions.h"
#include "bridge/TKestrovaScheme.h"
#include "shell/TQtDispatcher.h"
#include "support/TestDb.h"
#include "WindowTestMain.h"
#include "AppFolder.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include <filesystem>
#include <unistd.h>

using namespace kestrova;

class PageFallbackTest : public QObject {
    Q_OBJECT

    QTemporaryDir FApp;
    std::unique_ptr<test::TestDb> FDb;
    std::shared_ptr<TQtDispatcher> FDispatcher;
    std::unique_ptr<TFrmMain> FMain;
    std::unique_ptr<TFrmCity> FCity;

    QVariant Js(QWebEngineView* view, const QString& script) { return test::RunScript(view, script); }
    bool WaitPage(QWebEngineView* view, int command) { return test::WaitPage(*FMain, view, command, 30000); }

private slots:
    void initTestCase()
    {
        FDispatcher = std::make_shared<TQtDispatcher>();
        TBaseThread::SetMainDispatcher(FDispatcher);
        FDb = std::make_unique<test::TestDb>(std::string(test::TestDb::Schema()) + FixtureSql);
        test::FillAppFolder(FApp.path().toStdString(), FDb->Path());
        // The page files are made with the first view.
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(FApp.filePath("missing")));
        IniOptions() = TIniOptions();
        FMain = std::make_unique<TFrmMain>();
        FCity = std::make_unique<TFrmCity>(*FMain, FMain->Connection());
        FMain->SetCityWindow(FCity.get());
        FMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(FMain.get()));
    }

    void cleanupTestCase()
    {
        QTRY_COMPARE_WITH_TIMEOUT(FMain->RunningQueries(), 0, 30000);
        FCity.reset();
        FMain.reset();
        FDispatcher->Shutdown();
    }

    void pagesComeThroughTheScheme()
    {
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        QVERIFY(TKestrovaScheme::PageFiles()->Folder().isEmpty());
        QCOMPARE(Js(FMain->wb_BusLine, "location.protocol").toString(), QStringLiteral("kestrova:"));
        QVERIFY(Js(FMain->wb_BusLine, "document.styleSheets.length == 1 && document.styleSheets[0].cssRules.length > 0").toBool());
        // A link calls back into the program and the next page comes the same way.
        Js(FMain->wb_BusLine, "document.querySelector('.xl a').click();");
        QTRY_VERIFY_WITH_TIMEOUT(FMain->LastLoaded(FMain->wb_BusLine) == 2, 30000);
        QVERIFY(WaitPage(FMain->wb_BusLine, 2));
        QCOMPARE(Js(FMain->wb_BusLine, "document.querySelector('h3').textContent").toString(), QStringLiteral("思明区"));
        QCOMPARE(Js(FMain->wb_BusLine, "location.protocol").toString(), QStringLiteral("kestrova:"));
    }
};

int main(int argc, char** argv)
{
    return kestrova::test::RunWindowTest<PageFallbackTest>(argc, argv);
}

#include "PageFallbackTest.moc"
