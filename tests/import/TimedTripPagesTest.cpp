// Trips by the clock: the timed plans page as golden pages in both
// languages (made from plans built here, so the page is tested apart from
// the search), the trip choice page's form, and kestrova-query 14 with its
// refusals.

#include "../pages/ExpectedPages.h"
#include "FeedFixture.h"
#include "pages/TBusPages.h"
#include "pages/TTimedTripPages.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"
#include "transit/TBusDAL.h"
#include "transit/TDbConnection.h"
#include "transit/TServiceClock.h"
#include "transit/TTimetable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kestrova::import::test {
namespace {

namespace fs = std::filesystem;

// Harbour Gate -(10)-> Market Street, a short walk to Mill Road -(20)->
// Quay Lane -(30)-> Summit Park: two changes and a walk, each line once in
// the morning and once late in the evening, the late 20 and 30 past
// midnight. Weekdays of January 2026, in New York.
TFiles TimedTripCity()
{
    TFiles feed;
    // The service times below are read in this zone, and the trip choice test builds its moment in
    // the same one.
    feed["agency.txt"] = "agency_id,agency_name,agency_url,agency_timezone\nHT,Harbour Transit,http://ht.example,America/New_York\n";
    // Market Street and Mill Road lie roughly 70 metres apart, while the other neighbouring stops
    // are about a kilometre apart. A change from the 10 to the 20 therefore needs a walk, since no
    // line serves both stops.
    feed["stops.txt"] = "stop_id,stop_name,stop_lat,stop_lon\n"
                        "H,Harbour Gate,40.7000,-74.0000\n"
                        "M,Market Street,40.7100,-74.0000\n"
                        "N,Mill Road,40.7105,-74.0005\n"
                        "Q,Quay Lane,40.7200,-74.0000\n"
                        "S,Summit Park,40.7300,-74.0000\n";
    feed["routes.txt"] = "route_id,agency_id,route_short_name,route_long_name,route_type\n"
                         "R10,HT,10,Harbour Gate - Market Street,3\n"
                         "R20,HT,20,Mill Road - Quay Lane,3\n"
                         "R30,HT,30,Quay Lane - Summit Park,3\n";
    // The service runs on weekdays from 5 to 30 January 2026. Wednesday 7 January, the day of most
    // tests, falls inside it, and 3 February falls after its end.
    feed["calendar.txt"] = "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
                           "W,1,1,1,1,1,0,0,20260105,20260130\n";
    // Each line has its morning trip first and its late trip second, which is how the plans built
    // below pick them as 0 and 1. The 20 has no headsign.
    feed["trips.txt"] = "route_id,service_id,trip_id,direction_id,trip_headsign\n"
                        "R10,W,a1,0,Market Street\nR10,W,a2,0,Market Street\n"
                        "R20,W,b1,0,\nR20,W,b2,0,\n"
                        "R30,W,c1,0,Summit Park\nR30,W,c2,0,Summit Park\n";
    // Hours run past 24 because a trip belongs to the day on which its service began: b2 reaches
    // Quay Lane at 24:05, which is 00:05 of the next date. Both journeys take 53 minutes, 08:02 to
    // 08:55 and 23:32 to 24:25.
    feed["stop_times.txt"] = "trip_id,stop_id,stop_sequence,arrival_time,departure_time\n"
                             "a1,H,1,08:02:00,08:02:00\na1,M,2,08:12:00,08:12:00\n"
                             "a2,H,1,23:32:00,23:32:00\na2,M,2,23:42:00,23:42:00\n"
                             "b1,N,1,08:20:00,08:20:00\nb1,Q,2,08:35:00,08:35:00\n"
                             "b2,N,1,23:50:00,23:50:00\nb2,Q,2,24:05:00,24:05:00\n"
                             "c1,Q,1,08:40:00,08:40:00\nc1,S,2,08:55:00,08:55:00\n"
                             "c2,Q,1,24:10:00,24:10:00\nc2,S,2,24:25:00,24:25:00\n";
    return feed;
}

// Binary mode keeps the line ends as they are on disk. A file that can't be opened gives an empty
// string, so a missing golden page shows up as a mismatch in the test.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Two databases of the same city serve all tests of the suite, one with times and one without.
// They are built once, so a test that changed either would change what the later ones see.
class TimedTripPages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Folder = new kestrova::test::TempFolder();
        Timed = (Folder->Path() / "timed.db").string();
        Plain = (Folder->Path() / "plain.db").string();
        Import(TimedTripCity(), Timed, "Harbourton");
        // The second import differs from the first in this option alone, so a difference between
        // the two cities' pages comes from the timetable.
        TReadOptions options;
        options.times = false;
        Import(TimedTripCity(), Plain, "Harbourton", options);
    }
    static void TearDownTestSuite()
    {
        delete Folder;
        Folder = nullptr;
    }

    // Runs the query tool as a process of its own and hands back its status, output and errors.
    // The command, its number first and then its Name=value arguments, goes after the common
    // options.
    static kestrova::test::ToolRun Query(const std::string& db, const std::vector<std::string>& command)
    {
        // The language is fixed because the tests look for English text in the output.
        std::vector<std::string> args = {"--db", db, "--city", "1", "--app-dir", "/usr/lib/kestrova/", "--lang", "en"};
        args.insert(args.end(), command.begin(), command.end());
        return kestrova::test::RunTool(KESTROVA_QUERY_TOOL, args);
    }

    // A pointer, so that the folder is made and removed with the suite and not with the program's
    // static objects.
    static inline kestrova::test::TempFolder* Folder = nullptr;
    static inline std::string Timed;
    static inline std::string Plain;
};

