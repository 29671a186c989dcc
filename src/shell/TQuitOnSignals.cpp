#include "shell/TQuitOnSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace kestrova {

namespace {

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's writing end while an object lives; the handler may touch
// nothing else.
std::atomic<int> WriteEnd{-1};

void OnSignal(int signal)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (const int fd = WriteEnd.load(); fd >= 0)
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1); // a full pipe already holds a quit
    errno = saved;
}

} // namespace

TQuitOnSignals::TQuitOnSignals(QObject* parent)
    : QObject(parent)
{
    if (::pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // without the pipe the signals keep their default
    WriteEnd = FPipe[1];
    FNotifier = new QSocketNotifier(FPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TQuitOnSignals::Read);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : Signals)
        ::sigaction(signal, &action, nullptr);
}

TQuitOnSignals::~TQuitOnSignals()
{
    if (FPipe[0] < 0)
        return;
    for (const int signal : Signals)
        ::signal(signal, SIG_DFL);
    WriteEnd = -1;
    delete FNotifier;
    ::close(FPipe[0]);
    ::close(FPipe[1]);
}

void TQuitOnSignals::Read()
{
    unsigned char byte = 0;
    while (::read(FPipe[0], &byte, 1) == 1) {
        if (FReceived == 0)
            FReceived = byte;
    }
    // Ends the loop at once, as the close button does: no window is asked
    // whether it may close.
    QCoreApplication::exit(0);
}

} // namespace kestrova
