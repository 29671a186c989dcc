// The program in each of its languages, for real: the tabs, a stop page, a
// trip, the city window and the update window, with a screenshot of each
// (language-part.png in the screenshots folder).

#include "base/AppPath.h"
#include "threads/TBaseThread.h"
#include "widgets/ErrorReport.h"
#include "shell/TFrmCity.h"
#include "shell/TFrmMain.h"
#include "settings/TIniOptions.h"
#include "shell/TQtDispatcher.h"
#include "shell/UiLanguage.h"
#include "update/TFrmUpdate.h"
#include "AppFolder.h"
#include "GuiFixture.h"
#include "PageScript.h"
#include "WindowTestMain.h"
#include "support/TestDb.h"

#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QTest>
#include <QWebEngineView>

#include <filesystem>

using namespace kestrova;

// What each language shows; the Chinese column is the program as it always was.
struct TExpected {
    TLanguage language;
    // Also starts the screenshot names, so the rows write zh-lines.png and en-lines.png instead of
    // overwriting each other.
    QString name;
    QString windowTitle;
    QString changeCity;
    // Joined with '|' in the order lines, stops, trips; the test joins the three buttons the same
    // way.
    QString tabs; // the tab buttons' accessible names
    QString indexTitle;
    // The number of ".zd li" entries on the line index page, which differs by language.
    int letters;
    QString stopHeading; // the outbound heading on a stop page
    QString tripHeading; // the trip page's heading
    QString cityWindow;
    QString updateStatus; // the checker's first status
    QString retry;        // its countdown
    QString elapsed;      // 65 seconds
    // Caption and text joined with '|', the form in which the test's asker records a question.
    QString retryQuestion;
};
// Lets QtTest carry the struct through a QVariant, which addColumn and QFETCH need.
Q_DECLARE_METATYPE(TExpected)

class LanguageWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FApp;
    std::unique_ptr<test::TestDb> FDb;
    std::shared_ptr<TQtDispatcher> FDispatcher;
    // Filled by the error report hook, emptied at the start of each row and required to be empty
    // at its end.
    QStringList FErrors;

    QVariant Js(QWebEngineView* view, const QString& script) { return test::RunScript(view, script); }

    static void Screenshot(QWidget* window, const QString& name)
    {
        QDir().mkpath(KESTROVA_ARTEFACT_DIR);
        // Runs the event loop for a moment so that pending painting reaches the screen before the
        // grab.
        QTest::qWait(300);
        // Window id 0 stands for the whole screen, so the picture holds whatever is visible in
        // that rectangle, including anything lying over the window.
        window->screen()
            ->grabWindow(0, window->x(), window->y(), window->width(), window->height())
            .save(QString(KESTROVA_ARTEFACT_DIR) + "/" + name + ".png");
    }

