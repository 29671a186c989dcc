#pragma once

#include "threads/TMainThreadDispatcher.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace kestrova {

// The silent failure: HandleException shows every exception but this one.
class EAbort : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A thread with a fixed run order (BeforeExecute, DoExecute, AfterExecute),
// a wake event, and synchronous calls onto the main thread through the
// process's main-thread dispatcher.
//
// Threads are held by shared pointers. A thread with FreeOnTerminate keeps
// itself alive while it runs and is destroyed, on its own thread, once its
// body has returned and its client has let go of it.
class TBaseThread : public std::enable_shared_from_this<TBaseThread> {
public:
    explicit TBaseThread(std::int32_t exitTimeout);
    virtual ~TBaseThread();
    TBaseThread(const TBaseThread&) = delete;
    TBaseThread& operator=(const TBaseThread&) = delete;

    // The dispatcher that every thread created afterwards synchronizes with.
    static void SetMainDispatcher(std::shared_ptr<TMainThreadDispatcher> dispatcher);
    static std::shared_ptr<TMainThreadDispatcher> MainDispatcher();
    // How ShowThreadException presents a failure on the main thread.
    static void SetExceptionPresenter(std::function<void(const std::string&)> presenter);

    // Starts the thread body; a thread starts once.
    void Start();
    // Waits for the body to end (only for threads without FreeOnTerminate).
    void WaitFor();
    // Waits at most timeout for the body to end, its termination notice
    // included; true when it has ended (or never started) and, without
    // FreeOnTerminate, its thread is joined.
    bool WaitFor(std::chrono::milliseconds timeout);

    virtual void Terminate();
    void Stop();
    void StartWork();
    void StopWork();
    void Delay(std::int32_t milliseconds) const;

    bool FreeOnTerminate = false;
    // Runs on the main thread after the body has ended, failed or not (the
    // platform's termination notice). FatalException tells how it ended.
    std::function<void(TBaseThread&)> OnTerminate;

    [[nodiscard]] bool Terminated() const { return FTerminated.load(); }
    [[nodiscard]] bool Active() const { return !Terminated(); }
    [[nodiscard]] bool ExistThread() const { return FExistThread.load(); }
    void SetExistThread(bool value) { FExistThread.store(value); }
    [[nodiscard]] bool Working() const { return FWorking.load(); }
    [[nodiscard]] double BeginTime() const;
    [[nodiscard]] std::int32_t CodeLine() const { return FCodeLine.load(); }
    void SetCodeLine(std::int32_t value) { FCodeLine.store(value); }
    [[nodiscard]] std::int32_t ExitTimeout() const { return FExitTimeout; }
    [[nodiscard]] std::exception_ptr FatalException() const { return FFatalException; }
    [[nodiscard]] std::string FatalMessage() const;

protected:
    virtual void Execute();
    virtual void HandleException(std::exception_ptr exception);
    virtual void BeforeExecute();
    virtual void AfterExecute();
    virtual void DoExecute() = 0;
    virtual void AbortWork() = 0;

    // Runs call on the main thread and waits for it; false when the program
    // is ending and the call was not run.
    bool Synchronize(const std::function<void()>& call);
    // Waits up to the given time for the wake event (Terminate signals it).
    bool WaitForWake(std::int32_t milliseconds);

    std::string FInfo;
    std::exception_ptr FException;

private:
    void ShowThreadException();
    void ThreadProc();

    std::atomic<std::int32_t> FCodeLine{0};
    const std::int32_t FExitTimeout;
    std::atomic<bool> FExistThread{false};
    std::atomic<bool> FWorking{false};
    std::atomic<double> FBeginTime{0};
    std::atomic<bool> FTerminated{false};

    // The wake event: manual reset, exists while the body runs.
    std::mutex FWakeMutex;
    std::condition_variable FWake;
    bool FWakeOpen = false;
    bool FWakeSignalled = false;

    // Set once the body and its termination notice are over.
    std::mutex FEndMutex;
    std::condition_variable FEnd;
    bool FEnded = false;

    std::shared_ptr<TMainThreadDispatcher> FDispatcher;
    std::thread FThread;
    std::exception_ptr FFatalException;
    bool FStarted = false;
};

} // namespace kestrova
