// Display benchmark: how long a user waits from a click to the painted page.
//
// The real main window runs on a generated city. Each case calls a method of
// window.external from the page the lines view shows, exactly as a page
// link does, and times the new document from that call to its first
// contentful paint and to the page complete and painted. In the same run,
// alternating with it, two bare browser views in windows of the main
// window's size show the same bytes from a file, one with the stylesheet and
// one with the stylesheet request refused: the floor the program is held to.
// The trace tells whether each document got the stylesheet.
//
// The times come from the engine itself: a script injected into every
// document reads the paint timing entry of the first contentful paint, and
// on the load event forces a layout and waits two animation frames (the
// second frame starts after the first one that shows the complete page was
// painted). It reports through the document's title. Nothing sleeps.
//
//   display_bench --app DIR [--city N] [--runs N] [--only NAME[,NAME…]] [--no-styled-floor] [--trace]
//
// DIR is an app folder (data/Kestrova.db, data/style.css, Images/); see
// bench/display/run.sh, which makes one on the reference database.

#include "base/AppPath.h"
#include "threads/TBaseThread.h"
#include "transit/TBusDAL.h"
#include "transit/TBusLine.h"
#include "pages/TBusPages.h"
#include "transit/TDbConnection.h"
#include "transit/TDbQuery.h"
#include "shell/HeapTuning.h"
#include "shell/TFrmCity.h"
#include "shell/TFrmMain.h"
#include "settings/TIniOptions.h"
#include "bridge/TKestrovaScheme.h"
#include "bridge/TMyExternal.h"
#include "shell/TQtDispatcher.h"
#include "shell/ViewGraphics.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <unistd.h>

using namespace kestrova;

namespace {

// Injected at document creation into a world of its own, so the page's own
// scripts and window.external are untouched.
const char* const ProbeScript = R"js(
(function () {
  if (!/^(kestrova|file):/.test(location.href)) return;
  let fcp = null, whole = null;
  // How long the page's bytes took to arrive, from the first to the last.
  const delivery = function () {
    const n = performance.getEntriesByType('navigation')[0];
    return n ? n.responseEnd - n.responseStart : 0;
  };
  // When the navigation started, and the document's milestones after it.
  const stages = function () {
    const n = performance.getEntriesByType('navigation')[0] || {};
    // The stylesheet hides the page's own scrollbars; without it they show.
    const styled = getComputedStyle(document.documentElement).overflow === 'hidden' ? 1 : 0;
    return [performance.timeOrigin, n.responseStart || 0, n.domInteractive || 0, n.loadEventStart || 0, styled].join(':');
  };
  const report = function () {
    if (fcp !== null && whole !== null)
      document.title = 'kbench:' + fcp + ':' + whole + ':' + delivery() + ':' + stages() + ':' + location.href;
  };
  new PerformanceObserver(function (list) {
    for (const e of list.getEntries())
      if (e.name === 'first-contentful-paint' && fcp === null) { fcp = performance.timeOrigin + e.startTime; report(); }
  }).observe({type: 'paint', buffered: true});
  addEventListener('load', function () {
    void document.documentElement.getBoundingClientRect().height; // a forced layout of the whole page
    requestAnimationFrame(function () {
      requestAnimationFrame(function () { whole = performance.timeOrigin + performance.now(); report(); });
    });
  });
})();
)js";

double NowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

// The processor time the machine has spent busy, in clock ticks.
long long BusyTicks()
{
    std::ifstream stat("/proc/stat");
    std::string cpu;
    stat >> cpu;
    long long busy = 0, value = 0;
    for (int field = 0; field < 8 && stat >> value; ++field)
        if (field != 3 && field != 4) // idle, waiting for input or output
            busy += value;
    return busy;
}

// Waits until no process has used more than a tenth of a processor for a
// tenth of a second (or 5 s have passed). Every measurement starts from the
// same quiet state: not while the renderers of the page before, in the
// program or in the bare views, are still drawing or cleaning up.
void WaitQuiet()
{
    // A tenth of a processor for a tenth of a second, at least one tick.
    const long long allowed = std::max(1L, sysconf(_SC_CLK_TCK) / 100);
    const double until = NowMs() + 5000;
    long long before = BusyTicks();
    while (NowMs() < until) {
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
        const long long now = BusyTicks();
        if (now - before <= allowed)
            return;
        before = now;
    }
}

