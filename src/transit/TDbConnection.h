#pragma once

#include "transit/TSqliteConnection.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrova {

class TDbConnection;
class TIndexCache;

// A read-only SQLite handle borrowed from a TDbConnection; it goes back to
// the connection's idle handles when the lease ends.
class TDbLease {
public:
    TDbLease(std::shared_ptr<const TDbConnection> owner, std::unique_ptr<TSqliteConnection> handle);
    ~TDbLease();
    TDbLease(const TDbLease&) = delete;
    TDbLease& operator=(const TDbLease&) = delete;
    TDbLease(TDbLease&&) = delete;
    TDbLease& operator=(TDbLease&&) = delete;

    TSqliteConnection& operator*() const { return *FHandle; }
    TSqliteConnection* operator->() const { return FHandle.get(); }

private:
    std::shared_ptr<const TDbConnection> FOwner;
    std::unique_ptr<TSqliteConnection> FHandle;
};

// The program's one database connection. It is opened once on an existing
// file and shared by every worker through a shared pointer. SQLite handles
// are not shared between threads: each user borrows a handle of its own
// (Acquire), so lookups on several threads run truly in parallel without a
// lock around the database, and idle handles are kept for reuse so their
// statement and page caches stay warm.
class TDbConnection : public std::enable_shared_from_this<TDbConnection> {
public:
    // Fails with EDatabaseError when the file does not exist or SQLite
    // cannot open it; never creates a file.
    static std::shared_ptr<TDbConnection> Open(const std::string& path);

    [[nodiscard]] const std::string& Path() const { return FPath; }
    [[nodiscard]] std::unique_ptr<TDbLease> Acquire() const;
    // The in-memory indexes of this database, shared by every store on it.
    [[nodiscard]] TIndexCache& Indexes() const { return *FIndexes; }

    // Construct through Open.
    struct PrivateTag {};
    TDbConnection(PrivateTag, std::string path);
    ~TDbConnection();

private:
    friend class TDbLease;
    void Release(std::unique_ptr<TSqliteConnection> handle) const;

    std::string FPath;
    mutable std::mutex FMutex;
    mutable std::vector<std::unique_ptr<TSqliteConnection>> FIdle;
    std::unique_ptr<TIndexCache> FIndexes;
};

} // namespace kestrova
