// The timetable pages of a large city: the first departures page after the
// city is opened (the timetable read into memory), then the departures page
// of the busiest stop again and again, with its p50 and p95.
//
//   timetable_bench DB CID [DATE [TIME]]

#include "pages/TTimePages.h"
#include "transit/TBusDAL.h"
#include "transit/TDbConnection.h"
#include "transit/TTimetable.h"
#include "transit/TServiceClock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

using namespace kestrova;

namespace {

// Times the departures page of one city's busiest stop and the timetable page of its fullest line.
// The city's timetable is fetched first, because both subjects are found by adding up trips over
// its patterns. The same store then serves the name lookups and the page object, so its city must
// be set before any of that. Each page is built repeatedly with an unchanged time choice, and the
// sorted durations give the percentiles.
double Millis(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    // Arguments are positional, so a time can only be given after a date. Bad usage exits with 2,
    // a city without a timetable with 1.
    if (argc < 3) {
        std::fprintf(stderr, "usage: timetable_bench DB CID [YYYY-MM-DD [HH:MM]]\n");
        return 2;
    }
    const auto connection = TDbConnection::Open(argv[1]);
    TBusDAL store(connection);
    store.CityID = std::atoi(argv[2]);
    TTimeChoice when;
    when.now = TServiceClock::Now();
    // Fixed defaults make runs without a date or time ask for the same departures, although now
    // still follows the real clock.
    when.day = TServiceClock::ParseDate(argc > 3 ? argv[3] : "2026-03-04");
    when.seconds = TServiceClock::ParseClock(argc > 4 ? argv[4] : "08:00");

    // Started after the database is opened but before the timetable is fetched, so the first
    // figure also includes the search for the busiest stop and its name lookup.
    const auto start = std::chrono::steady_clock::now();
    const auto timetable = store.Timetable();
    if (!timetable) {
        std::fprintf(stderr, "the city has no timetable\n");
        return 1;
    }
    // The busiest stop: the most trips stopping there.
    std::int64_t busiest = 0;
    std::size_t most = 0;
    {
        std::unordered_map<std::int64_t, std::size_t> trips;
        // A pattern adds its trip count once per listed stop: with 40 trips, a stop it lists twice
        // gains 80. Station id 0 is not counted.
        for (const TTimedPattern& pattern : timetable->Patterns())
            for (const std::int64_t sid : pattern.stations)
                if (sid != 0)
                    trips[sid] += pattern.trips.size();
        for (const auto& [sid, n] : trips)
            if (n > most) {
                // On a tie the stop met first stays, and the map's iteration order is unspecified.
                most = n;
                busiest = sid;
            }
    }
    const std::string name = store.GetStationName(static_cast<std::int32_t>(busiest));
    TTimePages pages(store, "/usr/lib/kestrova/", TLanguage::English);
    const std::string first = pages.ViewDepartures(name, when);
    const double firstMs = Millis(std::chrono::steady_clock::now() - start);

    std::vector<double> times;
    std::size_t bytes = 0;
    for (int i = 0; i < 300; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        bytes += pages.ViewDepartures(name, when).size();
        times.push_back(Millis(std::chrono::steady_clock::now() - t0));
    }
    // The percentiles are read by index, which needs sorted samples: of 300, p50 is index 150 and
    // p95 index 285.
    std::sort(times.begin(), times.end());
    std::printf("busiest stop: %s (%zu trips of its patterns)\n", name.c_str(), most);
    std::printf("first departures page after opening: %.1f ms (%zu bytes)\n", firstMs, first.size());
    std::printf("departures page, busiest stop: p50 %.3f ms, p95 %.3f ms, max %.3f ms (%zu runs)\n",
        times[times.size() / 2], times[times.size() * 95 / 100], times.back(), times.size());
    // The timetable of the line with the most trips: one page holds a cell
    // for every stop of every trip of the day.
    std::int64_t fullest = timetable->Patterns()[0].bid;
    {
        std::unordered_map<std::int64_t, std::size_t> trips;
        for (const TTimedPattern& pattern : timetable->Patterns())
            trips[pattern.bid] += pattern.trips.size();
        std::size_t mostTrips = 0;
        for (const auto& [bid, n] : trips)
            if (n > mostTrips) {
                mostTrips = n;
                fullest = bid;
            }
    }
    const std::string line = store.GetLineFromID(static_cast<std::int32_t>(fullest)).Name;
    std::vector<double> tableTimes;
    std::size_t tableBytes = 0;
    for (int i = 0; i < 30; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        // Assigned rather than summed, so the report shows the size of the last page.
        tableBytes = pages.ViewTimetable(line, when).size();
        tableTimes.push_back(Millis(std::chrono::steady_clock::now() - t0));
    }
    // With 30 samples, p95 is index 28, since 30 * 95 / 100 rounds down.
    std::sort(tableTimes.begin(), tableTimes.end());
    std::printf("timetable page of line %s: p50 %.3f ms, p95 %.3f ms (%zu bytes, %zu runs)\n", line.c_str(),
        tableTimes[tableTimes.size() / 2], tableTimes[tableTimes.size() * 95 / 100], tableBytes, tableTimes.size());
    // Fails if all 300 repeated departures pages were empty.
    return bytes > 0 ? 0 : 1;
}
