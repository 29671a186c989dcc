#include "shell/TFrmMain.h"

#include "base/AppPath.h"
#include "widgets/ErrorReport.h"
#include "bridge/LoadHtmlIntoBrowser.h"
#include "query/TBus.h"
#include "transit/TDbConnection.h"
#include "bridge/TExternalContainer.h"
#include "shell/TFrmCity.h"
#include "shell/TOtherWindows.h"
#include "settings/TProgramSettings.h"
#include "shell/UiLanguage.h"
#include "transit/TransitErrors.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QStackedLayout>
#include <QWebEngineScript>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace kestrova {

namespace {

// A view's index flag (0: its index page not asked for since the start or
// the last change of city; 1: it was), kept under the name the form gives
// the views' own number, Tag.
constexpr const char* TagProperty = "Tag";

// What each sheet is for, in the order of TBridgeHost::Tab (lines, stops,
// transfers): its tab button's pictures, the index page its button opens,
// the script call of its page's back button, and whether it keeps an
// index flag (the lines tab has none: its button never starts a page).
struct TSheetKind {
    const char* Picture;
    const char* SelectedPicture;
    TCommand IndexCommand;
    const char* IndexMethod;
    bool HasIndexFlag;
};
constexpr TSheetKind SheetKinds[] = {
    {"Images/xianlu.bmp", "Images/xianlu_on.bmp", TCommand::LineIndex, "DoLineIndex", false},
    {"Images/zhandian.bmp", "Images/zhandian_on.bmp", TCommand::StationIndex, "DoStationIndex", true},
    {"Images/hc.bmp", "Images/hc_on.bmp", TCommand::HCIndex, "DoViewHcIndex", true},
};

const TSheetKind& KindOf(TBridgeHost::Tab tab)
{
    return SheetKinds[static_cast<int>(tab)];
}

QPixmap Picture(const QString& file)
{
    QImage image(file);
    return image.isNull() ? QPixmap() : TBmpButton::Transparent(image);
}

} // namespace

TFrmMain::TFrmMain() : TFrmMain(TProgramSettings::ReadProgramFiles(), {}) {}

