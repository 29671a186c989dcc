#pragma once

#include <functional>

namespace kestrova {

// Runs calls on the program's main thread for worker threads. Synchronize
// blocks the calling thread until the main thread has run the call; it
// returns false, without running it, once the dispatcher is shut down (the
// program is ending), so no worker ever calls into torn-down objects.
class TMainThreadDispatcher {
public:
    virtual ~TMainThreadDispatcher() = default;
    virtual bool Synchronize(const std::function<void()>& call) = 0;
};

} // namespace kestrova
