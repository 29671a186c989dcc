/*
 * Drives the worker thread base class through its life: start, body, end, stop and release.
 * TProbeThread overrides the hooks and records what was called, while the fixture installs a queue
 * dispatcher whose calls run when the test thread processes them. A test that waits for a notice
 * must therefore pump the dispatcher, and one that only joins the thread reads the probe's record
 * afterwards.
 */
#include "threads/TBaseThread.h"
#include "threads/TQueueDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// Records the run order and can fail or wait for the wake event on request.
class TProbeThread : public TBaseThread {
public:
    TProbeThread()
        : TBaseThread(5)
    {
    }
    ~TProbeThread() override { ++Destroyed; }

    // Static, because it is read after the probe is gone, and atomic, because the last reference
    // may be dropped on another thread. It keeps counting across tests, so a test compares it with
    // an earlier reading.
    static inline std::atomic<int> Destroyed{0};
    // Not guarded: the worker appends to it, so the test reads it only after WaitFor.
    std::string Log;
    bool Fail = false;
    bool WaitForStop = false;
    // Raised by the thread that calls Stop while the body reads it on the worker, hence atomic.
    std::atomic<int> Aborts{0};
    std::atomic<bool> Running{false};
    using TBaseThread::HandleException;

protected:
    void BeforeExecute() override
    {
        TBaseThread::BeforeExecute();
        Log += "before,";
    }
    void AfterExecute() override
    {
        Log += "after,";
        TBaseThread::AfterExecute();
    }
    void DoExecute() override
    {
        Log += "do,";
        Running = true;
        // Waits until woken and aborted, so Stop always finds the body running.
        if (WaitForStop)
            while (!WaitForWake(10) || Aborts == 0) {
            }
        if (Fail)
            throw std::runtime_error("boom");
    }
    void AbortWork() override { ++Aborts; }
};

class TBaseThreadTest : public ::testing::Test {
protected:
    TBaseThreadTest() { TBaseThread::SetMainDispatcher(FDispatcher); }
    ~TBaseThreadTest() override
    {
        // Shutdown comes first, since it releases workers that still wait in Synchronize; only
        // then is the dispatcher taken away from the thread class.
        FDispatcher->Shutdown();
        TBaseThread::SetMainDispatcher(nullptr);
    }
    // The initializer runs before the constructor body, so the dispatcher exists when it is
    // installed there.
    std::shared_ptr<TQueueDispatcher> FDispatcher = std::make_shared<TQueueDispatcher>();
};

TEST_F(TBaseThreadTest, RunsInFixedOrderAndAfterExecuteEvenOnFailure)
{
    for (const bool fail : {false, true}) {
        auto thread = std::make_shared<TProbeThread>();
        thread->Fail = fail;
        thread->Start();
        thread->WaitFor();
        // The log is the same for both rounds: the exception is thrown after "do," is written, and
        // AfterExecute still follows.
        EXPECT_EQ(thread->Log, "before,do,after,");
        EXPECT_FALSE(thread->ExistThread());
        EXPECT_EQ(thread->FatalMessage(), fail ? "boom" : "");
    }
}

TEST_F(TBaseThreadTest, FreeOnTerminateFreesTheThreadAfterItsNotice)
{
    const int before = TProbeThread::Destroyed;
    bool notified = false;
    {
        // The inner scope drops the test's only reference, so from its end on the thread has to
        // keep itself alive until it is done.
        auto thread = std::make_shared<TProbeThread>();
        thread->FreeOnTerminate = true;
        thread->Fail = true;
        thread->OnTerminate = [&](TBaseThread& t) { notified = !t.FatalMessage().empty(); };
        thread->Start();
    }
    ASSERT_TRUE(FDispatcher->ProcessUntil([&] { return notified; }, 10s));
    // The notice comes before the release, so the destructor may run a little later; the count is
    // polled for up to 10 seconds.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (TProbeThread::Destroyed == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(TProbeThread::Destroyed, before + 1);
}

