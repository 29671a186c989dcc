// The desktop program driven for real: the main window and the city window
// on a fixture database in a temporary app folder, pages clicked through
// their own scripts.

#include "base/AppPath.h"
#include "widgets/ErrorReport.h"
#include "bridge/LoadHtmlIntoBrowser.h"
#include "threads/TBaseThread.h"
#include "query/TBus.h"
#include "bridge/TExternalContainer.h"
#include "MainWindows.h"
#include "update/TFrmUpdate.h"
#include "settings/TIniOptions.h"
#include "bridge/TKestrovaScheme.h"
#include "bridge/TNulWBContainer.h"
#include "shell/TQtDispatcher.h"
#include "shell/ViewGraphics.h"
#include "GuiFixture.h"
#include "PageScript.h"
#include "RealInput.h"
#include "WindowTestMain.h"
#include "AppFolder.h"
#include "support/TestDb.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <filesystem>
#include <unistd.h>

using namespace kestrova;

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FApp;
    std::unique_ptr<test::TestDb> FDb;
    std::shared_ptr<TQtDispatcher> FDispatcher;
    std::unique_ptr<TFrmMain> FMain;
    std::unique_ptr<TFrmCity> FCity;
    QStringList FErrors;
    QMap<int, int> FLoads; // command -> completions seen

    QString FAppDir; // the app folder of the current test, with a trailing "/"

    QString AppDir() const { return FAppDir; }

    // The app folder, by default the temporary folder itself; damage is SQL
    // run on the fixture database.
    void MakeAppFolder(const QString& folder = {}, const std::string& damage = {})
    {
        FAppDir = folder.isEmpty() ? FApp.path() + "/" : folder;
        const std::filesystem::path app = std::filesystem::u8path(FAppDir.toStdString());
        FDb = std::make_unique<test::TestDb>(std::string(test::TestDb::Schema()) + FixtureSql + damage);
        std::filesystem::create_directories(app);
        std::filesystem::remove_all(app / "Kestrova.ini"); // every test starts without settings
        test::FillAppFolder(app, FDb->Path());
    }

    void OpenWindows()
    {
        test::OpenMainWindows(FMain, FCity);
        connect(FMain.get(), &TFrmMain::pageLoaded, this, [this](int index) { ++FLoads[index]; });
        FMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(FMain.get()));
    }

    void CloseWindows()
    {
        // The program never closes its windows while their workers may still
        // complete (it stops the dispatcher first); the tests wait instead.
        if (FMain) {
            QElapsedTimer timer;
            timer.start();
            while (FMain->RunningQueries() > 0 && timer.elapsed() < 30000)
                QTest::qWait(10);
        }
        FCity.reset();
        FMain.reset();
    }

    // Waits until the view shows the page of the command, loaded and scripted.
    bool WaitPage(QWebEngineView* view, int command, int timeout = 20000)
    {
        return test::WaitPage(*FMain, view, command, timeout);
    }

    QVariant Js(QWebEngineView* view, const QString& script) { return test::RunScript(view, script); }

    // Runs a script that later sets window.kResult, and returns that text
    // (empty when none came within ten seconds).
    QString JsLater(QWebEngineView* view, const QString& script)
    {
        Js(view, "window.kResult = '';" + script);
        QElapsedTimer timer;
        timer.start();
        QString result;
        while (result.isEmpty() && timer.elapsed() < 10000) {
            QTest::qWait(20);
            result = Js(view, "window.kResult").toString();
        }
        return result;
    }

    // Waits for a completion of the command after a click.
    bool WaitLoad(int command, int before, int timeout = 20000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeout) {
            if (FLoads.value(command) > before)
                return true;
            QTest::qWait(20);
        }
        return false;
    }

    void Screenshot(const QString& name)
    {
        QDir().mkpath(KESTROVA_ARTEFACT_DIR);
        QTest::qWait(300);
        QWidget* window = FCity && FCity->isVisible() && name.startsWith("city") ? static_cast<QWidget*>(FCity.get())
                                                                                    : FMain.get();
        const QPixmap shot = window->screen()->grabWindow(0, window->x(), window->y(), window->width(), window->height());
        shot.save(QString(KESTROVA_ARTEFACT_DIR) + "/" + name + ".png");
    }

    // A thousand script calls over the three views and the city window, then
    // the wait until every worker has ended.
    void Burst()
    {
        Js(FMain->wb_BusLine, "for (var i = 0; i < 300; i++) window.external.DoViewSearchLine(i % 3 ? '路' : String(i));");
        Js(FMain->wb_BusStation, "for (var i = 0; i < 300; i++) i % 2 ? window.external.DoSearchStation('湖') : window.external.DoGJLetter('L');");
        Js(FMain->wb_BusHc, "for (var i = 0; i < 300; i++) window.external.DoViewHc('轮渡', i % 2 ? '湖滨南路' : '文灶');");
        Js(FCity->WebBrowser1, "for (var i = 0; i < 100; i++) window.external.DoChangeCity(i % 2 ? '厦门' : '泉州');");

        QElapsedTimer timer;
        timer.start();
        // Wait until the calls have arrived and every worker has ended.
        while (timer.elapsed() < 120000) {
            QTest::qWait(200);
            if (FMain->RunningQueries() == 0 && !FMain->BusyCursor())
                break;
        }
    }

    static long RssKiB()
    {
        QFile status("/proc/self/status");
        status.open(QIODevice::ReadOnly);
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').first().toLong();
        }
        return 0;
    }

    static bool Press(const QStringList& chord)
    {
        std::vector<std::string> keys;
        for (const QString& key : chord)
            keys.push_back(key.toStdString());
        return test::PressKeys(keys);
    }

    QString Click(const QString& selector) { return "document.querySelector(\"" + selector + "\").click();"; }