TFrmMain::TFrmMain(const TProgramSettings& settings, std::function<void()> startUpdateCheck, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , FSession(IniOptions())
{
    setObjectName("FrmMain");
    setWindowTitle(tr("公车查询系统"));
    setFixedSize(730, 491);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(0, 0, 730, 491);
    Image1->setPixmap(QPixmap(AppFile("Images/background.png")));
    Image1->setScaledContents(true);

    lbArea = new QLabel(QStringLiteral("厦门"), this);
    lbArea->setObjectName("lbArea");
    lbArea->setTextFormat(Qt::PlainText); // city names come from the database
    // As wide as the header leaves before its drawing of a route begins.
    lbArea->setGeometry(181, 42, 230, 18);
    QFont areaFont;
    areaFont.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC")});
    areaFont.setPixelSize(16);
    areaFont.setBold(true);
    lbArea->setFont(areaFont);
    lbArea->setStyleSheet(QStringLiteral("color: rgb(0, 221, 111); background: transparent;"));

    lbChange = new QLabel(tr("切换城市"), this);
    lbChange->setObjectName("lbChange");
    lbChange->setGeometry(181, 64, 60, 16);
    QFont linkFont(QStringLiteral("Tahoma"));
    linkFont.setPixelSize(12);
    linkFont.setUnderline(true);
    lbChange->setFont(linkFont);
    // The transparent border keeps the text in place when the focus ring
    // (a border of the same width) appears.
    lbChange->setStyleSheet(QStringLiteral("QLabel { color: red; background: transparent; border: 1px solid transparent; }"
                                           "QLabel:focus { border: 1px solid rgb(255, 140, 0); }"));
    // A longer translation widens the link to its text.
    lbChange->resize(std::max(60, lbChange->sizeHint().width()), 16);
    lbChange->setCursor(Qt::PointingHandCursor);
    lbChange->setFocusPolicy(Qt::TabFocus);
    lbChange->installEventFilter(this);

    // A caption button with its up, hot and down pictures Images/<stem>_*.png.
    const auto makeCaptionButton = [this](const char* name, const QRect& place, const QString& stem,
                                          const QString& tip) {
        auto* button = new TBmpButton(this);
        button->setObjectName(name);
        button->setGeometry(place);
        const QString images = AppFile(QStringLiteral("Images/") + stem);
        button->SetUp(Picture(images + QStringLiteral("_up.png")));
        button->SetHot(Picture(images + QStringLiteral("_hot.png")));
        button->SetDown(Picture(images + QStringLiteral("_down.png")));
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        return button;
    };
    RzBmpButton1 = makeCaptionButton("RzBmpButton1", {697, 6, 20, 20}, QStringLiteral("close"), tr("关闭"));
    // The close button ends the program at once. QApplication::quit would
    // first ask every window to close, and a window that asks (the update
    // window's close question) could keep the program running without its
    // main window.
    connect(RzBmpButton1, &QAbstractButton::clicked, this, [] { QCoreApplication::exit(0); });
    RzBmpButton2 =
        makeCaptionButton("RzBmpButton2", {667, 13, 18, 5}, QStringLiteral("min"), tr("最小化"));
    connect(RzBmpButton2, &QAbstractButton::clicked, this, &QWidget::showMinimized);

    const auto makeTab = [this](const char* name, int left, const char* picture, const QString& caption) {
        auto* button = new TBmpButton(this);
        button->setObjectName(name);
        button->setAccessibleName(caption);
        button->setGeometry(left, 97, 110, 32);
        button->SetUp(Picture(AppFile(picture)));
        return button;
    };
    btnBusLine = makeTab("btnBusLine", 41, "Images/xianlu_on.bmp", tr("公交线路"));
    btnBusStation = makeTab("btnBusStation", 157, "Images/zhandian.bmp", tr("公交站点"));
    btnBusHc = makeTab("btnBusHc", 273, "Images/hc.bmp", tr("公交换乘"));
    connect(btnBusLine, &QAbstractButton::clicked, this, [this] { Guarded(this, [this] { btnBusLineClick(); }); });
    connect(btnBusStation, &QAbstractButton::clicked, this,
            [this] { Guarded(this, [this] { btnBusStationClick(); }); });
    connect(btnBusHc, &QAbstractButton::clicked, this, [this] { Guarded(this, [this] { btnBusHcClick(); }); });

    pg_Bus = new QStackedWidget(this);
    pg_Bus->setObjectName("pg_Bus");
    pg_Bus->setGeometry(14, 128, 705, 352);
    // The sheets lie on top of each other and the current one is raised;
    // none is hidden when another comes to the front (see ShowSheet).
    qobject_cast<QStackedLayout*>(pg_Bus->layout())->setStackingMode(QStackedLayout::StackAll);
    const auto makeSheet = [this](const char* sheetName, const char* viewName, QWebEngineView*& view) {
        auto* sheet = new QWidget(pg_Bus);
        sheet->setObjectName(sheetName);
        view = new QWebEngineView(sheet);
        view->setObjectName(viewName);
        view->setProperty(TagProperty, 0);
        pg_Bus->addWidget(sheet);
        if (pg_Bus->currentWidget() != sheet)
            sheet->hide(); // until it first comes to the front
        return sheet;
    };
    ts_BusLine = makeSheet("ts_BusLine", "wb_BusLine", wb_BusLine);
    ts_BusStation = makeSheet("ts_BusStation", "wb_BusStation", wb_BusStation);
    ts_BusHc = makeSheet("ts_BusHc", "wb_BusHc", wb_BusHc);
    ts_BusLine->setWindowTitle(tr("公交线路"));
    ts_BusStation->setWindowTitle(tr("公交站点"));
    ts_BusHc->setWindowTitle(tr("公交换乘"));
    for (QWidget* sheet : {ts_BusLine, ts_BusStation, ts_BusHc}) {
        sheet->setAccessibleName(sheet->windowTitle());
        sheet->findChild<QWebEngineView*>()->setAccessibleName(sheet->windowTitle());
    }
    FSheets[static_cast<int>(Tab::Lines)] = {ts_BusLine, wb_BusLine, btnBusLine, nullptr};
    FSheets[static_cast<int>(Tab::Stations)] = {ts_BusStation, wb_BusStation, btnBusStation, nullptr};
    FSheets[static_cast<int>(Tab::Transfers)] = {ts_BusHc, wb_BusHc, btnBusHc, nullptr};
    ShowSheet(ts_BusLine);

    RzAnimator1 = new TAnimator(ts_BusHc);
    RzAnimator1->setObjectName("RzAnimator1");
    RzAnimator1->setGeometry(312, 128, 32, 32);
    RzAnimator1->setStyleSheet(QStringLiteral("background: white;"));
    QVector<QPixmap> frames;
    for (int i = 1; i <= 4; ++i)
        frames.push_back(QPixmap(AppFile(QStringLiteral("Images/loading%1.png").arg(i))));
    RzAnimator1->SetFrames(frames);
    RzAnimator1->raise();

    // What a screen reader says for each part (a label without its own name
    // is read by its text, which for lbArea is the city name).
    Image1->setAccessibleName(windowTitle());
    lbChange->setAccessibleName(lbChange->text());
    pg_Bus->setAccessibleName(tr("查询结果"));
    RzAnimator1->setAccessibleName(tr("正在查询"));

    // The keyboard: Tab goes from the city link over the tab buttons into the
    // page; the shortcuts work wherever the focus is in the window.
    setTabOrder(lbChange, btnBusLine);
    setTabOrder(btnBusLine, btnBusStation);
    setTabOrder(btnBusStation, btnBusHc);
    wb_BusLine->setFocus(); // at start, keys go to the page
    MakeShortcuts();

    // Centred on the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FOtherWindows = new TOtherWindows(*this);

    Guarded(this, [&] { FormCreate(settings, startUpdateCheck); });
}

void TFrmMain::MakeShortcuts()
{
    const auto add = [this](const QKeySequence& keys, void (TFrmMain::*handler)()) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this, handler] { Guarded(this, [this, handler] { (this->*handler)(); }); });
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_1), &TFrmMain::btnBusLineClick);
    add(QKeySequence(Qt::CTRL | Qt::Key_2), &TFrmMain::btnBusStationClick);
    add(QKeySequence(Qt::CTRL | Qt::Key_3), &TFrmMain::btnBusHcClick);
    add(QKeySequence(Qt::CTRL | Qt::Key_L), &TFrmMain::FocusSearchBox);
    add(QKeySequence(Qt::ALT | Qt::Key_Left), &TFrmMain::BackToIndex);
}

