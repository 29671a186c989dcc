// The update window for real: texts, place, the elapsed time, the close
// question, ending the program.

#include "base/AppPath.h"
#include "update/TCheckUpdateThread.h"
#include "update/TFrmUpdate.h"
#include "shell/TQtDispatcher.h"
#include "../update/TestHttpServer.h"
#include "../update/UpdateTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>

using namespace kestrova;

namespace {

// The ways out of an update, as the user or the program takes them.
enum class TWay { Ok, Cancel, NoToRetry, WindowClosedDuringDownload, QuitDuringDownload, QuitDuringWait };

} // namespace

// Drives a real TFrmUpdate through its texts, placement, elapsed time, close question and program
// end, with no dialog ever opening. Instead of message boxes, an asker lambda records each
// question as "caption|text" and returns a prepared answer, so a test sets the answer first, acts,
// then compares the record. One data-driven test joins the window to a real TCheckUpdateThread, a
// local HTTP server and the Qt event loop, and tells the outcomes apart by the loop's exit code.
class UpdateWindowTest : public QObject {
    Q_OBJECT

private:
    // Questions in the order they were asked, each as "caption|text"; emptied before each test
    // function and each data row.
    QList<QString> FAsked;
    // What the asker set in init() returns. It is not reset between tests, so a test whose outcome
    // depends on the answer has to set it first.
    QMessageBox::StandardButton FAnswer = QMessageBox::Ok;

private slots:
    // Qt Test calls this before each test function and again before each data row. The asker is
    // static state of TFrmUpdate, so installing it here also replaces the one
    // everyWayOutOfTheUpdate() leaves behind, whose captured row is over by then.
    void init()
    {
        FAsked.clear();
        TFrmUpdate::SetAsker([this](QMessageBox::Icon, const QString& caption, const QString& text,
                                    QMessageBox::StandardButtons) {
            FAsked << caption + "|" + text;
            return FAnswer;
        });
    }