private slots:
    void initTestCase()
    {
        // The hook keeps a pointer to this object and turns reports into list entries that
        // everyPart checks.
        SetErrorReportHook([this](const QString& message) { FErrors << message; });
        FDispatcher = std::make_shared<TQtDispatcher>();
        TBaseThread::SetMainDispatcher(FDispatcher);
        // The schema comes first because the fixture holds only inserts and needs its tables to
        // exist.
        FDb = std::make_unique<test::TestDb>(std::string(test::TestDb::Schema()) + FixtureSql);
        // toStdString gives UTF-8, and u8path reads it as such, so a temporary folder with
        // non-ASCII letters in its path still works.
        test::FillAppFolder(std::filesystem::u8path(FApp.path().toStdString()), FDb->Path());
    }

    void cleanupTestCase()
    {
        FDispatcher->Shutdown();
        // The translation and the language belong to the whole process, so both go back to Chinese
        // after the last row.
        InstallTranslation(TLanguage::Chinese);
        SetProgramLanguage(TLanguage::Chinese);
    }

    void everyPart_data()
    {
        // The column name must match the variable name in QFETCH.
        QTest::addColumn<TExpected>("expected");
        QTest::newRow("zh") << TExpected{TLanguage::Chinese, "zh", "公车查询系统", "切换城市", "公交线路|公交站点|公交换乘",
                                         "公交查询（首页）", 24, "去程", "由“轮渡”到“湖滨南路”共1种乘车方案:", "城市选择",
                                         "开始更新，下载更新程序", "5秒后重试", "1分钟5秒",
                                         "升级程序|升级失败！是否重启程序重新更新？"};
        QTest::newRow("en") << TExpected{TLanguage::English, "en", "Bus Lookup", "Change city", "Lines|Stops|Trips",
                                         "Bus lines", 27, "Outbound", "From \"轮渡\" to \"湖滨南路\": 1 route",
                                         "Choose a city", "Update started, downloading the new version",
                                         "Trying again in 5 s", "1 min 5 s",
                                         "Update|The update failed. Restart the program and try again?"};
    }

    void everyPart()
    {
        QFETCH(TExpected, expected);
        // The language and translation are set before any window exists, because the texts are
        // compared on freshly built windows.
        SetProgramLanguage(expected.language);
        QVERIFY(InstallTranslation(expected.language));
        // Fresh options for each row, so that nothing the previous row changed carries over.
        IniOptions() = TIniOptions();
        FErrors.clear();
        const QString shot = expected.name + "-";

        // Qt's own texts follow: the standard buttons and the file window.
        {
            QMessageBox box(QMessageBox::Question, {}, {}, QMessageBox::Yes | QMessageBox::Cancel);
            const QString yes = box.button(QMessageBox::Yes)->text();
            // English must match exactly, mnemonic included; Chinese only has to contain the
            // character, whatever mnemonic surrounds it.
            QVERIFY2(expected.language == TLanguage::Chinese ? yes.contains(QStringLiteral("是")) : yes == "&Yes",
                     qPrintable(yes));
            const QString lookIn = QCoreApplication::translate("QFileDialog", "Look in:");
            // translate returns the source text when it finds no translation, so equality is
            // expected in English and a difference in Chinese.
            QCOMPARE(lookIn == QStringLiteral("Look in:"), expected.language != TLanguage::Chinese);
        }

        // The tabs: the window's own texts and pictures, the line index.
        TFrmMain main;
        // Built on the main window and its connection, and declared after it, so it is destroyed
        // first.
        TFrmCity city(main, main.Connection());
        main.SetCityWindow(&city);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY(test::WaitPage(main, main.wb_BusLine, 1, 20000));
        QCOMPARE(main.windowTitle(), expected.windowTitle);
        QCOMPARE(main.lbChange->text(), expected.changeCity);
        // The label must be at least as wide as its text asks for, or a longer translation would
        // be cut off.
        QVERIFY(main.lbChange->width() >= main.lbChange->sizeHint().width());
        QCOMPARE(QStringList({main.btnBusLine->accessibleName(), main.btnBusStation->accessibleName(),
                              main.btnBusHc->accessibleName()}).join('|'),
                 expected.tabs);
        const QString pictures = FApp.path() + (expected.language == TLanguage::English ? "/Images/en/" : "/Images/");
        // QImage comparison also looks at the pixel format, so the file's image is converted to
        // the pixmap's format first.
        QCOMPARE(main.Image1->pixmap().toImage(), QImage(pictures + "background.png").convertToFormat(main.Image1->pixmap().toImage().format()));
        QCOMPARE(Js(main.wb_BusLine, "document.title").toString(), expected.indexTitle);
        QCOMPARE(Js(main.wb_BusLine, "document.querySelectorAll('.zd li').length").toInt(), expected.letters);
        Screenshot(&main, shot + "lines");

        // A stop page, opened from the page's own link.
        Js(main.wb_BusLine, "window.external.DoViewStation('轮渡')");
        QVERIFY(test::WaitPage(main, main.wb_BusStation, 6, 20000));
        QCOMPARE(Js(main.wb_BusStation, "document.querySelector('.gongjxl li').textContent").toString(),
                 expected.stopHeading);
        Screenshot(&main, shot + "stop");

        // A trip through the trip choice page and its form.
        main.btnBusHc->click();
        QVERIFY(test::WaitPage(main, main.wb_BusHc, 9, 20000));
        // The destination is only part of a name: "湖滨" leads to the choice page, and the trip
        // heading then shows the full "湖滨南路".
        Js(main.wb_BusHc, "document.getElementById('_chufa').value='轮渡'; document.getElementById('_mudi').value='湖滨';"
                          "document.querySelector('.chaxun').click();");
        QVERIFY(test::WaitPage(main, main.wb_BusHc, 10, 20000));
        Js(main.wb_BusHc, "document.querySelector(\"button[onclick='getradio()']\").click();");
        QVERIFY(test::WaitPage(main, main.wb_BusHc, 11, 20000));
        QCOMPARE(Js(main.wb_BusHc, "document.querySelector('h2').textContent").toString(), expected.tripHeading);
        Screenshot(&main, shot + "trip");

        // The city window.
        main.lbChangeClick();
        QVERIFY(QTest::qWaitForWindowExposed(&city));
        // Polls until the links are there; four are expected because the fixture has the cities
        // 420, 421, 430 and 450.
        QTRY_VERIFY_WITH_TIMEOUT(Js(city.WebBrowser1, "document.querySelectorAll('.cityin a').length").toInt() == 4, 20000);
        QCOMPARE(city.windowTitle(), expected.cityWindow);
        Screenshot(&city, shot + "city");
        city.close();

        // The update window, its status texts from the checker and a question.
        QStringList asked;
        // Stands in for the message box, which would otherwise block the test. It holds a
        // reference to the local list, so it is taken out again before that list goes away.
        TFrmUpdate::SetAsker([&asked](QMessageBox::Icon, const QString& caption, const QString& text,
                                      QMessageBox::StandardButtons) {
            asked << caption + "|" + text;
            return QMessageBox::No;
        });
        TFrmUpdate update("1.0.0.0");
        update.SetMainWindow(&main);
        update.ShowForm({TUpdateStep::Starting}, "1.0.0.2");
        QVERIFY(QTest::qWaitForWindowExposed(&update));
        QCOMPARE(update.lblInfo->text(), expected.updateStatus);
        // The last value is the seconds left, which appears as the 5 in the expected countdown.
        update.UpdateForm({TUpdateStep::WaitingRetry, 40, 5});
        QCOMPARE(update.lblInfo->text(), expected.retry);
        QCOMPARE(TFrmUpdate::ElapsedText(65), expected.elapsed);
        update.UpdateForm({TUpdateStep::Starting, 40});
        Screenshot(&update, shot + "update");
        // The asker answers No, so AskRetry must return false; the comparison after it also proves
        // that exactly one question was asked.
        QVERIFY(!update.AskRetry());
        QCOMPARE(asked, QStringList{expected.retryQuestion});
        update.CloseWithoutQuestion();
        TFrmUpdate::SetAsker({});

        // Queries still running could report errors late, so they finish before the list is
        // checked. qWait keeps the event loop going meanwhile, which a plain sleep would not.
        while (main.RunningQueries() > 0)
            QTest::qWait(10);
        QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join('\n')));
    }
};

int main(int argc, char** argv)
{
    return kestrova::test::RunWindowTest<LanguageWindowTest>(argc, argv);
}

#include "LanguageWindowTest.moc"
