#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kestrova {

class TCityIndex;
class TLineNameIndex;
class TTimetable;
class TSqliteConnection;

// Which state of the database file a handle reads: the file's identity, the
// change counter that every committed write bumps, and for a file in WAL
// mode the identity of its log.
struct TDbVersion {
    bool known = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t changeCounter = 0;
    std::int64_t walSize = -1;
    std::int64_t walModified = 0;
    bool operator==(const TDbVersion&) const = default;
};

// The in-memory indexes of one database: one per city and one of line names
// over all cities. Each is built once for a state of the file, by the first
// worker that needs it (others needing the same one wait), and shared
// read-only by every worker until the file changes.
class TIndexCache {
public:
    explicit TIndexCache(std::string path);
    ~TIndexCache();
    TIndexCache(const TIndexCache&) = delete;
    TIndexCache& operator=(const TIndexCache&) = delete;

    // The index for what `db` reads now, built on `db` if needed; nullptr
    // when it cannot be had (the caller then runs the literal statements).
    std::shared_ptr<const TCityIndex> City(TSqliteConnection& db, std::int32_t cid);
    std::shared_ptr<const TLineNameIndex> LineNames(TSqliteConnection& db);
    // The city's timetable; nullptr for a city without one.
    std::shared_ptr<const TTimetable> Timetable(TSqliteConnection& db, std::int32_t cid);

    [[nodiscard]] TDbVersion ReadVersion(TSqliteConnection& db) const;

private:
    template <typename T>
    struct TSlot {
        std::mutex build;
        TDbVersion version;
        std::shared_ptr<const T> value;
    };
    template <typename T, typename Make>
    static std::shared_ptr<const T> Get(TSlot<T>& slot, const TDbVersion& version, Make make);

    std::string FPath;
    std::mutex FMutex;
    std::map<std::int32_t, std::unique_ptr<TSlot<TCityIndex>>> FCities;
    TSlot<TLineNameIndex> FLineNames;
    std::map<std::int32_t, std::unique_ptr<TSlot<TTimetable>>> FTimetables;
};

} // namespace kestrova