    void showFormWritesTheTexts()
    {
        TFrmUpdate window("1.0.0.0");
        QCOMPARE(window.windowTitle(), QStringLiteral("升级"));
        QCOMPARE(window.size(), QSize(517, 258));
        QCOMPARE(window.lblVersion->text(), QStringLiteral("版本信息"));
        QCOMPARE(window.lblInfo->text(), QStringLiteral("更新状态"));
        // The elapsed time reads as one before the first second has passed.
        QCOMPARE(window.lbl6->text(), QStringLiteral("0秒"));
        QVERIFY(window.rzvrsnfsts2->text().endsWith("1.0.0.0"));
        window.ShowForm({TUpdateStep::Starting}, "1.0.0.2");
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.lblInfo->text(), QStringLiteral("开始更新，下载更新程序"));
        QCOMPARE(window.lblVersion->text(), QStringLiteral("1.0.0.2"));
        window.UpdateForm({TUpdateStep::Downloaded, 42});
        QCOMPARE(window.rzProgress->value(), 42);
        QDir().mkpath(KESTROVA_ARTEFACT_DIR);
        window.grab().save(QString(KESTROVA_ARTEFACT_DIR) + "/update-window.png");
        window.CloseWithoutQuestion();
        QVERIFY(FAsked.isEmpty());
    }

    // The two windows lie far apart, so the anchor shows in the numbers: main has its centre near
    // (490, 410), other near (1050, 800). Centring on the wrong one would give an offset of about
    // (560, 390), far beyond the limit checked below.
    void centresOnTheMainWindowNotTheActiveOne()
    {
        QWidget main;
        main.setWindowTitle("main");
        main.setGeometry(40, 60, 900, 700);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Another window is the active one when the update window comes up.
        QWidget other;
        other.setWindowTitle("other");
        other.setGeometry(900, 700, 300, 200);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.activateWindow();
        QApplication::processEvents();

        TFrmUpdate window("1.0.0.0");
        window.SetMainWindow(&main);
        window.ShowForm({}, "1.0.0.2");
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint offset = window.frameGeometry().center() - main.frameGeometry().center();
        // manhattanLength() is |x| + |y|, so an offset of (2, -2) gives 4 and passes while (3, 2)
        // gives 5 and fails. The few pixels allow for rounding of the centres and for window
        // frames.
        QVERIFY2(offset.manhattanLength() <= 4, qPrintable(QString("off by %1, %2").arg(offset.x()).arg(offset.y())));
        QDir().mkpath(KESTROVA_ARTEFACT_DIR);
        // Window id 0 grabs the whole screen, so the picture shows the update window together with
        // the two others.
        window.screen()->grabWindow(0).save(QString(KESTROVA_ARTEFACT_DIR) + "/update-window-centred.png");
        window.CloseWithoutQuestion();
    }

    void quittingAsksNothing()
    {
        // The user said OK to the restart: the event loop ends at once. The
        // close question, answered Cancel here, must not come up and keep
        // the program running.
        FAnswer = QMessageBox::Cancel;
        TFrmUpdate window("1.0.0.0");
        window.ShowForm({TUpdateStep::Downloaded}, "1.0.0.2");
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // exit() has no effect before exec() runs, so the quit is queued and fires on the loop's
        // first turns.
        QTimer::singleShot(0, &window, [&window] { window.QuitApplication(); });
        // Only a guard against a loop that does not end: that is the fault.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(20000);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(FAsked.isEmpty());
        QVERIFY(!window.CloseQueryBound());
    }

    // The whole update on the Qt event loop, every way out of it: checker,
    // window, questions, then the program's end as main() makes it (the
    // check stopped, calls onto the main thread refused, its thread waited
    // for) before the window goes.
    void everyWayOutOfTheUpdate_data()
    {
        const QString restart = QStringLiteral("升级程序|升级完成！程序将重新启动！");
        const QString retry = QStringLiteral("升级程序|升级失败！是否重启程序重新更新？");
        const QString close = QStringLiteral("升级程序|确定退出更新程序吗？");
        QTest::addColumn<int>("way");
        QTest::addColumn<bool>("programEnds"); // else the run ends and the program goes on
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("programKept");
        QTest::addColumn<bool>("started");
        QTest::newRow("OK: the update program starts, the program ends")
            << int(TWay::Ok) << true << QStringList{restart} << true << true;
        QTest::newRow("Cancel: the window closes, the program goes on")
            << int(TWay::Cancel) << false << QStringList{restart} << true << false;
        QTest::newRow("download failed, No: the window closes")
            << int(TWay::NoToRetry) << false << QStringList{retry} << false << false;
        QTest::newRow("window closed during the download: the run ends even after Yes")
            << int(TWay::WindowClosedDuringDownload) << false << QStringList{close, retry} << false << false;
        QTest::newRow("program ends during the download (close button): nothing asks")
            << int(TWay::QuitDuringDownload) << true << QStringList{} << false << false;
        QTest::newRow("program ends during the wait before a retry")
            << int(TWay::QuitDuringWait) << true << QStringList{retry} << false << false;
    }

    // Runs one row from the checker's start to the end of its thread. Results are stored in locals
    // and the thread is waited for before the first QCOMPARE, because a failing check returns at
    // once and would destroy the window while the checker still holds a pointer to it.
    void everyWayOutOfTheUpdate()
    {
        QFETCH(int, way);
        QFETCH(bool, programEnds);
        QFETCH(QStringList, asked);
        QFETCH(bool, programKept);
        QFETCH(bool, started);
        const auto is = [way](TWay w) { return way == int(w); };
        test::TempFolder app;
        // The application path points into a fresh temporary folder, so the files checked at the
        // end can only come from this row.
        SetAppPath(app.Path().string());
        QDir().mkpath(QString::fromStdString(app.File("data")));
        const bool slow = is(TWay::WindowClosedDuringDownload) || is(TWay::QuitDuringDownload);
        // A real shell script: when run, it writes its working directory to a relative
        // started.txt. The file therefore shows both that the program started and in which folder.
        std::string program = "#!/bin/sh\npwd > started.txt\n";
        // Padding as one shell comment line, so the script still does the same. Its 4 MiB make
        // 1024 blocks of 4096 bytes; at 20 ms a block the download takes some 20 seconds, long
        // enough to catch it halfway. It must be added before the version file is made from these
        // bytes.
        if (slow)
            program += "#" + std::string(4 * 1024 * 1024, 'k') + "\n";
        test::TReleaseKey key;
        const std::string versionFile = key.VersionFile("1.0.0.2", program);
        // Atomic because the server's handler may run on another thread than the test.
        std::atomic<int> versionRequests{0};
        test::TTestHttpServer server([&](const test::THttpRequest& request) {
            // The post-increment lets the first version request through in every row. For
            // QuitDuringWait the program then gets 404, the retry question is answered Yes, and
            // the second version request gets 500, which leads to the wait.
            if (request.Target().find("App=Update.txt") != std::string::npos)
                return versionRequests++ > 0 && is(TWay::QuitDuringWait) ? test::THttpAnswer::Status(500)
                                                                          : test::THttpAnswer::Ok(versionFile);
            if (is(TWay::NoToRetry) || is(TWay::QuitDuringWait))
                return test::THttpAnswer::Status(404);
            test::THttpAnswer answer = test::THttpAnswer::Ok(program);
            answer.keepAlive = true;
            if (slow) {
                answer.block = 4096;
                answer.pause = std::chrono::milliseconds(20);
            }
            return answer;
        });
        TFrmUpdate::SetAsker([this, is](QMessageBox::Icon, const QString& caption, const QString& text,
                                        QMessageBox::StandardButtons) {
            FAsked << caption + "|" + text;
            if (text.contains(QStringLiteral("升级完成")))
                return is(TWay::Ok) ? QMessageBox::Ok : QMessageBox::Cancel;
            if (text.contains(QStringLiteral("升级失败")))
                return is(TWay::NoToRetry) ? QMessageBox::No : QMessageBox::Yes;
            return QMessageBox::Ok; // the close question
        });
        auto dispatcher = std::make_shared<TQtDispatcher>();
        TBaseThread::SetMainDispatcher(dispatcher);
        // The main window stays open, so closing the update window alone
        // does not end the program.
        QWidget main;
        main.setGeometry(40, 60, 900, 700);
        main.show();
        TFrmUpdate window("1.0.0.1");
        window.SetMainWindow(&main);
        auto checker = std::make_shared<TCheckUpdateThread>();
        // The shared_ptr owns the checker, and WaitFor() is called on it after the run, so the
        // object must outlive its thread's work.
        checker->FreeOnTerminate = false;
        checker->DownLoadPath = server.BaseUrl() + "/UpdateApp.php?App=%s&ParentID=%d";
        checker->ParentID = 10;
        checker->PublicKey = key.PublicHex();
        checker->LocalVersion = "1.0.0.1";
        checker->RetryFirstDelayMs = 3600 * 1000; // only the program's end cuts this wait short
        checker->ReadTimeoutSeconds = 3600;       // nor this download
        // A plain pointer: the window has to stay alive until the checker's thread has ended.
        checker->Ui = &window;
        // A run that ends by itself ends the loop with 2, where the program
        // would go on.
        if (!programEnds)
            checker->OnTerminate = [](TBaseThread&) { QCoreApplication::exit(2); };
        window.SetUpdate(checker);
        // The user, or the end of the program, at the moment of the way out.
        QTimer moment;
        // Polls every 10 ms until the state the row waits for is visible in the window, acts once
        // and stops. In the rows Ok, Cancel and NoToRetry no branch matches, and the asker's
        // answers alone decide the end.
        connect(&moment, &QTimer::timeout, [&] {
            const bool downloading = window.isVisible() && window.rzProgress->value() > 0;
            if (is(TWay::WindowClosedDuringDownload) && downloading)
                window.close();
            else if (is(TWay::QuitDuringDownload) && downloading)
                QCoreApplication::exit(0); // what the main window's close button does
            else if (is(TWay::QuitDuringWait) && window.lblInfo->text().endsWith(QStringLiteral("秒后重试")))
                QCoreApplication::exit(0);
            else
                return;
            moment.stop();
        });
        moment.start(10);
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(60000);
        checker->Start();
        const int status = QApplication::exec();
        checker->Stop();
        // exec() has returned, so this thread no longer serves calls queued onto it. They are
        // refused before WaitFor() blocks here, otherwise checker and test could wait for each
        // other.
        dispatcher->Shutdown();
        const bool ended = checker->WaitFor(std::chrono::seconds(checker->ExitTimeout()));
        TBaseThread::SetMainDispatcher(nullptr);

        // Three exit codes keep the endings apart: 0 for the program's end, 2 for a run that ended
        // by itself, 1 for the guard after 60 seconds.
        QCOMPARE(status, programEnds ? 0 : 2);
        QVERIFY(ended);
        QCOMPARE(QStringList(FAsked), asked);
        QCOMPARE(QFile::exists(QString::fromStdString(app.File("Kestrova.bak"))), programKept);
        if (programKept)
            QCOMPARE(test::ReadBytes(app.File("Kestrova.bak")), program);
        // WaitForLine() is used because the script is a separate process and may write its file
        // after the loop has ended.
        if (started)
            QCOMPARE(test::WaitForLine(app.File("started.txt")), app.Path().string() + "\n");
        else
            QVERIFY(!QFile::exists(QString::fromStdString(app.File("started.txt"))));
        if (!programEnds)
            QVERIFY(!window.isVisible());
    }

    // From 60 ticks on the text splits into ticks / 60 minutes and ticks % 60 seconds: 75 gives 1
    // and 15. There is no hour unit, so 3600 reads as 60 minutes and 0 seconds.
    void elapsedTime_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << "1秒";
        QTest::newRow("59") << 59 << "59秒";
        QTest::newRow("60") << 60 << "1分钟0秒";
        QTest::newRow("75") << 75 << "1分钟15秒";
        QTest::newRow("3600") << 3600 << "60分钟0秒";
    }

    void elapsedTime()
    {
        QFETCH(int, ticks);
        QFETCH(QString, text);
        TFrmUpdate window("1.0.0.0");
        window.ShowForm({}, "");
        // Calls the timer's handler directly, so an hour passes without waiting.
        for (int i = 0; i < ticks; ++i)
            window.tmr1Timer();
        QCOMPARE(window.lbl6->text(), text);
        window.CloseWithoutQuestion();
    }

    void aSecondShowCountsFromZero()
    {
        TFrmUpdate window("1.0.0.0");
        window.ShowForm({}, "");
        window.tmr1Timer();
        window.tmr1Timer();
        // Exactly 2, as the test runs no event loop between the show and this check in which the
        // real timer could add a tick.
        QCOMPARE(window.Time(), 2U);
        window.CloseWithoutQuestion();
        window.ShowForm({}, "");
        QCOMPARE(window.Time(), 0U);
        QTest::qWait(1300); // the timer runs while shown
        QVERIFY(window.Time() >= 1U);
        window.CloseWithoutQuestion();
    }

    // The checker is never started here; only its Terminated() flag is watched. A refused close
    // must leave both window and checker as they were, an accepted one must also stop the checker.
    void closeQuestion()
    {
        TFrmUpdate window("1.0.0.0");
        auto checker = std::make_shared<TCheckUpdateThread>();
        window.SetUpdate(checker);
        window.ShowForm({}, "");
        FAnswer = QMessageBox::Cancel;
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QVERIFY(!checker->Terminated());
        QCOMPARE(FAsked, QList<QString>{QStringLiteral("升级程序|确定退出更新程序吗？")});
        FAnswer = QMessageBox::Ok;
        QVERIFY(window.close());
        QVERIFY(checker->Terminated());
        // Once the checker has ended and gone, closing reaches nobody.
        checker.reset();
        window.ShowForm({}, "");
        QVERIFY(window.close());
    }

    // Yes and OK must come back as true, No and Cancel as false. Four questions are recorded by
    // the time of the text checks, so first() is the retry question and last() the restart one;
    // TellCannotStart() then adds a fifth entry.
    void questionsOfTheChecker()
    {
        TFrmUpdate window("1.0.0.0");
        FAnswer = QMessageBox::Yes;
        QVERIFY(window.AskRetry());
        FAnswer = QMessageBox::No;
        QVERIFY(!window.AskRetry());
        FAnswer = QMessageBox::Ok;
        QVERIFY(window.AskRestart());
        FAnswer = QMessageBox::Cancel;
        QVERIFY(!window.AskRestart());
        QCOMPARE(FAsked.first(), QStringLiteral("升级程序|升级失败！是否重启程序重新更新？"));
        QCOMPARE(FAsked.last(), QStringLiteral("升级程序|升级完成！程序将重新启动！"));
        window.TellCannotStart();
        QCOMPARE(FAsked.last(), QStringLiteral("升级程序|无法启动更新程序！"));
    }
};

QTEST_MAIN(UpdateWindowTest)
#include "UpdateWindowTest.moc"