// Plans as a search would give them, built from the city's own trips: the
// nth trip of each line from its first stop to its last.
class TPlanMaker {
public:
    // Store and timetable are kept by reference and must outlive the maker. One service day holds
    // for all rides it makes.
    TPlanMaker(TBusStore& store, const TTimetable& timetable, std::int64_t day)
        : FStore(store)
        , FTimetable(timetable)
        , FClock(timetable.TimeZone())
        , FDay(day)
    {
    }

    // Looks up the line's id, takes the first pattern with that id and rides its nth trip from end
    // to end. That is enough here because each line of this city runs in one direction over one
    // row of stops. An nth beyond the last trip throws from at().
    TTimedLeg Ride(const std::string& line, std::size_t nth) const
    {
        const std::int64_t bid = FStore.GetLine(line).GetItem(0)->ID;
        for (std::uint32_t p = 0; p < FTimetable.Patterns().size(); ++p) {
            const TTimedPattern& pattern = FTimetable.Patterns()[p];
            if (pattern.bid != bid)
                continue;
            // The kind is left at its default, and Plan counts on that default being a ride; only
            // Walk sets another.
            TTimedLeg leg;
            leg.pattern = TPatternId(p);
            // Points into the timetable's own trips, so the timetable has to live as long as the
            // leg and any plan made of it.
            leg.trip = &pattern.trips.at(nth);
            leg.serviceDay = FDay;
            leg.boardRow = 0;
            // Rows count from 0, so a pattern of two stops is boarded at row 0 and left at row 1.
            leg.alightRow = static_cast<std::uint32_t>(pattern.stations.size() - 1);
            leg.fromSid = pattern.stations.front();
            leg.toSid = pattern.stations.back();
            // The clock turns seconds of the service day into a real moment. For b2 on 7 January,
            // 24:05 becomes 00:05 on 8 January, which is what lets the page mark the next day.
            leg.departure = FClock.At(FDay, FTimetable.TimeAt(*leg.trip, leg.boardRow).departure);
            leg.arrival = FClock.At(FDay, FTimetable.TimeAt(*leg.trip, leg.alightRow).arrival);
            return leg;
        }
        // An unknown pattern ends the test with the line's name, where an empty leg would only
        // give a puzzling page.
        throw std::runtime_error("no pattern of line " + line);
    }

