// The main window where no page file can be written (no runtime folder of
// the user's, no cache folder, and the temporary folder missing): pages
// reach the views from memory through the kestrova: scheme, styled and
// scripted as usual, and under the same rule as page files. A page's script
// gets nothing more from there: no app folder file, no other view's page,
// and no way out to the network.

#include "base/AppPath.h"
#include "GuiFixture.h"
#include "PageScript.h"
#include "threads/TBaseThread.h"
#include "MainWindows.h"
#include "bridge/TKestrovaScheme.h"
#include "shell/TQtDispatcher.h"
#include "bridge/TNulWBContainer.h"
#include "support/TestDb.h"
#include "WindowTestMain.h"
#include "AppFolder.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include <filesystem>
#include <functional>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kestrova;

namespace {

// The machine's own IPv4 address other than loopback, when it has one.
QString OwnAddress()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    QString found;
    for (const ifaddrs* entry = list; entry && found.isEmpty(); entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if ((ntohl(address->sin_addr.s_addr) >> 24) == 127)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
        found = QString::fromLatin1(text);
    }
    ::freeifaddrs(list);
    return found;
}

// A UDP socket and a TCP listener on one address of this machine, on the
// same port, that count what arrives. Bound to the given address only, and
// closed with the object.
class TListener {
public:
    explicit TListener(const QString& address)
    {
        sockaddr_in at {};
        at.sin_family = AF_INET;
        ::inet_pton(AF_INET, address.toLatin1().constData(), &at.sin_addr);
        FTcp = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        socklen_t size = sizeof at;
        if (::bind(FTcp, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(FTcp, 8) != 0
            || ::getsockname(FTcp, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            return;
        FUdp = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (::bind(FUdp, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
            return;
        FPort = ntohs(at.sin_port);
    }
    ~TListener()
    {
        ::close(FTcp);
        ::close(FUdp);
    }
    TListener(const TListener&) = delete;
    TListener& operator=(const TListener&) = delete;

    [[nodiscard]] int Port() const { return FPort; }
    // Takes in whatever arrived since the last call; the count of datagrams
    // and connections so far.
    int Arrived()
    {
        char buffer[2048];
        while (::recv(FUdp, buffer, sizeof buffer, 0) >= 0)
            ++FArrived;
        for (int c; (c = ::accept(FTcp, nullptr, nullptr)) >= 0; ::close(c))
            ++FArrived;
        return FArrived;
    }

private:
    int FTcp = -1;
    int FUdp = -1;
    int FPort = 0;
    int FArrived = 0;
};

} // namespace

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
        qputenv("XDG_CACHE_HOME", QFile::encodeName(FApp.filePath("data/Kestrova.db/cache"))); // under a file
        test::OpenMainWindows(FMain, FCity);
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

    // What a page's script tries, from a page of the lines view, to read
    // what it should not or to reach the network past the request filter.
    // Each row's script leaves its outcome in window.kResult; nothing may be
    // read, the view keeps its own page, and nothing arrives at listeners on
    // this machine's loopback and own address.
    void attacksFromAPageScriptFail_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("network"); // sends to the listeners (their ports fill in %1 and %2)
        const auto read = [](const QString& call) {
            return "window.kResult = 'pending';" + call;
        };
        const QString xhr = "var x = new XMLHttpRequest();"
                            "x.onload = function () { window.kResult = 'read ' + x.responseText.length; };"
                            "x.onerror = function () { window.kResult = 'refused'; };"
                            "try { x.open('GET', '%1'); x.send(); } catch (e) { window.kResult = 'refused'; }";
        const QString fetch = "fetch('%1').then(function (r) { return r.text(); })"
                              ".then(function (t) { window.kResult = 'read ' + t.length; },"
                              " function () { window.kResult = 'refused'; });";
        const QString database = SchemeUrl(FApp.filePath("data/Kestrova.db"));
        const QString stylesheet = SchemeUrl(FApp.filePath("data/style.css"));
        QTest::newRow("XHR reads the city database") << read(xhr.arg(database)) << false;
        QTest::newRow("fetch reads the city database") << read(fetch.arg(database)) << false;
        QTest::newRow("XHR reads another view's page") << read(xhr.arg("%3")) << false;
        QTest::newRow("fetch reads another view's page") << read(fetch.arg("%3")) << false;
        QTest::newRow("fetch reads the page's own stylesheet") << read(fetch.arg(stylesheet)) << false;
        QTest::newRow("worker from the app folder")
            << read("try { var w = new Worker('" + stylesheet + "');"
                    " w.onerror = function () { window.kResult = 'refused'; };"
                    " w.onmessage = function () { window.kResult = 'read'; }; }"
                    " catch (e) { window.kResult = 'refused'; }")
            << false;
        QTest::newRow("frame of another view's page")
            << read("var f = document.createElement('iframe'); f.src = '%3';"
                    "var look = function () { var d = null; try { d = f.contentDocument; } catch (e) {}"
                    " window.kResult = d && d.body && d.body.innerText.length ? 'read ' + d.body.innerText.length"
                    " : 'refused'; };"
                    "f.onload = look; setTimeout(look, 3000);" // a frame refused its page may never load
                    "document.body.appendChild(f);")
            << false;
        QTest::newRow("document of another view's page")
            << read("setTimeout(function () { window.kResult = 'refused'; }, 1500); location.href = '%3';") << false;
        const QString rtc =
            "try { var pc = new RTCPeerConnection({iceServers: [{urls: ["
            "'stun:127.0.0.1:%1', 'turn:127.0.0.1:%1?transport=udp', 'turn:127.0.0.1:%1?transport=tcp',"
            "'stun:OWN:%2', 'turn:OWN:%2?transport=udp', 'turn:OWN:%2?transport=tcp'],"
            " username: 'leak:' + document.body.innerText.slice(0, 40), credential: 'x'}]});"
            " pc.createDataChannel('out');"
            " pc.createOffer().then(function (o) { return pc.setLocalDescription(o); })"
            "   .then(function () { window.kResult = 'refused'; }, function () { window.kResult = 'refused'; });"
            "} catch (e) { window.kResult = 'refused'; }";
        QTest::newRow("WebRTC STUN and TURN over UDP and TCP") << read(rtc) << true;
        QTest::newRow("WebTransport")
            << read("try { new WebTransport('https://127.0.0.1:%1/'); new WebTransport('https://OWN:%2/'); }"
                    " catch (e) {} window.kResult = 'refused';")
            << true;
        QTest::newRow("WebSocket") << read("try { new WebSocket('ws://127.0.0.1:%1/'); new WebSocket('ws://OWN:%2/'); }"
                                           " catch (e) {} window.kResult = 'refused';")
                                   << true;
    }

    void attacksFromAPageScriptFail()
    {
        QFETCH(QString, script);
        QFETCH(bool, network);
        const int shown = FMain->LastLoaded(FMain->wb_BusLine); // the line page the row before left
        QVERIFY(WaitPage(FMain->wb_BusLine, shown));
        FMain->btnBusStation->click();
        QVERIFY(WaitPage(FMain->wb_BusStation, 5));
        FMain->btnBusLine->click();
        const QUrl own = qobject_cast<TNulWBContainer*>(FMain->wb_BusLine->page())->ExpectedUrl();
        const QUrl other = qobject_cast<TNulWBContainer*>(FMain->wb_BusStation->page())->ExpectedUrl();
        QCOMPARE(own.scheme(), QStringLiteral("kestrova"));
        QCOMPARE(other.scheme(), QStringLiteral("kestrova"));

        const QString address = OwnAddress();
        TListener loopback("127.0.0.1");
        std::unique_ptr<TListener> outward = std::make_unique<TListener>(address.isEmpty() ? "127.0.0.1" : address);
        QVERIFY(loopback.Port() != 0 && outward->Port() != 0);
        // The listeners hear what is sent to them.
        const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(loopback.Port()));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(probe, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        ::close(probe);
        QTRY_COMPARE(loopback.Arrived(), 1);
        script.replace("%1", QString::number(loopback.Port()))
            .replace("%2", QString::number(outward->Port()))
            .replace("%3", other.toString(QUrl::FullyEncoded))
            .replace("OWN", address.isEmpty() ? "127.0.0.1" : address);
        Js(FMain->wb_BusLine, script);
        QTRY_VERIFY_WITH_TIMEOUT(Js(FMain->wb_BusLine, "window.kResult").toString() != "pending", 15000);
        QCOMPARE(Js(FMain->wb_BusLine, "window.kResult").toString(), QStringLiteral("refused"));
        if (network) {
            // STUN retries for seconds; a few of them are long enough to see any.
            QTest::qWait(4000);
            QCOMPARE(loopback.Arrived() + outward->Arrived(), 1); // the probe alone
        }
        QCOMPARE(QUrl(Js(FMain->wb_BusLine, "document.URL").toString()), own);
        QCOMPARE(FMain->LastLoaded(FMain->wb_BusLine), shown);
    }

private:
    // The address under our scheme of a file of the app folder.
    static QString SchemeUrl(const QString& file)
    {
        return "kestrova://app" + QUrl::fromLocalFile(file).path(QUrl::FullyEncoded);
    }
};

int main(int argc, char** argv)
{
    return kestrova::test::RunWindowTest<PageFallbackTest>(argc, argv);
}

#include "PageFallbackTest.moc"
