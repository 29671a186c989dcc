// A long trip page in the real main window: every plan is laid out and
// reachable by scrolling, however the stylesheet keeps large pages cheap.
// Then the timetable pages of a city with times, reached through their
// links and moved through by their own links and form.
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
#include "RealInput.h"
#include "import/CityImport.h"
#include "shell/UiLanguage.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QWebEngineView>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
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

// A city with times, imported beside the trip city: line 1 runs Alder Road
// - Harbour View Terminal North Gate - Cedar Square and back, every 20
// minutes from 05:00 to 25:00 (01:00 the next morning), every day from
// `first` to `last`, by New York's clock.
void WriteTimedFeed(const std::filesystem::path& folder, const QDate& first, const QDate& last)
{
    const auto clock = [](int minutes) {
        char text[16];
        std::snprintf(text, sizeof text, "%02d:%02d:00", minutes / 60, minutes % 60);
        return std::string(text);
    };
    std::string trips = "route_id,service_id,trip_id,direction_id\n";
    std::string times = "trip_id,stop_id,stop_sequence,arrival_time,departure_time\n";
    for (int n = 0, start = 5 * 60; start <= 25 * 60; ++n, start += 20) {
        const std::string out = "o" + std::to_string(n);
        const std::string back = "r" + std::to_string(n);
        trips += "R1,S," + out + ",0\nR1,S," + back + ",1\n";
        for (int row = 0; row < 3; ++row) {
            times += out + "," + "ABC"[row] + "," + std::to_string(row + 1) + "," + clock(start + 5 * row) + ","
                + clock(start + 5 * row) + "\n";
            times += back + "," + "CBA"[row] + "," + std::to_string(row + 1) + "," + clock(start + 3 + 5 * row) + ","
                + clock(start + 3 + 5 * row) + "\n";
        }
    }
    const std::map<std::string, std::string> files = {
        {"agency.txt", "agency_id,agency_name,agency_url,agency_timezone\nRT,River Transit,http://rt.example,America/New_York\n"},
        {"stops.txt", "stop_id,stop_name,stop_lat,stop_lon\nA,Alder Road,40.700,-74.000\n"
                      "B,Harbour View Terminal North Gate,40.710,-74.000\nC,Cedar Square,40.720,-74.000\n"},
        {"routes.txt", "route_id,agency_id,route_short_name,route_type\nR1,RT,1,3\n"},
        {"calendar.txt", "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
                         "S,1,1,1,1,1,1,1," + first.toString("yyyyMMdd").toStdString() + ","
                             + last.toString("yyyyMMdd").toStdString() + "\n"},
        {"trips.txt", trips},
        {"stop_times.txt", times},
    };
    std::filesystem::create_directories(folder);
    for (const auto& [name, text] : files)
        std::ofstream(folder / name, std::ios::binary) << text;
}