TFrmMain::~TFrmMain()
{
    // FormDestroy: the host sites go first, in the sheets' order.
    for (TSheet& sheet : FSheets)
        sheet.Host.reset();
}

QString TFrmMain::AppFile(const QString& relative) const
{
    // Pictures with words have a set of their own for each language but
    // Chinese, in Images/<code>/; the others are shared.
    const QString app = QString::fromStdString(GetAppPath());
    const QString images = QStringLiteral("Images/");
    if (ProgramLanguage() != TLanguage::Chinese && relative.startsWith(images)) {
        const std::string_view code = LanguageCode(ProgramLanguage());
        const QString own = app + images + QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size()))
            + QLatin1Char('/') + relative.mid(images.size());
        if (QFile::exists(own))
            return own;
    }
    return app + relative;
}

void TFrmMain::FormCreate(const TProgramSettings& settings, const std::function<void()>& startUpdateCheck)
{
    if (startUpdateCheck)
        startUpdateCheck();
    FSession.Open(DatabaseFile());
    for (QWebEngineView* view : {wb_BusHc, wb_BusLine, wb_BusStation})
        view->setGeometry(-3, -3, 722, 370);
    // An unreadable settings file is reported, and the program goes on with
    // the default city: the pages and their bridge do not depend on it.
    IniOptions() = settings.Options;
    if (!settings.Error.empty())
        ShowErrorReport(this, QString::fromStdString(settings.Error));
    ShowCityName(QString::fromStdString(FSession.CityName()));
    RzAnimator1->hide();
    for (TSheet& sheet : FSheets)
        sheet.Host = std::make_unique<TExternalContainer>(sheet.View, *this);
}

