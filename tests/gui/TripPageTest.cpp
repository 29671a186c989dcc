// A long trip page in the real main window: every plan is laid out and
// reachable by scrolling, however the stylesheet keeps large pages cheap.

#include "base/AppPath.h"
#include "threads/TBaseThread.h"
#include "MainWindows.h"
#include "bridge/TKestrovaScheme.h"
#include "bridge/TNulWBContainer.h"
#include "shell/TQtDispatcher.h"
#include "PageScript.h"
#include "WindowTestMain.h"
#include "AppFolder.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include <filesystem>
#include <string>
#include <unistd.h>

using namespace kestrova;

namespace {

constexpr int StartLines = 20;  // lines from the departure stop
constexpr int ChangeStops = 15; // each with one line on to the destination
constexpr int Plans = StartLines * ChangeStops;
constexpr int LatinStops = 60;

// A generated city where the trip 起点站 -> 终点站 has one plan for every
// pair of a start line and a change stop: start line i runs 起点站, 换乘站1 ..
// 换乘站15; line 100+j runs back from 换乘站j to 终点站.
std::string TripCitySql()
{
    std::string sql = "insert into province values (1, '福建');"
                      "insert into city values (420, 1, '厦门');"
                      "insert into area values (1, 1, 420, '思明区');";
    std::string startLines, changeStops;
    for (int i = 1; i <= StartLines; ++i)
        startLines += std::to_string(i) + "|";
    for (int j = 1; j <= ChangeStops; ++j)
        changeStops += std::to_string(10 + j) + "|";
    for (int i = 1; i <= StartLines; ++i)
        sql += "insert into bus values (" + std::to_string(i) + ", 420, 1, '" + std::to_string(i) + "路', '1|"
            + changeStops + "', '', '');";
    std::string endLines;
    for (int j = 1; j <= ChangeStops; ++j) {
        const std::string bid = std::to_string(100 + j);
        endLines += bid + "|";
        sql += "insert into bus values (" + bid + ", 420, 1, '" + bid + "路', '2|', '" + std::to_string(10 + j)
            + "|2|', '');";
        sql += "insert into station values (" + std::to_string(10 + j) + ", 420, '换乘站" + std::to_string(j) + "', '"
            + startLines + bid + "|', 'H');";
    }
    // Stops named in Latin letters, for chip lists that must wrap between
    // chips where no word break falls.
    for (int k = 1; k <= LatinStops; ++k)
        sql += "insert into station values (" + std::to_string(200 + k) + ", 420, 'Harbour View " + std::to_string(k)
            + "', '1|', 'H');";
    sql += "insert into station values (1, 420, '起点站', '" + startLines + "', 'Q');";
    sql += "insert into station values (2, 420, '终点站', '" + endLines + "', 'Z');";
    return sql;
}

} // namespace

class TripPageTest : public QObject {
    Q_OBJECT

    QTemporaryDir FApp;
    std::unique_ptr<test::TestDb> FDb;
    std::shared_ptr<TQtDispatcher> FDispatcher;
    std::unique_ptr<TFrmMain> FMain;
    std::unique_ptr<TFrmCity> FCity;

    QVariant Js(QWebEngineView* view, const QString& script) { return test::RunScript(view, script); }

    // Waits until the view has completed the page it was last given.
    bool WaitPage(QWebEngineView* view, int command) { return test::WaitPage(*FMain, view, command, 60000); }