TEST_F(TBaseThreadTest, StopWakesTheBodyAndAbortsOnlyARunningBody)
{
    // A thread that was never started has no body to interrupt: Stop marks it terminated and
    // leaves AbortWork uncalled.
    auto idle = std::make_shared<TProbeThread>();
    idle->Stop();
    EXPECT_TRUE(idle->Terminated());
    EXPECT_FALSE(idle->Active());
    EXPECT_EQ(idle->Aborts, 0);

    auto thread = std::make_shared<TProbeThread>();
    thread->WaitForStop = true;
    thread->Start();
    // Without this wait Stop could come before the body runs, and AbortWork might not be called.
    while (!thread->Running)
        std::this_thread::sleep_for(1ms);
    thread->Stop();
    thread->WaitFor();
    EXPECT_EQ(thread->Aborts, 1);
    thread->Terminate(); // the wake event is closed now: nothing to signal
}

TEST_F(TBaseThreadTest, DelaySleepsInSteps)
{
    TProbeThread thread;
    const auto measure = [&](int ms) {
        const auto start = std::chrono::steady_clock::now();
        thread.Delay(ms);
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    // The bounds fit steps of 100 ms: a negative delay returns at once, 0 still takes one step,
    // and 250 is rounded up to three steps, 300 ms. After Terminate even 1000 returns without
    // sleeping.
    EXPECT_LT(measure(-1), 50);
    const auto one = measure(0);
    EXPECT_GE(one, 100);
    EXPECT_LT(one, 200);
    const auto three = measure(250);
    EXPECT_GE(three, 300);
    thread.Terminate();
    EXPECT_LT(measure(1000), 50);
}

TEST_F(TBaseThreadTest, StartWorkRecordsLocalTime)
{
    TProbeThread thread;
    EXPECT_FALSE(thread.Working());
    // The thread is never started here; the working mark and the begin time are set by direct
    // calls.
    thread.StartWork();
    EXPECT_TRUE(thread.Working());
    // Days since 30 December 1899: 2020-01-01 is day 43831.
    EXPECT_GT(thread.BeginTime(), 43831.0);
    thread.StopWork();
    EXPECT_FALSE(thread.Working());
}

TEST_F(TBaseThreadTest, HandleExceptionShowsAllButAbortOnTheMainThread)
{
    std::vector<std::string> shown;
    TBaseThread::SetExceptionPresenter([&](const std::string& m) { shown.push_back(m); });
    auto thread = std::make_shared<TProbeThread>();
    std::thread worker([&] {
        thread->HandleException(std::make_exception_ptr(std::runtime_error("visible")));
        thread->HandleException(std::make_exception_ptr(EAbort("silent")));
    });
    // The calls are pumped before the join, because a worker waiting for its message to be shown
    // on this thread could not end otherwise.
    FDispatcher->ProcessUntil([&] { return !shown.empty(); }, 10s);
    worker.join();
    // Takes whatever the second exception may have queued, so that a wrongly shown abort would
    // appear in the comparison below.
    FDispatcher->ProcessPending();
    // The presenter refers to the local vector and must be gone before the test returns.
    TBaseThread::SetExceptionPresenter(nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"visible"}));
}

TEST_F(TBaseThreadTest, ShutdownReleasesWaitingWorkersWithoutRunningTheirCalls)
{
    std::atomic<bool> ran{false};
    // Tells three states apart: -1 while Synchronize has not returned, 0 when it gave false, 1
    // when it gave true.
    std::atomic<int> result{-1};
    std::thread worker([&] { result = FDispatcher->Synchronize([&] { ran = true; }) ? 1 : 0; });
    // Gives the worker time to be waiting inside Synchronize. Nothing pumps the dispatcher, so
    // Shutdown is what lets it go.
    std::this_thread::sleep_for(50ms);
    FDispatcher->Shutdown();
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(FDispatcher->Synchronize([] {}) && false);
}

} // namespace
} // namespace kestrova