void TFrmMain::OpenCurrentDatabase()
{
    if (FSession.Reopen(DatabaseFile()) && FFrmCity)
        FFrmCity->SetConnection(FSession.Connection());
}

void TFrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous() || FShown)
        return;
    FShown = true; // FormShow
    Guarded(this, [this] { DoView(TCommand::LineIndex); });
}

int TFrmMain::Flag(const QWebEngineView* view)
{
    return view->property(TagProperty).toInt();
}

void TFrmMain::SetFlag(QWebEngineView* view, int value)
{
    view->setProperty(TagProperty, value);
}

void TFrmMain::ResetTabButtons()
{
    for (const Tab tab : {Tab::Transfers, Tab::Lines, Tab::Stations})
        Sheet(tab).Button->LoadUp(AppFile(KindOf(tab).Picture));
}

void TFrmMain::ShowSheet(QWidget* sheet)
{
    // A browser view that was hidden and is shown again lays out and paints
    // its next page far slower (the worst trip a quarter of a second later),
    // and its renderer redraws its old page meanwhile. So the stack raises
    // the sheet and shows it if it was never shown, and hides none: a sheet
    // once opened stays shown beneath the front one. Disabled there, it
    // takes neither the focus nor input. A sheet never opened stays hidden:
    // its view would start a renderer for a blank page.
    pg_Bus->setCurrentWidget(sheet);
    for (int i = 0; i < pg_Bus->count(); ++i)
        pg_Bus->widget(i)->setEnabled(pg_Bus->widget(i) == sheet);
}

TFrmMain::TSheet& TFrmMain::Sheet(Tab tab)
{
    return FSheets[static_cast<int>(tab)];
}

TBridgeHost::Tab TFrmMain::CurrentTab() const
{
    for (const Tab tab : {Tab::Stations, Tab::Transfers})
        if (FSheets[static_cast<int>(tab)].Sheet == pg_Bus->currentWidget())
            return tab;
    return Tab::Lines;
}

void TFrmMain::TabClick(Tab tab)
{
    const TSheet& sheet = Sheet(tab);
    const TSheetKind& kind = KindOf(tab);
    ShowSheet(sheet.Sheet);
    ResetTabButtons();
    sheet.Button->LoadUp(AppFile(kind.SelectedPicture));
    if (kind.HasIndexFlag && Flag(sheet.View) == 0) {
        DoView(kind.IndexCommand);
        SetFlag(sheet.View, 1);
    }
}

void TFrmMain::btnBusLineClick()
{
    TabClick(Tab::Lines);
}

void TFrmMain::btnBusStationClick()
{
    TabClick(Tab::Stations);
}

void TFrmMain::btnBusHcClick()
{
    TabClick(Tab::Transfers);
}

void TFrmMain::lbChangeClick()
{
    if (!FFrmCity)
        return;
    if (FFrmCity->isVisible()) {
        FFrmCity->raise();
        FFrmCity->activateWindow();
        return;
    }
    FFrmCity->move(geometry().center() - FFrmCity->rect().center());
    FFrmCity->show();
}

void TFrmMain::StartQuery(TCommand command, const std::vector<std::string>& params)
{
    // Without a database every lookup fails the way a failing worker does:
    // quietly, with no page (the failed connect was reported at start). The
    // window outlives every completion: at program end the dispatcher
    // refuses calls before the window goes.
    FSession.StartLookup(
        command, params, ProgramLanguage(),
        [this](TBus& sender, TCommand index, const std::string& page) { DoBusEnd(sender, index, page); },
        [this](TCommand index, const std::string& message) { LookupFailed(index, message); });
}

