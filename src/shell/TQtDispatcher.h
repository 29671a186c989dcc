#pragma once

#include "threads/TMainThreadDispatcher.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace kestrova {

// Runs worker calls on the Qt event loop of the main thread and waits for
// them. After Shutdown (at program end, before the windows go) calls are
// refused and every waiting worker is released without its call, so no
// worker ever touches a window that is gone. Workers hold the dispatcher by
// a shared pointer, so it outlives every worker that may still call it.
class TQtDispatcher : public TMainThreadDispatcher {
public:
    TQtDispatcher();
    ~TQtDispatcher() override;

    bool Synchronize(const std::function<void()>& call) override;
    void Shutdown();

private:
    struct TState {
        std::mutex mutex;
        std::condition_variable done;
        bool shutdown = false;
    };
    std::shared_ptr<TState> FState = std::make_shared<TState>();
};

} // namespace kestrova
