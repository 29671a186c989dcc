#include "import/StopTimesTable.h"

#include "import/FeedTable.h"
#include "import/ImportError.h"

#include <algorithm>
#include <set>

namespace kestrova::import {

namespace {

// The stop times one trip may have: a real trip stops a few hundred times.
constexpr std::uint64_t MaxStopTimesOfATrip = 100'000;
// Readings of a stop_times.txt not grouped by trip, one per share of trips.
constexpr std::uint32_t MaxShares = 100;

// One stop time as held until its trip is finished: the stop_sequence, the
// stop (-1 - stop for a point the vehicle passes), and for the timetable
// its times and pickup/drop-off flags.
struct TRow {
    std::int64_t sequence = 0;
    std::int32_t stop = 0;
    std::int32_t arrival = TCityTimetable::NoTime;
    std::int32_t departure = TCityTimetable::NoTime;
    std::uint8_t flags = 0;
};

// A pickup_type or drop_off_type field: 0 to 3, empty being 0.
std::uint8_t BoardingType(std::string_view text)
{
    text = TrimBlanks(text);
    return text.size() == 1 && text[0] >= '0' && text[0] <= '3' ? static_cast<std::uint8_t>(text[0] - '0') : 0;
}

std::int32_t TimeOrNone(std::string_view text)
{
    return TTimetableBuilder::ParseTime(text).value_or(TCityTimetable::NoTime);
}

class TStopTimesReading {
public:
    TStopTimesReading(TFeedSource& feed, const TRoutes& routes, TTrips& trips, const TStops& stops,
        const TStopGroups& groups, const TReadOptions& options, TFeedWarnings& warnings, TImportReport& report,
        TTimetableBuilder* timetable)
        : FFeed(feed), FRoutes(routes), FTrips(trips), FStops(stops), FGroups(groups), FOptions(options),
          FWarnings(warnings), FReport(report), FTimetable(timetable)
    {
        FPatterns.ofRoute.resize(routes.rows.size());
        FPatterns.routeRepeats.assign(routes.rows.size(), 0);
        FPatterns.stopServed.assign(stops.rows.size(), false);
    }

    // Rows of one trip normally follow each other; a trip is finished when
    // the next trip starts. If a finished trip shows up again the file is
    // not grouped by trip: one more reading counts the rows of each trip,
    // the trips are packed into shares of at most the budget of rows, and
    // the file is read once per share. The readings are thus known before
    // they start, whatever the order of the rows.
    TPatterns Run()
    {
        if (!ReadPass(true, {}, 0)) {
            std::uint32_t shares = 0;
            const std::vector<std::uint32_t> shareOfTrip = PlanShares(shares);
            ResetPatterns();
            for (std::uint32_t share = 0; share < shares; ++share)
                ReadPass(false, shareOfTrip, share);
            FReport.stopTimePasses = 2 + shares;
        }
        WarnAboutRepeatedSequences();
        return std::move(FPatterns);
    }

private:
    // Forgets what the grouped reading took before it found the file was
    // not grouped; the reading in shares takes every trip afresh.
    void ResetPatterns()
    {
        for (auto& uses : FPatterns.ofRoute)
            uses.clear();
        for (TTrip& trip : FTrips.rows)
            trip.state = 0;
        FPatterns.stopServed.assign(FPatterns.stopServed.size(), false);
        FPatterns.routeRepeats.assign(FPatterns.routeRepeats.size(), 0);
        FReport.tripsSkipped = 0;
        FReport.tripsRepeatingSequence = 0;
        if (FTimetable)
            FTimetable->Reset();
    }

    void WarnAboutRepeatedSequences()
    {
        for (std::size_t r = 0; r < FRoutes.rows.size(); ++r)
            if (FPatterns.routeRepeats[r])
                FWarnings.AddForRoute(FRoutes, r, std::to_string(FPatterns.routeRepeats[r]) + " trip(s) give a stop_sequence twice; their rows of one "
                    "stop_sequence are taken in the order of the file");
    }

