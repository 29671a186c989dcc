#pragma once

#include <QObject>

class QSocketNotifier;

namespace kestrova {

// Turns SIGTERM, SIGINT and SIGHUP into a normal quit of the application's
// event loop, so everything the program made goes the usual way (its page
// folder among it) instead of staying behind when the system, a terminal
// or a package script ends the program. The handler only writes a byte to
// a pipe; the quit happens on the main thread when the pipe is read. While
// the object lives it owns these signals; afterwards they kill again.
class TQuitOnSignals : public QObject {
    Q_OBJECT
public:
    explicit TQuitOnSignals(QObject* parent = nullptr);
    ~TQuitOnSignals() override;
    TQuitOnSignals(const TQuitOnSignals&) = delete;
    TQuitOnSignals& operator=(const TQuitOnSignals&) = delete;

    // The signal that ended the event loop, 0 while none came.
    [[nodiscard]] int Received() const { return FReceived; }

private:
    void Read();

    int FPipe[2] = {-1, -1};
    QSocketNotifier* FNotifier = nullptr;
    int FReceived = 0;
};

} // namespace kestrova
