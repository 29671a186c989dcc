#include "shell/TOtherWindows.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>
#include <utility>

namespace kestrova {

TOtherWindows::TOtherWindows(QWidget& main) : QObject(&main), FMain(main) {}

bool TOtherWindows::eventFilter(QObject* watched, QEvent* event)
{
    return event->type() == QEvent::Close && Closing(watched, event);
}

// Minimising minimises the program: its other windows (the city window, the
// update window, an open error report) go with the main window and come back
// with it. They are hidden rather than minimised, since a tool window has no
// minimised state of its own; a window that runs a modal loop is minimised
// instead, because hiding it would end its loop.
void TOtherWindows::Hide()
{
    for (const QPointer<QWidget>& window : std::exchange(FHidden, {}))
        if (window)
            window->removeEventFilter(this);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if (window == &FMain || !window->isVisible()
            || (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool))
            continue;
        FHidden.push_back(window);
        window->installEventFilter(this); // a close meanwhile: see Closing
        if (window->windowModality() == Qt::ApplicationModal)
            window->setWindowState(window->windowState() | Qt::WindowMinimized);
        else
            window->hide();
    }
}

void TOtherWindows::Show()
{
    const std::vector<QPointer<QWidget>> windows = std::exchange(FHidden, {});
    for (const QPointer<QWidget>& window : windows) {
        if (!window)
            continue;
        window->removeEventFilter(this);
        if (window->isMinimized())
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        else
            window->show();
    }
}

// A window that went with the minimised main window and is closed meanwhile
// (the update ends and closes its own window) stays closed at restore. The
// close is handed to the window here, so that its answer is known: a window
// that refuses to close comes back at restore.
bool TOtherWindows::Closing(QObject* watched, QEvent* event)
{
    const auto hidden = [this, watched] {
        return std::find(FHidden.begin(), FHidden.end(), watched);
    };
    if (hidden() == FHidden.end())
        return false;
    QPointer<QObject> window = watched;
    watched->removeEventFilter(this);
    QCoreApplication::sendEvent(watched, event);
    // The window's own handler may have run anything, a restore included.
    const auto still = hidden();
    if (window && still != FHidden.end()) {
        if (event->isAccepted())
            FHidden.erase(still);
        else
            window->installEventFilter(this);
    }
    return true;
}

} // namespace kestrova
