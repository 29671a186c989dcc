/*
 * Turns a feed's stop times into a compact timetable in two stages. First each trip is split into
 * its stop sequence, its start, and a profile of times counted from that start, with equal
 * sequences and profiles stored once. Build then matches the sequences to the city's lines,
 * renumbers the parts in use and writes out the runs, so the trips and frequencies must be added
 * before it is called. Trip numbers join the two stages: they index the builder's own table and
 * the feed's trip rows alike.
 */
#include "import/TimetableBuilder.h"

#include "import/FeedTable.h"

#include <algorithm>
#include <map>

namespace kestrova::import {

namespace {

// Longest time of day a row may give (a week): later times are faults.
constexpr std::int32_t MaxTime = 7 * 24 * 3600;
// Runs that exact frequencies may make in all; more is a hostile feed.
constexpr std::size_t MaxFrequencyRuns = 20'000'000;

} // namespace

// Equal vectors give equal hashes, as both index maps need. The length seeds the value and each
// number is folded into the result so far, so order matters too. Negative numbers go through 32
// unsigned bits and are not sign-extended.
std::size_t TTimetableBuilder::TVectorHash::operator()(const std::vector<std::int32_t>& values) const
{
    std::size_t h = values.size();
    for (const std::int32_t v : values)
        h ^= static_cast<std::size_t>(static_cast<std::uint32_t>(v)) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

// A trip's slot is untimed (rows is -1) until AddTrip fills it. The table never grows: AddTrip
// ignores a number at or above this count.
TTimetableBuilder::TTimetableBuilder(std::size_t trips)
    : FTrips(trips)
{
}

std::optional<std::int32_t> TTimetableBuilder::ParseTime(std::string_view text)
{
    text = TrimBlanks(text);
    const std::size_t colon = text.find(':');
    // One to three hour digits stand before the first colon and five characters follow it:
    // "8:05:00" has its colon at 1 and a length of 7. The length is tested before text[colon + 3]
    // is read, which keeps that index in range.
    if (colon == std::string_view::npos || colon == 0 || colon > 3 || text.size() != colon + 6 || text[colon + 3] != ':')
        return std::nullopt;
    // A sign or a blank within a part fails here. Parts have at most three characters, so the
    // value cannot overflow.
    const auto digits = [](std::string_view part) -> std::optional<std::int32_t> {
        std::int32_t value = 0;
        for (const char c : part) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    const auto h = digits(text.substr(0, colon));
    const auto m = digits(text.substr(colon + 1, 2));
    const auto s = digits(text.substr(colon + 4, 2));
    if (!h || !m || !s || *m > 59 || *s > 59)
        return std::nullopt;
    // "8:05:00" gives 29100. "168:00:00" gives 604800, exactly MaxTime, and is still taken; one
    // second more is refused.
    const std::int32_t seconds = *h * 3600 + *m * 60 + *s;
    if (seconds > MaxTime)
        return std::nullopt;
    return seconds;
}

void TTimetableBuilder::AddTrip(std::int32_t trip, const std::vector<TRowTimes>& rows)
{
    if (trip < 0 || static_cast<std::size_t>(trip) >= FTrips.size() || rows.size() < 2)
        return;
    const TRowTimes& first = rows.front();
    const TRowTimes& last = rows.back();
    // The start is the zero point of the profile, so a first row with only an arrival uses that
    // instead.
    const std::int32_t start = first.departure != TCityTimetable::NoTime ? first.departure : first.arrival;
    if (start == TCityTimetable::NoTime || (last.arrival == TCityTimetable::NoTime && last.departure == TCityTimetable::NoTime))
        return;
    FScratch.clear();
    for (const TRowTimes& row : rows)
        FScratch.push_back(row.stop);
    // The next free number is offered with the key and is used only if the sequence is new.
    // FSequences then points at the key inside the map; unordered_map keeps its elements in place
    // when it rehashes, so these pointers hold until the map is cleared.
    auto [sequence, addedSequence] = FSequenceIndex.try_emplace(FScratch, static_cast<std::int32_t>(FSequences.size()));
    if (addedSequence)
        FSequences.push_back(&sequence->first);
    FScratch.clear();
    // A trip leaving at 28800 and arriving next at 29100 stores 0 and 300; one leaving an hour
    // later with the same gaps and flags gets the same profile. Missing times stay NoTime and are
    // not shifted.
    const auto offset = [start](std::int32_t time) { return time == TCityTimetable::NoTime ? time : time - start; };
    for (const TRowTimes& row : rows) {
        FScratch.push_back(offset(row.arrival));
        FScratch.push_back(offset(row.departure));
        FScratch.push_back(row.flags);
    }
    auto [profile, addedProfile] = FProfileIndex.try_emplace(FScratch, static_cast<std::int32_t>(FProfiles.size()));
    if (addedProfile)
        FProfiles.push_back(&profile->first);
    FTrips[static_cast<std::size_t>(trip)] = {sequence->second, profile->second, start};
}

void TTimetableBuilder::Reset()
{
    // The slots stay, marked untimed. The pointer lists are emptied together with the maps, since
    // they point at the maps' keys. Frequencies are kept, as they do not come from stop_times.
    std::fill(FTrips.begin(), FTrips.end(), TTripTimes{});
    FSequenceIndex.clear();
    FSequences.clear();
    FProfileIndex.clear();
    FProfiles.clear();
}

void TTimetableBuilder::AddFrequency(std::int32_t trip, std::int32_t start, std::int32_t end, std::int32_t headway, bool exact)
{
    // The trip number is not looked up until Build, so frequencies may be added before or after
    // the trips. One trip may have several rows.
    FFrequencies.push_back({trip, start, end, headway, exact});
}

TCityTimetable TTimetableBuilder::Build(const TTrips& trips, const TServiceCalendar& calendar, const TStopGroups& groups,
    const std::vector<TChosenLine>& chosen, const std::vector<std::size_t>& order, const TCityModel& city,
    std::string timeZone, TImportReport& report) const
{
    TCityTimetable out;
    out.timeZone = std::move(timeZone);

    // The city's station of each stop group, and the city's lines of each
    // route with the groups each direction passes.
    std::unordered_map<std::int32_t, std::int64_t> stationOfGroup;
    std::unordered_map<std::size_t, std::vector<std::size_t>> linesOfRoute;
    // Position of each group along each line's directions.
    using TPositions = std::unordered_map<std::int32_t, std::size_t>;
    std::vector<TPositions> goGroups(order.size());
    std::vector<TPositions> backGroups(order.size());
    // A line's groups and the city line's stations run in parallel, so equal positions name the
    // same place. emplace keeps the first station found for a group.
    for (std::size_t k = 0; k < order.size() && k < city.lines.size(); ++k) {
        const TChosenLine& line = chosen[order[k]];
        linesOfRoute[line.route].push_back(k);
        for (std::size_t i = 0; i < line.go.size() && i < city.lines[k].go.size(); ++i)
            stationOfGroup.emplace(line.go[i], static_cast<std::int64_t>(city.lines[k].go[i]));
        for (std::size_t i = 0; i < line.back.size() && i < city.lines[k].back.size(); ++i)
            stationOfGroup.emplace(line.back[i], static_cast<std::int64_t>(city.lines[k].back[i]));
        // A group that a line passes twice, as on a loop, keeps its first position.
        for (std::size_t i = 0; i < line.go.size(); ++i)
            goGroups[k].emplace(line.go[i], i);
        for (std::size_t i = 0; i < line.back.size(); ++i)
            backGroups[k].emplace(line.back[i], i);
    }
    const auto groupOf = [&](std::int32_t stop) {
        return stop >= 0 && static_cast<std::size_t>(stop) < groups.stationOfStop.size()
            ? groups.stationOfStop[static_cast<std::size_t>(stop)] : -1;
    };

    // Runs by frequencies replace the trip's own run.
    std::unordered_map<std::int32_t, std::vector<const TFrequency*>> frequenciesOf;
    // The pointers stay good because Build is const and does not touch FFrequencies.
    for (const TFrequency& f : FFrequencies)
        frequenciesOf[f.trip].push_back(&f);

    std::map<std::pair<std::int32_t, std::int32_t>, std::size_t> patternOf; // (route, sequence) -> patterns
    std::unordered_map<std::int32_t, std::int32_t> serviceOut;
    std::unordered_map<std::int32_t, std::int32_t> profileOut;
    std::unordered_map<std::int32_t, std::int32_t> headsignOut;
    std::size_t runs = 0;
    for (std::size_t t = 0; t < FTrips.size() && t < trips.rows.size(); ++t) {
        const TTripTimes& times = FTrips[t];
        const TTrip& trip = trips.rows[t];
        if (times.rows < 0 || trip.service < 0 || trip.state != 1)
            continue;
        const TServiceDays* days = calendar.DaysSetOf(trips.services[static_cast<std::size_t>(trip.service)]);
        if (!days)
            continue; // runs on no known day
        // Trips of one route with the same stops share a pattern, so the matching below is done
        // once for them, with the direction_id of the first such trip.
        const auto key = std::make_pair(trip.route, times.rows);
        auto found = patternOf.find(key);
        if (found == patternOf.end()) {
            // The route's line and direction that the trip's stations
            // follow in order the most (a trip the other way along a line's
            // stations counts little); on a tie the trip's direction_id
            // decides.
            const std::vector<std::int32_t>& stops = *FSequences[static_cast<std::size_t>(times.rows)];
            std::vector<std::int32_t> tripGroups;
            for (const std::int32_t stop : stops)
                tripGroups.push_back(groupOf(stop));
            std::optional<std::pair<std::size_t, int>> best;
            std::size_t bestScore = 0;
            const auto lines = linesOfRoute.find(static_cast<std::size_t>(trip.route));
            if (lines != linesOfRoute.end())
                for (const std::size_t k : lines->second)
                    for (const int direction : {trip.direction == 1 ? 1 : 0, trip.direction == 1 ? 0 : 1}) {
                        const TPositions& positions = direction == 0 ? goGroups[k] : backGroups[k];
                        std::size_t score = 0;
                        std::optional<std::size_t> previous;
                        // Counts the groups found at rising positions. For a line A B C D, a trip
                        // A C D meets positions 0, 2, 3 and scores 3; against the way back, D C B
                        // A, it meets 3, 1, 0 and scores 1, as only the first counts.
                        for (const std::int32_t g : tripGroups) {
                            const auto at = positions.find(g);
                            if (at == positions.end() || (previous && at->second <= *previous))
                                continue;
                            ++score;
                            previous = at->second;
                        }
                        // Strictly greater, so the earliest candidate wins a tie: the lines go in
                        // city order, and within a line the trip's own direction is tried first.
                        if (score > bestScore) {
                            bestScore = score;
                            best = std::make_pair(k, direction);
                        }
                    }
            if (!best)
                continue;
            TCityTimetable::TPattern pattern;
            pattern.line = best->first;
            pattern.direction = best->second;
            // A stop without a city station is kept as -1 and not dropped, so that stations stay
            // in step with the rows of the time profiles.
            for (const std::int32_t stop : stops) {
                const auto station = stationOfGroup.find(groupOf(stop));
                pattern.stations.push_back(station == stationOfGroup.end() ? -1 : station->second);
            }
            found = patternOf.emplace(key, out.patterns.size()).first;
            out.patterns.push_back(std::move(pattern));
        }
        TCityTimetable::TTrip row;
        {
            // Services, profiles and headsigns are copied at their first use and numbered in that
            // order, so those of trips skipped above do not enter the timetable.
            const auto [at, added] = serviceOut.try_emplace(trip.service, static_cast<std::int32_t>(out.services.size()));
            if (added)
                out.services.push_back({days->first, days->bits});
            row.service = at->second;
        }
        {
            const auto [at, added] = profileOut.try_emplace(times.profile, static_cast<std::int32_t>(out.profiles.size()));
            if (added) {
                const std::vector<std::int32_t>& packed = *FProfiles[static_cast<std::size_t>(times.profile)];
                TCityTimetable::TProfile profile;
                // Undoes the packing of AddTrip: three numbers a row, being arrival, departure and
                // flags.
                for (std::size_t i = 0; i + 2 < packed.size(); i += 3) {
                    profile.arrival.push_back(packed[i]);
                    profile.departure.push_back(packed[i + 1]);
                    profile.flags.push_back(static_cast<std::uint8_t>(packed[i + 2]));
                }
                out.profiles.push_back(std::move(profile));
            }
            row.profile = at->second;
        }
        if (trip.headsign >= 0) {
            const auto [at, added] = headsignOut.try_emplace(trip.headsign, static_cast<std::int32_t>(out.headsigns.size()));
            if (added)
                out.headsigns.push_back(trips.headsigns[static_cast<std::size_t>(trip.headsign)]);
            row.headsign = at->second;
        }
        auto& pattern = out.patterns[found->second];
        const auto frequencies = frequenciesOf.find(static_cast<std::int32_t>(t));
        if (frequencies == frequenciesOf.end()) {
            row.departure = times.departure;
            pattern.trips.push_back(row);
            ++runs;
            continue;
        }
        for (const TFrequency* f : frequencies->second) {
            // Inexact frequencies stay one row holding the first departure, the headway and the
            // end.
            if (!f->exact) {
                row.departure = f->start;
                row.headway = f->headway;
                row.end = f->end;
                pattern.trips.push_back(row);
                ++runs;
                continue;
            }
            // The end is exclusive: from 28800 to 30000 at 600 gives runs at 28800 and 29400. The
            // headway must be above zero for the time to advance.
            for (std::int32_t at = f->start; at < f->end && runs < MaxFrequencyRuns; at += f->headway) {
                row.departure = at;
                pattern.trips.push_back(row);
                ++runs;
            }
        }
    }
    // Stable, so runs leaving at the same second keep the order in which they were added.
    for (auto& pattern : out.patterns)
        std::stable_sort(pattern.trips.begin(), pattern.trips.end(),
            [](const TCityTimetable::TTrip& a, const TCityTimetable::TTrip& b) { return a.departure < b.departure; });

    // The dates covered: the first to the last day any service runs.
    bool any = false;
    for (const auto& service : out.services)
        for (std::size_t d = 0; d < service.bits.size() * 8; ++d)
            if (service.bits[d / 8] & (1U << (d % 8))) {
                // Bit d counts days from the service's first day, lowest bit of each byte first:
                // with first 100, bit 2 of byte 1 is d = 10, day 110.
                const std::int64_t day = service.first + static_cast<std::int64_t>(d);
                out.firstDay = any ? std::min(out.firstDay, day) : day;
                out.lastDay = any ? std::max(out.lastDay, day) : day;
                any = true;
            }
    // Counts rows written, not feed trips: an exact frequency adds one for each departure, an
    // inexact one adds a single row.
    report.timedTrips = runs;
    report.timeProfiles = out.profiles.size();
    return out;
}

} // namespace kestrova::import
