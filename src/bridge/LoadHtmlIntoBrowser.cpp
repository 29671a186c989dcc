#include "bridge/LoadHtmlIntoBrowser.h"

#include "bridge/TKestrovaScheme.h"
#include "bridge/TNulWBContainer.h"

#include <QWebEngineView>

namespace kestrova {

void LoadHtmlIntoBrowser(QWebEngineView& browser, std::string_view page)
{
    // Only a host site's page lets its page load through. A view that never
    // got its site (its window's set-up failed first) gets a neutral one,
    // owned by the view: the page shows, only window.external is missing.
    auto* site = qobject_cast<TNulWBContainer*>(browser.page());
    if (!site) {
        site = new TNulWBContainer(&browser);
        site->setParent(&browser);
    }
    const QUrl url = TKestrovaScheme::PutPage(browser, page);
    site->ExpectLoad(url);
    browser.load(url);
}

} // namespace kestrova
