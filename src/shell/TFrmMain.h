#pragma once

#include "shell/TAnimator.h"
#include "shell/TBmpButton.h"
#include "bridge/TBridgeHost.h"
#include "query/TCitySession.h"

#include <QLabel>
#include <QPoint>
#include <QStackedWidget>
#include <QWebEngineView>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrova {

class TBus;
class TDbConnection;
class TExternalContainer;
class TFrmCity;
class TMyExternal;
class TOtherWindows;
struct TProgramSettings;

// The main window: three tabs of browser views (lines, stops, transfers),
// the city name with its "change city" link, and the hub that starts every
// lookup and loads every finished page into its view.
// SetCity could not keep the chosen city; the user has been told already,
// so a caller only needs to stop.
class ECityNotChanged : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TFrmMain : public QWidget, public TBridgeHost {
    Q_OBJECT
public:
    // startUpdateCheck runs first when the window is made (the background
    // update check); it may be empty. The window takes the city and reports
    // a settings file that could not be read.
    TFrmMain(const TProgramSettings& settings, std::function<void()> startUpdateCheck, QWidget* parent = nullptr);
    // A window made on its own (tests, benchmarks) reads the settings files
    // as a start of the program does.
    TFrmMain();
    ~TFrmMain() override;

    void SetCityWindow(TFrmCity* city) { FFrmCity = city; }
    // The current city was replaced in the database: takes it again, with
    // its new number and pages, leaving the other windows as they are.
    // Throws as TCitySession::ChangeCity does.
    void RetakeCity();
    // The city's name in the header, whole: smaller when it is long, and
    // past that cut with "…" and whole in the tool tip.
    void ShowCityName(const QString& name);
    // Reads the database the program reads now (DatabaseFile), when that is
    // another file than the one open: the first import makes the user's own.
    void OpenCurrentDatabase();

    // Lookups and their completions.
    void DoView(TCommand index);
    void DoBusEnd(TBus& sender, TCommand index, const std::string& page);

    // TBridgeHost
    void ClickTab(Tab tab) override;
    void SetIndexFlag(Tab tab, int value) override;
    void ShowTripBusy() override;
    void SetBusyCursor() override;
    void StartQuery(TCommand command, const std::vector<std::string>& params) override;
    void SetCity(const std::string& name) override;

    void btnBusLineClick();
    void btnBusStationClick();
    void btnBusHcClick();
    void lbChangeClick();
    // Keyboard: focus the first search box of the current tab's page; go back
    // to the current tab's index page, as the page's back button does.
    void FocusSearchBox();
    void BackToIndex();

    [[nodiscard]] const std::shared_ptr<TDbConnection>& Connection() const { return FSession.Connection(); }
    [[nodiscard]] TCitySession& Session() { return FSession; }
    [[nodiscard]] bool BusyCursor() const { return FBusyCursor; }
    // Workers started by this window whose thread has not ended yet.
    [[nodiscard]] int RunningQueries() const { return FSession.Running(); }
    // The script object behind a view's window.external.
    TMyExternal& External(QWebEngineView* view);
    // The command whose page each view was last given (0: none yet).
    [[nodiscard]] int LastLoaded(QWebEngineView* view) const;

    // Window parts, named as the form names them.
    QLabel* Image1;
    QLabel* lbArea;
    QLabel* lbChange;
    TBmpButton* RzBmpButton1;
    TBmpButton* RzBmpButton2;
    TBmpButton* btnBusLine;
    TBmpButton* btnBusStation;
    TBmpButton* btnBusHc;
    QStackedWidget* pg_Bus;
    QWidget* ts_BusLine;
    QWidget* ts_BusStation;
    QWidget* ts_BusHc;
    QWebEngineView* wb_BusLine;
    QWebEngineView* wb_BusStation;
    QWebEngineView* wb_BusHc;
    TAnimator* RzAnimator1;

signals:
    // A page was handed to a view (for tests and tools watching the window);
    // index is the command's number.
    void pageLoaded(int index);

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Shows the city taken: its name, the line index; the other tabs made again when chosen.
    void ShowCity(const std::string& name);
    void FormCreate(const TProgramSettings& settings, const std::function<void()>& startUpdateCheck);
    void ResetTabButtons();
    // Brings a sheet to the front. Sheets shown before stay shown beneath it.
    void ShowSheet(QWidget* sheet);
    // A tab button's click: the sheet to the front, the button selected, and
    // the index page when the sheet's flag says it was not asked for yet.
    void TabClick(Tab tab);
    static int Flag(const QWebEngineView* view);
    static void SetFlag(QWebEngineView* view, int value);
    QString AppFile(const QString& relative) const;
    void ResetCursor();
    // Ends the busy signs of a command: the cursor, and for a transfers
    // command the animation and the disabled view.
    void EndBusySigns(TCommand index);
    // A worker ended without its page.
    void LookupFailed(TCommand index, const std::string& message);
    QWebEngineView* CurrentView() const;
    void MakeShortcuts();

    TCitySession FSession;
    // The three sheets, in the order of Tab: the sheet, its view, its tab
    // button and the view's host site (the bridge of its pages).
    struct TSheet {
        QWidget* Sheet = nullptr;
        QWebEngineView* View = nullptr;
        TBmpButton* Button = nullptr;
        std::unique_ptr<TExternalContainer> Host;
    };
    std::array<TSheet, 3> FSheets;
    TSheet& Sheet(Tab tab);
    // The tab whose sheet is in front.
    [[nodiscard]] Tab CurrentTab() const;
    TFrmCity* FFrmCity = nullptr;
    bool FShown = false;
    bool FBusyCursor = false;
    bool FDragging = false;
    QPoint FDragOffset;
    // The other windows, which go and come back with this one.
    TOtherWindows* FOtherWindows = nullptr;
};

} // namespace kestrova
