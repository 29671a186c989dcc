/*
 * Runs one worker body per object and ends it in a fixed order. Start launches ThreadProc, which
 * calls Execute, then sends OnTerminate to the main thread, and last sets FEnded, which the timed
 * WaitFor waits for. Terminate kills nothing: it sets a flag and a wake event that the body has to
 * look at. The dispatcher is copied from the global at construction, so SetMainDispatcher must
 * come before the object is made.
 */
#include "threads/TBaseThread.h"

#include <chrono>
#include <ctime>

namespace kestrova {

namespace {

std::mutex GlobalsMutex;
std::shared_ptr<TMainThreadDispatcher> GlobalDispatcher;
std::function<void(const std::string&)> GlobalPresenter;

// The current local time as days since 30 December 1899.
double LocalDateTimeNow()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const double fraction =
        std::chrono::duration<double>(now - std::chrono::system_clock::from_time_t(seconds)).count();
    const double localSeconds = static_cast<double>(seconds) + static_cast<double>(local.tm_gmtoff) + fraction;
    // 25569 is the number of days from 30 December 1899 to 1 January 1970: 06:00 local time on 2
    // January 1970 is 108000 local seconds, so 1.25 + 25569 = 25570.25.
    return localSeconds / 86400.0 + 25569.0;
}

} // namespace

TBaseThread::TBaseThread(std::int32_t exitTimeout)
    : FExitTimeout(exitTimeout)
    , FDispatcher(MainDispatcher())
{
}

TBaseThread::~TBaseThread()
{
    // Destroying a joinable std::thread ends the program, and a thread cannot join itself, so the
    // last reference dropped on the thread itself detaches instead.
    if (FThread.joinable()) {
        if (FThread.get_id() == std::this_thread::get_id())
            FThread.detach();
        else
            FThread.join();
    }
}

void TBaseThread::SetMainDispatcher(std::shared_ptr<TMainThreadDispatcher> dispatcher)
{
    const std::lock_guard lock(GlobalsMutex);
    GlobalDispatcher = std::move(dispatcher);
}

std::shared_ptr<TMainThreadDispatcher> TBaseThread::MainDispatcher()
{
    const std::lock_guard lock(GlobalsMutex);
    return GlobalDispatcher;
}

void TBaseThread::SetExceptionPresenter(std::function<void(const std::string&)> presenter)
{
    const std::lock_guard lock(GlobalsMutex);
    GlobalPresenter = std::move(presenter);
}

void TBaseThread::Start()
{
    if (FStarted)
        throw std::logic_error("thread already started");
    FStarted = true;
    // Read only here, so it must be set before Start. This branch also needs the object to be held
    // by a shared pointer already, or shared_from_this throws.
    if (FreeOnTerminate) {
        // The running body holds the last reference the client may drop.
        std::thread([self = shared_from_this()] { self->ThreadProc(); }).detach();
    } else {
        FThread = std::thread([this] { ThreadProc(); });
    }
}

void TBaseThread::WaitFor()
{
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}

bool TBaseThread::WaitFor(std::chrono::milliseconds timeout)
{
    if (!FStarted)
        return true;
    {
        std::unique_lock lock(FEndMutex);
        // FEnded comes after OnTerminate, which needs the main thread. A main thread waiting here
        // must first shut the dispatcher down, as main does, or the two wait for each other until
        // the timeout.
        if (!FEnd.wait_for(lock, timeout, [this] { return FEnded; }))
            return false;
    }
    WaitFor();
    return true;
}

void TBaseThread::ThreadProc()
{
    try {
        Execute();
    } catch (...) {
        // Ends the thread quietly; kept only as its fatal exception.
        FFatalException = std::current_exception();
    }
    if (OnTerminate)
        Synchronize([this] { OnTerminate(*this); });
    {
        const std::lock_guard lock(FEndMutex);
        FEnded = true;
    }
    FEnd.notify_all();
}

void TBaseThread::Execute()
{
    SetExistThread(true);
    BeforeExecute();
    try {
        DoExecute();
    } catch (...) {
        AfterExecute();
        SetExistThread(false);
        throw;
    }
    AfterExecute();
    SetExistThread(false);
}

void TBaseThread::Terminate()
{
    FTerminated.store(true);
    {
        const std::lock_guard lock(FWakeMutex);
        // Before BeforeExecute opens the event only the flag is left, so a body must check
        // Terminated as well as the wake.
        if (!FWakeOpen)
            return;
        FWakeSignalled = true;
    }
    FWake.notify_all();
}

void TBaseThread::Stop()
{
    Terminate();
    if (ExistThread())
        AbortWork();
}

void TBaseThread::StartWork()
{
    FBeginTime.store(LocalDateTimeNow());
    FWorking.store(true);
}

void TBaseThread::StopWork()
{
    FWorking.store(false);
}

double TBaseThread::BeginTime() const
{
    return FBeginTime.load();
}

void TBaseThread::Delay(std::int32_t milliseconds) const
{
    constexpr std::int32_t Step = 100;
    std::int64_t slept = 0;
    // Sleeps in steps so that Terminate is noticed within about one step. The test includes
    // equality: 250 and 200 both take three steps, about 300 ms, and 0 takes one.
    while (!Terminated() && slept <= milliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(Step));
        slept += Step;
    }
}

void TBaseThread::HandleException(std::exception_ptr exception)
{
    // Shared with ShowThreadException on the main thread without a lock, because Synchronize waits
    // for the call. The exception must not be null, since it is rethrown below to learn its type.
    FException = exception;
    try {
        bool silent = false;
        try {
            std::rethrow_exception(exception);
        } catch (const EAbort&) {
            silent = true;
        } catch (...) {
        }
        if (!silent)
            Synchronize([this] { ShowThreadException(); });
    } catch (...) {
        FException = nullptr;
        throw;
    }
    FException = nullptr;
}

void TBaseThread::ShowThreadException()
{
    if (!FException)
        return;
    std::function<void(const std::string&)> presenter;
    {
        const std::lock_guard lock(GlobalsMutex);
        // Copied so that the presenter runs without the lock; it could otherwise deadlock by
        // creating a thread, whose constructor takes the same mutex.
        presenter = GlobalPresenter;
    }
    try {
        std::rethrow_exception(FException);
    } catch (const std::exception& e) {
        try {
            if (presenter)
                presenter(e.what());
        } catch (...) {
        }
    } catch (...) {
    }
}

void TBaseThread::BeforeExecute()
{
    const std::lock_guard lock(FWakeMutex);
    FWakeOpen = true;
    FWakeSignalled = false;
}

void TBaseThread::AfterExecute()
{
    const std::lock_guard lock(FWakeMutex);
    FWakeOpen = false;
}

bool TBaseThread::Synchronize(const std::function<void()>& call)
{
    return FDispatcher && FDispatcher->Synchronize(call);
}

bool TBaseThread::WaitForWake(std::int32_t milliseconds)
{
    std::unique_lock lock(FWakeMutex);
    // Waiting does not clear the signal, so after a wake further waits return true at once; false
    // means the time ran out.
    return FWake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return FWakeSignalled; });
}

std::string TBaseThread::FatalMessage() const
{
    if (!FFatalException)
        return {};
    try {
        std::rethrow_exception(FFatalException);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

} // namespace kestrova
