#pragma once

#include "bridge/TBridgeHost.h"
#include "bridge/TMyExternal.h"
#include "bridge/TNulWBContainer.h"

#include <QWebChannel>

namespace kestrova {

// A host site that gives its view's pages window.external: a script
// injected at document creation forwards every call, by name and with text
// arguments, over a web channel to this site's own TMyExternal.
class TExternalContainer : public TNulWBContainer {
    Q_OBJECT
public:
    TExternalContainer(QWebEngineView* hostedBrowser, TBridgeHost& host);
    ~TExternalContainer() override;

    [[nodiscard]] TMyExternal& External() { return fExternalObj; }

    // The script that defines window.external in every document.
    static QString ShimScript();

private:
    TMyExternal fExternalObj;
    QWebChannel fChannel;
};

} // namespace kestrova
