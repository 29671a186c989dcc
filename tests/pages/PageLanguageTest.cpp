// The pages in English: golden pages of the eleven commands on the shipped
// sample city, the page contract between the languages, and the catalog's
// completeness.

#include "ExpectedPages.h"
#include "PageFixture.h"
#include "pages/CityPage.h"
#include "pages/PageCatalog.h"
#include "transit/TSqliteConnection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

struct TCommandPage {
    const char* name; // also the golden file's name
    std::function<std::string(TBusPages&)> view;
};

// The eleven commands with the parameters of the README's table.
const std::vector<TCommandPage>& Commands()
{
    static const std::vector<TCommandPage> commands{
        {"01-line-index", [](TBusPages& p) { return p.ViewLineIndex(); }},
        {"02-line-area", [](TBusPages& p) { return p.ViewLineArea("思明区"); }},
        {"03-line", [](TBusPages& p) { return p.ViewLine("1路"); }},
        {"04-line-search", [](TBusPages& p) { return p.SearchLine("BRT"); }},
        {"05-stop-index", [](TBusPages& p) { return p.ViewStationIndex(); }},
        {"06-stop", [](TBusPages& p) { return p.ViewStation("轮渡"); }},
        {"07-stop-search", [](TBusPages& p) { return p.SearchStation("公园"); }},
        {"08-stop-letter", [](TBusPages& p) { return p.ViewGJLetter("X"); }},
        {"09-transfer-index", [](TBusPages& p) { return p.ViewHCIndex(); }},
        {"10-trip-choice", [](TBusPages& p) { return p.ViewSearchHC("厦门大", "机场"); }},
        {"11-trip", [](TBusPages& p) { return p.ViewHC("厦门大学", "高崎机场"); }},
    };
    return commands;
}

class SampleCityPages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Connection = TDbConnection::Open(std::string(KESTROVA_APP_DIR) + "/data/Kestrova.db");
    }
    static void TearDownTestSuite() { Connection.reset(); }

    static std::string Page(const TCommandPage& command, TLanguage language)
    {
        TBusDAL store(Connection);
        store.CityID = 420;
        TBusPages pages(store, "/usr/lib/kestrova/", language);
        return command.view(pages);
    }

    static inline std::shared_ptr<TDbConnection> Connection;
};

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The English pages of the sample city, held against files in
// tests/pages/english. KESTROVA_WRITE_GOLDEN=1 writes them anew; look at
// the diff before committing it.
TEST_F(SampleCityPages, EnglishPagesMatchTheirGoldenFiles)
{
    const fs::path folder = fs::path(KESTROVA_SOURCE_DIR) / "tests/pages/english";
    const bool write = std::getenv("KESTROVA_WRITE_GOLDEN") != nullptr;
    for (const TCommandPage& command : Commands()) {
        SCOPED_TRACE(command.name);
        const std::string page = Page(command, TLanguage::English);
        const fs::path file = folder / (std::string(command.name) + ".html");
        if (write)
            std::ofstream(file, std::ios::binary) << page;
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_TRUE(expected::SamePage(ReadFile(file), page));
    }
}

// A page with its words taken out: every tag with its attributes (links,
// window.external calls and their arguments, forms and fields) and every
// script, but no text between tags, and no title.
std::string Skeleton(const std::string& page)
{
    std::string out;
    bool inTag = false;
    bool inScript = false;
    for (std::size_t i = 0; i < page.size(); ++i) {
        const char c = page[i];
        if (!inTag && c == '<') {
            inTag = true;
            if (inScript && page.compare(i, 9, "</script>") != 0) {
                out += c; // a "<" inside the script
                inTag = false;
                continue;
            }
        }
        if (inTag || inScript)
            out += c;
        if (inTag && c == '>') {
            inTag = false;
            const std::size_t open = out.rfind('<');
            const std::string tag = out.substr(open);
            if (tag.rfind("<script", 0) == 0)
                inScript = true;
            else if (tag == "</script>")
                inScript = false;
        }
    }
    return out;
}