void InstallProbe(QWebEnginePage* page)
{
    QWebEngineScript script;
    script.setName(QStringLiteral("display-bench-probe"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QString::fromUtf8(ProbeScript));
    page->scripts().insert(script);
}

struct TTiming {
    double fcp = 0;   // ms from the start to the first contentful paint
    double whole = 0; // ms from the start to the complete page painted
    double delivery = 0; // ms from the first byte of the page to the last
    // The navigation's start, from the start, and its milestones, from the
    // navigation's start: first byte, parsed, load event.
    double navigation = 0, firstByte = 0, parsed = 0, loaded = 0;
    bool styled = false; // whether the document got the stylesheet
};

// Waits for the probe of a new document in the view (one whose address is
// not `previous`) to report, and returns its times from `start`.
std::optional<TTiming> WaitReport(QWebEngineView& view, double start, const QString& previous, QString* url = nullptr,
                                  int timeoutMs = 180000)
{
    std::optional<TTiming> result;
    QEventLoop loop;
    const auto check = [&](const QString& title) {
        if (!title.startsWith(QLatin1String("kbench:")))
            return;
        const QStringList parts = title.mid(7).split(':');
        if (parts.size() < 9)
            return;
        const QString href = parts.mid(8).join(':');
        if (href == previous)
            return;
        const double origin = parts[3].toDouble();
        result = TTiming{parts[0].toDouble() - start, parts[1].toDouble() - start, parts[2].toDouble(),
                         origin - start, parts[4].toDouble(), parts[5].toDouble(), parts[6].toDouble(),
                         parts[7] == QLatin1String("1")};
        if (url)
            *url = href;
        loop.quit();
    };
    const auto connection = QObject::connect(view.page(), &QWebEnginePage::titleChanged, &loop, check);
    check(view.page()->title());
    if (!result) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QObject::disconnect(connection);
    return result;
}

// The unstyled floor's stylesheet is an empty one. It needs a profile (and
// so renderer processes) of its own: a renderer that once read the real
// stylesheet serves it again from its memory, without a request to refuse.
class TStyleBlocker : public QWebEngineUrlRequestInterceptor {
public:
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (info.requestUrl().path().endsWith(QLatin1String("/style.css")))
            info.redirect(QUrl(QStringLiteral("data:text/css,")));
    }
};

// One page of the program: the script call that asks for it and the view
// it lands in.
struct TCase {
    std::string name;
    QString call;   // a window.external call, as a page link makes it
    int tab = 0;    // 0 lines, 1 stops, 2 transfers
    std::string bytes; // the page, composed by the same page methods the worker runs
};

