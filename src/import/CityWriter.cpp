/*
 * Writes one city model into an SQLite city database, either an existing file or a new one built
 * under a temporary name. Write does the work for both, and for CheckCanWrite, which runs it with
 * an empty city and rolls back, so the trial meets the same checks on tables, names and numbers.
 * Write settles the city and province numbers, then turns the model's vector indexes into row
 * numbers by adding a base above the highest number in use. WriteTimetable relies on those same
 * bases.
 */
#include "import/CityWriter.h"

#include "base/DatabaseError.h"
#include "base/TSqlStatement.h"
#include "import/CancelPoll.h"
#include "import/WriteGuard.h"
#include "base/VarintCode.h"

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace kestrova::import {

namespace {

// No column is declared unique, so distinct numbers depend on how Write picks them. In bus, line1
// and line2 hold lists of sids; in station, buses holds a list of bids and areas holds the index
// letter.
constexpr const char* Schema =
    "CREATE TABLE province(pid integer, name text);"
    "CREATE TABLE city(cid integer, pid integer, name text);"
    "CREATE TABLE area(aid integer, pid integer, cid integer, name text);"
    "CREATE TABLE bus(bid integer, cid integer, aid integer, name text, line1 text, line2 text, other text);"
    "CREATE TABLE station(sid integer, cid integer, name text, buses text, areas text);";

// The timetable, in tables of its own so that a city's other rows are the
// same with or without it. Numbers in the blobs are packed (VarintCode.h):
// a service's days as a bit set from first_day; a profile's rows as flags
// (pickup_type, drop_off_type << 2, 16: no arrival, 32: no departure), the
// arrival from the trip's first departure and the departure from the
// arrival; a pattern's rows as sid + 1 (0: a stop the city has no station
// for) and its trips, by first departure, as service, departure from the
// previous trip's, profile, headsign + 1 (0: none) and headway in seconds
// (0: at that time only), then for a headway the end from the departure.
// A walk joins two stations in seconds; a walk from a station to itself is
// the time to change trips there.
constexpr const char* TimetableSchema =
    "CREATE TABLE IF NOT EXISTS timetable(cid integer, timezone text, first_day integer, last_day integer);"
    "CREATE TABLE IF NOT EXISTS timetable_service(cid integer, service integer, first_day integer, days blob);"
    "CREATE TABLE IF NOT EXISTS timetable_profile(cid integer, profile integer, times blob);"
    "CREATE TABLE IF NOT EXISTS timetable_pattern(cid integer, pattern integer, bid integer, direction integer, "
    "stations blob, trips blob);"
    "CREATE TABLE IF NOT EXISTS timetable_headsign(cid integer, headsign integer, name text);"
    "CREATE TABLE IF NOT EXISTS timetable_walk(cid integer, from_sid integer, to_sid integer, seconds integer);";

// An open connection, closed when it goes. Opening creates the file when it
// is missing; a locked database is waited for a while.
class TDb {
public:
    // A destructor does not run when its constructor throws, so each failure path in here closes
    // the connection itself.
    explicit TDb(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            // The text is copied before the close, because SQLite's message belongs to the
            // connection.
            const std::string message = FDb ? sqlite3_errmsg(FDb) : "out of memory";
            sqlite3_close(FDb);
            throw EWriteError(path + ": cannot open the database (" + message + ")");
        }
        // A lock held by another connection is waited for up to five seconds before SQLite reports
        // the database as busy.
        sqlite3_busy_timeout(FDb, 5000);
        try {
            GuardWriting(FDb, path);
        } catch (...) {
            sqlite3_close(FDb);
            throw;
        }
    }
    ~TDb() { sqlite3_close(FDb); }
    TDb(const TDb&) = delete;
    TDb& operator=(const TDb&) = delete;

    [[nodiscard]] sqlite3* Get() const { return FDb; }
    void Exec(const std::string& sql) { ExecSql(FDb, sql); }
    [[nodiscard]] TSqlStatement Prepare(std::string_view sql) const { return TSqlStatement(FDb, sql); }

    // The first column of the first row, if any and not NULL.
    std::optional<std::int64_t> Scalar(const std::string& sql, const std::string* text = nullptr)
    {
        // A max over an empty table yields one row holding NULL, which comes back as no value;
        // callers turn that into 0 and so start numbering at 1.
        TSqlStatement stmt = Prepare(sql);
        if (text)
            stmt.Bind(1, *text);
        if (!stmt.Step() || stmt.IsNull(0))
            return std::nullopt;
        return stmt.Int(0);
    }

private:
    sqlite3* FDb = nullptr;
};

// Runs work that uses the database; a failure SQLite reports leaves as the
// importer's own write error, worded as the tool has always shown it.
template <typename TWork>
auto WithWriteErrors(TWork&& work)
{
    // An exception unrelated to EDatabaseError passes through unchanged, so what a cancel check
    // throws to stop the import can reach the caller.
    try {
        return work();
    } catch (const EDatabaseError& e) {
        throw EWriteError(std::string("database error: ") + e.what());
    }
}

// A bar follows each number, the last one included: indexes 0 and 2 with base 10 give "10|12|". No
// indexes give an empty text.
std::string LineList(const std::vector<std::size_t>& indexes, std::int64_t base)
{
    std::string text;
    for (const std::size_t index : indexes)
        text += std::to_string(base + static_cast<std::int64_t>(index)) + "|";
    return text;
}

void CheckTables(TDb& db, const std::string& path)
{
    const auto tables = db.Scalar("select count(*) from sqlite_master where type='table' and name in "
                                  "('province','city','area','bus','station')");
    // Counts every object in the file, so that a database with other content but none of the five
    // tables is refused below and not filled with them.
    const auto any = db.Scalar("select count(*) from sqlite_master");
    if (tables.value_or(0) == 0 && any.value_or(0) == 0) {
        db.Exec(Schema); // an empty file: make it a city database
        return;
    }
    if (tables.value_or(0) != 5)
        throw EWriteError(path + ": not a city database (it lacks some of the tables province, city, area, bus, station)");
}

// Expects the city's lines and stations to be numbered from bid and sid in model order, as Write
// does; patterns and walks refer to them by index plus base.
void WriteTimetable(TDb& db, const TCityTimetable& timetable, std::int64_t cid, std::int64_t bid, std::int64_t sid,
    TCancelPoll& poll)
{
    db.Exec(TimetableSchema);
    db.Prepare("insert into timetable(cid, timezone, first_day, last_day) values(?, ?, ?, ?)")
        .Bind(1, cid).Bind(2, timetable.timeZone).Bind(3, timetable.firstDay).Bind(4, timetable.lastDay).Run();
    auto service = db.Prepare("insert into timetable_service(cid, service, first_day, days) values(?, ?, ?, ?)");
    for (std::size_t i = 0; i < timetable.services.size(); ++i) {
        const auto& days = timetable.services[i];
        const std::string bits(days.bits.begin(), days.bits.end());
        service.Bind(1, cid).Bind(2, static_cast<std::int64_t>(i)).Bind(3, days.first).BindBlob(4, bits).Run();
    }
    auto profile = db.Prepare("insert into timetable_profile(cid, profile, times) values(?, ?, ?)");
    std::string blob;
    for (std::size_t i = 0; i < timetable.profiles.size(); ++i) {
        poll();
        const auto& p = timetable.profiles[i];
        blob.clear();
        for (std::size_t row = 0; row < p.flags.size(); ++row) {
            const bool noArrival = p.arrival[row] == TCityTimetable::NoTime;
            const bool noDeparture = p.departure[row] == TCityTimetable::NoTime;
            // The missing-time bits lie above the four bits of the row flags, so they can share
            // one number: no pickup (1) without an arrival (16) is written as 17. A reader must
            // look at these bits first, since a missing time leaves no bytes behind.
            PutVarint(blob, p.flags[row] | (noArrival ? 16U : 0U) | (noDeparture ? 32U : 0U));
            if (!noArrival)
                PutSignedVarint(blob, p.arrival[row]);
            // An arrival of 300 and a departure of 320 are written as 300 and 20. Without an
            // arrival there is nothing to subtract from, so the departure is written whole.
            if (!noDeparture)
                PutSignedVarint(blob, static_cast<std::int64_t>(p.departure[row]) - (noArrival ? 0 : p.arrival[row]));
        }
        profile.Bind(1, cid).Bind(2, static_cast<std::int64_t>(i)).BindBlob(3, blob).Run();
    }
    auto pattern = db.Prepare("insert into timetable_pattern(cid, pattern, bid, direction, stations, trips) "
                              "values(?, ?, ?, ?, ?, ?)");
    std::string stations;
    for (std::size_t i = 0; i < timetable.patterns.size(); ++i) {
        poll();
        const auto& p = timetable.patterns[i];
        stations.clear();
        // The shift by one keeps 0 free for a stop without a station: with sid 50, station index 3
        // has row number 53 and is written as 54, while -1 is written as 0.
        for (const std::int64_t station : p.stations)
            PutVarint(stations, station < 0 ? 0 : static_cast<std::uint64_t>(sid + station + 1));
        blob.clear();
        // Starts again at 0 for each pattern, so a pattern's blob can be read by itself.
        // Departures 28800 and 29400 are written as 28800 and 600.
        std::int64_t previous = 0;
        for (const auto& trip : p.trips) {
            PutVarint(blob, static_cast<std::uint64_t>(trip.service));
            PutSignedVarint(blob, trip.departure - previous);
            previous = trip.departure;
            PutVarint(blob, static_cast<std::uint64_t>(trip.profile));
            PutVarint(blob, static_cast<std::uint64_t>(trip.headsign + 1));
            PutVarint(blob, static_cast<std::uint64_t>(trip.headway));
            // The end is present only after a headway above 0, so a reader decides from the number
            // just read whether one follows. Departure 21600 with end 36000 adds 14400.
            if (trip.headway > 0)
                PutSignedVarint(blob, static_cast<std::int64_t>(trip.end) - trip.departure);
        }
        pattern.Bind(1, cid).Bind(2, static_cast<std::int64_t>(i)).Bind(3, bid + static_cast<std::int64_t>(p.line))
            .Bind(4, static_cast<std::int64_t>(p.direction)).BindBlob(5, stations).BindBlob(6, blob).Run();
    }
    auto headsign = db.Prepare("insert into timetable_headsign(cid, headsign, name) values(?, ?, ?)");
    for (std::size_t i = 0; i < timetable.headsigns.size(); ++i)
        headsign.Bind(1, cid).Bind(2, static_cast<std::int64_t>(i)).Bind(3, timetable.headsigns[i]).Run();
    auto walk = db.Prepare("insert into timetable_walk(cid, from_sid, to_sid, seconds) values(?, ?, ?, ?)");
    for (const auto& w : timetable.walks) {
        poll();
        walk.Bind(1, cid).Bind(2, sid + w.from).Bind(3, sid + w.to).Bind(4, static_cast<std::int64_t>(w.seconds)).Run();
    }
}

// The caller must hold a transaction: rows of the old city are deleted before a later check may
// still throw, and only a rollback brings them back. The path is used for messages alone, which
// lets a temporary file be reported under its target's name.
TWriteResult Write(TDb& db, const TWriteOptions& options, const TCityModel& city, const std::string& path,
    const std::function<void()>& cancel = {})
{
    TWriteResult result;
    CheckTables(db, path);

    // A city of the same name is refused, or swapped with --replace.
    std::optional<std::int64_t> oldCid;
    std::optional<std::int64_t> oldPid;
    {
        // Takes the number and province of the first row found; further rows of the same name are
        // still caught by the deletes below, which go by name too.
        auto stmt = db.Prepare("select cid, pid from city where name=?");
        stmt.Bind(1, options.city);
        if (stmt.Step()) {
            oldCid = stmt.Int(0);
            oldPid = stmt.Int(1);
        }
    }
    if (oldCid && !options.replace)
        throw EWriteError(path + ": the database already has a city named " + options.city + " (number "
            + std::to_string(*oldCid) + "); give --replace to swap it");
    if (oldCid) {
        result.replaced = true;
        // Must come before the loop, as it finds the timetable's rows through the city rows that
        // the loop deletes.
        DeleteTimetable(db.Get(), options.city);
        // The city table stands last because the deletes from the other three look up their
        // numbers in it.
        for (const char* table : {"area", "bus", "station", "city"}) {
            auto stmt = db.Prepare(std::string("delete from ") + table + " where cid in (select cid from city where name=?1) or cid=?2");
            stmt.Bind(1, options.city).Bind(2, *oldCid).Run();
        }
    }

    std::int64_t cid = 0;
    if (options.cityId) {
        cid = *options.cityId;
        // Asked after the old city's rows are gone, so a swap may name the number that city had.
        // All four tables are searched, since a number can be in use without a city row.
        const auto used = db.Scalar("select count(*) from (select cid from city union all select cid from area "
                                    "union all select cid from bus union all select cid from station) where cid="
            + std::to_string(cid));
        if (used.value_or(0) > 0)
            throw EWriteError(path + ": city number " + std::to_string(cid) + " is already in use");
    } else if (oldCid) {
        // A swapped city keeps its number unless the options give another.
        cid = *oldCid;
    } else {
        // Takes the highest number over all four tables plus one: with 7 in city and 9 in bus the
        // new city gets 10, and does not take over the rows already filed under 9.
        cid = db.Scalar("select max(m) from (select max(cid) m from city union all select max(cid) from area "
                        "union all select max(cid) from bus union all select max(cid) from station)").value_or(0) + 1;
    }

    std::int64_t pid = 0;
    // A province of that name is shared; a new row is made only when there is none.
    if (const auto found = db.Scalar("select pid from province where name=?", &options.province)) {
        pid = *found;
    } else {
        pid = db.Scalar("select max(m) from (select max(pid) m from province union all select max(pid) from city "
                        "union all select max(pid) from area)").value_or(0) + 1;
        db.Prepare("insert into province(pid, name) values(?, ?)").Bind(1, pid).Bind(2, options.province).Run();
    }
    // The old province goes only when the city moved to another one and neither a city nor an area
    // still refers to it. The old city's rows must be deleted by now, or they would count as a
    // use.
    if (oldPid && *oldPid != pid
        && db.Scalar("select count(*) from city where pid=" + std::to_string(*oldPid)).value_or(0) == 0
        && db.Scalar("select count(*) from area where pid=" + std::to_string(*oldPid)).value_or(0) == 0)
        db.Exec("delete from province where pid=" + std::to_string(*oldPid)); // left empty by the swap

    db.Prepare("insert into city(cid, pid, name) values(?, ?, ?)").Bind(1, cid).Bind(2, pid).Bind(3, options.city).Run();

    // The bases are read after the old rows are deleted and before any new one is inserted. Row i
    // of the model gets base + i, so with aid 41 three areas become 41, 42 and 43. Knowing the
    // bases up front lets a line name its stations before their rows exist.
    const std::int64_t aid = db.Scalar("select max(aid) from area").value_or(0) + 1;
    const std::int64_t bid = db.Scalar("select max(bid) from bus").value_or(0) + 1;
    const std::int64_t sid = db.Scalar("select max(sid) from station").value_or(0) + 1;

    // The poll keeps a reference to cancel, which outlives it here as a parameter. With an empty
    // function, as in the trial run, polling does nothing.
    TCancelPoll poll(cancel);
    auto area = db.Prepare("insert into area(aid, pid, cid, name) values(?, ?, ?, ?)");
    for (std::size_t i = 0; i < city.areas.size(); ++i)
        area.Bind(1, aid + static_cast<std::int64_t>(i)).Bind(2, pid).Bind(3, cid).Bind(4, city.areas[i]).Run();
    auto bus = db.Prepare("insert into bus(bid, cid, aid, name, line1, line2, other) values(?, ?, ?, ?, ?, ?, ?)");
    // Must go in model order without skipping a line, because station lists and timetable patterns
    // compute a line's bid from its index.
    for (std::size_t i = 0; i < city.lines.size(); ++i) {
        poll();
        const auto& line = city.lines[i];
        bus.Bind(1, bid + static_cast<std::int64_t>(i))
            .Bind(2, cid)
            .Bind(3, aid + static_cast<std::int64_t>(line.area))
            .Bind(4, line.name)
            .Bind(5, LineList(line.go, sid))
            .Bind(6, LineList(line.back, sid))
            .Bind(7, line.remark)
            .Run();
    }
    auto station = db.Prepare("insert into station(sid, cid, name, buses, areas) values(?, ?, ?, ?, ?)");
    for (std::size_t i = 0; i < city.stations.size(); ++i) {
        poll();
        const auto& stop = city.stations[i];
        station.Bind(1, sid + static_cast<std::int64_t>(i))
            .Bind(2, cid)
            .Bind(3, stop.name)
            .Bind(4, LineList(stop.lines, bid))
            .Bind(5, stop.letter)
            .Run();
    }
    // Without a timetable its tables are not created either, so other code cannot assume that they
    // exist.
    if (city.timetable)
        WriteTimetable(db, *city.timetable, cid, bid, sid, poll);
    result.cid = static_cast<std::int32_t>(cid);
    result.pid = static_cast<std::int32_t>(pid);
    return result;
}

// A city written into an existing file in one transaction, or into a new
// file built beside the target and renamed into place, so an interrupted
// import leaves no half-written database.
TWriteResult WriteCityFile(const TWriteOptions& options, const TCityModel& city, const std::function<void()>& cancel)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(options.database, ec)) {
        TDb db(options.database);
        // Taking the write lock at once keeps other connections from adding rows between reading
        // the highest numbers and inserting after them.
        TSqlTransaction transaction(db.Get(), "BEGIN IMMEDIATE");
        TWriteResult result = Write(db, options, city, options.database, cancel);
        transaction.Commit();
        return result;
    }

    const fs::path target(options.database);
    // The temporary file is made in the target's own folder because a rename cannot cross file
    // systems. A bare file name has no parent path, so the current folder stands in.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temp = (folder / (target.filename().string() + ".import-XXXXXX")).string();
    // mkstemp writes the name it chose over the X characters in temp, so temp names the real file
    // from here on. The descriptor is not needed, as SQLite opens the file by name.
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        throw EWriteError(options.database + ": cannot create a file in " + folder.string());
    close(fd);
    try {
        TWriteResult result;
        {
            // The inner block ends the transaction and closes the connection before the file is
            // renamed.
            TDb db(temp);
            TSqlTransaction transaction(db.Get());
            // Creates the tables first, so CheckTables inside Write finds all five and leaves them
            // alone.
            db.Exec(Schema);
            result = Write(db, options, city, options.database, cancel);
            transaction.Commit();
        }
        // mkstemp made it 0600: a city database is its owner's alone.
        fs::rename(temp, target);
        result.created = true;
        return result;
    } catch (...) {
        // These calls report into ec instead of throwing, so a failed cleanup cannot replace the
        // error being passed on. The second name is that of SQLite's rollback journal.
        fs::remove(temp, ec);
        fs::remove(temp + "-journal", ec);
        throw;
    }
}

} // namespace

