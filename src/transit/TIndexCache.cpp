#include "transit/TIndexCache.h"

#include "transit/TCityIndex.h"
#include "transit/TTimetable.h"
#include "transit/TLineNameIndex.h"
#include "transit/TSqliteConnection.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <exception>

namespace kestrova {

TIndexCache::TIndexCache(std::string path)
    : FPath(std::move(path))
{
}

TIndexCache::~TIndexCache() = default;

TDbVersion TIndexCache::ReadVersion(TSqliteConnection& db) const
{
    TDbVersion version;
    // The header is read through the handle's own open file, so that no
    // other descriptor of this process is opened and closed on the database
    // (closing one would drop SQLite's locks held through the others).
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db.Handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
        || !file->pMethods)
        return version;
    // Read under a shared lock, as any statement reads: no commit can land
    // halfway, and a file that another process holds locked (or that is no
    // database) is left to the literal statements, which fail on it as
    // they always have.
    sqlite3_stmt* probe = nullptr;
    try {
        probe = db.Prepare("select 1 from sqlite_schema");
    } catch (const std::exception&) {
        return version;
    }
    const int step = sqlite3_step(probe);
    unsigned char header[100] = {};
    const int rc = file->pMethods->xRead(file, header, sizeof header, 0);
    sqlite3_reset(probe);
    if ((step != SQLITE_ROW && step != SQLITE_DONE) || (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ))
        return version;
    struct stat info {};
    if (stat(FPath.c_str(), &info) != 0)
        return version;
    version.device = info.st_dev;
    version.inode = info.st_ino;
    version.changeCounter = (std::uint32_t{header[24]} << 24) | (std::uint32_t{header[25]} << 16)
                            | (std::uint32_t{header[26]} << 8) | std::uint32_t{header[27]};
    if (header[18] == 2) { // WAL: commits go to the log, the counter stays
        struct stat wal {};
        if (stat((FPath + "-wal").c_str(), &wal) == 0) {
            version.walSize = wal.st_size;
            version.walModified = static_cast<std::int64_t>(wal.st_mtim.tv_sec) * 1000000000 + wal.st_mtim.tv_nsec;
        }
    }
    version.known = true;
    return version;
}

template <typename T, typename Make>
std::shared_ptr<const T> TIndexCache::Get(TSlot<T>& slot, const TDbVersion& version, Make make)
{
    const std::lock_guard lock(slot.build);
    if (slot.value && slot.version == version)
        return slot.value;
    try {
        std::shared_ptr<const T> built = make();
        slot.value = built;
        slot.version = version;
        return built;
    } catch (const std::exception&) {
        return nullptr; // the literal statements will meet (and report) the same trouble
    }
}

std::shared_ptr<const TCityIndex> TIndexCache::City(TSqliteConnection& db, std::int32_t cid)
{
    const TDbVersion version = ReadVersion(db);
    if (!version.known)
        return nullptr;
    TSlot<TCityIndex>* slot = nullptr;
    {
        const std::lock_guard lock(FMutex);
        auto& entry = FCities[cid];
        if (!entry)
            entry = std::make_unique<TSlot<TCityIndex>>();
        slot = entry.get();
    }
    return Get(*slot, version, [&] { return TCityIndex::Build(db, cid); });
}

std::shared_ptr<const TLineNameIndex> TIndexCache::LineNames(TSqliteConnection& db)
{
    const TDbVersion version = ReadVersion(db);
    if (!version.known)
        return nullptr;
    return Get(FLineNames, version, [&] { return TLineNameIndex::Build(db); });
}

std::shared_ptr<const TTimetable> TIndexCache::Timetable(TSqliteConnection& db, std::int32_t cid)
{
    const TDbVersion version = ReadVersion(db);
    if (!version.known)
        return nullptr;
    TSlot<TTimetable>* slot = nullptr;
    {
        const std::lock_guard lock(FMutex);
        auto& entry = FTimetables[cid];
        if (!entry)
            entry = std::make_unique<TSlot<TTimetable>>();
        slot = entry.get();
    }
    return Get(*slot, version, [&]() -> std::shared_ptr<const TTimetable> {
        auto timetable = TTimetable::Load(db.Handle(), cid);
        return timetable ? std::make_shared<const TTimetable>(std::move(*timetable)) : nullptr;
    });
}

} // namespace kestrova
