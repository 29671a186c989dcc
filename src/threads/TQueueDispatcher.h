#pragma once

#include "threads/TMainThreadDispatcher.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kestrova {

// A main-thread dispatcher for programs without a GUI event loop (the
// command-line tool, tests): the thread that creates it is the main thread
// and runs queued calls whenever it calls ProcessPending or ProcessUntil.
class TQueueDispatcher : public TMainThreadDispatcher {
public:
    TQueueDispatcher();
    ~TQueueDispatcher() override;

    bool Synchronize(const std::function<void()>& call) override;

    // Runs every queued call; returns how many ran.
    int ProcessPending();
    // Runs queued calls until done() is true or the timeout passes; returns done().
    bool ProcessUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    // Refuses new calls and releases every waiting worker without running
    // its call. Called when the main thread is about to go away.
    void Shutdown();

private:
    struct Task {
        std::function<void()> call;
        bool done = false;
        bool cancelled = false;
    };

    std::thread::id FMainThread;
    std::mutex FMutex;
    std::condition_variable FQueued;   // main thread waits for work
    std::condition_variable FFinished; // workers wait for their call
    std::deque<std::shared_ptr<Task>> FQueue;
    bool FShutdown = false;
};

} // namespace kestrova