    // Counts the rows of each trip (up to the limit of one trip) and packs
    // the trips, in the order of trips.txt, into shares of at most the
    // budget of rows; a trip larger than the budget is a share of its own.
    // Fails when more shares than MaxShares would be needed.
    std::vector<std::uint32_t> PlanShares(std::uint32_t& shares)
    {
        std::vector<std::uint64_t> rows(FTrips.rows.size(), 0);
        {
            TFeedTable table(FFeed, "stop_times.txt", FWarnings, FReport);
            const int tripCol = table.Need("trip_id");
            table.QuietUpTo(UINT64_MAX); // warned about by the first reading
            std::string currentId;
            std::int32_t current = -1;
            bool haveCurrent = false;
            while (table.Next()) {
                const std::string_view tripId = TrimBlanks(table.Get(tripCol));
                if (!haveCurrent || tripId != currentId) {
                    haveCurrent = true;
                    currentId.assign(tripId);
                    const auto found = FTrips.index.find(tripId);
                    current = found == FTrips.index.end() ? -1 : found->second;
                }
                if (current >= 0)
                    ++rows[static_cast<std::size_t>(current)];
            }
        }
        const std::uint64_t budget = std::max<std::uint64_t>(FOptions.openRowBudget, 1);
        std::vector<std::uint32_t> shareOfTrip(FTrips.rows.size(), 0);
        std::uint64_t load = 0;
        shares = 0;
        for (std::size_t trip = 0; trip < rows.size(); ++trip) {
            const std::uint64_t n = std::min(rows[trip], MaxStopTimesOfATrip + 1);
            if (n == 0)
                continue;
            if (shares == 0 || (load > 0 && load + n > budget)) {
                ++shares;
                load = 0;
            }
            load += n;
            shareOfTrip[trip] = shares - 1;
        }
        shares = std::max<std::uint32_t>(shares, 1);
        if (shares > MaxShares)
            throw EImportError(FFeed.Describe("stop_times.txt") + ": the table is not grouped by trip_id and would "
                "have to be read more than " + std::to_string(MaxShares) + " times (the limit), holding "
                + std::to_string(budget) + " rows at a time; sort it by trip_id");
        return shareOfTrip;
    }

