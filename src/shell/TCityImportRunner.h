#pragma once

#include "base/Language.h"
#include "import/CityImport.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

namespace kestrova {

// Runs one import of a feed on a thread of its own, through the same
// library call as kestrova-import, and reports back on the window's thread:
// the progress as a share of the whole, each warning, and the end. Cancel
// stops the import at its next callback; until the city is being written a
// cancelled import writes nothing. The runner waits for its thread when it
// goes, so nothing it reports can reach a window that is gone.
class TCityImportRunner : public QObject {
    Q_OBJECT
public:
    // What the import is doing, as the progress bar tells it.
    enum class TPhase { Tables, StopTimes, Lines, Writing };
    // Why an import failed: the feed's content, reading the file, a full
    // disk, the database, or anything else.
    enum class TFailure { Feed, Unreadable, DiskFull, Database, Other };

    explicit TCityImportRunner(QObject* parent = nullptr);
    ~TCityImportRunner() override;
    TCityImportRunner(const TCityImportRunner&) = delete;
    TCityImportRunner& operator=(const TCityImportRunner&) = delete;

    // Starts importing; with write.database empty the city goes into the
    // user's own database. One import per runner at a time.
    void Start(const std::string& feed, const import::TWriteOptions& write, import::TAreaMode areas);
    // Asks the import to stop; false when it is already writing the city,
    // which then completes.
    bool Cancel();
    [[nodiscard]] bool Running() const { return FThread.joinable() && !FDone; }

    // After succeeded(): what was written.
    [[nodiscard]] const import::TImportOutcome& Outcome() const { return FOutcome; }

    // The share of the whole import done, 0 to 1000, for a phase and the
    // bytes of stop_times.txt read in it (the reading of that table is
    // nearly all of a large import's time).
    static int Permille(TPhase phase, std::uint64_t done = 0, std::uint64_t total = 0);

signals:
    void progressed(int permille, kestrova::TCityImportRunner::TPhase phase);
    void warned(const QString& text);
    void succeeded();
    // message: the importer's own, naming the file and the fault.
    void failed(const QString& message, kestrova::TCityImportRunner::TFailure kind);
    void cancelled();

private:
    void Fail(const std::string& message, TFailure kind);
    void Run(std::string feed, import::TWriteOptions write, import::TAreaMode areas,
             std::optional<TLanguage> language);
    // Runs on the window's thread once it is reached (and not at all when
    // the runner is gone by then).
    template <typename F>
    void Post(F&& call);
    void Join();

    std::thread FThread;
    enum : int { Reading, Cancelling, Writing };
    std::atomic<int> FState{Reading};
    std::atomic<bool> FDone{false};
    int FLastPermille = -1; // the worker's own, to send each change once
    import::TImportOutcome FOutcome;
};

} // namespace kestrova