// The English pages keep the page contract: with the words taken out they
// are the Chinese pages, but for the letters U and V that Latin stop names
// start with and the group of names that start with a digit.
TEST_F(SampleCityPages, EnglishPagesKeepTheLinksCallsAndForms)
{
    const std::regex latinOnly(
        R"re(<li><a href="javascript:void\(0\);" onclick="window.external.DoGJLetter\('(?:[UV]|0–9)'\)"></a></li>)re");
    // The eleven commands, and the pages that say nothing was found or that
    // list direct trips.
    std::vector<TCommandPage> pages = Commands();
    pages.push_back({"line-search-none", [](TBusPages& p) { return p.SearchLine("没有这条线"); }});
    pages.push_back({"trip-direct", [](TBusPages& p) { return p.ViewHC("轮渡", "厦门大学"); }});
    pages.push_back({"trip-none", [](TBusPages& p) { return p.ViewHC("轮渡", "没有这个站"); }});
    pages.push_back({"trip-choice-none", [](TBusPages& p) { return p.ViewSearchHC("轮渡", "没有这个站"); }});
    for (const TCommandPage& command : pages) {
        SCOPED_TRACE(command.name);
        const std::string chinese = Skeleton(Page(command, TLanguage::Chinese));
        const std::string english = Skeleton(Page(command, TLanguage::English));
        const bool hasLetterBar = chinese.find("DoGJLetter('W')") != std::string::npos;
        EXPECT_EQ(std::distance(std::sregex_iterator(english.begin(), english.end(), latinOnly), std::sregex_iterator()),
                  hasLetterBar ? 3 : 0);
        const std::string trimmed = std::regex_replace(english, latinOnly, "");
        EXPECT_TRUE(expected::SamePage(chinese, trimmed));
    }
    // The city window's page as well.
    const auto lease = Connection->Acquire();
    TSqliteConnection& db = **lease;
    EXPECT_TRUE(expected::SamePage(Skeleton(BuildCityPage(db, "/usr/lib/kestrova/", TLanguage::Chinese)),
                                   Skeleton(BuildCityPage(db, "/usr/lib/kestrova/", TLanguage::English))));
}