// Has to run while the city's rows still exist, since the numbers are looked up by name.
void DeleteTimetable(sqlite3* db, const std::string& city)
{
    for (const char* table : {"timetable", "timetable_service", "timetable_profile", "timetable_pattern", "timetable_headsign",
             "timetable_walk"}) {
        // A database that has had no timetable lacks these tables, and preparing a delete on a
        // missing table fails, so each is looked for first.
        TSqlStatement exists(db, "select count(*) from sqlite_master where type='table' and name=?");
        exists.Bind(1, std::string_view(table));
        if (exists.Step() && exists.Int(0) > 0)
            TSqlStatement(db, std::string("delete from ") + table + " where cid in (select cid from city where name=?)")
                .Bind(1, city).Run();
    }
}

// A missing file passes at once, as there is no city or number in it to clash with.
void CheckCanWrite(const TWriteOptions& options)
{
    std::error_code ec;
    if (!std::filesystem::exists(options.database, ec))
        return;
    WithWriteErrors([&] {
        TDb db(options.database);
        // Covers whatever the trial does, from creating tables in an empty file to deleting a city
        // that would be swapped; without a commit all of it is undone.
        const TSqlTransaction transaction(db.Get()); // rolled back: nothing changes
        Write(db, options, TCityModel{}, options.database);
    });
}

TWriteResult WriteCity(const TWriteOptions& options, const TCityModel& city, const std::function<void()>& cancel)
{
    return WithWriteErrors([&] { return WriteCityFile(options, city, cancel); });
}

} // namespace kestrova::import