private slots:
    void initTestCase()
    {
        SetErrorReportHook([this](const QString& message) { FErrors << message; });
        FDispatcher = std::make_shared<TQtDispatcher>();
        TBaseThread::SetMainDispatcher(FDispatcher);
    }

    void init()
    {
        FErrors.clear();
        FLoads.clear();
        MakeAppFolder();
        OpenWindows();
    }

    void cleanup() { CloseWindows(); }

    void cleanupTestCase() { FDispatcher->Shutdown(); }

    void lineIndexAtShow()
    {
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        QCOMPARE(FMain->lbArea->text(), QStringLiteral("厦门"));
        QCOMPARE(Js(FMain->wb_BusLine, "document.title").toString(), QStringLiteral("公交查询（首页）"));
        QCOMPARE(Js(FMain->wb_BusLine, "document.querySelectorAll('.zd li').length").toInt(), 24);
        QCOMPARE(Js(FMain->wb_BusLine, "typeof window.external.DoViewHc").toString(), QStringLiteral("function"));
        QCOMPARE(Js(FMain->wb_BusLine, "typeof window.external.doLINEindex").toString(), QStringLiteral("function"));
        QCOMPARE(Js(FMain->wb_BusLine, "typeof window.external.Navigate").toString(), QStringLiteral("undefined"));
        // The stylesheet link resolved inside the app folder.
        QVERIFY(Js(FMain->wb_BusLine, "document.styleSheets.length > 0 && document.styleSheets[0].cssRules.length > 0").toBool());
        // The page came from a page file, not through the slower fallback.
        QVERIFY(Js(FMain->wb_BusLine, "location.protocol").toString() == QStringLiteral("file:"));
        Screenshot("lines-tab");
        QVERIFY(FErrors.isEmpty());
    }

    // The trip choice by keys: the picture-only search buttons have a name,
    // and Enter on a chosen stop finds the trips, as the button does.
    void tripChoiceByKeys()
    {
        FMain->btnBusHc->click();
        QVERIFY(WaitPage(FMain->wb_BusHc, 9));
        QCOMPARE(Js(FMain->wb_BusHc, "document.querySelector('.chaxun').getAttribute('aria-label')").toString(),
                 QStringLiteral("查询"));
        Js(FMain->wb_BusHc, "document.getElementById('_chufa').value='轮渡'; document.getElementById('_mudi').value='湖滨';"
                            "document.querySelector('.chaxun').click();");
        QVERIFY(WaitPage(FMain->wb_BusHc, 10));
        QCOMPARE(Js(FMain->wb_BusHc, "Array.from(document.querySelectorAll('button')).filter(b => "
                                     "!b.textContent.trim() && !b.getAttribute('aria-label')).length")
                     .toInt(),
                 0);
        Js(FMain->wb_BusHc, "document.getElementsByName('real_startstate')[0].checked = true;"
                            "var end = document.getElementsByName('real_endstate')[0]; end.checked = true; end.focus();");
        FMain->wb_BusHc->setFocus();
        QTest::keyClick(FMain->wb_BusHc->focusProxy() ? FMain->wb_BusHc->focusProxy() : FMain->wb_BusHc, Qt::Key_Return);
        QVERIFY(WaitPage(FMain->wb_BusHc, 11));
    }

    // City names in the header: whole while they fit (smaller when long),
    // else cut with "…", the whole name always the tool tip and the name a
    // screen reader says; Latin names in the header's sans-serif face.
    void headerShowsCityNamesWhole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("8 letters") << QStringLiteral("Lakeside");
        QTest::newRow("15 letters") << QStringLiteral("Staten Island B");
        QTest::newRow("25 letters") << QStringLiteral("Long Island Rail Road Eas");
        QTest::newRow("40 letters") << QStringLiteral("Metropolitan Transportation Authority NY");
        QTest::newRow("2 Chinese") << QStringLiteral("厦门");
        QTest::newRow("8 Chinese") << QStringLiteral("纽约大都会运输署");
    }

    void headerShowsCityNamesWhole()
    {
        QFETCH(QString, name);
        FMain->ShowCityName(name);
        QLabel* label = FMain->lbArea;
        const QString shown = label->text();
        QVERIFY2(shown == name || (shown.endsWith(QChar(0x2026)) && name.startsWith(shown.chopped(1))), qPrintable(shown));
        QVERIFY(QFontMetrics(label->font()).horizontalAdvance(shown) <= label->width());
        QVERIFY(label->font().pixelSize() >= 11);
        QCOMPARE(label->toolTip(), name);
        QCOMPARE(label->accessibleName(), name);
        // Names as short as the ones the program ships keep the full size.
        if (name.size() <= 4 && name.front().script() == QChar::Script_Han)
            QCOMPARE(label->font().pixelSize(), 16);
        if (name.front().script() == QChar::Script_Latin)
            QVERIFY(!label->font().families().front().contains(QStringLiteral("Serif")));
        Screenshot(QStringLiteral("header-%1").arg(QString(QTest::currentDataTag()).replace(' ', '-')));
    }

    // The virtual display draws OpenGL on the processor: the views draw in
    // software there, and the pages above showed that way.
    void viewsDrawInSoftwareOnVirtualDisplay()
    {
        QCOMPARE(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
    }

    void softwareRenderers_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<bool>("software");
        QTest::newRow("llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << true;
        QTest::newRow("softpipe") << "Softpipe" << true;
        QTest::newRow("old Mesa") << "Software Rasterizer" << true;
        QTest::newRow("virtual machine without 3D") << "Microsoft Basic Render Driver" << true;
        QTest::newRow("Intel") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << false;
        QTest::newRow("AMD") << "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)" << false;
        QTest::newRow("NVIDIA") << "NVIDIA GeForce GTX 1650/PCIe/SSE2" << false;
        QTest::newRow("virgl") << "virgl (Intel(R) UHD Graphics 620)" << false;
    }

    void softwareRenderers()
    {
        QFETCH(QString, renderer);
        QFETCH(bool, software);
        QCOMPARE(IsSoftwareRenderer(renderer.toStdString()), software);
    }

    void pageScripts_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("check");

        QTest::newRow("area link") << "line" << 1 << Click(".xl a") << "line" << 2
                                   << "document.querySelector('h3').textContent == '思明区'";
        QTest::newRow("letter link") << "line" << 1 << Click(".zd li:nth-child(12) a") << "station" << 8
                                     << "document.querySelectorAll('.zimu a').length == 2";
        QTest::newRow("line search button")
            << "line" << 1 << "document.getElementById('_line').value='路';" + Click(".chaxun") << "line" << 4
            << "document.querySelectorAll('.fangan h3').length == 3";
        QTest::newRow("line search enter")
            << "line" << 1
            << "var i=document.getElementById('_line'); i.value='3'; i.dispatchEvent(new KeyboardEvent('keydown', {keyCode: 13, bubbles: true}));"
            << "line" << 4 << "document.querySelector('.fangan h3').textContent == '3路'";
        QTest::newRow("number argument arrives as text")
            << "line" << 1 << "window.external.DoViewSearchLine(3);" << "line" << 4
            << "document.querySelector('.fangan h3').textContent == '3路'";
        QTest::newRow("stop search enter")
            << "station" << 5
            << "var i=document.getElementById('_station'); i.value='湖'; i.dispatchEvent(new KeyboardEvent('keydown', {keyCode: 13, bubbles: true}));"
            << "station" << 7 << "document.querySelector('.nofound span').textContent == '1'";
        QTest::newRow("stop search button")
            << "station" << 5 << "document.getElementById('_station').value='文';" + Click(".chaxun") << "station" << 7
            << "document.querySelectorAll('.nofound a').length == 1";
        QTest::newRow("trip search enter with empty departure")
            << "hc" << 9
            << "var i=document.getElementById('_mudi'); i.value='湖'; i.dispatchEvent(new KeyboardEvent('keydown', {keyCode: 13, bubbles: true}));"
            << "hc" << 10 << "document.getElementsByName('real_startstate').length == 6"; // an empty departure matches every stop
        QTest::newRow("trip choice by button")
            << "hc" << 9 << "document.getElementById('_chufa').value='轮'; document.getElementById('_mudi').value='湖';" + Click(".chaxun")
            << "hc" << 10 << "document.getElementsByName('real_startstate').length == 1";
    }

    void pageScripts()
    {
        QFETCH(QString, view);
        QFETCH(int, start);
        QFETCH(QString, script);
        QFETCH(QString, target);
        QFETCH(int, command);
        QFETCH(QString, check);
        const auto pick = [this](const QString& name) {
            return name == "line" ? FMain->wb_BusLine : name == "station" ? FMain->wb_BusStation : FMain->wb_BusHc;
        };
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        if (view == "station")
            FMain->btnBusStation->click();
        if (view == "hc")
            FMain->btnBusHc->click();
        QVERIFY(WaitPage(pick(view), start));
        const int before = FLoads.value(command);
        Js(pick(view), script);
        QVERIFY(WaitLoad(command, before));
        QVERIFY(WaitPage(pick(target), command));
        QVERIFY2(Js(pick(target), check).toBool(), qPrintable(check));
    }

    void stopLinkSwitchesTabAndHighlights()
    {
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        Js(FMain->wb_BusLine, Click(".xl a"));
        QVERIFY(WaitPage(FMain->wb_BusLine, 2));
        Js(FMain->wb_BusLine, Click(".xl li a")); // the line link of the area page
        QVERIFY(WaitPage(FMain->wb_BusLine, 3));
        // The remark is cleaned and inserted as markup.
        QCOMPARE(Js(FMain->wb_BusLine, "document.querySelector('.fangan p').textContent").toString(), QStringLiteral("票价<1元"));
        // The stop with an apostrophe, ampersand and less-than sign goes
        // through its link to the bridge and back unchanged.
        Js(FMain->wb_BusLine, "document.querySelectorAll('.gongjxl a')[1].click();");
        QVERIFY(WaitPage(FMain->wb_BusStation, 6));
        QCOMPARE(FMain->pg_Bus->currentWidget(), FMain->ts_BusStation);
        QCOMPARE(Js(FMain->wb_BusStation, "document.querySelectorAll('.Highlight').length").toInt(), 2);
        QCOMPARE(Js(FMain->wb_BusStation, "document.querySelector('.Highlight a').textContent").toString(),
                 QStringLiteral("O'Neil & <Co>"));
        QCOMPARE(FLoads.value(5), 0); // the flag kept the stop index away
        Screenshot("stops-tab");
    }

    // A sheet once opened stays shown beneath the front one, out of reach of
    // the mouse and the keyboard; a sheet never opened stays hidden. The
    // browser of an opened sheet is never told it is hidden, not even for a
    // moment while the tabs change.
    void openedSheetsStayBeneath()
    {
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        QVERIFY(!FMain->ts_BusStation->isVisible());
        FMain->btnBusStation->click();
        QVERIFY(WaitPage(FMain->wb_BusStation, 5));
        QStringList hidden;
        QObject watching; // ends the connections with this function
        for (QWebEngineView* view : {FMain->wb_BusLine, FMain->wb_BusStation}) {
            connect(view->page(), &QWebEnginePage::visibleChanged, &watching, [&hidden, view](bool visible) {
                if (!visible)
                    hidden << view->objectName();
            });
        }
        FMain->btnBusLine->click();
        QCOMPARE(FMain->pg_Bus->currentWidget(), FMain->ts_BusLine);
        const auto check = [this](QWidget* front, QWidget* beneath) {
            QVERIFY(front->isVisible() && front->isEnabled());
            QVERIFY(beneath->isVisible() && !beneath->isEnabled());
            QVERIFY(!FMain->ts_BusHc->isVisible());
            QWidget* under = FMain->pg_Bus->childAt(FMain->pg_Bus->rect().center());
            QVERIFY(under && front->isAncestorOf(under));
            // Tab goes round the window without stopping in the sheet beneath.
            for (QWidget* w = FMain->lbChange->nextInFocusChain(); w != FMain->lbChange; w = w->nextInFocusChain()) {
                if (beneath->isAncestorOf(w))
                    QVERIFY2(!w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus), qPrintable(w->objectName()));
            }
        };
        check(FMain->ts_BusLine, FMain->ts_BusStation);
        if (QTest::currentTestFailed())
            return;
        Screenshot("lines-over-opened-stops");
        FMain->btnBusStation->click();
        check(FMain->ts_BusStation, FMain->ts_BusLine);
        FMain->btnBusLine->click();
        QCOMPARE(hidden, QStringList());
    }

    void tripPages_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("check");
        QTest::newRow("direct") << "轮渡" << "文灶" << "document.querySelector('.hcResult b').textContent == '直达方案'";
        QTest::newRow("one change") << "轮渡" << "湖滨南路" << "document.querySelector('.hcResult b').textContent == '转车方案'";
        QTest::newRow("none") << "轮渡" << "江头" << "document.querySelectorAll('.wuhc p').length == 2";
    }

    void tripPages()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, check);
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        FMain->btnBusHc->click();
        QVERIFY(WaitPage(FMain->wb_BusHc, 9));
        Js(FMain->wb_BusHc, "document.getElementById('_chufa').value='" + from + "'; document.getElementById('_mudi').value='"
                                + to + "';" + Click(".chaxun"));
        QVERIFY(WaitPage(FMain->wb_BusHc, 10));
        // "换乘" calls the page's own DoViewHc spelling with the checked pair.
        Js(FMain->wb_BusHc, Click("button[onclick='getradio()']"));
        QVERIFY(WaitPage(FMain->wb_BusHc, 11));
        QVERIFY2(Js(FMain->wb_BusHc, check).toBool(), qPrintable(check));
        QVERIFY(FMain->wb_BusHc->isEnabled());
        QVERIFY(!FMain->RzAnimator1->isVisible());
        QVERIFY(!FMain->BusyCursor());
        if (QTest::currentDataTag() == QLatin1String("one change"))
            Screenshot("transfers-tab");
    }

    void enterWithEmptyBoxCallsNothing()
    {
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        Js(FMain->wb_BusLine, "var i=document.getElementById('_line'); i.value=''; i.dispatchEvent(new KeyboardEvent('keydown', {keyCode: 13, bubbles: true}));");
        QTest::qWait(500);
        QCOMPARE(FLoads.value(4), 0);
    }

    void stopsIndexFlag()
    {
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        FMain->btnBusStation->click();
        QVERIFY(WaitLoad(5, 0));
        FMain->btnBusLine->click();
        FMain->btnBusStation->click();
        QTest::qWait(300);
        QCOMPARE(FLoads.value(5), 1);
        // After a change of city the next click asks again.
        FMain->SetCity("泉州");
        QVERIFY(WaitLoad(1, 1));
        FMain->btnBusStation->click();
        QVERIFY(WaitLoad(5, 1));
        QCOMPARE(FMain->pg_Bus->currentWidget(), FMain->ts_BusStation);
    }

    void tripBusySigns()
    {
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        auto& external = FMain->External(FMain->wb_BusHc);
        const auto result = external.InvokeByName("DoViewHc", {"轮渡", "湖滨南路"});
        QCOMPARE(result.code, TMyExternal::S_OK);
        // Nothing has completed yet: the event loop has not run.
        QVERIFY(!FMain->wb_BusHc->isEnabled());
        QVERIFY(FMain->RzAnimator1->isVisible());
        QVERIFY(FMain->BusyCursor());
        QVERIFY(WaitLoad(11, 0));
        QVERIFY(FMain->wb_BusHc->isEnabled());
        QVERIFY(!FMain->RzAnimator1->isVisible());
        QVERIFY(!FMain->BusyCursor());
    }

    void outOfRangeCompletionsOnlyResetTheCursor()
    {
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        for (const int index : {0, 12}) {
            FMain->SetBusyCursor();
            FMain->SetBusyCursor();
            auto bus = TBus::Create(FMain->Connection());
            FMain->DoBusEnd(*bus, static_cast<TCommand>(index), "<p>never shown</p>");
            QVERIFY(!FMain->BusyCursor());
            QVERIFY(QApplication::overrideCursor() == nullptr);
        }
        QCOMPARE(FMain->LastLoaded(FMain->wb_BusLine), 1);
    }

    // Once the choice is saved, a later step that fails (a tab picture
    // gone) is reported, and the change is completed all the same: the new
    // city's line index, and the stops and transfers tabs made again for it.
    void aFailureAfterTheSaveCompletesTheChange()
    {
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        FMain->btnBusStation->click();
        QVERIFY(WaitLoad(5, 0));
        FMain->btnBusHc->click();
        QVERIFY(WaitLoad(9, 0));
        QFile::remove(AppDir() + "Images/xianlu_on.bmp");
        const int before = FLoads.value(1);
        const auto result = FMain->External(FMain->wb_BusHc).InvokeByName("DoChangeCity", {"泉州"});
        QCOMPARE(result.code, TMyExternal::S_OK);
        QCOMPARE(FErrors.size(), 1);
        QVERIFY(FErrors.first().contains("xianlu_on.bmp"));
        QCOMPARE(FMain->lbArea->text(), QStringLiteral("泉州"));
        QCOMPARE(IniOptions().CityID(), 421);
        QCOMPARE(FMain->pg_Bus->currentWidget(), FMain->ts_BusLine);
        QVERIFY(WaitLoad(1, before));
        QTRY_VERIFY_WITH_TIMEOUT(Js(FMain->wb_BusLine, "document.body.textContent").toString().contains(QStringLiteral("鲤城区")), 20000);
        FMain->btnBusStation->click();
        QVERIFY(WaitLoad(5, 1));
        FMain->btnBusHc->click();
        QVERIFY(WaitLoad(9, 1));
    }

    void cityWindowChangesTheCity()
    {
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        FMain->lbChangeClick();
        QVERIFY(QTest::qWaitForWindowExposed(FCity.get()));
        QTRY_VERIFY_WITH_TIMEOUT(Js(FCity->WebBrowser1, "document.querySelectorAll('.cityin tr').length").toInt() == 2, 20000);
        QCOMPARE(Js(FCity->WebBrowser1, "document.querySelectorAll('.cityin a').length").toInt(), 4);
        Screenshot("city-window");
        const int before = FLoads.value(1);
        Js(FCity->WebBrowser1, "document.querySelectorAll('.cityin a')[2].click();"); // "Tom's & Co"
        QVERIFY(WaitLoad(1, before));
        QCOMPARE(FMain->lbArea->text(), QStringLiteral("Tom's & Co"));
        QCOMPARE(IniOptions().CityID(), 430);
        QTRY_VERIFY(!FCity->isVisible());
        Js(FCity->WebBrowser1, "1");
        // A second start reads the city back.
        CloseWindows();
        OpenWindows();
        QCOMPARE(FMain->lbArea->text(), QStringLiteral("Tom's & Co"));
        QCOMPARE(IniOptions().CityID(), 430);
        FMain->SetCity("泉州");
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        QTRY_VERIFY_WITH_TIMEOUT(Js(FMain->wb_BusLine, "document.querySelector('.xl a') && document.querySelector('.xl a').textContent").toString() == QStringLiteral("鲤城区"), 20000);
    }

    // A page's own script may call window.external while the page is still
    // being read, before its load event: the calls arrive, in order, with
    // their arguments as text, and each gets its own reply.
    void callsWhileThePageIsRead()
    {
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        QList<QPair<QString, QStringList>> calls;
        QObject watching; // ends the connection with this function
        connect(&FMain->External(FMain->wb_BusStation), &TMyExternal::called, &watching,
                [&calls](const QString& name, const QStringList& args) { calls.append({name, args}); });
        auto* site = qobject_cast<TNulWBContainer*>(FMain->wb_BusStation->page());
        QSignalSpy errors(site, &TNulWBContainer::scriptError);
        const int before = FLoads.value(8);
        LoadHtmlIntoBrowser(*FMain->wb_BusStation,
                            "<meta charset='utf-8'><script>window.external.doGJletter('B');"
                            "window.external.DoSearchStation(7, 8); window.external.DoGJLetter('湖');</script><p>x</p>");
        QTRY_COMPARE_WITH_TIMEOUT(calls.size(), 3, 10000);
        QCOMPARE(calls[0], (QPair<QString, QStringList>{"doGJletter", {"B"}}));
        QCOMPARE(calls[1], (QPair<QString, QStringList>{"DoSearchStation", {"7", "8"}}));
        QCOMPARE(calls[2], (QPair<QString, QStringList>{"DoGJLetter", {"湖"}}));
        // The call with a parameter too many failed, as a script error of the page.
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 10000);
        QVERIFY2(errors.first().first().toString().contains("Invalid number of parameters"),
                 qPrintable(errors.first().first().toString()));
        QVERIFY(WaitLoad(8, before));
    }

    void largePageLoads()
    {
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        std::string page = "<html><body><div id='x'>";
        page += std::string(6 * 1024 * 1024, 'a');
        page += "</div></body></html>";
        LoadHtmlIntoBrowser(*FMain->wb_BusStation, page);
        // Generous: under the sanitizers on a busy machine this takes long.
        QTRY_VERIFY_WITH_TIMEOUT(Js(FMain->wb_BusStation, "document.getElementById('x') ? document.getElementById('x').textContent.length : 0").toInt() == 6 * 1024 * 1024, 120000);
        const auto* site = qobject_cast<TNulWBContainer*>(FMain->wb_BusStation->page());
        const QString large = site->ExpectedUrl().toLocalFile();
        QVERIFY(QFile::exists(large));
        LoadHtmlIntoBrowser(*FMain->wb_BusStation, "");
        QTRY_VERIFY_WITH_TIMEOUT(Js(FMain->wb_BusStation, "document.body ? document.body.innerHTML.length : 0").toInt() == 0, 20000);
        QVERIFY(!QFile::exists(large)); // only the page shown is kept
    }

    void missingTabPicture()
    {
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        QFile::remove(AppDir() + "Images/zhandian.bmp");
        FMain->btnBusStation->click();
        QCOMPARE(FMain->pg_Bus->currentWidget(), FMain->ts_BusStation);
        QCOMPARE(FErrors.size(), 1);
        QVERIFY(FErrors.first().contains("zhandian.bmp"));
        QTest::qWait(300);
        QCOMPARE(FLoads.value(5), 0);
        QCOMPARE(FMain->wb_BusStation->property("Tag").toInt(), 0);
        // A script call of that tab fails with the same message, visible to the page as a script error.
        const auto result = FMain->External(FMain->wb_BusLine).InvokeByName("DoGJLetter", {"A"});
        QCOMPARE(result.code, TMyExternal::E_UNEXPECTED);
        QVERIFY(QString::fromStdString(result.message).contains("zhandian.bmp"));
        auto* site = qobject_cast<TNulWBContainer*>(FMain->wb_BusLine->page());
        QSignalSpy errors(site, &TNulWBContainer::scriptError);
        Js(FMain->wb_BusLine, "window.external.DoGJLetter('A');");
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 10000);
        QVERIFY(errors.first().first().toString().contains("zhandian.bmp"));
    }

    void missingDatabase()
    {
        CloseWindows();
        QFile::remove(AppDir() + "data/Kestrova.db");
        FErrors.clear();
        OpenWindows();
        QCOMPARE(FErrors.size(), 1);
        QVERIFY(FErrors.first().contains("Kestrova.db"));
        QTest::qWait(300);
        FMain->btnBusStation->click();
        FMain->btnBusHc->click();
        FMain->lbChangeClick();
        QTest::qWait(300);
        QCOMPARE(FMain->pg_Bus->currentWidget(), FMain->ts_BusHc);
        QVERIFY(FErrors.size() >= 2); // the city window cannot list cities either
    }

    // Names from the data show as text in every kind of page, reach the
    // bridge unchanged when clicked, and never run as script.
    void hostileNamesStayText()
    {
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        IniOptions().SetCityID(450);
        const QStringList stops = {"</script><script>window.__pwned=1</script>", "\"dq\" 'sq' \\back\\slash",
                                   "line\nbreak\rcr", "javascript:window.__pwned=2",
                                   "<img src=x onerror=\"window.__pwned=3\">", "&amp; &lt;b&gt; &#39;"};
        QList<QPair<QString, QStringList>> calls;
        for (QWebEngineView* view : {FMain->wb_BusLine, FMain->wb_BusStation, FMain->wb_BusHc})
            connect(&FMain->External(view), &TMyExternal::called, this,
                    [&calls](const QString& name, const QStringList& args) { calls.append({name, args}); });
        const auto clickAll = [&](QWebEngineView* view, const QString& selector) {
            calls.clear();
            const int n = Js(view, "document.querySelectorAll(\"" + selector + "\").length").toInt();
            // All in one go: the first click's page would replace this one.
            Js(view, QStringLiteral("document.querySelectorAll(\"%1\").forEach(a => a.click());").arg(selector));
            QElapsedTimer timer;
            timer.start();
            while (calls.size() < n && timer.elapsed() < 10000)
                QTest::qWait(10);
            QStringList args;
            for (const auto& call : calls)
                args << call.second.value(0);
            return args;
        };
        const auto safe = [&](QWebEngineView* view) {
            return Js(view, "typeof window.__pwned").toString() == QStringLiteral("undefined");
        };

        // Stop search: every name as link text and as the argument of its link.
        auto& stations = FMain->External(FMain->wb_BusStation);
        stations.InvokeByName("DoSearchStation", {""});
        QVERIFY(WaitPage(FMain->wb_BusStation, 7));
        QVERIFY(safe(FMain->wb_BusStation));
        QCOMPARE(Js(FMain->wb_BusStation, "Array.from(document.querySelectorAll('.nofound a')).map(a => a.textContent)").toStringList(), stops);
        QCOMPARE(clickAll(FMain->wb_BusStation, ".nofound a"), stops);
        QTRY_COMPARE_WITH_TIMEOUT(FMain->RunningQueries(), 0, 20000);

        // Letter page and station page (highlight by the exact name).
        stations.InvokeByName("DoGJLetter", {"A"});
        QVERIFY(WaitPage(FMain->wb_BusStation, 8));
        QVERIFY(safe(FMain->wb_BusStation));
        QCOMPARE(clickAll(FMain->wb_BusStation, ".zimu a"), stops);
        QTRY_COMPARE_WITH_TIMEOUT(FMain->RunningQueries(), 0, 20000);
        for (const QString& stop : stops) {
            const int before = FLoads.value(6);
            stations.InvokeByName("DoViewStation", {stop.toStdString()});
            QVERIFY(WaitLoad(6, before));
            QVERIFY(WaitPage(FMain->wb_BusStation, 6));
            QVERIFY(safe(FMain->wb_BusStation));
            QCOMPARE(Js(FMain->wb_BusStation, "document.querySelector('.Highlight a').textContent").toString(), stop);
        }

        // Lines: area link, the area page's line links, line headings, the typed search text.
        auto& lines = FMain->External(FMain->wb_BusLine);
        const int indexes = FLoads.value(1);
        lines.InvokeByName("DoLineIndex", {});
        QVERIFY(WaitLoad(1, indexes));
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        QVERIFY(safe(FMain->wb_BusLine));
        QCOMPARE(clickAll(FMain->wb_BusLine, ".xl a"), QStringList{"\"><svg onload=\"window.__pwned=4\">"});
        QVERIFY(WaitPage(FMain->wb_BusLine, 2));
        const QStringList lineNames = {"<b onmouseover=\"window.__pwned=5\">7路</b>", "it's \"x\" \\"};
        QCOMPARE(clickAll(FMain->wb_BusLine, ".xl li a"), lineNames);
        QTRY_COMPARE_WITH_TIMEOUT(FMain->RunningQueries(), 0, 20000);
        lines.InvokeByName("DoViewSearchLine", {""});
        QVERIFY(WaitPage(FMain->wb_BusLine, 4));
        QVERIFY(safe(FMain->wb_BusLine));
        QCOMPARE(Js(FMain->wb_BusLine, "Array.from(document.querySelectorAll('.fangan h3')).map(h => h.textContent)").toStringList(), lineNames);
        // A remark keeps its formatting; its other markup shows as text.
        QCOMPARE(Js(FMain->wb_BusLine, "document.querySelector('.fangan p b').textContent").toString(), QStringLiteral("ok"));
        QCOMPARE(Js(FMain->wb_BusLine, "document.querySelectorAll('.fangan p img, .fangan p script').length").toInt(), 0);
        const int searches = FLoads.value(4);
        lines.InvokeByName("DoViewSearchLine", {"</h2><script>window.__pwned=6</script>"});
        QVERIFY(WaitLoad(4, searches));
        QVERIFY(WaitPage(FMain->wb_BusLine, 4));
        QVERIFY(safe(FMain->wb_BusLine));
        QCOMPARE(Js(FMain->wb_BusLine, "document.querySelector('.fangan h2 b').textContent").toString(),
                 QStringLiteral(" </h2><script>window.__pwned=6</script> "));

        // Trips: radio values, the typed texts, and the plan links.
        auto& trips = FMain->External(FMain->wb_BusHc);
        trips.InvokeByName("DoSearchHC", {"", "&"});
        QVERIFY(WaitPage(FMain->wb_BusHc, 10));
        QVERIFY(safe(FMain->wb_BusHc));
        QCOMPARE(Js(FMain->wb_BusHc, "Array.from(document.getElementsByName('real_startstate')).map(r => r.value)").toStringList(), stops);
        calls.clear();
        Js(FMain->wb_BusHc, Click("button[onclick='getradio()']"));
        QTRY_COMPARE_WITH_TIMEOUT(calls.size(), 1, 10000);
        QCOMPARE(calls.first().second, (QStringList{stops.first(), stops.last()}));
        QVERIFY(WaitPage(FMain->wb_BusHc, 11));
        QVERIFY(safe(FMain->wb_BusHc));
        QCOMPARE(clickAll(FMain->wb_BusHc, ".hcResult a"), (QStringList{stops.first(), lineNames.last(), stops.last()}));
        QTRY_COMPARE_WITH_TIMEOUT(FMain->RunningQueries(), 0, 20000);

        // The city window.
        FMain->lbChangeClick();
        QTRY_VERIFY_WITH_TIMEOUT(Js(FCity->WebBrowser1, "document.querySelectorAll('.cityin a').length").toInt() == 4, 20000);
        QVERIFY(safe(FCity->WebBrowser1));
        calls.clear();
        connect(&qobject_cast<TExternalContainer*>(FCity->WebBrowser1->page())->External(), &TMyExternal::called, this,
                [&calls](const QString& name, const QStringList& args) { calls.append({name, args}); });
        const int before = FLoads.value(1);
        Js(FCity->WebBrowser1, "document.querySelectorAll('.cityin a')[3].click();");
        QTRY_COMPARE_WITH_TIMEOUT(calls.size(), 1, 10000);
        QCOMPARE(calls.first().second.value(0), QStringLiteral("</script><img src=x onerror=\"window.__pwned=9\">"));
        QVERIFY(WaitLoad(1, before));
        // The whole name in the tool tip (the header may cut a long one).
        QCOMPARE(FMain->lbArea->toolTip(), calls.first().second.value(0));
        QVERIFY(calls.first().second.value(0).startsWith(FMain->lbArea->text().chopped(1)));
        QCOMPARE(FMain->lbArea->textFormat(), Qt::PlainText); // never read as markup
    }

    // A burst of a thousand script calls over the three tabs and the city
    // window: everything completes, the cursor comes back, and every view
    // shows the page of its last completion.
    void burstOfScriptCalls()
    {
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        FMain->btnBusStation->click();
        QVERIFY(WaitPage(FMain->wb_BusStation, 5));
        FMain->btnBusHc->click();
        QVERIFY(WaitPage(FMain->wb_BusHc, 9));
        FMain->lbChangeClick();
        QTRY_VERIFY_WITH_TIMEOUT(Js(FCity->WebBrowser1, "document.querySelectorAll('.cityin a').length").toInt() == 4, 20000);

        // Three bursts: memory after the third is about what it was after the first.
        long rssAfterFirst = 0;
        for (int round = 0; round < 3; ++round) {
            Burst();
            if (round == 0)
                rssAfterFirst = RssKiB();
        }
        QVERIFY2(RssKiB() - rssAfterFirst < 100 * 1024, qPrintable(QString::number(RssKiB() - rssAfterFirst)));
        QTest::qWait(500);
        QCOMPARE(FMain->RunningQueries(), 0);
        QVERIFY(!FMain->BusyCursor());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        // The transfers view is no longer busy (its sheet lies beneath the
        // lines sheet, which the change of city brought to the front).
        QVERIFY(FMain->wb_BusHc->isEnabledTo(FMain->ts_BusHc));
        QVERIFY(!FMain->RzAnimator1->isVisible());
        QCOMPARE(IniOptions().CityID(), 420); // the last change was to 厦门
        for (QWebEngineView* view : {FMain->wb_BusLine, FMain->wb_BusStation, FMain->wb_BusHc}) {
            const auto* site = qobject_cast<TNulWBContainer*>(view->page());
            // Compared as URLs: the page's own spelling of a file URL is escaped.
            QTRY_COMPARE_WITH_TIMEOUT(QUrl(Js(view, "document.readyState == 'complete' ? document.URL : ''").toString()),
                                      site->ExpectedUrl(), 20000);
        }
    }

    // An unreadable settings file (here a folder of that name; a file without
    // read permission fails the same load) is reported, and the program runs
    // on the default city with every page served and scripted.
    void unreadableSettingsRunOnDefaults()
    {
        CloseWindows();
        QVERIFY(QDir().mkpath(AppDir() + "Kestrova.ini"));
        FErrors.clear();
        OpenWindows();
        QCOMPARE(FErrors.size(), 1);
        QVERIFY(FErrors.first().contains("Kestrova.ini"));
        QCOMPARE(FMain->lbArea->text(), QStringLiteral("厦门"));
        QCOMPARE(IniOptions().CityID(), 420);
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        QCOMPARE(Js(FMain->wb_BusLine, "document.querySelectorAll('.xl a').length").toInt(), 2); // the areas of 420
        FMain->btnBusHc->click();
        QVERIFY(WaitPage(FMain->wb_BusHc, 9));
        QCOMPARE(Js(FMain->wb_BusHc, "typeof window.external.DoViewHc").toString(), QStringLiteral("function"));
        FMain->lbChangeClick();
        QTRY_VERIFY_WITH_TIMEOUT(Js(FCity->WebBrowser1, "document.querySelectorAll('.cityin a').length").toInt() == 4, 20000);
    }

    // A page reads its stylesheet and pictures from the app folder, and no
    // other file: neither by a link nor, the app folder's neither, by script.
    void pagesReadOnlyAppFiles()
    {
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        FMain->btnBusStation->click();
        QVERIFY(WaitPage(FMain->wb_BusStation, 5));
        QTemporaryDir outside;
        for (const QString& path : {outside.filePath("outside.css"), AppDir() + "data/extra.css"}) {
            QFile css(path);
            QVERIFY(css.open(QIODevice::WriteOnly));
            css.write("body { color: rgb(1, 2, 3) !important; }");
        }
        const auto link = [this](const QString& path) {
            const QString url = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
            return JsLater(FMain->wb_BusLine,
                           "var l = document.createElement('link'); l.rel = 'stylesheet'; l.href = '" + url + "';"
                           "l.onload = l.onerror = function () { window.kResult = getComputedStyle(document.body).color; };"
                           "document.head.appendChild(l);");
        };
        const QString applied = QStringLiteral("rgb(1, 2, 3)");
        const QString before = link(outside.filePath("outside.css"));
        QVERIFY(!before.isEmpty());
        QVERIFY(before != applied);
        QCOMPARE(link(AppDir() + "data/extra.css"), applied);

        const auto read = [this](const QUrl& url) {
            return JsLater(FMain->wb_BusLine,
                           "var x = new XMLHttpRequest();"
                           "x.onload = function () { window.kResult = 'read ' + x.responseText.length; };"
                           "x.onerror = function () { window.kResult = 'refused'; };"
                           "try { x.open('GET', '" + url.toString(QUrl::FullyEncoded) + "'); x.send(); }"
                           "catch (e) { window.kResult = 'refused'; }");
        };
        const auto* stations = qobject_cast<TNulWBContainer*>(FMain->wb_BusStation->page());
        QCOMPARE(read(QUrl::fromLocalFile(AppDir() + "data/style.css")), QStringLiteral("refused"));
        QCOMPARE(read(stations->ExpectedUrl()), QStringLiteral("refused"));
        QCOMPARE(read(QUrl("data:text/plain,abc")), QStringLiteral("read 3")); // the probe itself works
    }

    // A view that never got a host site still shows the pages it is given.
    void loaderServesAViewWithoutHostSite()
    {
        QWebEngineView bare;
        bare.resize(300, 200);
        bare.show();
        LoadHtmlIntoBrowser(bare, "<meta charset='utf-8'><p id='x'>文灶</p>");
        QTRY_COMPARE_WITH_TIMEOUT(Js(&bare, "document.getElementById('x') ? document.getElementById('x').textContent : ''").toString(),
                                  QStringLiteral("文灶"), 20000);
        QCOMPARE(Js(&bare, "typeof window.external.DoLineIndex").toString(), QStringLiteral("undefined"));
        // The next load goes through the same neutral site.
        LoadHtmlIntoBrowser(bare, "<p id='y'>2</p>");
        QTRY_COMPARE_WITH_TIMEOUT(Js(&bare, "document.getElementById('y') ? 1 : 0").toInt(), 1, 20000);
    }

    // A trip lookup that fails on the database ends its busy signs the way a
    // completion would and is reported in the standard error box.
    void failedTripLookupLeavesViewsUsable()
    {
        CloseWindows();
        MakeAppFolder({}, "update station set buses = 'zz|' where sid = 13;"); // 湖滨南路 names no line
        SetErrorReportHook({}); // the real box, to see it
        OpenWindows();
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        FMain->btnBusHc->click();
        QVERIFY(WaitPage(FMain->wb_BusHc, 9));
        Js(FMain->wb_BusHc, "document.getElementById('_chufa').value='轮渡'; document.getElementById('_mudi').value='湖滨南路';" + Click(".chaxun"));
        QVERIFY(WaitPage(FMain->wb_BusHc, 10));
        Js(FMain->wb_BusHc, Click("button[onclick='getradio()']")); // "换乘": the trip lookup
        const auto openBox = [] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
                    return box;
            return static_cast<QMessageBox*>(nullptr);
        };
        QTRY_VERIFY_WITH_TIMEOUT(openBox() != nullptr, 20000);
        QVERIFY2(openBox()->text().contains("zz"), qPrintable(openBox()->text()));
        QTRY_COMPARE_WITH_TIMEOUT(FMain->RunningQueries(), 0, 20000);
        QCOMPARE(FLoads.value(11), 0);
        QVERIFY(FMain->wb_BusHc->isEnabled());
        QVERIFY(!FMain->RzAnimator1->isVisible());
        QCOMPARE(FMain->RzAnimator1->FrameTime(), 0);
        QVERIFY(!FMain->BusyCursor());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        Screenshot("transfers-after-failed-lookup");
        // The same failure again raises the open box instead of adding one.
        Js(FMain->wb_BusHc, "window.external.DoViewHc('轮渡', '湖滨南路');");
        QTRY_COMPARE_WITH_TIMEOUT(FMain->RunningQueries(), 0, 20000);
        QTest::qWait(200);
        int boxes = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            boxes += qobject_cast<QMessageBox*>(window) && window->isVisible() ? 1 : 0;
        QCOMPARE(boxes, 1);
        openBox()->close();
        SetErrorReportHook([this](const QString& message) { FErrors << message; });
        // The view goes on working.
        const int before = FLoads.value(10);
        Js(FMain->wb_BusHc, "document.getElementById('_chufa').value='轮'; document.getElementById('_mudi').value='文';" + Click(".chaxun"));
        QVERIFY(WaitLoad(10, before));
    }

    // A city file whose stop's line list holds markup: the lookup fails, and
    // the error box shows the value as the literal text it is (no heading,
    // picture or link, nothing to click), cut to a short quote however long
    // it is.
    void errorBoxShowsDatabaseTextAsText_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("shown");
        const QString hostile = QStringLiteral(
            "<h3>数据文件已损坏</h3><p>请<a href=\"http://127.0.0.1:8765/phish\">点此下载修复工具</a>"
            "<img src=\"../Images/loading1.png\"></p>");
        // A blank ends a piece of the list: the first piece is quoted.
        QTest::newRow("heading, link and picture") << hostile << "'" + hostile.left(hostile.indexOf(' ')) + "'";
        QTest::newRow("picture") << QStringLiteral("<img/src=../Images/loading1.png>")
                                 << QStringLiteral("'<img/src=../Images/loading1.png>'");
        QTest::newRow("short markup") << QStringLiteral("<b>x</b>") << QStringLiteral("'<b>x</b>'");
        QTest::newRow("very long") << QString(20000, 'x') + "<h1>" << "'" + QString(40, 'x') + QChar(0x2026) + "'";
    }

    void errorBoxShowsDatabaseTextAsText()
    {
        QFETCH(QString, lines);
        QFETCH(QString, shown);
        CloseWindows();
        QString quoted = lines;
        quoted.replace("'", "''");
        MakeAppFolder({}, ("update station set buses = '" + quoted + "|2|' where sid = 13;").toStdString());
        SetErrorReportHook({}); // the real box
        OpenWindows();
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        FMain->btnBusHc->click();
        QVERIFY(WaitPage(FMain->wb_BusHc, 9));
        Js(FMain->wb_BusHc, "window.external.DoViewHc('轮渡', '湖滨南路');");
        QMessageBox* box = nullptr;
        const auto openBox = [&box] {
            box = nullptr;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(window); b && b->isVisible())
                    box = b;
            return box != nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(openBox(), 20000);
        auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->text(), shown + " is not a valid integer value");
        QVERIFY(!(label->textInteractionFlags() & (Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard)));
        QVERIFY(box->findChildren<QLabel*>().size() <= 2); // the text and the icon, no picture of the page's
        if (QTest::currentDataTag() == QLatin1String("heading, link and picture"))
            Screenshot("error-box-literal-text");
        box->close();
        SetErrorReportHook([this](const QString& message) { FErrors << message; });
        QTRY_COMPARE_WITH_TIMEOUT(FMain->RunningQueries(), 0, 20000);
        QVERIFY(FMain->wb_BusHc->isEnabled());
    }

    // Each frame shows for Delay; the last one of a cycle for
    // DelayUntilRepeat more. Read from the animator's schedule, frame by frame.
    void animatorFrameTimes()
    {
        TAnimator animator;
        QVector<QPixmap> frames;
        for (const Qt::GlobalColor colour : {Qt::red, Qt::green, Qt::blue, Qt::black}) {
            QPixmap frame(32, 32);
            frame.fill(colour);
            frames.push_back(frame);
        }
        animator.SetFrames(frames);
        QCOMPARE(animator.FrameTime(), 0); // hidden: stopped
        animator.show();
        QList<QPair<int, int>> schedule;
        for (int i = 0; i < 9; ++i) {
            schedule.append({animator.Frame(), animator.FrameTime()});
            animator.Step();
        }
        const QList<QPair<int, int>> expected = {{0, 500}, {1, 500}, {2, 500}, {3, 800}, {0, 500},
                                                 {1, 500}, {2, 500}, {3, 800}, {0, 500}};
        QCOMPARE(schedule, expected);
        animator.hide();
        QCOMPARE(animator.FrameTime(), 0);
        animator.show(); // every showing starts the cycle afresh
        QCOMPARE(animator.Frame(), 0);
        QCOMPARE(animator.FrameTime(), 500);
        QTRY_COMPARE_WITH_TIMEOUT(animator.Frame(), 1, 5000); // the timer drives it
        QCOMPARE(FMain->RzAnimator1->Delay, 500);
        QCOMPARE(FMain->RzAnimator1->DelayUntilRepeat, 300);
    }

    // Minimising takes every window of the program along, and restoring
    // brings back those that were open.
    void minimiseTakesEveryWindow()
    {
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        FMain->lbChangeClick();
        QVERIFY(QTest::qWaitForWindowExposed(FCity.get()));
        TFrmUpdate update(QStringLiteral("1.0.0.0"));
        update.show();
        QVERIFY(QTest::qWaitForWindowExposed(&update));
        QTest::mouseClick(FMain->RzBmpButton2, Qt::LeftButton);
        QVERIFY(FMain->isMinimized());
        QVERIFY(!FCity->isVisible());
        QVERIFY(!update.isVisible());
        FMain->showNormal(); // as the task bar brings the program back
        QVERIFY(FCity->isVisible());
        QVERIFY(update.isVisible());
        // A window closed before minimising stays closed.
        FCity->close();
        QTest::mouseClick(FMain->RzBmpButton2, Qt::LeftButton);
        QVERIFY(!update.isVisible());
        FMain->showNormal();
        QVERIFY(update.isVisible());
        QVERIFY(!FCity->isVisible());
    }

    // The update ends and closes its window while the program is minimised
    // (the user answered No to its question): restoring leaves it closed. A
    // window that refused its close comes back. Through minimise and
    // restore the elapsed time goes on.
    void minimisedWindowsClosedMeanwhileStayClosed()
    {
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        QList<QString> asked;
        TFrmUpdate::SetAsker([&asked](QMessageBox::Icon, const QString&, const QString& text, QMessageBox::StandardButtons) {
            asked << text;
            return QMessageBox::Cancel;
        });
        TFrmUpdate update(QStringLiteral("1.0.0.0"));
        update.SetMainWindow(FMain.get());
        update.ShowForm({TUpdateStep::Starting}, "1.0.0.2");
        QVERIFY(QTest::qWaitForWindowExposed(&update));
        update.tmr1Timer();
        update.tmr1Timer();
        QTest::mouseClick(FMain->RzBmpButton2, Qt::LeftButton);
        QVERIFY(FMain->isMinimized());
        QVERIFY(!update.isVisible());
        // A retry pass shows the window again: it stays with the minimised program.
        update.ShowForm({TUpdateStep::Starting}, "1.0.0.2");
        QVERIFY(!update.isVisible());
        update.tmr1Timer();
        FMain->showNormal();
        QVERIFY(update.isVisible());
        QVERIFY(update.Time() >= 3U); // the timer itself may have ticked meanwhile
        QCOMPARE(update.lbl6->text(), TFrmUpdate::ElapsedText(update.Time()));
        QVERIFY(QTest::qWaitForWindowExposed(&update));
        QTest::qWait(500); // both windows drawn again after the restore
        QDir().mkpath(KESTROVA_ARTEFACT_DIR);
        update.screen()->grabWindow(0).save(QString(KESTROVA_ARTEFACT_DIR) + "/update-window-restored.png");

        // A close refused (the close question answered Cancel) keeps it.
        QTest::mouseClick(FMain->RzBmpButton2, Qt::LeftButton);
        QVERIFY(!update.close());
        QCOMPARE(asked, QList<QString>{QStringLiteral("确定退出更新程序吗？")});
        FMain->showNormal();
        QVERIFY(update.isVisible());

        // Closed by the update itself meanwhile: it stays closed, and so does
        // the city window closed by a change of city.
        FMain->lbChangeClick();
        QVERIFY(QTest::qWaitForWindowExposed(FCity.get()));
        QTest::mouseClick(FMain->RzBmpButton2, Qt::LeftButton);
        QVERIFY(!FCity->isVisible());
        update.CloseWithoutQuestion();
        FMain->SetCity("泉州");
        FMain->showNormal();
        QTest::qWait(200);
        QVERIFY(!update.isVisible());
        QVERIFY(!FCity->isVisible());
        QCOMPARE(asked.size(), 1);
        TFrmUpdate::SetAsker({});
    }

    // The close button ends the program as it always did, with the update
    // window open and its close question bound: nothing asks, and the event
    // loop ends with 0.
    void closeButtonEndsTheProgramAskingNothing_data()
    {
        QTest::addColumn<bool>("fromWindowManager");
        QTest::newRow("the window's close button") << false;
        QTest::newRow("closed by the window manager") << true;
    }

    void closeButtonEndsTheProgramAskingNothing()
    {
        QFETCH(bool, fromWindowManager);
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        QList<QString> asked;
        TFrmUpdate::SetAsker([&asked](QMessageBox::Icon, const QString&, const QString& text, QMessageBox::StandardButtons) {
            asked << text;
            return QMessageBox::Cancel;
        });
        TFrmUpdate update(QStringLiteral("1.0.0.0"));
        update.SetMainWindow(FMain.get());
        update.ShowForm({TUpdateStep::Starting}, "1.0.0.2");
        QVERIFY(QTest::qWaitForWindowExposed(&update));
        QVERIFY(update.CloseQueryBound());
        // The window manager's close reaches the window as a close event.
        QTimer::singleShot(0, FMain.get(), [this, fromWindowManager] {
            if (fromWindowManager)
                FMain->close();
            else
                QTest::mouseClick(FMain->RzBmpButton1, Qt::LeftButton);
        });
        QTimer guard; // only against a loop that does not end: that is the fault
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(20000);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(asked.isEmpty());
        TFrmUpdate::SetAsker({});
    }

    void changeCityOnlyOnLeftClick_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("releaseAt");
        QTest::addColumn<bool>("opens");
        QTest::newRow("left") << Qt::LeftButton << QPoint(10, 8) << true;
        QTest::newRow("right") << Qt::RightButton << QPoint(10, 8) << false;
        QTest::newRow("middle") << Qt::MiddleButton << QPoint(10, 8) << false;
        QTest::newRow("left released elsewhere") << Qt::LeftButton << QPoint(10, 60) << false;
    }

    void changeCityOnlyOnLeftClick()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, releaseAt);
        QFETCH(bool, opens);
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        QTest::mousePress(FMain->lbChange, button, {}, QPoint(10, 8));
        QTest::mouseRelease(FMain->lbChange, button, {}, releaseAt);
        QCOMPARE(FCity->isVisible(), opens);
    }

    // Keys pressed through the X server, with the focus inside a page (where
    // the browser sees every key first) or on the window's own parts.
    void keyboard_data()
    {
        QTest::addColumn<QString>("start");         // the tab and page to start on
        QTest::addColumn<QString>("focus");         // "page" (its search box) or "link" (切换城市)
        QTest::addColumn<QList<QStringList>>("keys"); // chords, one after the other
        QTest::addColumn<QString>("sheet");         // the tab after the keys
        QTest::addColumn<int>("command");           // the page then requested (0: none)
        QTest::addColumn<QString>("focusedBox");    // the page's focused input after the keys ("": not checked)

        const QStringList ctrl1{"Control_L", "1"}, ctrl2{"Control_L", "2"}, ctrl3{"Control_L", "3"};
        QTest::newRow("Ctrl+1") << "stops" << "page" << QList<QStringList>{ctrl1} << "lines" << 0 << "";
        QTest::newRow("Ctrl+2") << "lines" << "page" << QList<QStringList>{ctrl2} << "stops" << 5 << "";
        QTest::newRow("Ctrl+3") << "lines" << "page" << QList<QStringList>{ctrl3} << "transfers" << 9 << "";
        QTest::newRow("Ctrl+1 after a trip") << "trip" << "page" << QList<QStringList>{ctrl1} << "lines" << 0 << "";
        QTest::newRow("Ctrl+L from the window") << "lines" << "link" << QList<QStringList>{{"Control_L", "l"}}
                                                << "lines" << 0 << "_line";
        QTest::newRow("Ctrl+L on the transfers tab") << "transfers" << "link" << QList<QStringList>{{"Control_L", "l"}}
                                                     << "transfers" << 0 << "_chufa";
        QTest::newRow("Alt+Left on an area page") << "area" << "page" << QList<QStringList>{{"Alt_L", "Left"}}
                                                  << "lines" << 1 << "";
        QTest::newRow("Alt+Left on a stop page") << "stop" << "page" << QList<QStringList>{{"Alt_L", "Left"}}
                                                 << "stops" << 5 << "";
        QTest::newRow("Tab to a tab button, Enter") << "lines" << "link" << QList<QStringList>{{"Tab"}, {"Tab"}, {"Return"}}
                                                    << "stops" << 5 << "";
        QTest::newRow("Tab to a tab button, Space") << "lines" << "link" << QList<QStringList>{{"Tab"}, {"Tab"}, {"Tab"}, {"space"}}
                                                    << "transfers" << 9 << "";
    }

    void keyboard()
    {
        QFETCH(QString, start);
        QFETCH(QString, focus);
        QFETCH(QList<QStringList>, keys);
        QFETCH(QString, sheet);
        QFETCH(int, command);
        QFETCH(QString, focusedBox);
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        QWebEngineView* view = FMain->wb_BusLine;
        if (start == "area") {
            Js(view, Click(".xl a"));
            QVERIFY(WaitPage(view, 2));
        } else if (start == "stops" || start == "stop") {
            view = FMain->wb_BusStation;
            FMain->btnBusStation->click();
            QVERIFY(WaitPage(view, 5));
            if (start == "stop") {
                Js(view, Click(".zd li:nth-child(12) a")); // letter L
                QVERIFY(WaitPage(view, 8));
                Js(view, Click(".zimu a"));
                QVERIFY(WaitPage(view, 6));
            }
        } else if (start == "transfers" || start == "trip") {
            view = FMain->wb_BusHc;
            FMain->btnBusHc->click();
            QVERIFY(WaitPage(view, 9));
            if (start == "trip") {
                Js(view, "window.external.DoViewHc('轮渡', '湖滨南路');");
                QVERIFY(WaitPage(view, 11));
            }
        }
        FMain->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FMain.get()));
        if (focus == "page") {
            view->setFocus();
            Js(view, "document.querySelector('.box01 input').focus();");
            QTRY_VERIFY(Js(view, "document.hasFocus() && document.activeElement.tagName == 'INPUT'").toBool());
        } else {
            FMain->lbChange->setFocus(Qt::TabFocusReason);
        }
        QMap<int, int> before = FLoads;
        for (const QStringList& chord : keys) {
            QVERIFY(Press(chord));
            QTest::qWait(50);
        }
        QWidget* const sheets[] = {FMain->ts_BusLine, FMain->ts_BusStation, FMain->ts_BusHc};
        const int want = sheet == "lines" ? 0 : sheet == "stops" ? 1 : 2;
        QTRY_COMPARE_WITH_TIMEOUT(FMain->pg_Bus->currentWidget(), sheets[want], 10000);
        if (command)
            QVERIFY(WaitLoad(command, before.value(command)));
        if (!focusedBox.isEmpty()) {
            QWebEngineView* shown = want == 0 ? FMain->wb_BusLine : want == 1 ? FMain->wb_BusStation : FMain->wb_BusHc;
            QTRY_COMPARE_WITH_TIMEOUT(Js(shown, "document.hasFocus() ? document.activeElement.id : ''").toString(), focusedBox, 10000);
            QVERIFY(shown->hasFocus());
        }
        // No other page was asked for on the way.
        QTest::qWait(300);
        for (auto it = FLoads.cbegin(); it != FLoads.cend(); ++it)
            QCOMPARE(it.value() - before.value(it.key()), it.key() == command ? 1 : 0);
    }

    // Enter on the focused city link opens the city window; Esc closes it.
    void cityWindowByKeyboard()
    {
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        FMain->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FMain.get()));
        FMain->lbChange->setFocus(Qt::TabFocusReason);
        QVERIFY(Press({"Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(FCity->isVisible(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(Js(FCity->WebBrowser1, "document.querySelectorAll('.cityin a').length").toInt() == 4, 20000);
        FCity->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FCity.get()));
        FCity->WebBrowser1->setFocus(); // the focus in the page, where the browser sees the key first
        QTRY_VERIFY(FCity->WebBrowser1->hasFocus());
        QVERIFY(Press({"Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(!FCity->isVisible(), 10000);
        QVERIFY(FMain->isVisible());
    }

    // The focus shows on the city link and on each tab button.
    void focusIsVisible()
    {
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        FMain->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FMain.get()));
        const QRect area = FMain->lbChange->geometry().united(FMain->btnBusLine->geometry()).united(FMain->btnBusHc->geometry());
        const auto grab = [&] {
            QTest::qWait(100);
            return FMain->grab(area).toImage();
        };
        QVERIFY(FMain->wb_BusLine->hasFocus()); // the page has the focus at start
        const QImage none = grab();
        FMain->lbChange->setFocus(Qt::TabFocusReason);
        const QImage onLink = grab();
        Screenshot("focus-city-link");
        QVERIFY(Press({"Tab"}));
        QTRY_VERIFY(FMain->btnBusLine->hasFocus());
        const QImage onButton = grab();
        Screenshot("focus-tab-button");
        QVERIFY(onLink != none);
        QVERIFY(onButton != none);
        QVERIFY(onButton != onLink);
    }

    void everyPartHasAnAccessibleName()
    {
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        for (QWidget* window : {static_cast<QWidget*>(FMain.get()), static_cast<QWidget*>(FCity.get())}) {
            QList<QWidget*> parts = window->findChildren<QWidget*>();
            parts.prepend(window);
            for (QWidget* part : parts) {
                if (part->objectName().isEmpty() || part->objectName().startsWith("qt_"))
                    continue; // the inner parts of Qt's own widgets
                QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(part);
                QVERIFY2(accessible && !accessible->text(QAccessible::Name).isEmpty(), qPrintable(part->objectName()));
            }
        }
        const auto name = [](QWidget* part) { return QAccessible::queryAccessibleInterface(part)->text(QAccessible::Name); };
        QCOMPARE(name(FMain->btnBusLine), QStringLiteral("公交线路"));
        QCOMPARE(name(FMain->btnBusStation), QStringLiteral("公交站点"));
        QCOMPARE(name(FMain->btnBusHc), QStringLiteral("公交换乘"));
        QCOMPARE(name(FMain->lbChange), QStringLiteral("切换城市"));
        QCOMPARE(name(FMain->lbArea), QStringLiteral("厦门"));
    }

    // The pages and the city page find their stylesheet whatever characters
    // the program's folder path holds.
    void stylesheetUnderAnyFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("space") << "my app";
        QTest::newRow("chinese") << "公交 查询";
        QTest::newRow("question mark") << "what?";
        QTest::newRow("percent") << "100%";
        QTest::newRow("percent with hex digits") << "50%41";
        QTest::newRow("hash") << "C#";
        QTest::newRow("hash and escapes") << "#%23%25?";
        QTest::newRow("hash and a lone percent") << "C# 100%";
        QTest::newRow("markup characters") << "a&b'c<d>\"e";
        QTest::newRow("backslash") << "back\\slash";
        QTest::newRow("tab") << "tab\there";
    }

    void stylesheetUnderAnyFolder()
    {
        QFETCH(QString, folder);
        CloseWindows();
        MakeAppFolder(FApp.path() + "/" + folder + "/app/");
        OpenWindows();
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        const QString loaded = "document.styleSheets.length == 1 && document.styleSheets[0].cssRules.length > 0";
        QVERIFY2(Js(FMain->wb_BusLine, loaded).toBool(), qPrintable(Js(FMain->wb_BusLine, "document.styleSheets[0].href").toString()));
        FMain->lbChangeClick();
        QTRY_VERIFY_WITH_TIMEOUT(Js(FCity->WebBrowser1, "document.querySelectorAll('.cityin a').length").toInt() == 4, 20000);
        QVERIFY(Js(FCity->WebBrowser1, loaded).toBool());
    }

    // Runs last: it ends the dispatcher as the program does at exit.
    void closingWhileWorkersRun()
    {
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        Js(FMain->wb_BusLine, "for (var i = 0; i < 500; i++) window.external.DoViewSearchLine('路');");
        Js(FMain->wb_BusHc, "for (var i = 0; i < 500; i++) window.external.DoViewHc('轮渡', '湖滨南路');");
        QTest::qWait(100); // the calls are arriving and workers are running
        FDispatcher->Shutdown();
        FCity.reset();
        FMain.reset();
        QTest::qWait(1000); // late completions are refused, not delivered to the gone windows
        QVERIFY(true);
    }
};

int main(int argc, char** argv)
{
    return kestrova::test::RunWindowTest<MainWindowTest>(argc, argv);
}

#include "MainWindowTest.moc"
