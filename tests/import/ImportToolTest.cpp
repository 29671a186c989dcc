// The two tools together: kestrova-import writes a city from a zipped feed,
// and kestrova-query shows its pages as the program would.

#include "FeedFixture.h"

#include "support/TempFolder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

namespace kestrova::import::test {
namespace {

using TRun = kestrova::test::ToolRun;
using kestrova::test::RunTool;

// Runs the query tool on one city of the database and returns its status and output. The fixed
// options come first and args last, so args holds a page number and its fields, such as {"3",
// "Line=1"}. Further options may stand before the page number, such as "--lang", "en".
TRun Query(const std::string& db, std::int32_t city, const std::vector<std::string>& args)
{
    std::vector<std::string> all = {"--db", db, "--app-dir", "/app", "--city", std::to_string(city)};
    all.insert(all.end(), args.begin(), args.end());
    return RunTool(KESTROVA_QUERY_TOOL, all);
}

// True when the texts occur in the page in this order.
bool InOrder(const std::string& page, const std::vector<std::string>& texts)
{
    // Each search starts where the last match ended, so a text listed twice must occur twice, and
    // anything may stand between two matches. An empty list is in order in any page.
    std::size_t at = 0;
    for (const std::string& text : texts) {
        at = page.find(text, at);
        if (at == std::string::npos)
            return false;
        at += text.size();
    }
    return true;
}

std::string StopLink(const std::string& name)
{
    // Only the tail of the link is built, from the script call to the closing tag, so the
    // attributes before it don't matter. The name must appear both as the argument of the call and
    // as the visible text, and it goes in as given, without escaping.
    return "DoViewStation('" + name + "')\">" + name + "</a>";
}

TEST(ImportTool, ZippedFeedBecomesACityThatTheQueryToolShows)
{
    kestrova::test::TempFolder dir;
    const std::string zip = (dir.Path() / "feed.zip").string();
    TFiles feed = BaseFeed();
    feed["routes.txt"] += "R3,RT,3,Harbour Loop,3\n"; // no trips: reported, not imported
    WriteZip(zip, WithBomAndCrlf(feed), "gtfs/");
    const std::string db = (dir.Path() / "Kestrova.db").string();

    // The city number is given here because each later query names the city by that number.
    const TRun import = RunTool(KESTROVA_IMPORT_TOOL, {zip, "--db", db, "--province", "Lowland", "--city", "Riverton", "--city-id", "77"});
    // An assertion that ends the test: without an imported city the queries below would only add
    // failures that hide this one.
    ASSERT_EQ(import.status, 0) << import.err;
    EXPECT_NE(import.out.find("Imported city Riverton (number 77)"), std::string::npos) << import.out;
    // The line breaks on both sides pin the whole summary line, so nothing may follow "3 routes",
    // such as a count of variants. R3 is among the three routes but gives no line.
    EXPECT_NE(import.out.find("\n  2 lines from 3 routes\n"), std::string::npos) << import.out;
    EXPECT_NE(import.out.find("Routes skipped, no trips (1): 3"), std::string::npos) << import.out;
    EXPECT_EQ(import.err, ""); // no terminal, no progress bar

    const TRun line = Query(db, 77, {"3", "Line=1"});
    ASSERT_EQ(line.status, 0) << line.err;
    // The heading 去程 opens the outward stops and 返程 the return ones. Since InOrder never goes
    // back, the second Dock Street has to come after 返程, which proves that the return direction is
    // stored in its own reversed order.
    EXPECT_TRUE(InOrder(line.out, {"去程", StopLink("Alder Road"), StopLink("Birch Lane"), StopLink("Cedar Square"),
                                   StopLink("Dock Street"), "返程", StopLink("Dock Street"), StopLink("Cedar Square"),
                                   StopLink("Birch Lane"), StopLink("Alder Road")}))
        << line.out;
    EXPECT_NE(line.out.find("Alder Road - Dock Street"), std::string::npos); // the remark

    const TRun stop = Query(db, 77, {"6", "Station=Cedar Square"});
    ASSERT_EQ(stop.status, 0) << stop.err;
    EXPECT_TRUE(InOrder(stop.out, {"<h3>1</h3>", "<h3>2</h3>"})) << stop.out;

    const TRun direct = Query(db, 77, {"11", "Chufa=Alder Road", "Mudi=Dock Street"});
    EXPECT_TRUE(InOrder(direct.out, {"直达方案", StopLink("Alder Road"), "DoViewLine('1')", StopLink("Dock Street")})) << direct.out;

    const TRun change = Query(db, 77, {"11", "Chufa=Alder Road", "Mudi=Fir Hill"});
    EXPECT_TRUE(InOrder(change.out, {"共1种乘车方案", "DoViewLine('1')", StopLink("Cedar Square"), "DoViewLine('2')"})) << change.out;

    // The line index lists the city's area.
    const TRun index = Query(db, 77, {"1"});
    // The area's name is stored with the city, so it reads "Bus" even on a page whose own headings
    // are Chinese.
    EXPECT_NE(index.out.find("DoLineArea('Bus')"), std::string::npos) << index.out;
}

// CAFÉ SQ joins Cedar Square through transfers.txt; trip t4 of line 1 ends
// at Xylo Yard instead of Dock Street.
TFiles JoinedAndBranchedFeed()
{
    TFiles feed = BaseFeed();
    // The byte C9 alone is not valid UTF-8, but is É in Latin-1, so the tests expect the name back
    // as CAFÉ in UTF-8. N has no coordinates and is the one stop counted as without a usable
    // position.
    feed["stops.txt"] += "K,CAF\xC9 SQ,52.0201,13.0,\nN,Nowhere,,\nX,Xylo Yard,52.03,12.99\n";
    feed["routes.txt"] += "R3,RT,3,,3\n";
    feed["trips.txt"] += "R3,S,w1,0\nR1,S,t4,0\n";
    feed["stop_times.txt"] += "w1,K,1\nw1,F,2\nt4,A,1\nt4,B,2\nt4,C,3\nt4,X,4\n";
    feed["transfers.txt"] = "from_stop_id,to_stop_id,transfer_type\nK,C,2\n";
    return feed;
}

// The names the import makes up follow the feed: feed_lang, else
// agency_lang, else the script of its names; --lang (the messages) does
// not change them. An unknown --lang is one line on standard error.
TEST(ImportTool, MadeUpNamesFollowTheFeedsLanguage)
{
    // The stops keep the ids A to F, so the stop times of the base feed still refer to them and
    // only the script of the names changes.
    const std::string chineseStops = "stop_id,stop_name,stop_lat,stop_lon\n"
                                     "A,\xE8\xBD\xAE\xE6\xB8\xA1,52.000,13.000\nB,\xE4\xB8\xAD\xE5\xB1\xB1\xE8\xB7\xAF,52.010,13.000\n" // 轮渡, 中山路
                                     "C,\xE7\x99\xBD\xE5\x9F\x8E,52.020,13.000\nD,\xE5\x8E\xA6\xE9\x97\xA8,52.030,13.000\n"      // 白城, 厦门
                                     "E,\xE5\xA4\xA7\xE5\xAD\xA6,52.020,13.010\nF,\xE5\x8D\x97\xE6\x99\xAE\xE9\x99\x80,52.020,13.020\n"; // 大学, 南普陀
    const struct {
        const char* what;
        const char* lang; // --lang
        // The value of feed_lang; when empty, no feed_info.txt is added.
        std::string feedInfo;
        // The value of agency_lang; when empty, the agency.txt of the base feed stays as it is.
        std::string agencyLang;
        bool chineseNames;
        // The call expected in the line index. The area's name is one the import makes up, so it
        // shows which language was chosen.
        const char* area;
        // The whole of standard error, compared exactly, so an empty text means that the import
        // must print nothing there.
        const char* err;
    } cases[] = {
        {"Latin names, --lang zh", "zh", "", "", false, "DoLineArea('Bus')", ""},
        {"Latin names, --lang en", "en", "", "", false, "DoLineArea('Bus')", ""},
        {"Chinese names, --lang en", "en", "", "", true, "DoLineArea('\xE5\x85\xAC\xE4\xBA\xA4')", ""}, // 公交
        {"feed_lang zh over Latin names", "en", "zh-CN", "", false, "DoLineArea('\xE5\x85\xAC\xE4\xBA\xA4')", ""},
        {"feed_lang en over Chinese names", "zh", "en", "", true, "DoLineArea('Bus')", ""},
        {"agency_lang without feed_lang", "en", "", "zh", false, "DoLineArea('\xE5\x85\xAC\xE4\xBA\xA4')", ""},
        {"feed_lang before agency_lang", "en", "en", "zh", false, "DoLineArea('Bus')", ""},
        {"feed_lang mul: the agency's or the names'", "zh", "mul", "", false, "DoLineArea('Bus')", ""},
        {"an unknown --lang", "fr", "", "", false, "DoLineArea('Bus')",
            "kestrova-import: unknown language 'fr' in --lang (zh or en), ignored\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kestrova::test::TempFolder dir;
        TFiles feed = BaseFeed();
        if (c.chineseNames)
            feed["stops.txt"] = chineseStops;
        if (!c.feedInfo.empty())
            feed["feed_info.txt"] = "feed_publisher_name,feed_publisher_url,feed_lang\nRT,http://rt.example," + c.feedInfo + "\n";
        if (!c.agencyLang.empty())
            feed["agency.txt"] = "agency_id,agency_name,agency_url,agency_timezone,agency_lang\n"
                                 "RT,River Transit,http://rt.example,Europe/Berlin," + c.agencyLang + "\n";
        WriteFolder(dir.Path() / "feed", feed);
        const std::string db = (dir.Path() / "city.db").string();
        const TRun run = RunTool(KESTROVA_IMPORT_TOOL, {(dir.Path() / "feed").string(), "--db", db, "--province", "Lowland",
                                                        "--city", "Riverton", "--city-id", "5", "--lang", c.lang});
        // An unknown --lang must not fail the import either: its case expects status 0 together
        // with the message.
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, c.err);
        // The query gets no --lang, so the area's name can only come from what the import stored.
        // The second query runs only on a failure, to show the page.
        EXPECT_NE(Query(db, 5, {"1"}).out.find(c.area), std::string::npos) << Query(db, 5, {"1"}).out;
    }
}

// A variant line's name is made up too: a Latin feed's reads the same
// under either --lang.
TEST(ImportTool, VariantLinesOfALatinFeedAreNamedInEnglish)
{
    for (const char* lang : {"zh", "en"}) {
        kestrova::test::TempFolder dir;
        WriteFolder(dir.Path() / "feed", JoinedAndBranchedFeed());
        const std::string db = (dir.Path() / "city.db").string();
        const TRun run = RunTool(KESTROVA_IMPORT_TOOL, {(dir.Path() / "feed").string(), "--db", db, "--province", "Lowland",
                                                        "--city", "Riverton", "--city-id", "5", "--lang", lang});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string page = Query(db, 5, {"6", "Station=Xylo Yard"}).out;
        // The "to" in the name is the made-up part; the rest is the route's name and the variant's
        // last stop.
        EXPECT_NE(page.find("<h3>1 (to Xylo Yard)</h3>"), std::string::npos) << lang << '\n' << page;
    }
}

TEST(ImportTool, SummaryCountsWhatWasGuessedJoinedOrLeftOut)
{
    kestrova::test::TempFolder dir;
    WriteFolder(dir.Path() / "feed", JoinedAndBranchedFeed());
    const std::string db = (dir.Path() / "city.db").string();
    const std::vector<std::string> args = {(dir.Path() / "feed").string(), "--db", db, "--province", "Lowland", "--city", "Riverton"};
    const TRun run = RunTool(KESTROVA_IMPORT_TOOL, args);
    ASSERT_EQ(run.status, 0) << run.err;
    // The figures follow from the feed: R1, R2 and R3 give 3 lines and t4 gives 1 more, whose one
    // extra stop is X. K and C make the 1 joined station, and K's name is the 1 field read as
    // Latin-1.
    for (const char* line : {"Lines\n  3 lines from 3 routes, and 1 more for trip variants\n",
             "  Lines with one direction only (1): 3\n", "  Route 1: 1 (to Xylo Yard) serves 1 stop more\n",
             "Stations\n", "  Stations joined through transfers.txt: 1\n",
             "  CAF\xC3\x89 SQ/Cedar Square, joined from CAF\xC3\x89 SQ and Cedar Square, found by each name\n",
             "Warnings\n", "  Stops without a usable position: 1\n", "  Fields not valid UTF-8, read as Latin-1: 1\n",
             "  Rows skipped and other faults (each told as the feed was read): 3\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " in\n" << run.out;
    // With the variant imported as a line of its own, Xylo Yard is served, so the summary has no
    // stop to report as left out.
    EXPECT_EQ(run.out.find("Stops left out"), std::string::npos) << run.out;
    // Single warnings go to standard error as the feed is read, while the summary goes to standard
    // output.
    EXPECT_NE(run.err.find("route 3: only one direction"), std::string::npos) << run.err;

    // The old way: one line per route, Xylo Yard left out.
    std::vector<std::string> old = args;
    // The city is already in this database from the first run, so the second one needs --replace
    // to be accepted.
    old.insert(old.end(), {"--main-pattern-only", "--replace"});
    const TRun mainOnly = RunTool(KESTROVA_IMPORT_TOOL, old);
    ASSERT_EQ(mainOnly.status, 0) << mainOnly.err;
    // The line break right after "3 routes" rules out the "and 1 more" of the first run, and the
    // stop left out is Xylo Yard.
    for (const char* line : {"  3 lines from 3 routes\n", "  Stops left out, served only by less common trip variants: 1\n"})
        EXPECT_NE(mainOnly.out.find(line), std::string::npos) << line << " in\n" << mainOnly.out;
}

// The names the import makes up pass through every page: links, the stop
// search, the letter index and both trip pages.
TEST(ImportTool, AJoinedStationAndAVariantLineWorkOnEveryPage)
{
    kestrova::test::TempFolder dir;
    WriteFolder(dir.Path() / "feed", JoinedAndBranchedFeed());
    const std::string db = (dir.Path() / "city.db").string();
    ASSERT_EQ(RunTool(KESTROVA_IMPORT_TOOL, {(dir.Path() / "feed").string(), "--db", db, "--province", "Lowland", "--city",
                                                "Riverton", "--city-id", "5"}).status, 0);
    const std::string joined = "CAF\xC3\x89 SQ/Cedar Square";
    const std::string variant = "1 (to Xylo Yard)";

    const TRun line = Query(db, 5, {"3", "Line=" + variant});
    // The third stop carries the joined name, although t4 calls at C, whose own name is Cedar
    // Square.
    EXPECT_TRUE(InOrder(line.out, {"去程", StopLink("Alder Road"), StopLink("Birch Lane"), StopLink(joined), StopLink("Xylo Yard")}))
        << line.out;
    const TRun stop = Query(db, 5, {"6", "Station=" + joined});
    EXPECT_TRUE(InOrder(stop.out, {"<h3>1</h3>", "<h3>" + variant + "</h3>", "<h3>2</h3>", "<h3>3</h3>"})) << stop.out;
    // Either half of the joined name finds the station. The second key is in lower case except for
    // É, so the search must ignore the case of the plain letters.
    for (const char* key : {"Cedar Square", "caf\xC3\x89 sq"}) {
        const TRun search = Query(db, 5, {"7", std::string("Station=") + key});
        EXPECT_NE(search.out.find(StopLink(joined)), std::string::npos) << key << search.out;
    }
    const TRun letter = Query(db, 5, {"8", "Letter=C"});
    EXPECT_NE(letter.out.find(StopLink(joined)), std::string::npos) << letter.out;
    // "Xylo" is only in the variant's name, so the line search has to match a part of a name and
    // not just its start.
    const TRun lines = Query(db, 5, {"4", "Line=Xylo"});
    EXPECT_NE(lines.out.find("<h3>" + variant + "</h3>"), std::string::npos) << lines.out;
    const TRun area = Query(db, 5, {"2", "Area=Bus"});
    EXPECT_TRUE(InOrder(area.out, {"DoViewLine('1')", "DoViewLine('" + variant + "')", "DoViewLine('2')"})) << area.out;
    // Neither text is a full station name, so the page offers the stations that match, the start
    // before the destination.
    const TRun choice = Query(db, 5, {"10", "Chufa=CAF", "Mudi=Xylo"});
    EXPECT_TRUE(InOrder(choice.out, {joined, "Xylo Yard"})) << choice.out;
    const TRun trip = Query(db, 5, {"11", "Chufa=" + joined, "Mudi=Xylo Yard"});
    EXPECT_TRUE(InOrder(trip.out, {"直达方案", StopLink(joined), "DoViewLine('" + variant + "')", StopLink("Xylo Yard")})) << trip.out;
}

TEST(ImportTool, ExitStatusAndMessagesTellWhatWentWrong)
{
    kestrova::test::TempFolder dir;
    WriteFolder(dir.Path() / "feed", BaseFeed());
    const std::string feed = (dir.Path() / "feed").string();
    const std::string db = (dir.Path() / "city.db").string();
    const std::vector<std::string> city = {"--db", db, "--province", "Lowland", "--city", "Riverton"};
    // Adds the options of a complete and valid city, so that a case fails for its own fault alone.
    // The arguments are taken by value and the caller's list is not changed.
    const auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), city.begin(), city.end());
        return args;
    };
    // The last two cases rest on this import: it puts Riverton in the database and, with no
    // --city-id given, takes number 1.
    ASSERT_EQ(RunTool(KESTROVA_IMPORT_TOOL, with({feed})).status, 0);