void TFrmMain::DoView(TCommand index)
{
    StartQuery(index, {});
}

void TFrmMain::DoBusEnd(TBus&, TCommand index, const std::string& page)
{
    QWebEngineView* view = nullptr;
    switch (SheetOf(index)) {
    case TCommandSheet::Lines: view = Sheet(Tab::Lines).View; break;
    case TCommandSheet::Stations: view = Sheet(Tab::Stations).View; break;
    case TCommandSheet::Transfers: view = Sheet(Tab::Transfers).View; break;
    case TCommandSheet::None: break;
    }
    if (view) {
        LoadHtmlIntoBrowser(*view, page);
        view->setProperty("LastLoaded", NumberOf(index));
    }
    EndBusySigns(index);
    emit pageLoaded(NumberOf(index));
}

void TFrmMain::EndBusySigns(TCommand index)
{
    if (SheetOf(index) == TCommandSheet::Transfers) {
        RzAnimator1->hide();
        wb_BusHc->setEnabled(true);
    }
    ResetCursor();
}

void TFrmMain::LookupFailed(TCommand index, const std::string& message)
{
    // The busy signs end as the command's completion would end them, so every
    // view stays usable; then the failure is reported.
    EndBusySigns(index);
    ShowErrorReport(this, QString::fromStdString(message));
}

QWebEngineView* TFrmMain::CurrentView() const
{
    return FSheets[static_cast<int>(CurrentTab())].View;
}

void TFrmMain::FocusSearchBox()
{
    QWebEngineView* view = CurrentView();
    view->setFocus(Qt::ShortcutFocusReason);
    // Runs beside the page's own scripts, so the page and its globals stay as they are.
    view->page()->runJavaScript(
        QStringLiteral("(function () { var box = document.querySelector('.box01 input');"
                       " if (box) { box.focus(); box.select(); } })();"),
        QWebEngineScript::ApplicationWorld);
}

void TFrmMain::BackToIndex()
{
    const Tab tab = CurrentTab();
    auto* site = qobject_cast<TExternalContainer*>(Sheet(tab).View->page());
    if (!site)
        return; // no bridge (the window's set-up failed): the page's own link would do nothing either
    // The same call as the page's back button makes.
    const TMyExternal::TResult result = site->External().InvokeByName(KindOf(tab).IndexMethod, {});
    if (result.code != TMyExternal::S_OK)
        throw std::runtime_error(result.message);
}

void TFrmMain::closeEvent(QCloseEvent* event)
{
    // Closed from outside (the window manager's close, Alt+F4, the task
    // bar): the program ends as by its own close button. Left to Qt, the
    // last visible window would end it, and the update window, still open,
    // would ask whether to stop the update and could stay behind alone.
    event->accept();
    QCoreApplication::exit(0);
}

void TFrmMain::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const bool was = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized;
    if (isMinimized() && !was)
        FOtherWindows->Hide();
    else if (!isMinimized() && was)
        FOtherWindows->Show();
}

TMyExternal& TFrmMain::External(QWebEngineView* view)
{
    // Any other view is taken for the transfers view, the last sheet.
    TExternalContainer* site = Sheet(Tab::Transfers).Host.get();
    for (const TSheet& sheet : FSheets)
        if (sheet.View == view) {
            site = sheet.Host.get();
            break;
        }
    if (!site)
        throw std::logic_error("view has no host site");
    return site->External();
}

int TFrmMain::LastLoaded(QWebEngineView* view) const
{
    return view->property("LastLoaded").toInt();
}

void TFrmMain::ClickTab(Tab tab)
{
    TabClick(tab);
}

void TFrmMain::SetIndexFlag(Tab tab, int value)
{
    if (KindOf(tab).HasIndexFlag)
        SetFlag(Sheet(tab).View, value);
}

void TFrmMain::ShowTripBusy()
{
    RzAnimator1->show();
    RzAnimator1->raise();
    wb_BusHc->setEnabled(false);
}

