// The trip planner by the clock on a large city: random pairs of stations,
// random times from 06:00 to 22:00 of one day; leaving at, arriving by and
// a two-hour window of departures, each timed alone, single thread, with
// the city open and its planner data built. Reports p50 and p95, the share
// of pairs with a plan, how many changes the plan with the fewest needs,
// and the memory of the planner's data.
//
//   router_bench DB CID [YYYY-MM-DD [PAIRS [SEED]]]
//
// ROUTER_BENCH_DUMP=FILE writes every plan, leg by leg, to FILE, so that two
// builds of the planner can be compared answer by answer;
// ROUTER_BENCH_WINDOW_PAIRS=N asks the windows for the first N pairs only.

#include "transit/TBusDAL.h"
#include "transit/TDbConnection.h"
#include "transit/TRouteIndex.h"
#include "transit/TServiceClock.h"
#include "transit/TTimedRouter.h"
#include "transit/TTimetable.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace kestrova;

namespace {

double Millis(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Adds the blocks glibc maps directly to those in its arenas. Large arrays usually go to mapped
// blocks, so uordblks alone would miss much of the timetable.
std::size_t HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The tally of one run. millis gets one entry per query whether or not a plan came back, so its
// size is the divisor for both the share answered and the plans per query.
struct TFigures {
    std::vector<double> millis;
    std::size_t answered = 0;
    // The key is capped at 4 when counted, so the entry 4 stands for four or more changes. Queries
    // without a plan are not in here.
    std::map<std::uint32_t, std::size_t> fewestChanges;
    std::size_t plans = 0;
};

// Sorts the samples in place, so their query order is lost. It needs at least one sample, which
// the checks on the pair counts ensure.
void Report(const char* what, TFigures& f)
{
    std::sort(f.millis.begin(), f.millis.end());
    // The percentiles are plain positions in the sorted samples, without interpolation: 1000
    // samples give entries 500 and 950, and a single sample gives entry 0 for both.
    const std::size_t n = f.millis.size();
    std::printf("%-26s p50 %7.3f ms  p95 %7.3f ms  max %7.3f ms  with a plan %5.1f %%  plans per query %.2f\n", what,
        f.millis[n / 2], f.millis[n * 95 / 100], f.millis.back(), 100.0 * static_cast<double>(f.answered) / static_cast<double>(n),
        static_cast<double>(f.plans) / static_cast<double>(n));
    std::printf("%-26s fewest changes:", "");
    for (const auto& [changes, count] : f.fewestChanges)
        std::printf("  %u: %zu", changes, count);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: router_bench DB CID [YYYY-MM-DD [PAIRS [SEED]]]\n");
        return 2;
    }
    const auto connection = TDbConnection::Open(argv[1]);
    TBusDAL store(connection);
    store.CityID = std::atoi(argv[2]);
    const auto day = TServiceClock::ParseDate(argc > 3 ? argv[3] : "2026-03-04");
    const int pairs = argc > 4 ? std::atoi(argv[4]) : 1000;
    // The seed is fixed at 1 unless given, so the same arguments on the same data draw the same
    // cases. That is what makes two builds comparable.
    std::mt19937 random(argc > 5 ? static_cast<unsigned>(std::atoi(argv[5])) : 1U);
    if (!day || pairs <= 0) {
        std::fprintf(stderr, "bad date or count\n");
        return 2;
    }

    // Heap and clock are read around each of the next two steps. Any allocation added between the
    // readings would be charged to the timetable or to the index.
    const std::size_t heapBefore = HeapBytes();
    auto t0 = std::chrono::steady_clock::now();
    const auto timetable = store.Timetable();
    if (!timetable) {
        std::fprintf(stderr, "the city has no timetable\n");
        return 1;
    }
    const double loadMs = Millis(std::chrono::steady_clock::now() - t0);
    const std::size_t heapTimetable = HeapBytes();
    t0 = std::chrono::steady_clock::now();
    // Asked for here, before any query, so that building the index gets its own figure and stays
    // out of the query times.
    const TRouteIndex& index = timetable->RouteIndex();
    const double indexMs = Millis(std::chrono::steady_clock::now() - t0);
    const std::size_t heapIndex = HeapBytes();
    std::size_t walks = 0;
    std::size_t withWalks = 0;
    for (std::uint32_t s = 0; s < index.Stations(); ++s) {
        walks += index.WalksFrom(s).size();
        withWalks += index.WalksFrom(s).empty() ? 0 : 1;
    }
    std::printf("timetable read in %.1f ms (%.1f MiB of heap, walks included); planner index built in %.1f ms: "
                "%.1f MiB of heap (%.1f MiB by its own count)\n",
        loadMs, static_cast<double>(heapTimetable - heapBefore) / 1048576.0, indexMs,
        static_cast<double>(heapIndex - heapTimetable) / 1048576.0, static_cast<double>(index.Bytes()) / 1048576.0);
    std::printf("%u stations, %u patterns in %u routes, %u hops, %zu walks (%zu stations with one or more)\n", index.Stations(),
        index.Patterns(), index.Routes(), index.Hops(), walks, withWalks);

    const TServiceClock clock(timetable->TimeZone());
    struct TCase {
        std::int64_t from, to, moment;
    };
    std::vector<TCase> cases;
    for (int i = 0; i < pairs; ++i) {
        TCase c{};
        c.from = index.Sid(static_cast<std::uint32_t>(random() % index.Stations()));
        do
            c.to = index.Sid(static_cast<std::uint32_t>(random() % index.Stations()));
        while (c.to == c.from);
        // The draw gives 21600 to 79199 seconds, which is 06:00:00 to 21:59:59 on the chosen day.
        c.moment = clock.Instant(*day, static_cast<std::int32_t>(6 * 3600 + random() % (16 * 3600)));
        cases.push_back(c);
    }

    // Stays null when the variable is unset or the file can't be opened; the runs then go on
    // without a dump.
    std::FILE* dump = nullptr;
    if (const char* path = std::getenv("ROUTER_BENCH_DUMP"))
        dump = std::fopen(path, "w");
    const char* windowPairs = std::getenv("ROUTER_BENCH_WINDOW_PAIRS");
    const TTimedRouter router(*timetable);
    // Each run asks the same cases in the same order, so the rows of the report differ by the kind
    // of query and not by the pairs. The one moment serves as departure or as arrival time,
    // depending on arriveBy.
    const auto run = [&](const char* what, bool arriveBy, std::int32_t window) {
        TFigures figures;
        std::size_t count = cases.size();
        // Keeps the count between 1 and the number of cases: with 1000 cases, 5000 becomes 1000,
        // and 0 or a word becomes 1, so Report never gets an empty list.
        if (window > 0 && windowPairs)
            count = std::min(count, static_cast<std::size_t>(std::max(1, std::atoi(windowPairs))));
        for (std::size_t i = 0; i < count; ++i) {
            const TCase& c = cases[i];
            TTimedQuery query;
            query.from = c.from;
            query.to = c.to;
            query.moment = c.moment;
            query.arriveBy = arriveBy;
            query.window = window;
            // Only the call to Plan lies between the two clock readings; counting and dumping come
            // after.
            const auto start = std::chrono::steady_clock::now();
            const std::vector<TTimedPlan> plans = router.Plan(query);
            figures.millis.push_back(Millis(std::chrono::steady_clock::now() - start));
            figures.plans += plans.size();
            if (dump) {
                // No times measured go into the dump, as they would make every comparison of two
                // builds differ.
                std::fprintf(dump, "%s %lld %lld %lld: %zu plans\n", what, static_cast<long long>(c.from),
                    static_cast<long long>(c.to), static_cast<long long>(c.moment), plans.size());
                for (const TTimedPlan& plan : plans) {
                    std::fprintf(dump, "  %lld %lld %u\n", static_cast<long long>(plan.departure),
                        static_cast<long long>(plan.arrival), plan.changes);
                    // A trip is written as its position among its pattern's trips, because its
                    // address would change from run to run. A leg without a trip gets -1.
                    for (const TTimedLeg& leg : plan.legs)
                        std::fprintf(dump, "    %d %lld %lld %lld %lld %u %td %lld %u %u\n", static_cast<int>(leg.kind),
                            static_cast<long long>(leg.fromSid), static_cast<long long>(leg.toSid),
                            static_cast<long long>(leg.departure), static_cast<long long>(leg.arrival), leg.pattern.Value(),
                            leg.trip ? leg.trip - timetable->Pattern(leg.pattern).trips.data() : -1,
                            static_cast<long long>(leg.serviceDay), leg.boardRow, leg.alightRow);
                }
            }
            if (!plans.empty()) {
                ++figures.answered;
                std::uint32_t fewest = UINT32_MAX;
                for (const TTimedPlan& plan : plans)
                    fewest = std::min(fewest, plan.changes);
                // Plans with 1 and 2 changes count once, under 1; a best plan with 6 counts under
                // 4.
                ++figures.fewestChanges[std::min(fewest, 4U)];
            }
        }
        Report(what, figures);
    };
    // Repeats the limit applied inside run, so a change to one must be made in the other.
    std::printf("(%zu pairs, %zu for the windows)\n", cases.size(),
        windowPairs ? std::min(cases.size(), static_cast<std::size_t>(std::max(1, std::atoi(windowPairs)))) : cases.size());
    run("leave at", false, 0);
    run("arrive by", true, 0);
    // Only the presence of the variable matters: even an empty value or 0 skips the windows.
    if (!std::getenv("ROUTER_BENCH_NO_WINDOW")) {
        run("leave at, two-hour window", false, 2 * 3600);
        run("arrive by, two-hour window", true, 2 * 3600);
    }
    if (dump)
        std::fclose(dump);
    return 0;
}
