#pragma once

#include <QUrl>
#include <QWebEnginePage>

class QWebEngineView;

namespace kestrova {

// The neutral host of one browser view: it becomes the view's page, shows
// the engine's usual context menu, leaves every key to the engine, and
// refuses every navigation but our own page loads.
class TNulWBContainer : public QWebEnginePage {
    Q_OBJECT
public:
    // hostedBrowser must not be null.
    explicit TNulWBContainer(QWebEngineView* hostedBrowser);
    ~TNulWBContainer() override;

    [[nodiscard]] QWebEngineView* HostedBrowser() const { return FHostedBrowser; }
    // The next navigation to this page URL is ours and is let through.
    void ExpectLoad(const QUrl& url) { FExpected = url; }
    // The URL of the page load started last.
    [[nodiscard]] const QUrl& ExpectedUrl() const { return FExpected; }

signals:
    // An uncaught script error of the page (a failed bridge call shows as one).
    void scriptError(const QString& message);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    QWebEngineView* FHostedBrowser;
    QUrl FExpected;
};

} // namespace kestrova