    // The walk starts the moment the ride before it arrives, so all waiting falls after the walk.
    // With 240 seconds the morning walk lasts from 08:12 to 08:16, and four minutes remain until
    // the 20 leaves at 08:20.
    TTimedLeg Walk(const TTimedLeg& after, const std::string& to, std::int64_t seconds) const
    {
        TTimedLeg leg;
        leg.kind = TTimedLeg::TKind::Walk;
        leg.fromSid = after.toSid;
        leg.toSid = FStore.GetStationFromName(to).ID;
        leg.departure = after.arrival;
        leg.arrival = after.arrival + seconds;
        return leg;
    }

    // Takes the legs in order of travel and needs at least one ride among them. The plan's span
    // runs from the first leg's departure to the last leg's arrival.
    static TTimedPlan Plan(std::vector<TTimedLeg> legs)
    {
        TTimedPlan plan;
        plan.departure = legs.front().departure;
        plan.arrival = legs.back().arrival;
        for (const TTimedLeg& leg : legs)
            plan.changes += leg.kind == TTimedLeg::TKind::Ride;
        // Changes are one fewer than the rides, and walks don't count: three rides and a walk make
        // two changes.
        plan.changes -= 1;
        // Moved last, since the times and the count above are read from the same legs.
        plan.legs = std::move(legs);
        return plan;
    }

private:
    TBusStore& FStore;
    const TTimetable& FTimetable;
    const TServiceClock FClock;
    std::int64_t FDay;
};

// Golden files in tests/pages/times; KESTROVA_WRITE_GOLDEN=1 writes them anew.
TEST_F(TimedTripPages, PagesMatchTheirGoldenFiles)
{
    // The golden files lie in the source tree, not in the build folder, so writing them anew
    // changes the working copy.
    const fs::path folder = fs::path(KESTROVA_SOURCE_DIR) / "tests/pages/times";
    // Only the variable's presence counts: an empty value or 0 turns writing on as well.
    const bool write = std::getenv("KESTROVA_WRITE_GOLDEN") != nullptr;
    auto connection = TDbConnection::Open(Timed);
    TBusDAL store(connection);
    // A timetable belongs to one city, so the city is set before the timetable is asked for.
    store.CityID = 1;
    const auto timetable = store.Timetable();
    ASSERT_TRUE(timetable);
    const std::int64_t day = *TServiceClock::ParseDate("2026-01-07");
    const TPlanMaker make(store, *timetable, day);

    const auto morning = [&] {
        const TTimedLeg first = make.Ride("10", 0);
        return TPlanMaker::Plan({first, make.Walk(first, "Mill Road", 240), make.Ride("20", 0), make.Ride("30", 0)});
    };
    // The late walk takes 200 seconds, from 23:42:00 to 23:45:20, so this page also covers a walk
    // that is no whole number of minutes.
    const auto late = [&] {
        const TTimedLeg first = make.Ride("10", 1);
        return TPlanMaker::Plan({first, make.Walk(first, "Mill Road", 200), make.Ride("20", 1), make.Ride("30", 1)});
    };
    // The parsed date and time are used without a check, so the literals passed here must be
    // valid.
    const auto ask = [](const char* date, const char* time, bool arriveBy) {
        return TTimedTripAsk{"Harbour Gate", "Summit Park", *TServiceClock::ParseDate(date),
            *TServiceClock::ParseClock(time), arriveBy};
    };
    // The page shows the plans it is handed and the question as asked. The last two cases both
    // have no plans: one asks about a day with service, the other about 3 February, after the
    // calendar's end on 30 January.
    const struct {
        const char* name;
        TTimedTripAsk ask;
        std::vector<TTimedPlan> plans;
    } pages[] = {
        {"trip-two-changes", ask("2026-01-07", "08:00", false), {morning()}},
        // Times after midnight are marked as the next day.
        {"trip-after-midnight", ask("2026-01-07", "23:30", false), {late()}},
        {"trip-none", ask("2026-01-07", "06:00", true), {}},
        {"trip-ended", ask("2026-02-03", "08:00", false), {}},
    };
    // Two languages and four pages make eight golden files, named like en-trip-none.html.
    for (const auto& [lang, language] : {std::pair{"en", TLanguage::English}, {"zh", TLanguage::Chinese}})
        for (const auto& page : pages) {
            SCOPED_TRACE(std::string(lang) + "-" + page.name);
            const std::string text = TTimedTripPages(store, "/usr/lib/kestrova/", language).ViewPlans(page.ask, page.plans);
            const fs::path file = folder / (std::string(lang) + "-" + page.name + ".html");
            // The temporary stream closes its file at the end of this statement, so the comparison
            // below reads the complete new text. In a writing run the comparison thus sees the
            // page just written, and only the difference in the source tree tells what changed.
            if (write)
                std::ofstream(file, std::ios::binary) << text;
            // An EXPECT, so one differing page doesn't keep the others from being compared.
            EXPECT_TRUE(expected::SamePage(ReadFile(file), text));
        }
}

