/*
 * Runs a worker's call on the application's thread, blocking the worker until the call ends or
 * Shutdown wakes it. The queued lambda holds its own reference to the shared state, so it can
 * still check the shutdown flag after the dispatcher is gone.
 */
#include "shell/TQtDispatcher.h"

#include <QCoreApplication>
#include <QThread>

namespace kestrova {

TQtDispatcher::TQtDispatcher() = default;

TQtDispatcher::~TQtDispatcher()
{
    Shutdown();
}

bool TQtDispatcher::Synchronize(const std::function<void()>& call)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Waiting here for a call queued to this same thread would deadlock, so it runs directly.
    if (app && QThread::currentThread() == app->thread()) {
        call();
        return true;
    }
    auto done = std::make_shared<bool>(false);
    std::unique_lock lock(FState->mutex);
    if (FState->shutdown || !app)
        return false;
    // Posted under the lock: once Shutdown has returned nothing new is posted.
    QMetaObject::invokeMethod(
        app,
        [state = FState, done, call] {
            {
                const std::lock_guard guard(state->mutex);
                if (state->shutdown)
                    return;
            }
            try {
                // Runs without the mutex, so the call may itself use Synchronize or Shutdown.
                call();
            } catch (...) {
                // A failing completion ends its worker quietly.
            }
            {
                const std::lock_guard guard(state->mutex);
                *done = true;
            }
            state->done.notify_all();
        },
        Qt::QueuedConnection);
    // Waiting releases the mutex, which the lambda needs.
    FState->done.wait(lock, [&] { return *done || FState->shutdown; });
    return *done;
}

void TQtDispatcher::Shutdown()
{
    {
        const std::lock_guard lock(FState->mutex);
        FState->shutdown = true;
    }
    FState->done.notify_all();
}

} // namespace kestrova
