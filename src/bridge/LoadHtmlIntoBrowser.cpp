#include "LoadHtmlIntoBrowser.h"

#include "TKestrovaScheme.h"
#include "TNulWBContainer.h"

#include <QWebEngineView>

namespace kestrova {

void LoadHtmlIntoBrowser(QWebEngineView& browser, const QByteArray& page)
{
    const QUrl url = TKestrovaScheme::PutPage(&browser, page);
    if (auto* site = qobject_cast<TNulWBContainer*>(browser.page()))
        site->ExpectLoad(url);
    browser.load(url);
}

} // namespace kestrova