// A city with a timetable, every day of 2020 to 2035, in New York:
// line 10 from Harbour Gate to Market Street, a short walk to Mill Road,
// line 20 on to Quay Lane and line 30 to Summit Park, each every ten
// minutes all day, so that at any time the trip takes two changes and a
// walk.
void WriteTimedTripFeed(const std::filesystem::path& folder)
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
    QDate FTimedEnd; // the last day of the timed city's timetable

    QVariant Js(QWebEngineView* view, const QString& script) { return test::RunScript(view, script); }

    // Waits until the view has completed the page it was last given.
    bool WaitPage(QWebEngineView* view, int command) { return test::WaitPage(*FMain, view, command, 60000); }

    // Marks the document the view shows, so that WaitNewPage tells the next
    // page from it even where both come from the same command.
    void MarkPage(QWebEngineView* view) { Js(view, "window.__shownBefore = true"); }

    bool WaitNewPage(QWebEngineView* view, int command)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            if (!Js(view, "window.__shownBefore === true").toBool() && WaitPage(view, command))
                return true;
            QTest::qWait(20);
        }
        return false;
    }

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
        const std::filesystem::path feed = std::filesystem::path(FApp.path().toStdString()) / "feed";
        // Dates around today, so that the departures of now have times.
        const QDate today = QDate::currentDate();
        FTimedEnd = today.addDays(400);
        WriteTimedFeed(feed, today.addDays(-400), FTimedEnd);
        import::TWriteOptions write;
        write.database = FDb->Path();
        write.province = "Lowland";
        write.city = "Riverton";
        import::TReadOptions read;
        read.warn = [](const std::string& warning) { qWarning("feed: %s", warning.c_str()); };
        QVERIFY(import::ImportCity(feed.string(), write, read).result.cid > 0);
        // The timed city beside the generated one, as the window imports a feed.
        const std::filesystem::path timedFeed = std::filesystem::path(FApp.path().toStdString()) / "timed-feed";
        WriteTimedTripFeed(timedFeed);
        import::TWriteOptions timedWrite;
        timedWrite.database = FDb->Path();
        timedWrite.province = "New York";
        timedWrite.city = "Harbourton";
        QVERIFY(import::ImportCity(timedFeed.string(), timedWrite, {}).result.cid > 0);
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

    // The departures at a stop, from its link on the stop page: now, an
    // hour later and earlier by the page's links, then a date and time typed
    // into the page's form, which refuses a time that is none.
    void departuresFollowTheirLinksAndForm()
    {
        FMain->SetCity("Riverton");
        QWebEngineView* view = FMain->wb_BusStation;
        MarkPage(view);
        Js(FMain->wb_BusLine, "window.external.DoViewStation('Alder Road')");
        QVERIFY(WaitNewPage(view, 6));
        MarkPage(view);
        Js(view, "document.querySelector('a[onclick^=\"window.external.DoViewDepartures\"]').click()");
        QVERIFY(WaitNewPage(view, 12));
        QVERIFY(Js(view, "document.querySelector('h3').textContent").toString().startsWith("Alder Road "));
        // Trips run every 20 minutes around the clock: the next four toward
        // Cedar Square are there, 20 minutes apart.
        const QString row = "(function () { var r = Array.from(document.querySelectorAll('table.shike')[0].rows)"
                            ".filter(function (r) { return r.cells[1].textContent == 'Cedar Square'; });"
                            " return r.length ? r[0].cells[2].textContent : ''; })()";
        QCOMPARE(Js(view, row).toString().split(", ").size(), 4);

        const QTimeZone newYork("America/New_York");
        const auto shown = [&] {
            return QDateTime(QDate::fromString(Js(view, "document.getElementById('_date').value").toString(), Qt::ISODate),
                QTime::fromString(Js(view, "document.getElementById('_time').value").toString(), "HH:mm"), newYork);
        };
        const QDateTime now = shown();
        QVERIFY(now.isValid());
        for (const auto& [link, by] : {std::pair{1, 3600}, std::pair{0, 0}}) {
            MarkPage(view);
            Js(view, "document.querySelectorAll('p.shike a')[" + QString::number(link) + "].click()");
            QVERIFY(WaitNewPage(view, 12));
            QCOMPARE(now.secsTo(shown()), by);
        }
        Screenshot("departures-now");

        // The time is typed, HH:MM by the 24-hour clock; 25:00 is none: a
        // message, and the page stays.
        FMain->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FMain.get()));
        view->setFocus();
        const auto type = [](const std::vector<std::vector<std::string>>& keys) {
            for (const auto& chord : keys) {
                QVERIFY(test::PressKeys(chord));
                QTest::qWait(30);
            }
        };
        MarkPage(view);
        Js(view, "document.getElementById('_time').select()");
        QTRY_VERIFY(Js(view, "document.hasFocus() && document.activeElement.id == '_time'").toBool());
        type({{"2"}, {"5"}, {"Shift_L", "colon"}, {"0"}, {"0"}, {"Return"}});
        QTRY_VERIFY(!Js(view, "document.getElementById('_bad').hidden").toBool());
        QTest::qWait(500);
        QVERIFY(Js(view, "window.__shownBefore === true").toBool());
        QCOMPARE(Js(view, "document.getElementById('_time').getAttribute('aria-invalid')").toString(), "true");
        QCOMPARE(Js(view, "document.querySelector('label[for=_time]').textContent").toString(), QStringLiteral("时间："));
        Screenshot("departures-bad-time");

        // A week on, typed month, day and year, as the date field takes them.
        const QString chosen = FTimedEnd.addDays(-393).toString(Qt::ISODate);
        Js(view, "document.getElementById('_date').focus()");
        QTRY_VERIFY(Js(view, "document.activeElement.id == '_date'").toBool());
        for (const QChar key : FTimedEnd.addDays(-393).toString("MMddyyyy"))
            type({{QString(key).toStdString()}});
        QTRY_COMPARE(Js(view, "document.getElementById('_date').value").toString(), chosen);
        Js(view, "document.getElementById('_time').select()");
        QTRY_VERIFY(Js(view, "document.activeElement.id == '_time'").toBool());
        type({{"0"}, {"8"}, {"Shift_L", "colon"}, {"0"}, {"0"}, {"Return"}});
        QVERIFY(WaitNewPage(view, 12));
        QVERIFY(Js(view, "document.querySelector('h3').textContent").toString().contains(chosen + " 08:00"));
        QCOMPARE(Js(view, row).toString(), "08:00, 08:20, 08:40, 09:00");
        Screenshot("departures-chosen");
    }

    // A line's timetable from its link on the line page: stops down, trips
    // across, each stop's name on one line, the last trip reachable by
    // scrolling; a date after the timetable's end shows a notice and no
    // times.
    void lineTimetableFollowsItsLinkAndForm()
    {
        QWebEngineView* view = FMain->wb_BusLine;
        MarkPage(view);
        Js(view, "window.external.DoViewLine('1')");
        QVERIFY(WaitNewPage(view, 3));
        MarkPage(view);
        Js(view, "document.querySelector('a[onclick^=\"window.external.DoViewTimetable\"]').click()");
        QVERIFY(WaitNewPage(view, 13));
        QCOMPARE(Js(view, "document.querySelectorAll('table.shike').length").toInt(), 2);
        QCOMPARE(Js(view, "Array.from(document.querySelectorAll('table.shike')[0].rows).map(function (r) {"
                          " return r.cells[0].textContent + ' ' + r.cells[1].textContent + ' ' + r.cells[r.cells.length - 1].textContent"
                          " + ' ' + (r.cells.length - 1); }).join('; ')")
                     .toString(),
                 QStringLiteral("Alder Road 05:00 01:00（次日） 61; Harbour View Terminal North Gate 05:05 01:05（次日） 61; "
                                "Cedar Square 05:10 01:10（次日） 61"));
        const QString problem = Js(view, "(function () {"
                                         "  var th = document.querySelectorAll('table.shike th');"
                                         "  for (var i = 0; i < th.length; i++) {"
                                         "    var r = document.createRange(); r.selectNodeContents(th[i]);"
                                         "    if (r.getClientRects().length != 1) return th[i].textContent + ' wraps';"
                                         "  }"
                                         "  var panel = document.querySelector('.main.shike');"
                                         "  if (panel.scrollWidth <= panel.clientWidth) return 'no trip out of sight';"
                                         "  return '';"
                                         "})()")
                                  .toString();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        Screenshot("timetable-top");
        // The last trip scrolled into the panel shows whole, its stop names
        // still beside it.
        Js(view, "var p = document.querySelector('.main.shike'); p.scrollLeft = p.scrollWidth; p.scrollTop = p.scrollHeight;");
        QTRY_VERIFY_WITH_TIMEOUT(
            Js(view, "(function () {"
                     "  var panel = document.querySelector('.main.shike').getBoundingClientRect();"
                     "  var rows = document.querySelectorAll('table.shike')[1].rows, last = rows[rows.length - 1];"
                     "  var cell = last.cells[last.cells.length - 1].getBoundingClientRect();"
                     "  var name = last.cells[0].getBoundingClientRect();"
                     "  return cell.right <= panel.right + 1 && cell.bottom <= panel.bottom + 1 && cell.height > 0"
                     "    && name.left >= panel.left - 1 && name.right <= cell.left + 1;"
                     "})()")
                .toBool(),
            10000);
        Screenshot("timetable-scrolled");

        FMain->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FMain.get()));
        view->setFocus();
        MarkPage(view);
        Js(view, "document.getElementById('_date').focus()");
        QTRY_VERIFY(Js(view, "document.hasFocus() && document.activeElement.id == '_date'").toBool());
        // The date field takes month, day and year, in that order.
        const QDate after = FTimedEnd.addDays(3);
        for (const QChar key : after.toString("MMddyyyy")) {
            QVERIFY(test::PressKeys({QString(key).toStdString()}));
            QTest::qWait(30);
        }
        QVERIFY(test::PressKeys({"Return"}));
        QVERIFY(WaitNewPage(view, 13));
        QVERIFY(Js(view, "document.querySelector('h3').textContent").toString().contains(after.toString(Qt::ISODate)));
        QCOMPARE(Js(view, "document.querySelector('p.shike b').textContent").toString(),
                 QStringLiteral("本时刻表已于%1结束，不再显示时刻。").arg(FTimedEnd.toString(Qt::ISODate)));
        QCOMPARE(Js(view, "document.querySelectorAll('table.shike, td').length").toInt(), 0);
        Screenshot("timetable-ended");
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
        Js(view, "document.getElementById('_time').select()");
        for (const std::vector<std::string>& chord :
             std::vector<std::vector<std::string>>{{"1"}, {"0"}, {"Shift_L", "colon"}, {"3"}, {"0"}})
            QVERIFY(test::PressKeys(chord));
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
