/*
 * Loads one timetable, chosen by cid, from an SQLite database into memory and answers lookups on
 * it. Load reads services, profiles and headsigns before the patterns, whose trips refer to those
 * three by number; it then indexes pattern rows by station, and checks the walks against that
 * index. A bad row in the main tables makes the whole load return nothing, while a bad walk costs
 * just the walks. Stop times lie end to end in flat arrays as offsets from a trip's departure, so
 * trips can share a profile and TimeAt adds the two. The route index waits until it is first asked
 * for.
 */
#include "transit/TTimetable.h"

#include "base/TSqlStatement.h"
#include "transit/TRouteIndex.h"
#include "base/VarintCode.h"

#include <sqlite3.h>

#include <mutex>

namespace kestrova {

namespace {

// Bounds on what a database may hold, so that made-up numbers cannot make
// the reader allocate without end.
constexpr std::uint64_t MaxCount = 50'000'000;   // services, profiles, patterns, headsigns, trips
// One bit stands for one day, so 1024 bytes reach 8192 days.
constexpr std::size_t MaxDayBytes = 1024;         // ten years and more of days
constexpr std::uint64_t MaxRows = 100'000;        // rows of one pattern
constexpr std::int64_t MaxTime = 7 * 24 * 3600;   // a time of a week at most
constexpr std::int64_t MaxWalkTime = 3600;        // a walk (or a change) of an hour at most
constexpr std::size_t MaxWalksPerStation = 64;

bool HasTable(sqlite3* db, const char* name)
{
    TSqlStatement stmt(db, "select count(*) from sqlite_master where type='table' and name=?");
    stmt.Bind(1, std::string_view(name));
    return stmt.Step() && stmt.Int(0) > 0;
}

// Takes both signs. Two values that pass add up to two weeks at most, which still fits the 32-bit
// fields they are stored in.
bool TimeFits(std::int64_t time) { return time >= -MaxTime && time <= MaxTime; }

} // namespace

// A once_flag can be neither copied nor moved, so it sits behind a shared pointer; otherwise Load
// could not return the timetable by value.
struct TTimetable::TRouteIndexSlot {
    std::once_flag once;
    std::unique_ptr<const TRouteIndex> index;
};

std::optional<TTimetable> TTimetable::Load(sqlite3* db, std::int64_t cid)
{
    // These five are required. The walk table is optional, so LoadWalks looks for it by itself.
    for (const char* table : {"timetable", "timetable_service", "timetable_profile", "timetable_pattern", "timetable_headsign"})
        if (!HasTable(db, table))
            return std::nullopt;
    TTimetable t;
    {
        TSqlStatement stmt(db, "select timezone, first_day, last_day from timetable where cid=?");
        stmt.Bind(1, cid);
        if (!stmt.Step())
            return std::nullopt;
        t.FTimeZone = stmt.Text(0);
        t.FFirstDay = stmt.Int(1);
        t.FLastDay = stmt.Int(2);
    }
    // Each numbered table's rows must be numbered 0, 1, 2, ... in order.
    {
        TSqlStatement stmt(db, "select service, first_day, days from timetable_service where cid=? order by service");
        stmt.Bind(1, cid);
        while (stmt.Step()) {
            const auto bits = stmt.BlobView(2);
            // The rows come sorted, so a gap or a duplicate shows as a number that differs from
            // the count so far: with 0, 1, 3 the third row is refused, as the size is then 2. This
            // is what lets a service number serve directly as an index into the vector.
            if (stmt.Int(0) != static_cast<std::int64_t>(t.FServices.size()) || bits.size() > MaxDayBytes
                || t.FServices.size() >= MaxCount)
                return std::nullopt;
            t.FServices.push_back({stmt.Int(1), std::vector<std::uint8_t>(bits.begin(), bits.end())});
        }
    }
    {
        TSqlStatement stmt(db, "select profile, times from timetable_profile where cid=? order by profile");
        stmt.Bind(1, cid);
        // Profile p takes the entries from FProfileStart[p] up to FProfileStart[p + 1]. The
        // leading 0 makes this hold for the first profile, and leaves the vector one longer than
        // the number of profiles.
        t.FProfileStart.push_back(0);
        while (stmt.Step()) {
            if (stmt.Int(0) != static_cast<std::int64_t>(t.FProfileStart.size() - 1) || t.FProfileStart.size() > MaxCount)
                return std::nullopt;
            TVarintReader reader(stmt.BlobView(1));
            std::uint64_t rows = 0;
            while (!reader.AtEnd()) {
                const auto flags = reader.Next();
                // Six bits are in use: 16 says the arrival is left out, 32 that the departure is,
                // and the low four are kept as the row's flags.
                if (!flags || *flags > 63 || ++rows > MaxRows)
                    return std::nullopt;
                std::int64_t arrival = TStopTime::NoTime;
                std::int64_t departure = TStopTime::NoTime;
                if (!(*flags & 16)) {
                    const auto a = reader.NextSigned();
                    if (!a || !TimeFits(*a))
                        return std::nullopt;
                    arrival = *a;
                }
                if (!(*flags & 32)) {
                    const auto d = reader.NextSigned();
                    if (!d || !TimeFits(*d))
                        return std::nullopt;
                    // With an arrival present the second number is the stay after it: arrival 300
                    // and stay 30 give departure 330. Without one it is the departure offset
                    // itself.
                    departure = *d + (arrival == TStopTime::NoTime ? 0 : arrival);
                    // Checked again because two numbers that fit can have a sum that does not.
                    if (!TimeFits(departure))
                        return std::nullopt;
                }
                t.FArrival.push_back(static_cast<std::int32_t>(arrival));
                t.FDeparture.push_back(static_cast<std::int32_t>(departure));
                t.FFlags.push_back(static_cast<std::uint8_t>(*flags & 15));
            }
            // Starts are stored in 32 bits, so the total number of rows must stay within them.
            if (t.FArrival.size() > UINT32_MAX - 1)
                return std::nullopt;
            t.FProfileStart.push_back(static_cast<std::uint32_t>(t.FArrival.size()));
        }
    }
    {
        TSqlStatement stmt(db, "select headsign, name from timetable_headsign where cid=? order by headsign");
        stmt.Bind(1, cid);
        while (stmt.Step()) {
            if (stmt.Int(0) != static_cast<std::int64_t>(t.FHeadsigns.size()) || t.FHeadsigns.size() >= MaxCount)
                return std::nullopt;
            t.FHeadsigns.push_back(stmt.Text(1));
        }
    }
    const std::size_t profiles = t.FProfileStart.size() - 1;
    std::uint64_t trips = 0;
    {
        TSqlStatement stmt(db, "select pattern, bid, direction, stations, trips from timetable_pattern where cid=? "
                               "order by pattern");
        stmt.Bind(1, cid);
        while (stmt.Step()) {
            if (stmt.Int(0) != static_cast<std::int64_t>(t.FPatterns.size()) || t.FPatterns.size() >= MaxCount)
                return std::nullopt;
            TTimedPattern pattern;
            pattern.bid = stmt.Int(1);
            if (stmt.Int(2) != 0 && stmt.Int(2) != 1)
                return std::nullopt;
            pattern.direction = static_cast<std::uint8_t>(stmt.Int(2));
            TVarintReader stations(stmt.BlobView(3));
            while (!stations.AtEnd()) {
                const auto sid = stations.Next();
                if (!sid || *sid > static_cast<std::uint64_t>(INT64_MAX) || pattern.stations.size() >= MaxRows)
                    return std::nullopt;
                // Stored as sid plus one, so that 0 can mark a row without a station: 8 is read as
                // station 7. Such a row keeps its place, so that rows still line up with the
                // profile, but is not indexed by station.
                pattern.stations.push_back(*sid == 0 ? 0 : static_cast<std::int64_t>(*sid - 1));
            }
            TVarintReader reader(stmt.BlobView(4));
            std::int64_t previous = 0;
            while (!reader.AtEnd()) {
                const auto service = reader.Next();
                const auto step = reader.NextSigned();
                const auto profile = reader.Next();
                const auto headsign = reader.Next();
                const auto headway = reader.Next();
                // The empty checks come first, so no missing number is used. A headsign may equal
                // the size because it is stored plus one, with 0 for none. The trip count runs
                // over all patterns together.
                if (!service || !step || !profile || !headsign || !headway || *service >= t.FServices.size()
                    || *profile >= profiles || *headsign > t.FHeadsigns.size() || *headway > MaxTime
                    || ++trips > MaxCount)
                    return std::nullopt;
                const std::int64_t departure = previous + *step;
                // Trips are stored as steps from the one before: steps 21600 and 600 give
                // departures 21600 and 22200. Refusing a backward step keeps a pattern's trips
                // sorted by departure, and the first cannot be below 0.
                if (!TimeFits(departure) || departure < previous)
                    return std::nullopt;
                previous = departure;
                TTimedTrip trip;
                trip.service = TServiceId(static_cast<std::uint32_t>(*service));
                trip.departure = static_cast<std::int32_t>(departure);
                trip.profile = TProfileId(static_cast<std::uint32_t>(*profile));
                trip.headsign = static_cast<std::int32_t>(*headsign) - 1;
                trip.headway = static_cast<std::int32_t>(*headway);
                // The end is in the data just for trips with a headway, and is counted from the
                // departure. Reading it for other trips would put all later numbers out of step.
                if (trip.headway > 0) {
                    const auto end = reader.NextSigned();
                    if (!end || !TimeFits(departure + *end))
                        return std::nullopt;
                    trip.end = static_cast<std::int32_t>(departure + *end);
                }
                // Its profile must have a time for every row of the pattern.
                const std::size_t p = trip.profile.Value();
                // TimeAt relies on this, as it does not check the row itself.
                if (t.FProfileStart[p + 1] - t.FProfileStart[p] != pattern.stations.size())
                    return std::nullopt;
                pattern.trips.push_back(trip);
            }
            t.FPatterns.push_back(std::move(pattern));
        }
    }
    // Goes by pattern, then row, so the entries of a station are in that order; a pattern that
    // stops there twice gives two. LoadWalks needs this index filled.
    for (std::size_t p = 0; p < t.FPatterns.size(); ++p) {
        const auto& stations = t.FPatterns[p].stations;
        for (std::size_t row = 0; row < stations.size(); ++row)
            if (stations[row] != 0)
                t.FAtStation[stations[row]].push_back({TPatternId(static_cast<std::uint32_t>(p)), static_cast<std::uint32_t>(row)});
    }
    // Walks are an addition: a database without them, or with walks that
    // do not hang together, has its timetable without walks.
    if (!t.LoadWalks(db, cid)) {
        // LoadWalks may stop midway, so what it has already added is dropped as well.
        t.FWalksFrom.clear();
        t.FWalksTo.clear();
        t.FChangeTime.clear();
    }
    t.FRouteIndex = std::make_shared<TRouteIndexSlot>();
    return t;
}

// Returns true when there is no walk table, and false at the first bad row, leaving the earlier
// rows in place for Load to clear.
bool TTimetable::LoadWalks(sqlite3* db, std::int64_t cid)
{
    if (!HasTable(db, "timetable_walk"))
        return true;
    TSqlStatement stmt(db, "select from_sid, to_sid, seconds from timetable_walk where cid=? order by from_sid, to_sid");
    stmt.Bind(1, cid);
    std::int64_t lastFrom = 0;
    std::int64_t lastTo = 0;
    bool first = true;
    while (stmt.Step()) {
        const std::int64_t from = stmt.Int(0);
        const std::int64_t to = stmt.Int(1);
        const std::int64_t seconds = stmt.Int(2);
        // Only between stations some trip stops at, each pair once, and
        // for no longer than an hour.
        if (!FAtStation.count(from) || !FAtStation.count(to) || seconds < 0 || seconds > MaxWalkTime
            || (!first && from == lastFrom && to == lastTo))
            return false;
        first = false;
        lastFrom = from;
        lastTo = to;
        // A row from a station to itself gives its change time, not a walk, and does not count
        // towards the limit on walks.
        if (from == to) {
            FChangeTime[from] = static_cast<std::int32_t>(seconds);
            continue;
        }
        // Bounded going out, so bounded in all.
        auto& out = FWalksFrom[from];
        if (out.size() >= MaxWalksPerStation)
            return false;
        out.push_back({to, static_cast<std::int32_t>(seconds)});
        FWalksTo[to].push_back({from, static_cast<std::int32_t>(seconds)});
    }
    return true;
}

// The span looks into the timetable's own storage, so it must not outlive it. A station without
// walks gives an empty span.
std::span<const TWalk> TTimetable::WalksFrom(std::int64_t sid) const
{
    const auto found = FWalksFrom.find(sid);
    return found == FWalksFrom.end() ? std::span<const TWalk>() : std::span<const TWalk>(found->second);
}

std::span<const TWalk> TTimetable::WalksTo(std::int64_t sid) const
{
    const auto found = FWalksTo.find(sid);
    return found == FWalksTo.end() ? std::span<const TWalk>() : std::span<const TWalk>(found->second);
}

std::int32_t TTimetable::ChangeTime(std::int64_t sid) const
{
    const auto found = FChangeTime.find(sid);
    return found == FChangeTime.end() ? DefaultChangeTime : found->second;
}

// The first call builds the index and callers on other threads wait for it. If building throws,
// the flag stays unset and the next call tries again.
const TRouteIndex& TTimetable::RouteIndex() const
{
    std::call_once(FRouteIndex->once, [this] { FRouteIndex->index = std::make_unique<const TRouteIndex>(*this); });
    return *FRouteIndex->index;
}

bool TTimetable::Runs(TServiceId service, std::int64_t day) const
{
    if (service.Value() >= FServices.size())
        return false;
    const TServiceDays& days = FServices[service.Value()];
    // Days are counted from the service's first day, lowest bit first: with first day 100, day 110
    // gives 10, which is byte 1, bit 2. Days outside the stored bits do not run.
    const std::int64_t d = day - days.first;
    if (d < 0 || d / 8 >= static_cast<std::int64_t>(days.bits.size()))
        return false;
    return (days.bits[static_cast<std::size_t>(d / 8)] >> (d % 8)) & 1U;
}

// The row must be within the trip's pattern. A trip leaving at 21600 with an arrival offset of 300
// arrives at 21900; a time the profile lacks is not set here.
TStopTime TTimetable::TimeAt(const TTimedTrip& trip, std::size_t row) const
{
    const std::size_t at = FProfileStart[trip.profile.Value()] + row;
    TStopTime time;
    time.flags = FFlags[at];
    if (FArrival[at] != TStopTime::NoTime)
        time.arrival = trip.departure + FArrival[at];
    if (FDeparture[at] != TStopTime::NoTime)
        time.departure = trip.departure + FDeparture[at];
    return time;
}

std::span<const TPatternRow> TTimetable::At(std::int64_t sid) const
{
    const auto found = FAtStation.find(sid);
    if (found == FAtStation.end())
        return {};
    return found->second;
}

std::string_view TTimetable::Headsign(std::int32_t headsign) const
{
    // A trip without a headsign carries -1, which gives an empty view here.
    if (headsign < 0 || static_cast<std::size_t>(headsign) >= FHeadsigns.size())
        return {};
    return FHeadsigns[static_cast<std::size_t>(headsign)];
}

} // namespace kestrova
