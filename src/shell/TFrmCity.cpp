#include "shell/TFrmCity.h"

#include "base/AppPath.h"
#include "pages/CityPage.h"
#include "shell/ErrorReport.h"
#include "bridge/LoadHtmlIntoBrowser.h"
#include "transit/TDbConnection.h"
#include "bridge/TExternalContainer.h"
#include "shell/UiLanguage.h"
#include "transit/TransitErrors.h"

#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kestrova {

TFrmCity::TFrmCity(TBridgeHost& host, std::shared_ptr<TDbConnection> connection, QWidget* parent)
    : QWidget(parent, Qt::Tool)
    , FCon(std::move(connection))
{
    setObjectName("FrmCity");
    setWindowTitle(tr("城市选择"));
    setFixedSize(693, 352);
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