void TFrmMain::SetBusyCursor()
{
    if (!FBusyCursor)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    FBusyCursor = true;
}

void TFrmMain::ResetCursor()
{
    // Not a stack: one completion ends every busy request before it.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    FBusyCursor = false;
}

void TFrmMain::SetCity(const std::string& name)
{
    // The choice is saved before anything shows it: when it cannot be kept,
    // the window stays on the old city, the user is told why, and so is the
    // page that asked (DoChangeCity fails with the reason).
    try {
        FSession.ChangeCity(name);
    } catch (const ECitySaveFailed& e) {
        QWidget* over = FFrmCity && FFrmCity->isVisible() ? static_cast<QWidget*>(FFrmCity) : this;
        ShowErrorReport(over, tr("无法保存所选的城市，城市没有切换。\n\n") + QString::fromUtf8(e.what()));
        throw ECityNotChanged(std::string("The city was not changed: ") + e.what());
    }
    // Once saved, the change is completed: the window takes the new city
    // (name, the stops and transfers pages to be made again, the lines tab
    // with the new line index) before the one step that can still fail, the
    // tab button pictures, whose failure is reported but leaves no page or
    // flag of the old city behind.
    ShowCity(name);
    if (FFrmCity)
        FFrmCity->close();
    Guarded(this, [this] { btnBusLineClick(); });
}

void TFrmMain::ShowCityName(const QString& name)
{
    // Chinese names keep the header's Chinese face at its full size; other
    // names take the sans-serif face of the header's link. A name too wide
    // for the place shrinks down to a size still easily read, and past that
    // ends in "…"; the whole name is always the tool tip and what a screen
    // reader says.
    const bool chinese = std::any_of(name.begin(), name.end(), [](QChar c) {
        return c.script() == QChar::Script_Han;
    });
    QFont font;
    if (chinese)
        font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC")});
    else
        font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
    font.setBold(true);
    constexpr int LargestPx = 16;
    constexpr int SmallestPx = 11;
    const int room = lbArea->width();
    QString shown = name;
    for (int px = LargestPx; px >= SmallestPx; --px) {
        font.setPixelSize(px);
        const QFontMetrics metrics(font);
        if (metrics.horizontalAdvance(name) <= room)
            break;
        if (px == SmallestPx)
            shown = metrics.elidedText(name, Qt::ElideRight, room);
    }
    lbArea->setFont(font);
    lbArea->setText(shown);
    lbArea->setToolTip(name);
    lbArea->setAccessibleName(name);
}

void TFrmMain::ShowCity(const std::string& name)
{
    ShowCityName(QString::fromStdString(name));
    for (const Tab tab : {Tab::Stations, Tab::Transfers})
        SetFlag(Sheet(tab).View, 0);
    ShowSheet(ts_BusLine);
    DoView(TCommand::LineIndex);
}

void TFrmMain::RetakeCity()
{
    // Its number is looked up again (a replaced city has a new one); the
    // choice saved stays the same name.
    const std::string name = FSession.CityName();
    FSession.ChangeCity(name);
    ShowCity(name);
    Guarded(this, [this] { btnBusLineClick(); });
}

bool TFrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lbChange) {
        // Like a button: a left click released over the link, or Enter or
        // Space while it has the focus.
        bool click = false;
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            click = mouse->button() == Qt::LeftButton && lbChange->rect().contains(mouse->position().toPoint());
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            click = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
        }
        if (click) {
            Guarded(this, [this] { lbChangeClick(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The window has no system frame: dragging its background moves it.
void TFrmMain::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        FDragging = true;
        FDragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    QWidget::mousePressEvent(event);
}

void TFrmMain::mouseMoveEvent(QMouseEvent* event)
{
    if (FDragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - FDragOffset);
    QWidget::mouseMoveEvent(event);
}

void TFrmMain::mouseReleaseEvent(QMouseEvent* event)
{
    FDragging = false;
    QWidget::mouseReleaseEvent(event);
}

} // namespace kestrova
