#include "bridge/TNulWBContainer.h"

#include "bridge/TKestrovaScheme.h"

#include <QWebEngineView>

#include <stdexcept>

namespace kestrova {

namespace {
QWebEngineView* Required(QWebEngineView* view)
{
    if (!view)
        throw std::invalid_argument("Assertion failure");
    return view;
}
} // namespace

TNulWBContainer::TNulWBContainer(QWebEngineView* hostedBrowser)
    : QWebEnginePage(TKestrovaScheme::Profile())
    , FHostedBrowser(Required(hostedBrowser))
{
    FHostedBrowser->setPage(this);
}

TNulWBContainer::~TNulWBContainer() = default; // the view lets go of a page that is destroyed

bool TNulWBContainer::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame)
{
    if (!isMainFrame)
        return false;
    if (url == QUrl(QStringLiteral("about:blank")))
        return true;
    return TKestrovaScheme::IsPageUrl(url) && url == FExpected;
}

void TNulWBContainer::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int,
                                               const QString&)
{
    // Nothing is logged; script errors are only passed on to whoever listens.
    if (level == ErrorMessageLevel)
        emit scriptError(message);
}

QWebEnginePage* TNulWBContainer::createWindow(WebWindowType)
{
    return nullptr; // pages never open windows
}

} // namespace kestrova
