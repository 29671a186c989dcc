#pragma once

#include "base/Language.h"
#include "query/StartLookup.h"
#include "query/TBus.h"
#include "query/TCommand.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrova {

class TDbConnection;
class TIniOptions;

// The chosen city could not be saved, so it was not taken; what() is the
// reason the save gave.
class ECitySaveFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the desktop program decides about the city, apart from any window:
// the open database, the current city (kept in the settings object it is
// given), changing the city, the city to fall back on after a removal, and
// the lookups it starts and how many still run. Main thread only. Its
// owner outlives every completion: at program end the dispatcher refuses
// calls before the owner goes.
//
// Each lookup is started through StartLookup and counted here until its
// thread ends. A view (the sheet that shows a command's page) has at most
// one lookup running and one waiting: a new lookup for the view replaces
// the waiting one, which never starts, and the running one's page is
// dropped when it ends. However fast the rider types, the threads stay
// bounded by the number of views, and a view shows only its latest page.
class TCitySession {
public:
    using TPageHandler = std::function<void(TBus& sender, TCommand command, const std::string& page)>;
    using TFailureHandler = std::function<void(TCommand command, const std::string& message)>;

    explicit TCitySession(TIniOptions& city) : FCity(city) {}

    // Opens the database file; throws as TDbConnection::Open does, and then
    // no database is open.
    void Open(const std::string& file);
    // Opens the file when it is another than the one open (the first import
    // makes the user's own); true when it did. Workers still running keep
    // the old connection until they end.
    bool Reopen(const std::string& file);
    [[nodiscard]] const std::shared_ptr<TDbConnection>& Connection() const { return FCon; }

    [[nodiscard]] const std::string& CityName() const;
    [[nodiscard]] std::int32_t CityID() const;

    // Looks the city's number up, saves the choice, and only then takes it.
    // Throws EDatabaseError without a database, and ECitySaveFailed when the
    // choice cannot be saved: the current city then stays as it was.
    void ChangeCity(const std::string& name);
    // After the city of that name was removed: the city to change to, when
    // it was the current one (the city the program starts with).
    [[nodiscard]] std::optional<std::string> FallbackAfterRemoval(const std::string& removed) const;

    // What became of the current city when the database changed under the
    // session (another program imported or removed cities): Gone when no
    // city of its name is left, Replaced when its number or its lines and
    // stations differ from those it was taken with, else Same. The first
    // call only notes the city as it is now (Same).
    enum class TCityFate { Same, Replaced, Gone };
    [[nodiscard]] TCityFate CheckCity();

    // Starts a lookup for the current city. Without a database nothing
    // starts and neither handler runs (the failed open was reported when it
    // failed). onPage gets the page; onFailed the message of a worker that
    // ended without one. Both run on the main thread.
    void StartLookup(TCommand command, const std::vector<std::string>& params, TLanguage language,
                     TPageHandler onPage, TFailureHandler onFailed);
    // Lookups whose thread has not ended yet, and those waiting to start.
    [[nodiscard]] int Running() const;

private:
    struct TRequest {
        std::shared_ptr<TDbConnection> Connection;
        TLookup Lookup;
        TPageHandler OnPage;
        TFailureHandler OnFailed;
    };
    // One view's lookups.
    struct TViewLookups {
        bool Running = false;
        std::uint64_t Latest = 0; // the number of the lookup whose page the view wants
        std::optional<TRequest> Waiting;
    };

    void Launch(TCommandSheet view, TRequest request, std::uint64_t number);

    // A short print of the current city's rows (its lines and stations,
    // counted and measured), read when it is taken or checked.
    [[nodiscard]] std::string CityPrint() const;

    TIniOptions& FCity;
    std::shared_ptr<TDbConnection> FCon;
    std::string FPrint; // of the current city as last taken or checked; empty before
    TViewLookups FViews[4]; // by TCommandSheet
    std::uint64_t FNumbered = 0;
};

} // namespace kestrova