    // One reading of stop_times. grouped: each trip is finished when the
    // next starts; returns false when the file turns out not to be grouped
    // by trip. Otherwise only the trips of one share are taken, all held
    // until the end of the file. A trip of more rows than the limit of one
    // trip is warned about and skipped, in either reading.
    bool ReadPass(bool grouped, const std::vector<std::uint32_t>& shareOfTrip, std::uint32_t share)
    {
        TFeedTable table(FFeed, "stop_times.txt", FWarnings, FReport);
        const int tripCol = table.Need("trip_id");
        const int stopCol = table.Need("stop_id");
        const int seqCol = table.Need("stop_sequence");
        const int pickupCol = table.Column("pickup_type");
        const int dropOffCol = table.Column("drop_off_type");
        const int arrivalCol = FTimetable ? table.Column("arrival_time") : -1;
        const int departureCol = FTimetable ? table.Column("departure_time") : -1;
        // Each fault is warned about once, however often the file is read:
        // a malformed line by the first reading that gets to it, an unknown
        // trip once, a trip's bad row once per trip.
        table.QuietUpTo(FLinesSeen);
        const auto seen = [&] { FLinesSeen = std::max(FLinesSeen, table.Reader().Line()); };

        // Rows of the trips being read, by trip number: a plain index, as
        // in a file sorted by stop or time nearly every row changes trip.
        std::vector<std::vector<TRow>> open(grouped ? 0 : FTrips.rows.size());
        std::vector<TRow> groupedRows;
        std::vector<TRow>* rows = nullptr;
        std::string currentId;
        std::int32_t current = -1; // trip being read; -1 while rows are skipped
        bool haveCurrent = false;
        std::uint64_t count = 0;
        std::uint64_t lastBytes = 0;
        auto& reader = table.Reader();
        const std::uint64_t total = reader.TotalBytes();

        const auto finishCurrent = [&] {
            if (grouped && current >= 0 && rows)
                FinishTrip(current, *rows);
        };

        while (table.Next()) {
            ++count;
            if (FOptions.progress && reader.BytesRead() != lastBytes) {
                lastBytes = reader.BytesRead();
                FOptions.progress(lastBytes, total);
            }
            const std::string_view tripId = TrimBlanks(table.Get(tripCol));
            if (!haveCurrent || tripId != currentId) {
                finishCurrent();
                haveCurrent = true;
                currentId.assign(tripId);
                current = -1;
                rows = nullptr;
                const auto found = FTrips.index.find(tripId);
                if (found == FTrips.index.end()) {
                    if (FUnknownTrips.insert(std::string(tripId)).second)
                        table.Warn("stop times of unknown trip " + std::string(tripId) + " skipped");
                    continue;
                }
                const std::int32_t trip = found->second;
                if (!grouped && shareOfTrip[static_cast<std::size_t>(trip)] != share)
                    continue;
                if (grouped && FTrips.rows[static_cast<std::size_t>(trip)].state == 1) {
                    FReport.stopTimes = EstimateRows(count, reader);
                    seen();
                    return false; // not grouped by trip
                }
                if (FTrips.rows[static_cast<std::size_t>(trip)].state == 2)
                    continue;
                current = trip;
                rows = grouped ? &groupedRows : &open[static_cast<std::size_t>(trip)];
            }
            if (current < 0)
                continue;
            const auto stop = FStops.index.find(TrimBlanks(table.Get(stopCol)));
            const auto sequence = ParseNumber<std::int64_t>(table.Get(seqCol));
            std::string fault;
            if (stop == FStops.index.end())
                fault = "unknown stop_id " + std::string(TrimBlanks(table.Get(stopCol)));
            else if (FGroups.stationOfStop[static_cast<std::size_t>(stop->second)] < 0)
                fault = "stop_id " + std::string(TrimBlanks(table.Get(stopCol))) + " is not a stop riders can board at";
            else if (!sequence)
                fault = "stop_sequence " + std::string(table.Get(seqCol)) + " is not a whole number";
            else if (rows->size() >= MaxStopTimesOfATrip)
                fault = "more than " + std::to_string(MaxStopTimesOfATrip) + " stop times (the limit of one trip)";
            if (!fault.empty()) {
                TTrip& trip = FTrips.rows[static_cast<std::size_t>(current)];
                if (!trip.warned)
                    table.Warn("trip " + currentId + ": " + fault + "; the trip is skipped");
                trip.warned = true;
                trip.state = 2;
                ++FReport.tripsSkipped;
                rows->clear();
                rows->shrink_to_fit();
                current = -1;
                rows = nullptr;
                continue;
            }
            // A row where no one may board or alight is a point the vehicle
            // passes: held (for the stop_sequence check) but no stop.
            const std::uint8_t pickup = BoardingType(table.Get(pickupCol));
            const std::uint8_t dropOff = BoardingType(table.Get(dropOffCol));
            const bool passing = TrimBlanks(table.Get(pickupCol)) == "1" && TrimBlanks(table.Get(dropOffCol)) == "1";
            TRow row;
            row.sequence = *sequence;
            row.stop = passing ? -1 - stop->second : stop->second;
            if (FTimetable) {
                row.arrival = TimeOrNone(table.Get(arrivalCol));
                row.departure = TimeOrNone(table.Get(departureCol));
                if (row.arrival == TCityTimetable::NoTime)
                    row.arrival = row.departure;
                if (row.departure == TCityTimetable::NoTime)
                    row.departure = row.arrival;
                row.flags = static_cast<std::uint8_t>(pickup | (dropOff << 2));
            }
            rows->push_back(row);
        }
        if (FOptions.progress)
            FOptions.progress(reader.BytesRead(), total);
        if (grouped) {
            finishCurrent();
        } else {
            for (std::size_t trip = 0; trip < open.size(); ++trip)
                if (!open[trip].empty()) {
                    FinishTrip(static_cast<std::int32_t>(trip), open[trip]);
                    std::vector<TRow>().swap(open[trip]);
                }
        }
        if (share == 0)
            FReport.stopTimes = count;
        FLinesSeen = UINT64_MAX;
        return true;
    }