    void Screenshot(const QString& name)
    {
        QDir().mkpath(KESTROVA_ARTEFACT_DIR);
        QTest::qWait(300);
        const QPixmap shot =
            FMain->screen()->grabWindow(0, FMain->x(), FMain->y(), FMain->width(), FMain->height());
        shot.save(QString(KESTROVA_ARTEFACT_DIR) + "/" + name + ".png");
    }

private slots:
    void initTestCase()
    {
        FDispatcher = std::make_shared<TQtDispatcher>();
        TBaseThread::SetMainDispatcher(FDispatcher);
        FDb = std::make_unique<test::TestDb>(std::string(test::TestDb::Schema()) + TripCitySql());
        test::FillAppFolder(FApp.path().toStdString(), FDb->Path());
        test::OpenMainWindows(FMain, FCity);
        FMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(FMain.get()));
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
    }

    void cleanupTestCase()
    {
        QTRY_COMPARE_WITH_TIMEOUT(FMain->RunningQueries(), 0, 30000);
        FCity.reset();
        FMain.reset();
        FDispatcher->Shutdown();
    }

    void everyPlanShowsAndTheLastScrollsIntoView()
    {
        QWebEngineView* view = FMain->wb_BusHc;
        Js(FMain->wb_BusLine, "window.external.DoViewHC('起点站', '终点站')");
        QVERIFY(WaitPage(view, 11));
        QCOMPARE(Js(view, "document.querySelectorAll('.hcResult p').length").toInt(), Plans);
        QCOMPARE(Js(view, "document.querySelector('.fangan h2').textContent").toString(),
                 QStringLiteral("由“起点站”到“终点站”共%1种乘车方案:").arg(Plans));

        // Every plan takes its room in the scrolling panel, in page order:
        // none is collapsed or stacked on another.
        QVERIFY(Js(view, "(function () {"
                         "  var p = document.querySelectorAll('.hcResult p');"
                         "  for (var i = 1; i < p.length; i++)"
                         "    if (p[i].getBoundingClientRect().top < p[i - 1].getBoundingClientRect().bottom - 1) return false;"
                         "  return p[0].getBoundingClientRect().height >= 20;"
                         "})()")
                    .toBool());
        QVERIFY(Js(view, "document.querySelector('.fangan').scrollHeight > 20 * " + QString::number(Plans)).toBool());
        Screenshot("trip-page-top");

        // The last plan scrolled into the panel is shown whole, with its text.
        Js(view, "document.querySelector('.hcResult p:last-child').scrollIntoView(false)");
        QTRY_VERIFY_WITH_TIMEOUT(
            Js(view, "(function () {"
                     "  var panel = document.querySelector('.fangan').getBoundingClientRect();"
                     "  var last = document.querySelector('.hcResult p:last-child').getBoundingClientRect();"
                     "  return document.querySelector('.fangan').scrollTop > 0 && last.height >= 20"
                     "    && last.top >= panel.top && last.bottom <= panel.bottom + 1;"
                     "})()")
                .toBool(),
            10000);
        QCOMPARE(Js(view, "document.querySelector('.hcResult p:last-child').innerText").toString(),
                 QStringLiteral("在起点站【坐】20路到换乘站15【换乘】115路到终点站"));
        Screenshot("trip-page-bottom");
    }

    // The same for a long list of lines: every line shows both directions
    // with all its stops, down to the last one.
    void everyLineOfALongSearchShows()
    {
        QWebEngineView* view = FMain->wb_BusLine;
        Js(view, "window.external.DoViewSearchLine('路')");
        QVERIFY(WaitPage(view, 4));
        QCOMPARE(Js(view, "document.querySelectorAll('.fangan h3').length").toInt(), StartLines + ChangeStops);
        Screenshot("line-search-top");
        Js(view, "document.querySelector('ul.gongjxl:last-of-type').scrollIntoView(false)");
        QTRY_VERIFY_WITH_TIMEOUT(
            Js(view, "(function () {"
                     "  var panel = document.querySelector('.fangan').getBoundingClientRect();"
                     "  var lists = document.querySelectorAll('ul.gongjxl');"
                     "  var last = lists[lists.length - 1].getBoundingClientRect();"
                     "  return last.height >= 20 && last.top >= panel.top && last.bottom <= panel.bottom + 1;"
                     "})()")
                .toBool(),
            10000);
        // The last line, 115路, runs back from 换乘站15 to 终点站.
        QCOMPARE(Js(view, "(function () { var l = document.querySelectorAll('ul.gongjxl');"
                          " return l[l.length - 1].innerText.replace(/\\s+/g, ''); })()")
                     .toString(),
                 QStringLiteral("返程换乘站15-终点站（2站）"));
        Screenshot("line-search-bottom");
    }

    // Stop chips wrap inside their card, row by row, none over another,
    // also where two names meet in letters or digits.
    void stopChipsWrapInsideTheirCard_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("card");
        QTest::addColumn<int>("chips");
        QTest::newRow("stop search") << "DoSearchStation('Harbour')" << 7 << ".nofound p" << LatinStops;
        QTest::newRow("stops of a letter") << "DoGJLetter('H')" << 8 << ".zimu" << LatinStops + ChangeStops;
    }

    void stopChipsWrapInsideTheirCard()
    {
        QFETCH(QString, call);
        QFETCH(int, command);
        QFETCH(QString, card);
        QFETCH(int, chips);
        QWebEngineView* view = FMain->wb_BusStation;
        Js(FMain->wb_BusLine, "window.external." + call);
        QVERIFY(WaitPage(view, command));
        QCOMPARE(Js(view, "document.querySelectorAll('" + card + " a').length").toInt(), chips);
        const QString problem = Js(view, "(function () {"
                                         "  var box = document.querySelector('" + card + "').getBoundingClientRect();"
                                         "  var a = document.querySelectorAll('" + card + " a'), rows = 1;"
                                         "  for (var i = 0; i < a.length; i++) {"
                                         "    var r = a[i].getClientRects();"
                                         "    if (r.length != 1) return a[i].textContent + ' is split';"
                                         "    var c = r[0];"
                                         "    if (c.left < box.left || c.right > box.right) return a[i].textContent + ' outside';"
                                         "    if (c.height < 20) return a[i].textContent + ' too low';"
                                         "    if (i == 0) continue;"
                                         "    var p = a[i - 1].getBoundingClientRect();"
                                         "    if (c.top > p.bottom) { rows++; continue; }"
                                         "    if (c.top != p.top || c.left < p.right) return a[i].textContent + ' overlaps';"
                                         "  }"
                                         "  return rows > 3 ? '' : 'only ' + rows + ' rows';"
                                         "})()")
                                  .toString();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        Screenshot("stop-chips-" + QString(QTest::currentDataTag()).replace(' ', '-'));
    }
};

int main(int argc, char** argv)
{
    return kestrova::test::RunWindowTest<TripPageTest>(argc, argv);
}

#include "TripPageTest.moc"