    // Status 2 stands for arguments that are wrong or lacking, and 1 for an import that was tried
    // and failed. For "not a zip" the database itself serves as a file that exists but is no
    // archive.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {"nothing given", {}, 2, "no FEED given"},
        {"no city", {feed, "--db", db, "--province", "Lowland"}, 2, "--province and --city are needed"},
        {"bad area mode", with({feed, "--areas", "colour"}), 2, "--areas is agency, prefix or type"},
        {"bad city number", with({feed, "--city-id", "x"}), 2, "--city-id needs a whole number"},
        {"no such feed", with({(dir.Path() / "none.zip").string()}), 1, "no such feed"},
        {"not a zip", with({db}), 1, "not a readable zip archive"},
        {"same city again", with({feed}), 1, "give --replace to swap it\nkestrova-import: nothing was written"},
        {"city number taken", {feed, "--db", db, "--province", "Lowland", "--city", "Elsewhere", "--city-id", "1"}, 1,
         "city number 1 is already in use"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TRun run = RunTool(KESTROVA_IMPORT_TOOL, c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }

    const TRun help = RunTool(KESTROVA_IMPORT_TOOL, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("A single\nbad row is warned about"), std::string::npos);
    // A short usage with every option, then the common cases, then the rules.
    const std::string usage = help.out.substr(0, help.out.find("\n\n"));
    EXPECT_NE(usage.find("--progress"), std::string::npos) << usage;
    // If the text on the left is missing, find gives npos, the largest value, and the comparison
    // fails too.
    EXPECT_LT(help.out.find("Common cases:"), help.out.find("The full rules follow."));
    EXPECT_LT(help.out.find("The full rules follow."), help.out.find("What is imported"));
}

// Names that start with a digit are filed under "0–9", which the English
// letter bar offers; a letter later in the name does not count.
TEST(ImportTool, StopsThatStartWithADigitHaveTheirOwnGroup)
{
    kestrova::test::TempFolder dir;
    TFiles feed = BaseFeed();
    std::string& stops = feed["stops.txt"];
    // The 10 is the length of "Birch Lane". Only the name changes, so the stop keeps its id and
    // its place in the trips.
    stops.replace(stops.find("Birch Lane"), 10, "14 St-Union Sq");
    WriteFolder(dir.Path() / "feed", feed);
    const std::string db = (dir.Path() / "city.db").string();
    ASSERT_EQ(RunTool(KESTROVA_IMPORT_TOOL, {(dir.Path() / "feed").string(), "--db", db, "--province", "Lowland", "--city",
                                                "Riverton", "--city-id", "5"}).status, 0);
    // The literal is split because a hex escape takes in every hex digit after it: joined, the
    // last 9 would become part of \x93.
    const std::string group = "0\xE2\x80\x93" "9";
    const TRun digits = Query(db, 5, {"--lang", "en", "8", "Letter=" + group});
    EXPECT_NE(digits.out.find(StopLink("14 St-Union Sq")), std::string::npos) << digits.out;
    EXPECT_NE(digits.out.find("DoGJLetter('" + group + "')\">" + group + "</a>"), std::string::npos) << digits.out;
    // "St" and "Sq" both start with S, but neither starts the name, so the stop must not be filed
    // there.
    const TRun s = Query(db, 5, {"--lang", "en", "8", "Letter=S"});
    EXPECT_EQ(s.out.find("14 St-Union Sq"), std::string::npos) << s.out;
}

// Plans that differ only by a variant of one route are one plan, named by
// the route; a ride only a variant makes keeps the variant's name; a change
// between two lines of one route is a direct ride on it.
TEST(ImportTool, OnePlanPerRide)
{
    TFiles feed = BaseFeed();
    feed["stops.txt"] += "K,Kings Plaza,52.030,13.010\n";
    // The variant has two trips each way, k1 and k2 out, k3 and k4 back, so it can be ridden in
    // both directions.
    feed["trips.txt"] += "R1,S,k1,0\nR1,S,k2,0\nR1,S,k3,1\nR1,S,k4,1\n";
    for (const char* trip : {"k1", "k2"})
        feed["stop_times.txt"] += std::string(trip) + ",A,1,,\n" + trip + ",B,2,,\n" + trip + ",C,3,,\n" + trip + ",K,4,,\n";
    for (const char* trip : {"k3", "k4"})
        feed["stop_times.txt"] += std::string(trip) + ",K,1,,\n" + trip + ",C,2,,\n" + trip + ",B,3,,\n" + trip + ",A,4,,\n";
    kestrova::test::TempFolder dir;
    WriteFolder(dir.Path() / "feed", feed);
    const std::string db = (dir.Path() / "city.db").string();
    ASSERT_EQ(RunTool(KESTROVA_IMPORT_TOOL, {(dir.Path() / "feed").string(), "--db", db, "--province", "Lowland", "--city",
                                                "Riverton", "--city-id", "5"}).status, 0);
    const struct {
        const char* from;
        const char* to;
        std::vector<std::string> lines; // the line links of the plans, in order
    } cases[] = {
        {"Alder Road", "Birch Lane", {"1"}},
        {"Alder Road", "Kings Plaza", {"1 (to Kings Plaza)"}},
        {"Alder Road", "Fir Hill", {"1", "2"}},
        {"Elm Park", "Fir Hill", {"2"}},
        // Changing from the route's line to its variant is one ride.
        {"Dock Street", "Kings Plaza", {"1"}},
        {"Kings Plaza", "Dock Street", {"1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " > " + c.to);
        const std::string page = Query(db, 5, {"11", std::string("Chufa=") + c.from, std::string("Mudi=") + c.to}).out;
        std::vector<std::string> lines;
        const std::string call = "DoViewLine('";
        // Collects the name in each line link. The end is searched as quote and bracket together,
        // since a name such as "1 (to Kings Plaza)" has a bracket of its own.
        for (auto at = page.find(call); at != std::string::npos; at = page.find(call, at + 1)) {
            const std::size_t start = at + call.size();
            lines.push_back(page.substr(start, page.find("')", start) - start));
        }
        // The lists must be equal, so a second plan for the same ride would fail by its extra
        // links.
        EXPECT_EQ(lines, c.lines) << page;
    }
}

} // namespace
} // namespace kestrova::import::test