    static std::uint64_t EstimateRows(std::uint64_t rows, const TCsvReader& reader)
    {
        if (reader.TotalBytes() == 0 || reader.BytesRead() == 0)
            return rows * 4;
        const double perByte = static_cast<double>(rows) / static_cast<double>(std::max<std::uint64_t>(reader.BytesUsed(), 1));
        return static_cast<std::uint64_t>(perByte * static_cast<double>(reader.TotalBytes())) + 1;
    }

    // A trip's rows become its station sequence, counted as a use of that
    // pattern by the trip's route and direction.
    void FinishTrip(std::int32_t trip, std::vector<TRow>& rows)
    {
        TTrip& t = FTrips.rows[static_cast<std::size_t>(trip)];
        t.state = 1;
        std::stable_sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) { return a.sequence < b.sequence; });
        const bool repeats = std::adjacent_find(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) {
            return a.sequence == b.sequence;
        }) != rows.end();
        if (repeats) {
            ++FPatterns.routeRepeats[static_cast<std::size_t>(t.route)];
            ++FReport.tripsRepeatingSequence;
        }
        if (FTimetable) {
            FTimeRows.clear();
            for (const TRow& row : rows)
                FTimeRows.push_back({row.stop < 0 ? -1 - row.stop : row.stop, row.arrival, row.departure, row.flags});
        }
        FScratch.clear();
        for (const TRow& row : rows) {
            if (row.stop < 0)
                continue; // passing without a stop
            FPatterns.stopServed[static_cast<std::size_t>(row.stop)] = true;
            const std::int32_t station = FGroups.stationOfStop[static_cast<std::size_t>(row.stop)];
            if (FScratch.empty() || FScratch.back() != station)
                FScratch.push_back(station);
        }
        rows.clear();
        if (FScratch.size() < 2) {
            ++FReport.tripsSkipped;
            return;
        }
        auto [it, added] = FPatterns.index.emplace(FScratch, static_cast<std::int32_t>(FPatterns.stations.size()));
        if (added)
            FPatterns.stations.push_back(FScratch);
        const std::uint64_t key = (static_cast<std::uint64_t>(t.direction + 1) << 32) | static_cast<std::uint32_t>(it->second);
        TPatternUse& use = FPatterns.ofRoute[static_cast<std::size_t>(t.route)][key];
        ++use.trips;
        use.days += t.days;
        if (FTimetable)
            FTimetable->AddTrip(trip, FTimeRows);
    }

    TFeedSource& FFeed;
    const TRoutes& FRoutes;
    TTrips& FTrips;
    const TStops& FStops;
    const TStopGroups& FGroups;
    const TReadOptions& FOptions;
    TFeedWarnings& FWarnings;
    TImportReport& FReport;
    TTimetableBuilder* FTimetable;

    TPatterns FPatterns;
    std::vector<TTimetableBuilder::TRowTimes> FTimeRows;
    std::set<std::string> FUnknownTrips;
    std::uint64_t FLinesSeen = 0; // by any reading of stop_times so far
    std::vector<std::int32_t> FScratch;
};

} // namespace

TPatterns ReadStopTimes(TFeedSource& feed, const TRoutes& routes, TTrips& trips, const TStops& stops,
    const TStopGroups& groups, const TReadOptions& options, TFeedWarnings& warnings, TImportReport& report,
    TTimetableBuilder* timetable)
{
    return TStopTimesReading(feed, routes, trips, stops, groups, options, warnings, report, timetable).Run();
}

} // namespace kestrova::import
