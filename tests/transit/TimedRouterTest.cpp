// Trips by the clock against a reference that tries every ride of every
// trip running on the days around the query, round by round: the earliest
// arrival (leaving at) and the latest departure (arriving by) with at most
// k rides must be the router's, and every plan the router gives must be one
// a rider can take.

#include "../import/FeedFixture.h"
#include "support/TempFolder.h"
#include "transit/TBusDAL.h"
#include "transit/TDbConnection.h"
#include "transit/TServiceClock.h"
#include "transit/TTimedRouter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <random>

namespace kestrova::import::test {
namespace {

// A quarter of the largest value leaves room to add or subtract a walk or a change, and to negate
// it, without overflow.
constexpr std::int64_t Unreached = std::numeric_limits<std::int64_t>::max() / 4;
// The router looks no further than this from the asked moment.
constexpr std::int64_t Horizon = 30 * 3600;

// One run of a trip on a service day, row by row, in moments.
struct TRunRow {
    // 0 marks a row without a station. RunsOn clears both flags below for it, so no ride starts or
    // ends there.
    std::int64_t sid = 0;
    // Moments on the same scale as the query's, not seconds of the service day, so runs of
    // different days can be compared directly.
    std::int64_t arrival = 0;
    std::int64_t departure = 0;
    bool boards = false;
    bool alights = false;
};

// The runs of service days first to last.
std::vector<std::vector<TRunRow>> RunsOn(const TTimetable& timetable, const TServiceClock& clock, std::int64_t first,
    std::int64_t last)
{
    std::vector<std::vector<TRunRow>> runs;
    for (std::int64_t day = first; day <= last; ++day)
        for (std::size_t p = 0; p < timetable.Patterns().size(); ++p) {
            const TTimedPattern& pattern = timetable.Patterns()[p];
            timetable.ForTripsOn(TPatternId(static_cast<std::uint32_t>(p)), day, [&](const TTimedTrip& trip) {
                // A trip without a headway must give exactly one run: its last start equals its
                // first, and the step of 1 ends the loop after one pass. With a headway of 900, a
                // departure of 21600 and an end of 22500 there are two runs, because a start that
                // falls on the end counts.
                const std::int32_t step = trip.headway > 0 ? trip.headway : 1;
                // Inside the lambda this name hides the last service day of the parameter. Here it
                // is a start time in seconds of the day.
                const std::int32_t last = trip.headway > 0 ? trip.end : trip.departure;
                for (std::int32_t start = trip.departure; start <= last; start += step) {
                    std::vector<TRunRow> rows;
                    for (std::size_t row = 0; row < pattern.stations.size(); ++row) {
                        const TStopTime time = timetable.TimeAt(trip, row);
                        // TimeAt already holds the trip's own departure, so a run is moved only by
                        // the difference between its start and that departure. The run starting at
                        // 22500 of a trip departing at 21600 has each row 900 seconds later.
                        // Without a headway the shift is just the start of the day.
                        const std::int64_t shift = clock.DayStart(day) + start - trip.departure;
                        rows.push_back({pattern.stations[row], shift + time.arrival, shift + time.departure,
                            pattern.stations[row] != 0 && time.Boards(), pattern.stations[row] != 0 && time.Alights()});
                    }
                    runs.push_back(std::move(rows));
                }
            });
        }
    return runs;
}

// Best arrival (leaving at) or departure (arriving by) with at most k rides,
// for k = 1..rides, over the runs of the days around the moment; Unreached
// (or -Unreached) where there is none. With `walkAlone`, walking from one
// station to the other at the moment counts for every k.
std::vector<std::int64_t> Reference(const TTimetable& timetable, const std::vector<std::vector<TRunRow>>& runs,
    std::int64_t from, std::int64_t to, std::int64_t moment, bool arriveBy, std::uint32_t rides, bool walkAlone = true)
{
    // Entry k - 1 holds the answer for at most k rides, in the same layout as RouterBest, so that
    // the two vectors can be compared whole.
    std::vector<std::int64_t> best;
    std::optional<std::int64_t> walked;
    for (const TWalk& walk : timetable.WalksFrom(from))
        if (walkAlone && walk.sid == to)
            walked = walk.seconds;
    if (!arriveBy) {
        // The earliest moment a rider can board at each station. The first station needs no change
        // time, since nobody has got off a vehicle there yet.
        std::map<std::int64_t, std::int64_t> ready{{from, moment}};
        // The right side of an assignment is evaluated first, so count looks at the map before
        // operator[] on the left adds an entry of 0, which would otherwise win the minimum.
        for (const TWalk& walk : timetable.WalksFrom(from))
            ready[walk.sid] = std::min(ready.count(walk.sid) ? ready[walk.sid] : Unreached, moment + walk.seconds);
        // Kept from round to round and only ever lowered, so the value for k rides is no worse
        // than the one for k - 1.
        std::int64_t arrival = walked ? moment + *walked : Unreached;
        // Each round adds one ride. It boards by the `ready` of the round before, which is
        // replaced only at the end, so a chain found in round k has no more than k rides.
        for (std::uint32_t k = 1; k <= rides; ++k) {
            // The earliest arrival by a ride of this round, before any change time or walk. The
            // bare arrival is what counts at the destination, while going on from there costs
            // more.
            std::map<std::int64_t, std::int64_t> ride;
            for (const auto& run : runs)
                for (std::size_t i = 0; i < run.size(); ++i) {
                    // A departure at the very moment the rider is ready can still be caught. The
                    // rows are all tried in turn, with no assumption about the order of runs,
                    // which keeps the reference right when trips overtake one another.
                    const auto at = ready.find(run[i].sid);
                    if (!run[i].boards || at == ready.end() || run[i].departure < at->second)
                        continue;
                    // Starting at i + 1 rules out a ride that gets off where it got on. Each later
                    // row is tried, since a pattern may have rows where riders may not alight.
                    for (std::size_t j = i + 1; j < run.size(); ++j)
                        if (run[j].alights && (!ride.count(run[j].sid) || run[j].arrival < ride[run[j].sid]))
                            ride[run[j].sid] = run[j].arrival;
                }
            // The trip may end with the ride itself or with one walk after it. No change time is
            // added, because nothing is boarded afterwards.
            for (const auto& [sid, at] : ride) {
                if (sid == to)
                    arrival = std::min(arrival, at);
                for (const TWalk& walk : timetable.WalksFrom(sid))
                    if (walk.sid == to)
                        arrival = std::min(arrival, at + walk.seconds);
            }
            // Starting from a copy keeps what fewer rides could reach, which makes the rounds mean
            // "at most" and not "exactly" k rides.
            auto next = ready;
            const auto improve = [&](std::int64_t sid, std::int64_t at) {
                if (!next.count(sid) || at < next[sid])
                    next[sid] = at;
            };
            // Walks start from where a ride ended and not from `next`, so two walks cannot follow
            // one another. Fault holds the router's plans to the same rule.
            for (const auto& [sid, at] : ride) {
                // Boarding again at the same station costs its change time, while a walk to
                // another station costs just the walk. In the small feed, arriving at Cove Lane at
                // 08:10 makes a rider ready at 08:15: too late for the 08:12, in time for the
                // 08:20.
                improve(sid, at + timetable.ChangeTime(sid));
                for (const TWalk& walk : timetable.WalksFrom(sid))
                    improve(walk.sid, at + walk.seconds);
            }
            ready = std::move(next);
            // The limit is strict: an arrival exactly 30 hours after the moment counts as none.
            // Only the reported value is cut off; the search itself goes on with the real one.
            best.push_back(arrival < moment + Horizon ? arrival : Unreached);
        }
        return best;
    }
    // The same search run backwards: for each station, the latest moment a rider may arrive there
    // and still reach the destination in time. Maxima take the place of minima, and -Unreached
    // stands for no way at all.
    std::map<std::int64_t, std::int64_t> latest{{to, moment}};
    for (const TWalk& walk : timetable.WalksTo(to))
        latest[walk.sid] = std::max(latest.count(walk.sid) ? latest[walk.sid] : -Unreached, moment - walk.seconds);
    std::int64_t departure = walked ? moment - *walked : -Unreached;
    for (std::uint32_t k = 1; k <= rides; ++k) {
        std::map<std::int64_t, std::int64_t> board;
        for (const auto& run : runs)
            for (std::size_t j = run.size(); j-- > 0;) {
                const auto at = latest.find(run[j].sid);
                if (!run[j].alights || at == latest.end() || run[j].arrival > at->second)
                    continue;
                // Once getting off at row j is in time, any earlier row where riders may board is
                // a possible start, and the latest departure for each station is kept.
                for (std::size_t i = 0; i < j; ++i)
                    if (run[i].boards && (!board.count(run[i].sid) || run[i].departure > board[run[i].sid]))
                        board[run[i].sid] = run[i].departure;
            }
        // The mirror of the last walk above: here a walk can come before the first ride, so its
        // time is taken off the departure.
        for (const auto& [sid, at] : board) {
            if (sid == from)
                departure = std::max(departure, at);
            for (const TWalk& walk : timetable.WalksTo(sid))
                if (walk.sid == from)
                    departure = std::max(departure, at - walk.seconds);
        }
        auto next = latest;
        const auto improve = [&](std::int64_t sid, std::int64_t at) {
            if (!next.count(sid) || at > next[sid])
                next[sid] = at;
        };
        for (const auto& [sid, at] : board) {
            // The change is paid at the station where the later ride is boarded. To catch the
            // 08:20 from Cove Lane with five minutes of change, the ride before must arrive by
            // 08:15, so the 08:10 arrival fits.
            improve(sid, at - timetable.ChangeTime(sid));
            for (const TWalk& walk : timetable.WalksTo(sid))
                improve(walk.sid, at - walk.seconds);
        }
        latest = std::move(next);
        // Strict again, on the other side: a departure exactly 30 hours before the moment counts
        // as none.
        best.push_back(departure > moment - Horizon ? departure : -Unreached);
    }
    return best;
}

// The router's best for k = 1..rides, the same way.
std::vector<std::int64_t> RouterBest(const std::vector<TTimedPlan>& plans, bool arriveBy, std::uint32_t rides)
{
    std::vector<std::int64_t> best;
    for (std::uint32_t k = 1; k <= rides; ++k) {
        // The same sentinels as in Reference, so "no plan" on one side equals "no way" on the
        // other.
        std::int64_t value = arriveBy ? -Unreached : Unreached;
        // A plan that only walks has no changes and so counts from k = 1 on, just as Reference
        // counts a walk alone for every k.
        for (const TTimedPlan& plan : plans)
            if (plan.changes + 1 <= k)
                value = arriveBy ? std::max(value, plan.departure) : std::min(value, plan.arrival);
        best.push_back(value);
    }
    return best;
}

// What is wrong with a plan a rider could not take, or "" when nothing.
std::string Fault(const TTimetable& timetable, const TTimedPlan& plan, const TTimedQuery& query)
{
    // Comes first because the checks below read the front and back legs, which an empty plan does
    // not have.
    if (plan.legs.empty())
        return "no legs";
    if (plan.legs.front().fromSid != query.from || plan.legs.back().toSid != query.to)
        return "does not join the stations";
    std::uint32_t rides = 0;
    for (std::size_t i = 0; i < plan.legs.size(); ++i) {
        const TTimedLeg& leg = plan.legs[i];
        if (i > 0 && leg.fromSid != plan.legs[i - 1].toSid)
            return "leg " + std::to_string(i) + " starts elsewhere";
        if (leg.kind == TTimedLeg::TKind::Walk) {
            const auto walks = timetable.WalksFrom(leg.fromSid);
            const auto walk = std::find_if(walks.begin(), walks.end(), [&](const TWalk& w) { return w.sid == leg.toSid; });
            // The walk must be one the timetable lists in this direction and take exactly its
            // time. Waiting belongs between legs, not inside a walk.
            if (walk == walks.end() || leg.arrival - leg.departure != walk->seconds)
                return "leg " + std::to_string(i) + " walks where no walk is";
            if (i > 0 && plan.legs[i - 1].kind == TTimedLeg::TKind::Walk)
                return "two walks in a row";
        } else {
            ++rides;
            const TTimedPattern& pattern = timetable.Pattern(leg.pattern);
            // The order matters. The trip is tested before it is dereferenced below, and the
            // alighting row is held to the pattern's length before either row is used as an index;
            // the boarding row is smaller, so it is covered too.
            if (!leg.trip || leg.boardRow >= leg.alightRow || leg.alightRow >= pattern.stations.size()
                || pattern.stations[leg.boardRow] != leg.fromSid || pattern.stations[leg.alightRow] != leg.toSid)
                return "leg " + std::to_string(i) + " is no ride of its trip";
            if (!timetable.TimeAt(*leg.trip, leg.boardRow).Boards() || !timetable.TimeAt(*leg.trip, leg.alightRow).Alights())
                return "leg " + std::to_string(i) + " boards or alights where riders may not";
            if (i > 0) {
                const TTimedLeg& before = plan.legs[i - 1];
                // After a walk the rider can board on arrival; after another ride the station's
                // change time comes on top. These are the costs Reference uses, so a plan it calls
                // possible passes here.
                const std::int64_t need = before.kind == TTimedLeg::TKind::Walk ? before.arrival
                                                                                : before.arrival + timetable.ChangeTime(leg.fromSid);
                if (leg.departure < need)
                    return "leg " + std::to_string(i) + " leaves before it can be reached";
            }
        }
        if (leg.arrival < leg.departure)
            return "leg " + std::to_string(i) + " arrives before it leaves";
    }
    // A plan with no ride must report 0 changes, and any other one less than its rides. The two
    // cases are kept apart because 0 + 1 would not equal 0 rides for a walk alone.
    if ((rides == 0 ? plan.changes != 0 : plan.changes + 1 != rides) || plan.departure != plan.legs.front().departure || plan.arrival != plan.legs.back().arrival)
        return "summary does not match the legs";
    // Checked only for a single moment. With a window, plans may lie on either side of this simple
    // bound, and CheckWindow tests the window's two ends itself.
    if (query.window == 0 && (query.arriveBy ? plan.arrival > query.moment : plan.departure < query.moment))
        return "outside the asked moment";
    return "";
}

// A city imported into a temporary database, its timetable and names.
class TTimedCity {
public:
    explicit TTimedCity(const TFiles& files)
    {
        FPath = (FFolder.Path() / "city.db").string();
        // The import gives the city its number, which the store needs below before it is asked for
        // a timetable.
        FCid = Import(files, FPath).result.cid;
        FStore = std::make_unique<TBusDAL>(TDbConnection::Open(FPath));
        FStore->CityID = FCid;
        FTimetable = FStore->Timetable();
    }
    // Dereferences the pointer unchecked, so a test must assert HasTimetable first.
    const TTimetable& Timetable() const { return *FTimetable; }
    bool HasTimetable() const { return FTimetable != nullptr; }
    std::int64_t Sid(const std::string& name) { return FStore->GetStationFromName(name).ID; }
    std::string Name(std::int64_t sid) { return FStore->GetStationName(static_cast<std::int32_t>(sid)); }
    std::string Line(std::int64_t bid) { return FStore->GetLineFromID(static_cast<std::int32_t>(bid)).Name; }

private:
    // Declared first and so destroyed last: the folder outlives the store opened on the file
    // inside it.
    kestrova::test::TempFolder FFolder;
    std::string FPath;
    std::int32_t FCid = 0;
    std::unique_ptr<TBusDAL> FStore;
    std::shared_ptr<const TTimetable> FTimetable;
};

std::string Clock(const TServiceClock& clock, std::int64_t moment, std::int64_t day)
{
    const TServiceClock::TLocal local = clock.Local(moment);
    char text[16];
    // Seconds are dropped. For 29400 the hour is 29400 / 3600 = 8 and the minute 29400 / 60 = 490,
    // 490 % 60 = 10, which gives 08:10.
    std::snprintf(text, sizeof text, "%02d:%02d", local.seconds / 3600, local.seconds / 60 % 60);
    // A "+" marks a moment on a later local day than the one asked about, so 00:10 after midnight
    // cannot pass for 00:10 of the same day.
    return text + (local.day > day ? std::string("+") : std::string());
}

// "08:00 1 Ash Street-Cove Lane 08:10; walk Cove Lane-Elm Court; ..."
std::string Describe(TTimedCity& city, const TServiceClock& clock, const TTimedPlan& plan, std::int64_t day)
{
    std::string text;
    for (const TTimedLeg& leg : plan.legs) {
        if (!text.empty())
            text += "; ";
        // Walks are written without times, so the expected texts do not depend on the exact length
        // of a walk. Fault checks that length against the timetable.
        if (leg.kind == TTimedLeg::TKind::Walk)
            text += "walk " + city.Name(leg.fromSid) + "-" + city.Name(leg.toSid);
        else
            text += Clock(clock, leg.departure, day) + " " + city.Line(city.Timetable().Pattern(leg.pattern).bid) + " "
                + city.Name(leg.fromSid) + "-" + city.Name(leg.toSid) + " " + Clock(clock, leg.arrival, day);
    }
    return text;
}

// Ash Street - Bay Road - Cove Lane - Dune Park (line 1), Cove Lane - Fern
// Hill (2), Elm Court (250 m from Cove Lane) - Gull Point (3), and an
// express Bay Road - Fern Hill (4). Cove Lane has two stops with a change
// of five minutes between them. Weekdays of March 2026 in New York; on
// 4 March (a holiday) only line 1's holiday trip runs.
TFiles SmallFeed()
{
    TFiles feed;
    feed["agency.txt"] = "agency_id,agency_name,agency_url,agency_timezone\nRT,River Transit,http://rt.example,America/New_York\n";
    // Elm Court lies 0.0022 degrees north of C1, about 245 m, and no transfer names it, so its
    // walk has to come from the distance. The other stations are a kilometre or more apart.
    feed["stops.txt"] = "stop_id,stop_name,stop_lat,stop_lon\n"
                        "A,Ash Street,40.700,-74.000\nB,Bay Road,40.710,-74.000\nC1,Cove Lane,40.720,-74.000\n"
                        "C2,Cove Lane,40.7201,-74.0002\nD,Dune Park,40.730,-74.000\nE,Elm Court,40.7222,-74.000\n"
                        "F,Fern Hill,40.740,-74.010\nG,Gull Point,40.750,-74.020\n";
    feed["routes.txt"] = "route_id,agency_id,route_short_name,route_long_name,route_type\n"
                         "R1,RT,1,,3\nR2,RT,2,,3\nR3,RT,3,,3\nR4,RT,4,,3\n";
    feed["calendar.txt"] = "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
                           "W,1,1,1,1,1,0,0,20260302,20260331\n";
    // Exception type 2 takes the weekday service off 4 March and type 1 adds the holiday service.
    // That service has no row in calendar.txt, so this is its one day.
    feed["calendar_dates.txt"] = "service_id,date,exception_type\nW,20260304,2\nH,20260304,1\n";
    feed["transfers.txt"] = "from_stop_id,to_stop_id,transfer_type,min_transfer_time\nC1,C2,2,300\nC2,C1,2,300\n";
    std::string trips = "route_id,service_id,trip_id,direction_id\n";
    std::string times = "trip_id,stop_id,stop_sequence,arrival_time,departure_time\n";
    // Adds a trip in direction 0 with one time per stop, used as both arrival and departure, so
    // vehicles do not wait at stops.
    const auto trip = [&](const char* route, const char* service, const char* id,
                          std::vector<std::pair<const char*, const char*>> rows) {
        trips += std::string(route) + "," + service + "," + id + ",0\n";
        int sequence = 1;
        for (const auto& [stop, time] : rows)
            times += std::string(id) + "," + stop + "," + std::to_string(sequence++) + "," + time + "," + time + "\n";
    };
    trip("R1", "W", "a0800", {{"A", "08:00:00"}, {"B", "08:05:00"}, {"C1", "08:10:00"}, {"D", "08:15:00"}});
    trip("R1", "W", "a0900", {{"A", "09:00:00"}, {"B", "09:05:00"}, {"C1", "09:10:00"}, {"D", "09:15:00"}});
    trip("R1", "W", "a2350", {{"A", "23:50:00"}, {"B", "23:55:00"}, {"C1", "24:00:00"}, {"D", "24:05:00"}});
    trip("R1", "H", "a1000", {{"A", "10:00:00"}, {"B", "10:05:00"}, {"C1", "10:10:00"}, {"D", "10:15:00"}});
    // Leaves two minutes after the 08:00 trip gets to Cove Lane, less than the five a change
    // takes. A router that ignored the change time would pick it and arrive at 08:20, not 08:28.
    trip("R2", "W", "b0812", {{"C2", "08:12:00"}, {"F", "08:20:00"}});
    trip("R2", "W", "b0820", {{"C2", "08:20:00"}, {"F", "08:28:00"}});
    // Leaves exactly five minutes after the 09:10 arrival, so a change that just fits has to be
    // accepted.
    trip("R2", "W", "b0915", {{"C2", "09:15:00"}, {"F", "09:23:00"}});
    trip("R2", "W", "b2410", {{"C2", "24:10:00"}, {"F", "24:20:00"}});
    trip("R3", "W", "c0816", {{"E", "08:16:00"}, {"G", "08:25:00"}});
    trip("R3", "W", "c0930", {{"E", "09:30:00"}, {"G", "09:40:00"}});
    // Arrives twelve minutes after the best connection, but leaves a minute later and needs no
    // change. That is why it stays in the answer beside the faster plan.
    trip("R4", "W", "d0806", {{"B", "08:06:00"}, {"F", "08:40:00"}});
    feed["trips.txt"] = trips;
    feed["stop_times.txt"] = times;
    return feed;
}

TEST(TimedRouter, SmallFeedAgainstEveryRide)
{
    TTimedCity city(SmallFeed());
    ASSERT_TRUE(city.HasTimetable());
    const TTimetable& timetable = city.Timetable();
    const TServiceClock clock(timetable.TimeZone());
    // Days counted from 1 January 1970. Adding 2 gives the holiday of 4 March, and adding 40 gives
    // 11 April, after the service's last day of 31 March.
    constexpr std::int64_t Mar02 = 20514; // a Monday
    const struct {
        const char* what;
        const char* from;
        const char* to;
        std::int64_t day;
        int hour, minute;
        bool arriveBy;
        std::vector<std::string> expected;
        int window = 0; // minutes
    } cases[] = {
        {"one change beats the express; the first change at Cove Lane is too short", "Bay Road", "Fern Hill", Mar02, 8, 0,
            false,
            {"08:05 1 Bay Road-Cove Lane 08:10; 08:20 2 Cove Lane-Fern Hill 08:28", "08:06 4 Bay Road-Fern Hill 08:40"}},
        {"arriving by, the express leaves later with no change", "Bay Road", "Fern Hill", Mar02, 8, 45, true,
            {"08:06 4 Bay Road-Fern Hill 08:40"}},
        {"arriving by 08:30: the one change", "Ash Street", "Fern Hill", Mar02, 8, 30, true,
            {"08:00 1 Ash Street-Cove Lane 08:10; 08:20 2 Cove Lane-Fern Hill 08:28"}},
        {"a walk between two rides", "Ash Street", "Gull Point", Mar02, 7, 55, false,
            {"08:00 1 Ash Street-Cove Lane 08:10; walk Cove Lane-Elm Court; 08:16 3 Elm Court-Gull Point 08:25"}},
        {"arriving by, with the walk", "Ash Street", "Gull Point", Mar02, 9, 0, true,
            {"08:00 1 Ash Street-Cove Lane 08:10; walk Cove Lane-Elm Court; 08:16 3 Elm Court-Gull Point 08:25"}},
        {"over midnight", "Ash Street", "Fern Hill", Mar02, 23, 45, false,
            {"23:50 1 Ash Street-Cove Lane 00:00+; 00:10+ 2 Cove Lane-Fern Hill 00:20+"}},
        {"just after midnight, the day before's trip past 24:00", "Cove Lane", "Fern Hill", Mar02 + 1, 0, 5, false,
            {"00:10 2 Cove Lane-Fern Hill 00:20"}},
        {"a holiday: only the holiday trip", "Ash Street", "Dune Park", Mar02 + 2, 7, 55, false,
            {"10:00 1 Ash Street-Dune Park 10:15"}},
        {"after the end of the timetable: nothing", "Ash Street", "Dune Park", Mar02 + 40, 7, 55, false, {}},
        {"stations a walk apart: the walk alone", "Cove Lane", "Elm Court", Mar02, 7, 55, false, {"walk Cove Lane-Elm Court"}},
        {"arriving by, the walk alone", "Elm Court", "Cove Lane", Mar02, 8, 30, true,
            {"walk Elm Court-Cove Lane"}},
        {"a window of two hours: each plan no other beats in departure, arrival and changes", "Bay Road", "Fern Hill",
            Mar02, 7, 30, false,
            {"08:05 1 Bay Road-Cove Lane 08:10; 08:20 2 Cove Lane-Fern Hill 08:28", "08:06 4 Bay Road-Fern Hill 08:40",
                "09:05 1 Bay Road-Cove Lane 09:10; 09:15 2 Cove Lane-Fern Hill 09:23"},
            120},
        {"arriving in a window of two hours", "Bay Road", "Fern Hill", Mar02, 9, 25, true,
            {"08:05 1 Bay Road-Cove Lane 08:10; 08:20 2 Cove Lane-Fern Hill 08:28", "08:06 4 Bay Road-Fern Hill 08:40",
                "09:05 1 Bay Road-Cove Lane 09:10; 09:15 2 Cove Lane-Fern Hill 09:23"},
            120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTimedQuery query;
        query.from = city.Sid(c.from);
        query.to = city.Sid(c.to);
        query.moment = clock.Instant(c.day, (c.hour * 60 + c.minute) * 60);
        query.arriveBy = c.arriveBy;
        query.window = c.window * 60;
        const auto plans = TTimedRouter(timetable).Plan(query);
        std::vector<std::string> got;
        for (const TTimedPlan& plan : plans) {
            got.push_back(Describe(city, clock, plan, c.day));
            EXPECT_EQ(Fault(timetable, plan, query), "") << got.back();
        }
        EXPECT_EQ(got, c.expected);
        // The router looks 30 hours either way. From late evening that reaches into the second day
        // after; from early morning it reaches back into the second day before, where trips begun
        // on the third may still be running.
        const auto runs = RunsOn(timetable, clock, c.day - 3, c.day + 2);
        EXPECT_EQ(RouterBest(plans, c.arriveBy, 4), Reference(timetable, runs, query.from, query.to, query.moment, c.arriveBy, 4));
    }
}

} // namespace
} // namespace kestrova::import::test

namespace kestrova::import::test {
namespace {

// A random network of 24 stations on a grid 300 m apart (so neighbours are
// a walk away), nine routes both ways with trips from 05:00 to past
// midnight, stops where riders may only board or only alight, a route run
// at a headway, weekday and weekend services and changes of five minutes
// at some stations. With `overtaking`, each trip runs at a speed of its
// own, so that on most routes some trips pass others.
TFiles RandomFeed(std::mt19937& random, bool overtaking = false)
{
    // Both ends are included. Each call advances the caller's engine, so adding, removing or
    // reordering a pick changes the rest of the feed and the queries drawn after it.
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    TFiles feed;
    feed["agency.txt"] = "agency_id,agency_name,agency_url,agency_timezone\nRT,River Transit,http://rt.example,Europe/Berlin\n";
    std::string stops = "stop_id,stop_name,stop_lat,stop_lon\n";
    // Four rows of six stops. At 52 degrees north, 0.0027 degrees of latitude and 0.0044 of
    // longitude are each about 300 m. Stop 7 is in row 7 / 6 = 1, column 7 % 6 = 1.
    for (int i = 0; i < 24; ++i)
        stops += "S" + std::to_string(i) + ",Stop " + std::to_string(i) + "," + std::to_string(52.0 + (i / 6) * 0.0027) + ","
            + std::to_string(13.0 + (i % 6) * 0.0044) + "\n";
    feed["stops.txt"] = stops;
    feed["calendar.txt"] = "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
                           "W,1,1,1,1,1,0,0,20260301,20260331\nE,0,0,0,0,0,1,1,20260301,20260331\n";
    std::string transfers = "from_stop_id,to_stop_id,transfer_type,min_transfer_time\n";
    for (int i = 0; i < 24; i += 5)
        transfers += "S" + std::to_string(i) + ",S" + std::to_string(i) + ",2,300\n";
    // Type 3 forbids changing between two neighbours that distance alone would join. S0 to S23
    // joins opposite corners in one direction only, so mixing up WalksFrom and WalksTo would show.
    transfers += "S1,S2,3,\nS2,S1,3,\nS0,S23,2,600\n";
    feed["transfers.txt"] = transfers;
    std::string routes = "route_id,agency_id,route_short_name,route_long_name,route_type\n";
    std::string trips = "route_id,service_id,trip_id,direction_id\n";
    std::string times = "trip_id,stop_id,stop_sequence,arrival_time,departure_time,pickup_type,drop_off_type\n";
    std::string frequencies = "trip_id,start_time,end_time,headway_secs,exact_times\n";
    for (int r = 0; r < 9; ++r) {
        routes += "R" + std::to_string(r) + ",RT," + std::to_string(r + 1) + ",,3\n";
        std::vector<int> path;
        // The wanted length is drawn again at each test, so paths have 4 to 7 stops and lean
        // towards the short end: at 4 stops the loop goes on in three draws of four, at 6 in one
        // of four.
        while (path.size() < static_cast<std::size_t>(pick(4, 7))) {
            const int stop = pick(0, 23);
            // A stop already on the path is skipped, so no route visits a stop twice.
            if (std::find(path.begin(), path.end(), stop) == path.end())
                path.push_back(stop);
        }
        std::vector<int> run(path.size());
        // Running totals from the first stop, in seconds, with 2 to 6 minutes between neighbours.
        for (std::size_t i = 1; i < run.size(); ++i)
            run[i] = run[i - 1] + pick(2, 6) * 60;
        std::vector<int> pickup(path.size()), dropOff(path.size());
        for (std::size_t i = 0; i < path.size(); ++i) {
            // About one stop in ten gets a 1, which means no pickup, and likewise no drop-off
            // below. The flags belong to the stop on the route, so both directions share them.
            pickup[i] = pick(0, 9) == 0 ? 1 : 0;
            dropOff[i] = pick(0, 9) == 0 ? 1 : 0;
        }
        for (int direction = 0; direction < 2; ++direction) {
            // Route 8 needs one trip each way, since its headway repeats that trip through the
            // day.
            const int count = r == 8 ? 1 : pick(6, 12);
            for (int t = 0; t < count; ++t) {
                const std::string id = "T" + std::to_string(r) + "_" + std::to_string(direction) + "_" + std::to_string(t);
                trips += "R" + std::to_string(r) + "," + (r % 4 == 3 ? "E" : "W") + "," + id + "," + std::to_string(direction) + "\n";
                const int start = pick(5 * 60, 25 * 60) * 60;
                // Percent of the route's run times this trip takes.
                const int pace = overtaking ? pick(50, 200) : 100;
                for (std::size_t i = 0; i < path.size(); ++i) {
                    // The second direction runs the same path backwards, and this row picks the
                    // stop and its flags.
                    const std::size_t row = direction == 0 ? i : path.size() - 1 - i;
                    // With totals 0, 120, 420 the way back takes 0, 300, 420. The pace is applied
                    // to the total and the result cut to whole minutes: 120 seconds at 110 percent
                    // is 132, then 120. Even at 50 percent the shortest hop keeps a full minute,
                    // so times rise from stop to stop.
                    const int at
                        = start + (direction == 0 ? run[i] : run.back() - run[path.size() - 1 - i]) * pace / 100 / 60 * 60;
                    char clock[16];
                    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", at / 3600, at / 60 % 60, at % 60);
                    times += id + ",S" + std::to_string(path[row]) + "," + std::to_string(i + 1) + "," + clock + "," + clock + ","
                        + std::to_string(pickup[row]) + "," + std::to_string(dropOff[row]) + "\n";
                }
                // Repeats the trip every 900 seconds between 06:00 and 20:00. Its rows in
                // stop_times then matter for the time between stops, not for when it starts.
                if (r == 8)
                    frequencies += id + ",06:00:00,20:00:00,900,0\n";
            }
        }
    }
    feed["routes.txt"] = routes;
    feed["trips.txt"] = trips;
    feed["stop_times.txt"] = times;
    feed["frequencies.txt"] = frequencies;
    return feed;
}

// An hour's window of plans against the reference asked every five
// minutes of it: for each such moment and number of rides, a plan of the
// window with no more rides is as good as the reference's best, unless that
// best can also be had from outside the window.
void CheckWindow(TTimedCity& city, const std::vector<std::vector<TRunRow>>& runs, TTimedQuery query)
{
    const TTimetable& timetable = city.Timetable();
    // The query is a copy, so setting the window here leaves the caller's query alone.
    query.window = 3600;
    const auto plans = TTimedRouter(timetable).Plan(query);
    // A window runs forward from the moment when leaving, and back from it when arriving by.
    const std::int64_t low = query.arriveBy ? query.moment - query.window : query.moment;
    const std::int64_t high = query.arriveBy ? query.moment : query.moment + query.window;
    constexpr std::uint32_t Rides = 4;
    for (const TTimedPlan& plan : plans) {
        EXPECT_EQ(Fault(timetable, plan, query), "");
        // The window bounds the end of the trip the rider asked about: the arrival when arriving
        // by, otherwise the departure. The other end may lie outside it.
        const std::int64_t at = query.arriveBy ? plan.arrival : plan.departure;
        EXPECT_TRUE(at >= low && at <= high) << at;
    }
    // What can be had from past the window's end (before its start,
    // arriving by).
    const auto outside
        = Reference(timetable, runs, query.from, query.to, query.arriveBy ? low - 1 : high + 1, query.arriveBy, Rides, false);
    // Both ends are included: 13 moments, five minutes apart.
    for (std::int64_t moment = low; moment <= high; moment += 300) {
        // A walk alone is left out here and in `outside`. It can start at any moment, so it would
        // set a new best for each moment asked, which one plan with fixed times cannot match.
        const auto best = Reference(timetable, runs, query.from, query.to, moment, query.arriveBy, Rides, false);
        for (std::uint32_t k = 1; k <= Rides; ++k) {
            // If leaving after the window does just as well, the router need not list a plan for
            // it. This also skips the case where neither has any way.
            if (best[k - 1] == outside[k - 1])
                continue;
            // The plan may use fewer rides and need not be the reference's own. It has to fit the
            // moment at one end and be at least as good at the other.
            const bool found = std::any_of(plans.begin(), plans.end(), [&](const TTimedPlan& plan) {
                return plan.changes + 1 <= k
                    && (query.arriveBy ? plan.arrival <= moment && plan.departure >= best[k - 1]
                                       : plan.departure >= moment && plan.arrival <= best[k - 1]);
            });
            EXPECT_TRUE(found) << "window from " << moment << " with " << k << " rides: best " << best[k - 1];
        }
    }
}

// 200 random queries on a random feed against the reference, and a window
// for every eighth.
void CheckRandomQueries(std::mt19937 random, bool overtaking)
{
    // The feed draws from this function's own copy of the engine, and the queries below go on from
    // where it stopped. One seed therefore fixes both.
    TTimedCity city(RandomFeed(random, overtaking));
    ASSERT_TRUE(city.HasTimetable());
    const TTimetable& timetable = city.Timetable();
    const TServiceClock clock(timetable.TimeZone());
    // Taken from the patterns, so stops that no route visits are not asked about. First appearance
    // sets the order, which keeps the picks repeatable.
    std::vector<std::int64_t> stations;
    for (const TTimedPattern& pattern : timetable.Patterns())
        for (const std::int64_t sid : pattern.stations)
            if (sid != 0 && std::find(stations.begin(), stations.end(), sid) == stations.end())
                stations.push_back(sid);
    // Guards the test itself: enough stations for varied queries, and more than one, without which
    // the search for a different destination would not end.
    ASSERT_GE(stations.size(), 10U);
    std::size_t walks = 0;
    for (const std::int64_t sid : stations)
        walks += timetable.WalksFrom(sid).size();
    // Without any walks the comparisons below would pass while leaving that part of the router
    // untested.
    EXPECT_GT(walks, 0U);
    std::size_t answered = 0;
    constexpr std::int64_t Mar09 = 20521; // a Monday
    // Every query is on a day of that week: the runs of the days around it
    // hold those of the days around each query (no trip runs past 26:00).
    const auto runs = RunsOn(timetable, clock, Mar09 - 3, Mar09 + 8);
    for (int q = 0; q < 200; ++q) {
        TTimedQuery query;
        query.from = stations[random() % stations.size()];
        do
            query.to = stations[random() % stations.size()];
        while (query.to == query.from);
        query.arriveBy = random() % 2 == 0;
        // Three changes are four rides, the same limit as in the comparison below. A lower one
        // would hide plans that Reference finds.
        query.maxChanges = 3;
        query.moment = clock.Instant(Mar09 + static_cast<std::int64_t>(random() % 7), static_cast<std::int32_t>(random() % 86400));
        SCOPED_TRACE("query " + std::to_string(q) + ": " + city.Name(query.from) + " to " + city.Name(query.to)
            + (query.arriveBy ? " arriving by " : " leaving at ") + std::to_string(query.moment));
        const auto plans = TTimedRouter(timetable).Plan(query);
        for (const TTimedPlan& plan : plans)
            EXPECT_EQ(Fault(timetable, plan, query), "");
        EXPECT_EQ(RouterBest(plans, query.arriveBy, 4), Reference(timetable, runs, query.from, query.to, query.moment, query.arriveBy, 4));
        answered += plans.empty() ? 0 : 1;
        if (q % 8 == 0)
            CheckWindow(city, runs, query);
    }
    // Two empty answers agree as well, so more than half of the queries must have a plan for the
    // comparison to mean something.
    EXPECT_GT(answered, 100U);
}

TEST(TimedRouter, RandomQueriesAgainstEveryRide)
{
    // A fixed seed makes a failure repeatable with the same standard library. The engine's numbers
    // are set by the standard but those of uniform_int_distribution are not, so another library
    // may build another feed.
    CheckRandomQueries(std::mt19937(20261218), false);
}

// Trips that pass one another: the first trip to leave a stop after a
// moment is then not found by the order of the trips.
TEST(TimedRouter, RandomQueriesAgainstEveryRideWithTripsOvertaking)
{
    // For a hop of ten minutes, a trip leaving at 08:00 at 200 percent arrives at 08:20, while one
    // leaving at 08:05 at 50 percent arrives at 08:10. The later departure is the better ride.
    CheckRandomQueries(std::mt19937(20261219), true);
}

} // namespace
} // namespace kestrova::import::test