// Every fixed text has an English entry: none is empty, none holds Chinese,
// and each keeps the Chinese entry's placeholders and markup.
TEST(PageCatalog, EveryTextHasAnEnglishEntry)
{
    using Entry = std::pair<const char*, std::string_view TPageTexts::*>;
#define KESTROVA_TEXT(name) Entry{#name, &TPageTexts::name}
    const Entry texts[] = {
        KESTROVA_TEXT(TitleLineIndex), KESTROVA_TEXT(TitleLineArea), KESTROVA_TEXT(TitleLine),
        KESTROVA_TEXT(TitleStationIndex), KESTROVA_TEXT(TitleStation), KESTROVA_TEXT(TitleStationList),
        KESTROVA_TEXT(TitleTransfer), KESTROVA_TEXT(TitleCities), KESTROVA_TEXT(LetterBarHeading),
        KESTROVA_TEXT(AreaListHeading), KESTROVA_TEXT(Letters), KESTROVA_TEXT(DigitGroup), KESTROVA_TEXT(LineLabel),
        KESTROVA_TEXT(StationLabel), KESTROVA_TEXT(BackToIndex), KESTROVA_TEXT(FromLabel), KESTROVA_TEXT(ToLabel),
        KESTROVA_TEXT(StartLabel), KESTROVA_TEXT(EndLabel), KESTROVA_TEXT(ChooseTrip), KESTROVA_TEXT(Outbound),
        KESTROVA_TEXT(Return), KESTROVA_TEXT(NoLineFound), KESTROVA_TEXT(StationsLike),
        KESTROVA_TEXT(TripChoiceIntro), KESTROVA_TEXT(DirectPlans), KESTROVA_TEXT(ChangePlans),
        KESTROVA_TEXT(DirectAt), KESTROVA_TEXT(ChangeAt), KESTROVA_TEXT(Take), KESTROVA_TEXT(DirectTo),
        KESTROVA_TEXT(RideTo), KESTROVA_TEXT(ChangeTo), KESTROVA_TEXT(NoTripTooFar), KESTROVA_TEXT(NoTripNames),
        KESTROVA_TEXT(TitleDepartures), KESTROVA_TEXT(TitleTimetable), KESTROVA_TEXT(DeparturesLink),
        KESTROVA_TEXT(TimetableLink), KESTROVA_TEXT(DeparturesAt), KESTROVA_TEXT(TimetableOf), KESTROVA_TEXT(DateLabel),
        KESTROVA_TEXT(TimeLabel), KESTROVA_TEXT(BadTime), KESTROVA_TEXT(ShowTimes), KESTROVA_TEXT(Now), KESTROVA_TEXT(Earlier),
        KESTROVA_TEXT(Later), KESTROVA_TEXT(LineColumn), KESTROVA_TEXT(TowardColumn), KESTROVA_TEXT(TimesColumn),
        KESTROVA_TEXT(NextDay), KESTROVA_TEXT(EveryMinutes),
        KESTROVA_TEXT(FirstLastHeading), KESTROVA_TEXT(FirstBus), KESTROVA_TEXT(LastBus), KESTROVA_TEXT(Covers),
        KESTROVA_TEXT(Ended), KESTROVA_TEXT(NotYet), KESTROVA_TEXT(NoDepartures), KESTROVA_TEXT(NoTimetable),
        KESTROVA_TEXT(TitleTimedTrips), KESTROVA_TEXT(LeaveAt), KESTROVA_TEXT(ArriveBy), KESTROVA_TEXT(LeavingAt),
        KESTROVA_TEXT(ArrivingBy), KESTROVA_TEXT(FindTimedTrips), KESTROVA_TEXT(TimedHeading),
        KESTROVA_TEXT(UntimedTrips), KESTROVA_TEXT(NoChange), KESTROVA_TEXT(OnFoot), KESTROVA_TEXT(Minutes), KESTROVA_TEXT(HoursMinutes),
        KESTROVA_TEXT(RideLeg), KESTROVA_TEXT(BoardAt), KESTROVA_TEXT(AlightAt), KESTROVA_TEXT(WalkLeg),
        KESTROVA_TEXT(WaitLeg), KESTROVA_TEXT(NoTimedPlan), KESTROVA_TEXT(DayBefore),
    };
#undef KESTROVA_TEXT
    using PluralEntry = std::pair<const char*, TPlural TPageTexts::*>;
    const PluralEntry plurals[] = {
        {"StopCount", &TPageTexts::StopCount},
        {"StationsFound", &TPageTexts::StationsFound},
        {"DirectHeading", &TPageTexts::DirectHeading},
        {"ChangeHeading", &TPageTexts::ChangeHeading},
        {"PlanChanges", &TPageTexts::PlanChanges},
    };
    // A new text in the catalog must be added to the lists above.
    static_assert(sizeof(TPageTexts) == (std::size(texts) + 2 * std::size(plurals)) * sizeof(std::string_view),
                  "a text of TPageTexts is missing from this test's lists");

    const TPageTexts& zh = PageTexts(TLanguage::Chinese);
    const TPageTexts& en = PageTexts(TLanguage::English);
    // The placeholders and tags of a text, in order.
    const auto frame = [](std::string_view text) {
        static const std::regex marks(R"(%[sd]|<[^>]*>)");
        std::string out;
        const std::string s(text);
        for (auto it = std::sregex_iterator(s.begin(), s.end(), marks); it != std::sregex_iterator(); ++it)
            out += it->str();
        return out;
    };
    const auto check = [&](const std::string& name, std::string_view chinese, std::string_view english) {
        EXPECT_FALSE(english.empty()) << name << " has no English entry";
        for (const char c : english)
            ASSERT_LT(static_cast<unsigned char>(c), 0xE3) << name << " in English holds Chinese: " << english;
        EXPECT_EQ(frame(chinese), frame(english)) << name;
    };
    for (const auto& [name, member] : texts)
        check(name, zh.*member, en.*member);
    for (const auto& [name, member] : plurals) {
        check(std::string(name) + ".One", (zh.*member).One, (en.*member).One);
        check(std::string(name) + ".Other", (zh.*member).Other, (en.*member).Other);
    }
}

} // namespace
} // namespace kestrova

namespace kestrova::pagetest {
namespace {

// English counts: the singular for one, the plural otherwise, thousands
// with commas.
TEST_F(PageTest, EnglishCountsTakeTheirPluralAndCommas)
{
    const auto english = [this](int city) -> TBusPages& { return Pages(city, TLanguage::English); };
    const std::string line3 = english(1).ViewLine("3路");
    EXPECT_NE(line3.find("<li>(1 stop)</li>"), std::string::npos);
    EXPECT_NE(line3.find("<li>(4 stops)</li>"), std::string::npos);
    EXPECT_NE(english(1).SearchStation("Tom").find("Found <span>2</span> stops like"), std::string::npos);
    EXPECT_NE(english(1).SearchStation("机场").find("Found <span>1</span> stop like"), std::string::npos);
    EXPECT_NE(english(1).ViewHC(Wenzao, Hubin).find("<b b style=\" color:#F00;\">1</b> route</h2>"), std::string::npos);
    EXPECT_EQ(FormatCount(TLanguage::English, 1234567), "1,234,567");
    EXPECT_EQ(FormatCount(TLanguage::English, 999), "999");
    EXPECT_EQ(FormatCount(TLanguage::Chinese, 1234567), "1234567");
}

} // namespace
} // namespace kestrova::pagetest