std::string Quote(const std::string& text)
{
    // A JSON string is a JavaScript string literal.
    return QJsonDocument::fromVariant(QVariantList{QString::fromStdString(text)}).toJson(QJsonDocument::Compact)
        .mid(1)
        .chopped(1)
        .toStdString();
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct TSeries {
    std::vector<double> fcp, whole, delivery;
    std::vector<double> bridge, handed; // the program's stages: call reaches the bridge, page handed to the view
    void Add(const TTiming& t)
    {
        fcp.push_back(t.fcp);
        whole.push_back(t.whole);
        delivery.push_back(t.delivery);
    }
};

std::string Column(TDbConnection& connection, const char* sql, std::int32_t city)
{
    const auto lease = connection.Acquire();
    TDbQuery query(**lease);
    query.Open(sql, {TDbParam{city}});
    return query.Eof() ? std::string() : query.AsString("v");
}

// One measurement with its stages, for --trace: which renderer process drew
// it, when the navigation started and, from there, the document's milestones.
void Trace(const char* who, const std::string& page, QWebEngineView& view, const TTiming& t)
{
    std::fprintf(stderr,
                 "%-20s %-16s renderer %-7lld navigation %6.1f | first byte %6.1f parsed %7.1f loaded %7.1f | "
                 "first paint %7.1f whole %7.1f | %s\n",
                 who, page.c_str(), static_cast<long long>(view.page()->renderProcessPid()), t.navigation, t.firstByte,
                 t.parsed, t.loaded, t.fcp, t.whole, t.styled ? "styled" : "unstyled");
}

int Usage()
{
    std::cerr << "usage: display_bench --app DIR [--city N] [--runs N] [--only NAME[,NAME…]] [--no-styled-floor] [--trace]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    TuneHeapForPages(); // as the program starts
    std::string app;
    std::int32_t city = 100;
    int runs = 5;
    std::string only;
    bool styledFloor = true; // off for quick comparisons of stylesheets
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-styled-floor") {
            styledFloor = false;
            continue;
        }
        if (arg == "--trace") {
            trace = true;
            continue;
        }
        if (i + 1 >= argc)
            return Usage();
        if (arg == "--app")
            app = argv[++i];
        else if (arg == "--city")
            city = std::stoi(argv[++i]);
        else if (arg == "--runs")
            runs = std::stoi(argv[++i]);
        else if (arg == "--only")
            only = argv[++i];
        else
            return Usage();
    }
    if (app.empty() || runs < 1)
        return Usage();
    if (!app.empty() && app.back() != '/')
        app += '/';

    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    TKestrovaScheme::Register();
    SetAppPath(app);

    // The settings of the run: the chosen city, kept beside the program as
    // the program keeps them.
    const auto connection = TDbConnection::Open(app + "data/Kestrova.db");
    const std::string cityName = Column(*connection, "select name as v from city where cid=?1", city);
    if (cityName.empty()) {
        std::cerr << "no city " << city << " in " << app << "data/Kestrova.db\n";
        return 2;
    }
    std::ofstream(app + "Kestrova.ini") << "[City]\nCity=" << cityName << "\nID=" << city << "\n";

    QApplication qapp(argc, argv);
    ChooseViewGraphics(); // as the program does: the floor's views draw the same way
    auto dispatcher = std::make_shared<TQtDispatcher>();
    TBaseThread::SetMainDispatcher(dispatcher);

    // The cases, with their page bytes composed exactly as the worker does.
    TBusDAL store(connection);
    store.CityID = city;
    TBusPages pages(store, GetAppPath());
    const std::string hub = Column(*connection,
                                   "select name as v from station where cid=?1 and name in (select name from station "
                                   "where cid=?1 group by name having count(*)=1) order by length(buses) desc limit 1",
                                   city);
    const std::string longLine = Column(*connection,
                                        "select name as v from bus where cid=?1 and name in (select name from bus where "
                                        "cid=?1 group by name having count(*)=1) order by length(line1)+length(line2) "
                                        "desc limit 1",
                                        city);
    const TBusLineList line = store.GetLine(longLine);
    const std::string lineA = line.GetItem(0)->GoLine.GetItem(0)->Name;
    const std::string lineB = line.GetItem(0)->GoLine.GetItem(line.GetItem(0)->GoLine.Count() - 1)->Name;
    const char* worstFrom = std::getenv("KESTROVA_WORST_FROM");
    const char* worstTo = std::getenv("KESTROVA_WORST_TO");
    const std::string from = worstFrom ? worstFrom : "长青路1143";
    const std::string to = worstTo ? worstTo : "禾山码头1428";

    std::vector<TCase> cases = {
        {"line index", "DoLineIndex()", 0, pages.ViewLineIndex()},
        {"hub stop", QString::fromStdString("DoViewStation(" + Quote(hub) + ")"), 1, pages.ViewStation(hub)},
        {"line search 夜", "DoViewSearchLine(\"夜\")", 0, pages.SearchLine("夜")},
        {"stop search \"\"", "DoSearchStation(\"\")", 1, pages.SearchStation("")},
        {"worst trip", QString::fromStdString("DoViewHC(" + Quote(from) + "," + Quote(to) + ")"), 2,
         pages.ViewHC(from, to)},
        {"direct trip", QString::fromStdString("DoViewHC(" + Quote(lineA) + "," + Quote(lineB) + ")"), 2,
         pages.ViewHC(lineA, lineB)},
    };
    std::cerr << "city " << city << " (" << cityName << "): hub " << hub << ", direct " << lineA << " -> " << lineB
              << ", worst " << from << " -> " << to << "\n";

    // The floor: bare views reading files, with the stylesheet and without,
    // each with a profile of its own.
    QTemporaryDir files;
    QWebEngineProfile* floorProfiles[2] = {new QWebEngineProfile(&qapp), new QWebEngineProfile(&qapp)};
    for (QWebEngineProfile* profile : floorProfiles)
        profile->setHttpCacheType(QWebEngineProfile::NoCache);
    auto* blocker = new TStyleBlocker;
    blocker->setParent(floorProfiles[1]);
    floorProfiles[1]->setUrlRequestInterceptor(blocker);
    // Beside and below the main window, in a grid: no window hides another.
    // One pair of bare views per sheet of the program.
    const auto makeFloorView = [&](bool unstyled, int sheet) {
        auto view = std::make_unique<QWebEngineView>();
        view->setPage(new QWebEnginePage(floorProfiles[unstyled ? 1 : 0], view.get()));
        InstallProbe(view->page());
        const int place = 1 + sheet * 2 + (unstyled ? 1 : 0);
        view->setGeometry(place % 3 * 740, place / 3 * 520, 730, 491);
        view->show();
        return view;
    };
    // Each page in two files of the same bytes. Reports are told apart by
    // the document's address, so a view that shows one copy is given the
    // other: the same page twice in a row needs no page between.
    std::map<std::string, std::array<QUrl, 2>> copiesOf;
    for (const TCase& c : cases) {
        for (QUrl& copy : copiesOf[c.name]) {
            static int serial = 0;
            const QString path = files.filePath(QString::number(serial++) + ".html");
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            out.write(c.bytes.data(), static_cast<qint64>(c.bytes.size()));
            copy = QUrl::fromLocalFile(path);
        }
    }
    const auto fileFor = [&](const QWebEngineView& view, const std::string& name) {
        const auto& copies = copiesOf[name];
        return view.page()->url() == copies[0] ? copies[1] : copies[0];
    };

    std::map<std::string, TSeries> program, styled, unstyled;
    const auto fail = [](const std::string& what) {
        std::cerr << "no report: " << what << "\n";
        std::exit(1);
    };

    // Start-up: from making the window to its painted line index, against a
    // bare view made and shown and given the same page.
    const auto selected = [&](const std::string& name) {
        if (only.empty())
            return true;
        for (std::size_t from = 0;;) {
            const std::size_t comma = only.find(',', from);
            if (only.compare(from, comma == std::string::npos ? std::string::npos : comma - from, name) == 0)
                return true;
            if (comma == std::string::npos)
                return false;
            from = comma + 1;
        }
    };
    const bool startup = selected("start-up");
    if (startup) {
        for (int run = 0; run < runs; ++run) {
            {
                const double start = NowMs();
                IniOptions() = TIniOptions();
                TFrmMain main;
                TFrmCity cityWindow(main, main.Connection());
                main.SetCityWindow(&cityWindow);
                main.move(0, 0);
                for (QWebEngineView* view : {main.wb_BusLine, main.wb_BusStation, main.wb_BusHc})
                    InstallProbe(view->page());
                main.show();
                const auto t = WaitReport(*main.wb_BusLine, start, {});
                if (!t)
                    fail("program start-up");
                program["start-up"].Add(*t);
                while (main.RunningQueries() > 0)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
            for (bool block : {false, true}) {
                const double start = NowMs();
                auto view = makeFloorView(block, 0);
                view->load(fileFor(*view, "line index"));
                const auto t = WaitReport(*view, start, {});
                if (!t)
                    fail("floor start-up");
                (block ? unstyled : styled)["start-up"].Add(*t);
            }
        }
    }

    // The pages, from a call in the running program.
    {
        IniOptions() = TIniOptions();
        TFrmMain main;
        TFrmCity cityWindow(main, main.Connection());
        main.SetCityWindow(&cityWindow);
        main.move(0, 0);
        QWebEngineView* views[] = {main.wb_BusLine, main.wb_BusStation, main.wb_BusHc};
        for (QWebEngineView* view : views)
            InstallProbe(view->page());
        main.show();
        QString lineUrl;
        if (!WaitReport(*main.wb_BusLine, NowMs(), {}, &lineUrl))
            fail("first line index");
        // The floor's views go through the same pages as the program's, so
        // each has shown the same pages and stood idle as long before each
        // measured page.
        std::unique_ptr<QWebEngineView> floorViews[3][2];
        for (int sheet = 0; sheet < 3; ++sheet)
            for (bool block : {false, true})
                floorViews[sheet][block ? 1 : 0] = makeFloorView(block, sheet);
        double calledAt = 0, handedAt = 0;
        for (QWebEngineView* view : views)
            QObject::connect(&main.External(view), &TMyExternal::called, [&] { calledAt = NowMs(); });
        QObject::connect(&main, &TFrmMain::pageLoaded, [&] { handedAt = NowMs(); });

        for (int run = 0; run < runs; ++run) {
            for (const TCase& c : cases) {
                if (!selected(c.name))
                    continue;
                QWebEngineView& target = *views[c.tab];
                const QString previous = target.page()->url().toString();
                // Calls go from the lines view's page, as its links do;
                // that page is a line index again after each lines case.
                WaitQuiet();
                const double start = NowMs();
                main.wb_BusLine->page()->runJavaScript(QStringLiteral("window.external.") + c.call);
                const auto t = WaitReport(target, start, previous);
                if (!t)
                    fail("program " + c.name);
                program[c.name].Add(*t);
                if (trace)
                    Trace("program", c.name, target, *t);
                program[c.name].bridge.push_back(calledAt - start);
                program[c.name].handed.push_back(handedAt - start);
                if (c.tab == 0 && c.name != "line index") {
                    // Back to the index, so the next call starts from the same page.
                    const QString big = main.wb_BusLine->page()->url().toString();
                    main.wb_BusLine->page()->runJavaScript(QStringLiteral("window.external.DoLineIndex()"));
                    if (!WaitReport(*main.wb_BusLine, NowMs(), big))
                        fail("back to the line index");
                }
                while (main.RunningQueries() > 0)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

                // The floor: the same bytes in the unstyled bare view, then
                // in the styled one.
                for (bool block : {true, false}) {
                    if (!block && !styledFloor)
                        continue;
                    QWebEngineView* floorView = floorViews[c.tab][block ? 1 : 0].get();
                    WaitQuiet();
                    const double start2 = NowMs();
                    floorView->load(fileFor(*floorView, c.name));
                    const auto f = WaitReport(*floorView, start2, floorView->page()->title().section(':', 9));
                    if (!f)
                        fail("floor " + c.name);
                    (block ? unstyled : styled)[c.name].Add(*f);
                    if (trace)
                        Trace(block ? "bare, no stylesheet" : "bare, stylesheet", c.name, *floorView, *f);
                    if (c.tab == 0 && c.name != "line index") {
                        // Back to the index, as the program's lines view went.
                        const QString big = floorView->page()->url().toString();
                        floorView->load(fileFor(*floorView, "line index"));
                        if (!WaitReport(*floorView, NowMs(), big))
                            fail("floor back to the line index");
                    }
                }
            }
        }
        while (main.RunningQueries() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    dispatcher->Shutdown();

    std::printf("Medians of %d alternating runs, ms (first contentful paint / whole page)\n\n", runs);
    std::printf("| page | bytes | program | bare view, stylesheet | bare view, no stylesheet | program / bare unstyled |\n");
    std::printf("|---|---|---|---|---|---|\n");
    std::vector<std::pair<std::string, std::size_t>> rows;
    if (startup)
        rows.emplace_back("start-up", cases[0].bytes.size());
    for (const TCase& c : cases)
        if (selected(c.name))
            rows.emplace_back(c.name, c.bytes.size());
    for (const auto& [name, bytes] : rows) {
        const TSeries& p = program[name];
        const TSeries& s = styled[name];
        const TSeries& u = unstyled[name];
        const double base = name == "start-up" ? Median(s.whole) : Median(u.whole);
        std::printf("| %s | %zu | %.0f / %.0f | %.0f / %.0f | %.0f / %.0f | %.2f%s |\n", name.c_str(), bytes,
                    Median(p.fcp), Median(p.whole), Median(s.fcp), Median(s.whole), Median(u.fcp), Median(u.whole),
                    base > 0 ? Median(p.whole) / base : 0.0, name == "start-up" ? " (÷ styled)" : "");
    }

    std::printf("\nThe program's share, medians, ms from the call: the call reaches the bridge / the page is handed "
                "to the view / first contentful paint / whole page; and how long the page's bytes took to arrive "
                "in the program and in the bare view\n\n");
    std::printf("| page | bridge | handed over | first paint | whole | delivery, program | delivery, bare view |\n"
                "|---|---|---|---|---|---|---|\n");
    for (const auto& [name, bytes] : rows) {
        const TSeries& p = program[name];
        std::vector<double> bare = styled[name].delivery;
        bare.insert(bare.end(), unstyled[name].delivery.begin(), unstyled[name].delivery.end());
        if (name != "start-up")
            std::printf("| %s | %.0f | %.0f | %.0f | %.0f | %.0f | %.0f |\n", name.c_str(), Median(p.bridge),
                        Median(p.handed), Median(p.fcp), Median(p.whole), Median(p.delivery), Median(bare));
    }
    return 0;
}
