#pragma once

#include "shell/TFrmMain.h"
#include "bridge/TNulWBContainer.h"

#include <QElapsedTimer>
#include <QTest>
#include <QUrl>
#include <QVariant>
#include <QWebEngineView>

#include <memory>

namespace kestrova::test {

// Runs a script in the view's page and returns its result, waiting up to
// ten seconds for it (an empty value when none came). A result that comes
// later, or the empty one the page hands out when it goes, lands in state
// the callback shares, never in this function's gone frame.
inline QVariant RunScript(QWebEngineView* view, const QString& script)
{
    struct TState {
        QVariant result;
        bool done = false;
    };
    const auto state = std::make_shared<TState>();
    view->page()->runJavaScript(script, [state](const QVariant& value) {
        state->result = value;
        state->done = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!state->done && timer.elapsed() < 10000)
        QTest::qWait(5);
    return state->result;
}

// Waits until the view shows, complete and scripted, the page of the command
// that the main window handed it last.
inline bool WaitPage(const TFrmMain& main, QWebEngineView* view, int command, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        const auto* site = qobject_cast<TNulWBContainer*>(view->page());
        if (site && main.LastLoaded(view) == command
            && QUrl(RunScript(view, "document.readyState == 'complete' ? document.URL : ''").toString())
                == site->ExpectedUrl())
            return true;
        QTest::qWait(20);
    }
    return false;
}

} // namespace kestrova::test
