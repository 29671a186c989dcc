/*
 * Lends SQLite handles to workers and takes them back. Acquire takes an idle handle or opens a new
 * one and wraps it in a lease, whose destructor passes it to Release. The mutex guards just the
 * idle list, since a borrowed handle belongs to its lease alone.
 */
#include "transit/TDbConnection.h"

#include "transit/TIndexCache.h"
#include "transit/TransitErrors.h"

#include <filesystem>
#include <system_error>

namespace kestrova {

namespace {
// Idle handles kept beyond this are closed; a burst of workers may open more.
constexpr std::size_t MaxIdleHandles = 8;
} // namespace

TDbLease::TDbLease(std::shared_ptr<const TDbConnection> owner, std::unique_ptr<TSqliteConnection> handle)
    : FOwner(std::move(owner))
    , FHandle(std::move(handle))
{
}

TDbLease::~TDbLease()
{
    FOwner->Release(std::move(FHandle));
}

TDbConnection::TDbConnection(PrivateTag, std::string path)
    : FPath(std::move(path))
    , FIndexes(std::make_unique<TIndexCache>(FPath))
{
}

TDbConnection::~TDbConnection() = default;

std::shared_ptr<TDbConnection> TDbConnection::Open(const std::string& path)
{
    std::error_code ec;
    // With an error code the test returns false instead of throwing, so a failed lookup also ends
    // in EDatabaseError.
    if (!std::filesystem::is_regular_file(path, ec))
        throw EDatabaseError("Database file not found: " + path);
    TSqliteConnection::RollBackHotJournal(path);
    auto connection = std::make_shared<TDbConnection>(PrivateTag{}, path);
    // Open one handle now so that an unreadable file fails here, at connect.
    connection->Release(std::make_unique<TSqliteConnection>(path));
    return connection;
}

std::unique_ptr<TDbLease> TDbConnection::Acquire() const
{
    std::unique_ptr<TSqliteConnection> handle;
    {
        const std::lock_guard lock(FMutex);
        if (!FIdle.empty()) {
            handle = std::move(FIdle.back());
            FIdle.pop_back();
        }
    }
    // Opened after the lock is released, so a slow open does not hold up other workers.
    if (!handle)
        handle = std::make_unique<TSqliteConnection>(FPath);
    return std::make_unique<TDbLease>(shared_from_this(), std::move(handle));
}

void TDbConnection::Release(std::unique_ptr<TSqliteConnection> handle) const
{
    const std::lock_guard lock(FMutex);
    // A surplus handle stays in the parameter and is closed with it, after the mutex is unlocked.
    if (FIdle.size() < MaxIdleHandles)
        FIdle.push_back(std::move(handle));
}

} // namespace kestrova
