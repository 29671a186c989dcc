/*
 * Hands calls from worker threads to the main thread through a queue. Synchronize queues a shared
 * task and sleeps on FFinished until ProcessPending has run it or Shutdown has cancelled it.
 * FMutex guards the queue, the shutdown flag and the tasks' done and cancelled flags, and is
 * released while a call runs, so workers can queue more meanwhile.
 */
#include "threads/TQueueDispatcher.h"

namespace kestrova {

TQueueDispatcher::TQueueDispatcher()
    : FMainThread(std::this_thread::get_id())
{
}

TQueueDispatcher::~TQueueDispatcher()
{
    Shutdown();
}

bool TQueueDispatcher::Synchronize(const std::function<void()>& call)
{
    if (std::this_thread::get_id() == FMainThread) {
        call(); // already on the main thread: nothing to wait for
        return true;
    }
    auto task = std::make_shared<Task>();
    task->call = call;
    std::unique_lock lock(FMutex);
    if (FShutdown)
        return false;
    FQueue.push_back(task);
    FQueued.notify_all();
    FFinished.wait(lock, [&] { return task->done || task->cancelled; });
    return task->done;
}

int TQueueDispatcher::ProcessPending()
{
    int ran = 0;
    for (;;) {
        std::shared_ptr<Task> task;
        {
            const std::lock_guard lock(FMutex);
            if (FQueue.empty())
                return ran;
            task = FQueue.front();
            FQueue.pop_front();
        }
        // The worker waits for the call even when it throws.
        try {
            task->call();
        } catch (...) {
        }
        {
            // Set under the mutex, so a worker that has just checked its condition cannot fall
            // asleep after the wake-up.
            const std::lock_guard lock(FMutex);
            task->done = true;
        }
        FFinished.notify_all();
        ++ran;
    }
}

bool TQueueDispatcher::ProcessUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        ProcessPending();
        if (done())
            return true;
        std::unique_lock lock(FMutex);
        if (!FQueue.empty())
            continue;
        if (FQueued.wait_until(lock, deadline, [&] { return !FQueue.empty(); }))
            continue;
        // Time is up with an empty queue. ProcessPending locks FMutex itself, so it must be free
        // here.
        lock.unlock();
        ProcessPending();
        return done();
    }
}

void TQueueDispatcher::Shutdown()
{
    {
        const std::lock_guard lock(FMutex);
        FShutdown = true;
        // A task already taken out by ProcessPending is not in the queue, so it still finishes and
        // its worker gets true.
        for (const auto& task : FQueue)
            task->cancelled = true;
        FQueue.clear();
    }
    FFinished.notify_all();
}

} // namespace kestrova