// The trip choice page of a city with a timetable offers the same two
// stops by the clock, from now in the feed's time zone; without one it has
// no such form.
TEST_F(TimedTripPages, TripChoiceAsksForTheTimeWhereTheCityHasTimes)
{
    // A fixed moment, 07:45:30 in New York, makes the test independent of the day and zone it runs
    // in. The odd 30 seconds check that the form cuts to the minute and shows 07:45, not 07:46.
    const std::int64_t now = TServiceClock("America/New_York").Instant(*TServiceClock::ParseDate("2026-01-07"), 7 * 3600 + 45 * 60 + 30);
    // The flag is the expected result of each search below, so the same lines prove that the form
    // is there for one city and absent for the other.
    for (const auto& [db, timed] : {std::pair{Timed, true}, {Plain, false}}) {
        auto connection = TDbConnection::Open(db);
        TBusDAL store(connection);
        store.CityID = 1;
        TBusPages pages(store, "/usr/lib/kestrova/", TLanguage::English);
        pages.SetNow(now);
        // Parts of names are enough for this page, unlike query 14, which refuses "Harbour" as a
        // stop.
        const std::string page = pages.ViewSearchHC("Harbour", "Summit");
        EXPECT_EQ(page.find("<form class=\"shike\" id=\"_timed\" novalidate=\"novalidate\" onsubmit=\"")
                != std::string::npos,
            timed);
        // The call reads the stops from the page's own radio buttons at the moment of sending, so
        // the timed search uses whatever the user has picked there.
        EXPECT_EQ(page.find("window.external.DoViewTimedHC("
                            "document.querySelector('input[name=real_startstate]:checked').value,"
                            "document.querySelector('input[name=real_endstate]:checked').value,") != std::string::npos,
            timed);
        EXPECT_EQ(page.find("<input id=\"_date\" type=\"date\" value=\"2026-01-07\"/>") != std::string::npos, timed);
        EXPECT_EQ(page.find("<input id=\"_time\" type=\"text\" inputmode=\"numeric\" size=\"5\" maxlength=\"5\" "
                            "pattern=\"([01][0-9]|2[0-3]):[0-5][0-9]\" value=\"07:45\"/>") != std::string::npos, timed);
        EXPECT_EQ(page.find("<select id=\"_arrive\" aria-label=\"Leave at / Arrive by\"><option value=\"0\" selected>Leave "
                            "at</option>") != std::string::npos,
            timed);
        // Checked without the flag: the search without times has to stay in both cities.
        EXPECT_NE(page.find("onclick=\"getradio()\">Find trips</button>"), std::string::npos); // the trip without times
    }
}

