// A long trip page in the real main window: every plan is laid out and
// reachable by scrolling, however the stylesheet keeps large pages cheap.
// And a trip by the clock, asked for with the keyboard from the trip
// choice page of a city with a timetable.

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
#include "import/CityImport.h"
#include "RealInput.h"
#include "shell/UiLanguage.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include <cstdio>
#include <filesystem>
#include <fstream>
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

// A city with a timetable, every day of 2020 to 2035, in New York:
// line 10 from Harbour Gate to Market Street, a short walk to Mill Road,
// line 20 on to Quay Lane and line 30 to Summit Park, each every ten
// minutes all day, so that at any time the trip takes two changes and a
// walk.
void WriteTimedFeed(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    const auto write = [&](const char* name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
    };
    write("agency.txt", "agency_id,agency_name,agency_url,agency_timezone\n"
                        "HT,Harbour Transit,http://ht.example,America/New_York\n");
    write("stops.txt", "stop_id,stop_name,stop_lat,stop_lon\n"
                       "H,Harbour Gate,40.7000,-74.0000\nM,Market Street,40.7100,-74.0000\n"
                       "N,Mill Road,40.7105,-74.0005\nQ,Quay Lane,40.7200,-74.0000\nS,Summit Park,40.7300,-74.0000\n");
    write("routes.txt", "route_id,agency_id,route_short_name,route_long_name,route_type\n"
                        "R10,HT,10,,3\nR20,HT,20,,3\nR30,HT,30,,3\n");
    write("calendar.txt", "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
                          "D,1,1,1,1,1,1,1,20200101,20351231\n");
    const auto clock = [](int minutes) {
        char text[32];
        std::snprintf(text, sizeof text, "%02d:%02d:00", minutes / 60, minutes % 60);
        return std::string(text);
    };
    std::string trips = "route_id,service_id,trip_id,direction_id,trip_headsign\n";
    std::string times = "trip_id,stop_id,stop_sequence,arrival_time,departure_time\n";
    const struct {
        const char* route;
        const char* from;
        const char* to;
        int start;
        int ride;
    } lines[] = {{"R10", "H", "M", 0, 10}, {"R20", "N", "Q", 18, 15}, {"R30", "Q", "S", 38, 15}};
    for (const auto& line : lines)
        for (int start = line.start; start < 24 * 60 + line.start; start += 10) {
            const std::string id = std::string(line.route) + "-" + std::to_string(start);
            trips += std::string(line.route) + ",D," + id + ",0,\n";
            times += id + "," + line.from + ",1," + clock(start) + "," + clock(start) + "\n";
            times += id + "," + line.to + ",2," + clock(start + line.ride) + "," + clock(start + line.ride) + "\n";
        }
    write("trips.txt", trips);
    write("stop_times.txt", times);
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
        // The timed city beside the generated one, as the window imports a feed.
        const std::filesystem::path feed = std::filesystem::path(FApp.path().toStdString()) / "timed-feed";
        WriteTimedFeed(feed);
        import::TWriteOptions write;
        write.database = FDb->Path();
        write.province = "New York";
        write.city = "Harbourton";
        import::ImportCity(feed.string(), write, {});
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

    // The trip choice of a city with a timetable asks also when: the rider
    // chooses arrive by and types a time, Enter finds the plans by the
    // clock, and Earlier, Later and the trip without times are a click away.
    void timedTripFromTheTripChoice()
    {
        QWebEngineView* view = FMain->wb_BusHc;
        Js(FMain->wb_BusLine, "window.external.DoChangeCity('Harbourton')");
        QVERIFY(WaitPage(FMain->wb_BusLine, 1));
        Js(FMain->wb_BusLine, "window.external.DoSearchHC('Harbour Gate', 'Summit Park')");
        QVERIFY(WaitPage(view, 10));
        QVERIFY(Js(view, "!!document.getElementById('_timed')").toBool());
        Screenshot("timed-trip-choice-zh");
        const QString today = Js(view, "document.getElementById('_date').value").toString();
        QVERIFY2(QDate::fromString(today, Qt::ISODate).isValid(), qPrintable(today));

        FMain->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FMain.get()));
        view->setFocus();
        // The keys go to the field in focus, as a rider's typing would.
        Js(view, "document.getElementById('_arrive').focus()");
        QVERIFY(test::PressKeys({"Down"}));
        QTRY_COMPARE_WITH_TIMEOUT(Js(view, "document.getElementById('_arrive').value").toString(), QString("1"), 5000);
        Js(view, "document.getElementById('_time').focus()");
        for (const char* key : {"1", "0", "3", "0", "a"})
            QVERIFY(test::PressKeys({key}));
        QTRY_COMPARE_WITH_TIMEOUT(Js(view, "document.getElementById('_time').value").toString(), QString("10:30"), 5000);
        QVERIFY(test::PressKeys({"Return"}));
        QVERIFY(WaitPage(view, 14));

        QCOMPARE(Js(view, "document.querySelector('.fangan h2').textContent").toString(),
                 QStringLiteral("由“Harbour Gate”到“Summit Park”"));
        QCOMPARE(Js(view, "document.querySelector('.fangan > p').textContent.split(' ·')[0]").toString(),
                 today + QStringLiteral(" 10:30 前到达"));
        QCOMPARE(Js(view, "document.getElementById('_arrive').value").toString(), QString("1"));
        // Every plan arrives by 10:30; the latest leaves Harbour Gate at
        // 09:30 and takes line 10, a walk to Mill Road, then 20 and 30.
        QVERIFY(Js(view, "document.querySelectorAll('.shikefa').length").toInt() >= 1);
        const QString last = Js(view, "(function () { var p = document.querySelectorAll('.shikefa');"
                                      " return p[p.length - 1].innerText.replace(/\\s+/g, ' '); })()").toString();
        QVERIFY2(last.startsWith(QStringLiteral("09:30 – 10:23 53分钟 换乘2次")), qPrintable(last));
        QVERIFY2(last.contains(QStringLiteral("步行")) && last.contains("Mill Road"), qPrintable(last));
        // Laid out inside the scrolling panel, none over another.
        QVERIFY(Js(view, "(function () {"
                         "  var p = document.querySelectorAll('.shikefa');"
                         "  var panel = document.querySelector('.fangan').getBoundingClientRect();"
                         "  for (var i = 0; i < p.length; i++) {"
                         "    var r = p[i].getBoundingClientRect();"
                         "    if (r.height < 60 || r.left < panel.left || r.right > panel.right) return false;"
                         "    if (i > 0 && r.top < p[i - 1].getBoundingClientRect().bottom) return false;"
                         "  }"
                         "  return true;"
                         "})()").toBool());
        // The shots show one whole plan: two changes and a walk.
        Js(view, "document.querySelector('.shikefa').scrollIntoView()");
        Screenshot("timed-trip-zh");

        // The same in English, for the screenshot and its words.
        SetProgramLanguage(TLanguage::English);
        Js(view, "document.getElementById('_timed').requestSubmit()");
        QVERIFY(WaitPage(view, 14));
        QCOMPARE(Js(view, "document.querySelector('.fangan h2').textContent").toString(),
                 QStringLiteral("From Harbour Gate to Summit Park"));
        Js(view, "document.querySelector('.shikefa').scrollIntoView()");
        Screenshot("timed-trip-en");
        SetProgramLanguage(TLanguage::Chinese);

        // The trip without times stays a click away.
        Js(view, "document.querySelector('a[onclick^=\"window.external.DoViewHc(\"]').click()");
        QVERIFY(WaitPage(view, 11));
    }
};

int main(int argc, char** argv)
{
    return kestrova::test::RunWindowTest<TripPageTest>(argc, argv);
}

#include "TripPageTest.moc"
