#include "shell/TFrmCity.h"

#include "base/AppPath.h"
#include "pages/CityPage.h"
#include "widgets/ErrorReport.h"
#include "bridge/LoadHtmlIntoBrowser.h"
#include "transit/TDbConnection.h"
#include "bridge/TExternalContainer.h"
#include "shell/UiLanguage.h"
#include "transit/TransitErrors.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kestrova {

namespace {
constexpr int ToolBarHeight = 38;
} // namespace

TFrmCity::TFrmCity(TBridgeHost& host, std::shared_ptr<TDbConnection> connection, QWidget* parent)
    : QWidget(parent, Qt::Tool)
    , FCon(std::move(connection))
{
    setObjectName("FrmCity");
    setWindowTitle(tr("城市选择"));
    // The page keeps its 693 x 352; the bar of city buttons lies below it.
    setFixedSize(693, 352 + ToolBarHeight);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName("ScrollBox1");
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setWidgetResizable(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ScrollBox1);
    WebBrowser1 = new QWebEngineView(ScrollBox1);
    WebBrowser1->setObjectName("WebBrowser1");
    ScrollBox1->setWidget(WebBrowser1);
    ScrollBox1->setAccessibleName(windowTitle());
    WebBrowser1->setAccessibleName(tr("城市列表"));

    auto* bar = new QWidget(this);
    bar->setObjectName("pnlCityTools");
    bar->setFixedHeight(ToolBarHeight);
    bar->setAccessibleName(tr("添加或删除城市"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 4, 8, 6);
    btnAddCity = new QPushButton(tr("添加城市…"), bar);
    btnAddCity->setObjectName("btnAddCity");
    btnAddCity->setToolTip(tr("从 GTFS 公交数据（zip 文件或文件夹）导入一个城市。也可以把文件拖到窗口上。"));
    btnRemoveCity = new QPushButton(tr("删除城市…"), bar);
    btnRemoveCity->setObjectName("btnRemoveCity");
    btnRemoveCity->setToolTip(tr("删除一个你导入的城市。随程序提供的城市不能删除。"));
    mnuRemoveCity = new QMenu(btnRemoveCity);
    mnuRemoveCity->setObjectName("mnuRemoveCity");
    mnuRemoveCity->setAccessibleName(tr("可删除的城市"));
    barLayout->addWidget(btnAddCity);
    barLayout->addWidget(btnRemoveCity);
    barLayout->addStretch();
    layout->addWidget(bar);
    connect(btnAddCity, &QPushButton::clicked, this, &TFrmCity::addCityClicked);
    connect(btnRemoveCity, &QPushButton::clicked, this, [this] { Guarded(this, [this] { ShowRemoveMenu(); }); });

    // Esc closes the window, as it closes a dialog; the page in it keeps its keys.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    FwbControl = std::make_unique<TExternalContainer>(WebBrowser1, host); // FormCreate
}

TFrmCity::~TFrmCity()
{
    FwbControl.reset(); // FormDestroy
}

void TFrmCity::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    Guarded(this, [this] { FormShow(); });
    // Opened by mouse or by key, the window takes the keys at once (Esc
    // closes it, the arrows scroll its list).
    raise();
    activateWindow();
    WebBrowser1->setFocus(Qt::ActiveWindowFocusReason);
}

void TFrmCity::Refresh()
{
    if (isVisible())
        Guarded(this, [this] { FormShow(); });
}

void TFrmCity::ShowRemoveMenu()
{
    // The imported cities, read when asked: an import or a removal since
    // the window opened counts. The menu pops up without a loop of its own.
    mnuRemoveCity->clear();
    const QStringList cities = FRemovable ? FRemovable() : QStringList();
    for (const QString& city : cities) {
        QAction* action = mnuRemoveCity->addAction(city);
        connect(action, &QAction::triggered, this, [this, city] { emit removeCityRequested(city); });
    }
    if (cities.isEmpty()) {
        QAction* none = mnuRemoveCity->addAction(tr("没有可删除的城市：只能删除你导入的城市"));
        none->setEnabled(false);
    }
    mnuRemoveCity->popup(btnRemoveCity->mapToGlobal(QPoint(0, btnRemoveCity->height())));
}

void TFrmCity::FormShow()
{
    if (!FCon)
        throw EDatabaseError("No database connection: " + DatabaseFile());
    const auto lease = FCon->Acquire();
    const std::string page = BuildCityPage(**lease, GetAppPath(), ProgramLanguage());
    LoadHtmlIntoBrowser(*WebBrowser1, page);
    emit pageLoaded();
}

} // namespace kestrova