// The search through the tool, as the window's call runs it: leaving at and
// arriving by find the same plan of two changes and a walk; the day's last
// one runs past midnight, and arriving early in the morning finds it too.
TEST_F(TimedTripPages, QueryToolFindsThePlans)
{
    // Each fragment is looked for on its own, so their order isn't tested. The last case asks to
    // arrive by 06:00 on 8 January. That day's first journey ends at 08:55, too late, so the
    // answer is the journey of 7 January's service that ends at 00:25.
    const struct {
        std::vector<std::string> when;
        std::vector<const char*> shown;
    } cases[] = {
        {{"Date=2026-01-07", "Time=08:00"},
            {"<h4>08:02 &ndash; 08:55 <span>53 min</span> <span>2 changes</span></h4>", "toward Market Street",
                "<li class=\"walk\">Walk ", "08:40 board at", "08:55 get off at"}},
        {{"Date=2026-01-07", "Time=09:00", "Arrive=1"},
            {"Arriving by 2026-01-07 09:00", "<h4>08:02 &ndash; 08:55 <span>53 min</span>"}},
        {{"Date=2026-01-07", "Time=23:30"}, {"<h4>23:32 &ndash; 00:25<small> (next day)</small>"}},
        {{"Date=2026-01-08", "Time=06:00", "Arrive=1"},
            {"<h4>23:32<small> (day before)</small> &ndash; 00:25 <span>53 min</span>"}},
    };
    for (const auto& c : cases) {
        // The second argument names the case in a failure, so each case needs at least two, with
        // the time second.
        SCOPED_TRACE(c.when[1]);
        std::vector<std::string> command = {"14", "Chufa=Harbour Gate", "Mudi=Summit Park"};
        command.insert(command.end(), c.when.begin(), c.when.end());
        const auto run = Query(Timed, command);
        // The page is only worth searching when the tool succeeded, and its error text explains a
        // failure.
        ASSERT_EQ(run.status, 0) << run.err;
        for (const char* text : c.shown)
            EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
        // First and last position agree when the class occurs no more than once; that a plan is
        // there at all is shown by the headings checked above.
        EXPECT_EQ(run.out.find("class=\"shikefa\""), run.out.rfind("class=\"shikefa\"")) << "one plan";
    }
    // No line runs the other way.
    const auto back = Query(Timed, {"14", "Chufa=Summit Park", "Mudi=Harbour Gate", "Date=2026-01-07", "Time=08:00"});
    // Finding no trip is an answer and not an error: the status stays 0 and the page says so.
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_NE(back.out.find("No trip was found for this time."), std::string::npos);
    // Stations a walk apart: the walk alone.
    const auto walk = Query(Timed, {"14", "Chufa=Market Street", "Mudi=Mill Road", "Date=2026-01-07", "Time=08:00"});
    // With no ride to wait for, the walk starts at the very time asked, 08:00, and the heading
    // says "on foot" in place of a number of changes.
    ASSERT_EQ(walk.status, 0) << walk.err;
    EXPECT_NE(walk.out.find("<h4>08:00 &ndash; 08:01 <span>1 min</span> <span>on foot</span></h4><ol><li class=\"walk\">Walk 1 min to "),
        std::string::npos)
        << walk.out;
}

// A refusal has a fixed form: status 1, nothing on the output and the reason among the errors.
// Whoever calls the tool can therefore take any output as a page.
TEST_F(TimedTripPages, QueryToolRefusesWhatItCannotPlan)
{
    // Each command has a single fault, so the expected message doesn't depend on the order of the
    // tool's checks. An argument left out is reported like an empty one, as "Mudi=" shows. The
    // last command names two real stops and fails only because its city was imported without
    // times.
    const struct {
        bool timed;
        std::vector<std::string> command;
        const char* message;
    } cases[] = {
        {true, {"14", "Chufa=Harbour Gate", "Mudi=Summit Park", "Date=2026-13-01"}, "Date=2026-13-01 is not a date"},
        {true, {"14", "Chufa=Harbour Gate", "Mudi=Summit Park", "Time=8:5"}, "Time=8:5 is not a time of day"},
        {true, {"14", "Chufa=Harbour Gate", "Mudi=Summit Park", "Arrive=yes"}, "Arrive=yes is neither 0"},
        {true, {"14", "Chufa=Harbour", "Mudi=Summit Park"}, "Chufa=Harbour is no stop of this city"},
        {true, {"14", "Chufa=Harbour Gate"}, "Mudi= is no stop of this city"},
        {false, {"14", "Chufa=Harbour Gate", "Mudi=Summit Park"}, "this city has no timetable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto run = Query(c.timed ? Timed : Plain, c.command);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.out.empty());
        // Only a part of the message is compared, so its wording may go on after it.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

} // namespace
} // namespace kestrova::import::test
