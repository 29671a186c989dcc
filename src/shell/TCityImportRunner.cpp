#include "shell/TCityImportRunner.h"

#include "import/CsvReader.h"
#include "import/ImportError.h"
#include "base/Language.h"
#include "settings/TIniOptions.h"

#include <QMetaObject>

#include <algorithm>
#include <exception>
#include <sstream>
#include <filesystem>
#include <system_error>

namespace kestrova {

namespace {

// Thrown from the import's callbacks to stop it.
struct TCancelled {};

} // namespace

TCityImportRunner::TCityImportRunner(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<TPhase>("kestrova::TCityImportRunner::TPhase");
    qRegisterMetaType<TFailure>("kestrova::TCityImportRunner::TFailure");
}

TCityImportRunner::~TCityImportRunner()
{
    FState = Cancelling;
    Join();
}

void TCityImportRunner::Join()
{
    if (FThread.joinable())
        FThread.join();
}

template <typename F>
void TCityImportRunner::Post(F&& call)
{
    // Queued to this object: a call still waiting when the runner goes is
    // dropped with it.
    QMetaObject::invokeMethod(this, std::forward<F>(call), Qt::QueuedConnection);
}

int TCityImportRunner::Permille(TPhase phase, std::uint64_t done, std::uint64_t total)
{
    // Tables before stop_times.txt 0-5 %, stop_times.txt 5-85 %, putting
    // the lines together 85-95 %, writing 95-100 %.
    switch (phase) {
    case TPhase::Tables: return 0;
    case TPhase::StopTimes: {
        const double part = total ? std::min(1.0, static_cast<double>(done) / static_cast<double>(total)) : 0.0;
        return 50 + static_cast<int>(part * 800);
    }
    case TPhase::Lines: return 850;
    case TPhase::Writing: return 950;
    }
    return 0;
}

void TCityImportRunner::Start(const std::string& feed, const import::TWriteOptions& write, import::TAreaMode areas)
{
    Join(); // a finished import before
    FState = Reading;
    FDone = false;
    FLastPermille = -1;
    FOutcome = {};
    // The made-up names (areas, stations told apart) follow the same choice
    // as kestrova-import's, from the setting read at start; a bad setting
    // was already reported then.
    std::ostringstream ignored;
    const std::optional<TLanguage> language =
        ChosenLanguage({}, IniOptions().Language(), ProcessEnvironment(), ignored, "kestrova");
    FThread = std::thread([this, feed, write, areas, language] { Run(feed, write, areas, language); });
}

bool TCityImportRunner::Cancel()
{
    int state = Reading;
    return FState.compare_exchange_strong(state, Cancelling) || state == Cancelling;
}

void TCityImportRunner::Fail(const std::string& message, TFailure kind)
{
    FDone = true;
    Post([this, text = QString::fromStdString(message), kind] { emit failed(text, kind); });
}

void TCityImportRunner::Run(std::string feed, import::TWriteOptions write, import::TAreaMode areas,
                            std::optional<TLanguage> language)
{
    const auto report = [this](TPhase phase, int permille) {
        if (permille == FLastPermille)
            return;
        FLastPermille = permille;
        Post([this, permille, phase] { emit progressed(permille, phase); });
    };
    const auto checkCancel = [this] {
        if (FState == Cancelling)
            throw TCancelled();
    };

    import::TReadOptions read;
    read.areas = areas;
    read.language = language;
    // The library calls this from every long step (each table, grouping the
    // stops, choosing the lines), so Cancel and closing the window reach the
    // import within a fraction of a second wherever it is.
    read.cancel = checkCancel;
    // stop_times.txt is read again for each share when it is not grouped by
    // trip; the bar then starts over for each reading.
    read.progress = [&](std::uint64_t done, std::uint64_t total) {
        checkCancel();
        // The end of the table: the lines are put together next.
        const TPhase phase = total && done >= total ? TPhase::Lines : TPhase::StopTimes;
        report(phase, Permille(TPhase::StopTimes, done, total));
    };
    read.warn = [&](const std::string& text) {
        checkCancel();
        Post([this, message = QString::fromStdString(text)] { emit warned(message); });
    };
    const auto step = [&](import::TImportStep s) {
        checkCancel();
        if (s == import::TImportStep::Reading) {
            report(TPhase::Tables, Permille(TPhase::Tables));
        } else {
            // From here on the write runs to its end: it is one transaction
            // and takes a moment, and Cancel says so.
            int state = Reading;
            if (!FState.compare_exchange_strong(state, Writing))
                throw TCancelled();
            report(TPhase::Writing, Permille(TPhase::Writing));
        }
    };

    try {
        import::TImportOutcome outcome = import::ImportCity(feed, write, read, step);
        FOutcome = std::move(outcome);
        FDone = true;
        Post([this] { emit succeeded(); });
    } catch (const TCancelled&) {
        FDone = true;
        Post([this] { emit cancelled(); });
    } catch (const import::EImportError& e) {
        Fail(e.what(), TFailure::Feed);
    } catch (const import::ECsvError& e) {
        Fail(e.what(), TFailure::Feed);
    } catch (const import::EWriteError& e) {
        // SQLite says "database or disk is full" when a write finds no room.
        const std::string message = e.what();
        Fail(message, message.find("disk is full") != std::string::npos ? TFailure::DiskFull : TFailure::Database);
    } catch (const std::filesystem::filesystem_error& e) {
        // Making the user's folder or the copy of the shipped database.
        Fail(e.what(), e.code() == std::errc::no_space_on_device ? TFailure::DiskFull : TFailure::Database);
    } catch (const std::runtime_error& e) {
        Fail(e.what(), TFailure::Unreadable); // the feed's file or an entry of it
    } catch (const std::exception& e) {
        Fail(e.what(), TFailure::Other);
    } catch (...) {
        Fail("unknown error", TFailure::Other);
    }
}

} // namespace kestrova
