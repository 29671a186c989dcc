// Whole-page comparisons for the three index pages and the letter page, and
// the frame facts that every page relies on.

#include "ExpectedPages.h"
#include "PageFixture.h"
#include "pages/PageFrame.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace kestrova::pagetest {
namespace {

using namespace expected;

TEST(PageFrameTranscription, HeadFormsHaveTheirFixedLengths)
{
    EXPECT_EQ(PlainHead().size(), 239u);
    EXPECT_EQ(CompatHead().size(), 291u);
    EXPECT_EQ(SpacedHead().size(), 240u);
    EXPECT_EQ(SpacedHead().substr(1), PlainHead());
    EXPECT_EQ(CompatHead().substr(0, 239), PlainHead());
}

TEST(PageFrameTranscription, EscapingOfTextAndScriptValues)
{
    EXPECT_EQ(Html("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d'");
    // Script escapes come first, so their backslashes are not touched again,
    // and the HTML step still applies to what the script step produced.
    EXPECT_EQ(Js("O'Neil\\x\r\n<&>\""), "O\\'Neil\\\\x\\r\\n&lt;&amp;&gt;&quot;");
    EXPECT_EQ(Js("火车站"), "火车站");
}

TEST(PageCompare, ReportsFirstDifferenceWithVisibleTabs)
{
    const std::string expectedPage = std::string(100, 'x') + "\t<ul>去程</ul>";
    const std::string actualPage = std::string(100, 'x') + "\t<ul>返程</ul>";
    EXPECT_TRUE(SamePage(expectedPage, expectedPage));
    const auto result = SamePage(expectedPage, actualPage);
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("differ at byte 105"), std::string::npos) << message;
    EXPECT_NE(message.find("→<ul>去程"), std::string::npos) << message;
    EXPECT_NE(message.find("→<ul>返程"), std::string::npos) << message;
    EXPECT_EQ(message.find('\t'), std::string::npos) << message;
    // The diff names the lines that differ, and the actual page is kept to be
    // opened in a browser.
    EXPECT_NE(message.find("\n-去程</ul>\n+返程</ul>"), std::string::npos) << message;
    const std::string marker = "actual page: ";
    const std::size_t at = message.find(marker);
    ASSERT_NE(at, std::string::npos) << message;
    const std::string file = message.substr(at + marker.size(), message.find('\n', at) - at - marker.size());
    std::ifstream kept(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), actualPage);
    // A cut inside a three-byte character widens to the whole character.
    EXPECT_EQ(Excerpt("去程", 1, 4), "去程");
}

// --- The stylesheet link under odd program folders ---------------------------

TEST(PageFrameStyleLink, EscapesOnlyWhatTheBrowserWouldMisread)
{
    struct Case {
        const char* appPath;
        const char* href; // the link's address, before the HTML escaping of the attribute
    };
    const Case cases[] = {
        // Folders under which the stylesheet was always found: written as they are.
        {"/opt/kestrova/", "/opt/kestrova/data/style.css"},
        {"/home/u/my app/", "/home/u/my app/data/style.css"},
        {"/home/u/公交 查询/", "/home/u/公交 查询/data/style.css"},
        {"/home/u/100%/", "/home/u/100%/data/style.css"},
        {"/home/u/5%z%9/", "/home/u/5%z%9/data/style.css"}, // no two hex digits after either "%"
        {"/home/u/a&b'c<d>\"e/", "/home/u/a&b'c<d>\"e/data/style.css"},
        // Characters the browser would misread.
        {"/home/u/C#/", "/home/u/C%23/data/style.css"},
        {"/home/u/what?/", "/home/u/what%3F/data/style.css"},
        {"/home/u/50%41/", "/home/u/50%2541/data/style.css"},
        {"/home/u/back\\slash/", "/home/u/back%5Cslash/data/style.css"},
        {"/home/u/a\tb\nc\r/", "/home/u/a%09b%0Ac%0D/data/style.css"},
        // Once there are escapes, every "%" is escaped too, so a lone one is
        // not read with what follows it.
        {"/home/u/#%23%/", "/home/u/%23%2523%25/data/style.css"},
        {"/home/u/%#/", "/home/u/%25%23/data/style.css"},
        {"/home/u/100%/C#/", "/home/u/100%25/C%23/data/style.css"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appPath);
        EXPECT_EQ(frame::StylesheetAddress(std::string(c.appPath) + "data/style.css"), c.href);
        EXPECT_EQ(frame::StyleLink(std::string(c.appPath) + "data/style.css"),
                  "<link href=\"" + Html(c.href) + "\" rel=\"stylesheet\" type=\"text/css\" />");
    }
}

// --- The three index pages ---------------------------------------------------

struct IndexPage {
    const char* name;
    std::function<std::string(TBusPages&)> view;
    std::function<std::string(const std::string&, const std::vector<std::string>&)> expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const IndexPage& page, std::ostream* os) { *os << page.name; }

class IndexPageTest : public PageTest, public ::testing::WithParamInterface<IndexPage> {};

TEST_P(IndexPageTest, ListsTheAreasOfTheCurrentCityOnly)
{
    const std::string page = GetParam().view(Pages(1));
    EXPECT_TRUE(SamePage(GetParam().expected(AppPath, CityAreas), page));
}

TEST_P(IndexPageTest, CityWithoutAreasHasNoAreaBlock)
{
    const std::string page = GetParam().view(Pages(3));
    EXPECT_TRUE(SamePage(GetParam().expected(AppPath, {}), page));
    EXPECT_EQ(page.find("公交线路:"), std::string::npos);
    EXPECT_EQ(page.find("class=\"xl\""), std::string::npos);
}

TEST_P(IndexPageTest, LetterBarHas24EntriesWithoutUAndV)
{
    const std::string page = GetParam().view(Pages(1));
    std::string letters;
    const std::string call = "DoGJLetter('";
    for (auto at = page.find(call); at != std::string::npos; at = page.find(call, at + 1))
        letters += page[at + call.size()];
    EXPECT_EQ(letters, "ABCDEFGHIJKLMNOPQRSTWXYZ");
}

INSTANTIATE_TEST_SUITE_P(
    Pages, IndexPageTest,
    ::testing::Values(IndexPage{"ViewLineIndex", [](TBusPages& p) { return p.ViewLineIndex(); }, LineIndexPage},
                      IndexPage{"ViewStationIndex", [](TBusPages& p) { return p.ViewStationIndex(); }, StationIndexPage},
                      IndexPage{"ViewHCIndex", [](TBusPages& p) { return p.ViewHCIndex(); }, HCIndexPage}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The letter page ---------------------------------------------------------

using LetterPageTest = PageTest;

TEST_F(LetterPageTest, ListsTheStopsFiledUnderTheLetter)
{
    struct Case {
        const char* letter;
        std::vector<std::string> stops;
    };
    const Case cases[] = {
        // City 2's stop under H is left out; the backslash is escaped only in
        // the script argument.
        {"H", {Huoche, Hubin, Hou, HubinBei}},
        {"T", {Tom, TomUpper}},
        // A line feed in a name becomes \n inside the script argument.
        {"D", {Daxue, Multi}},
        // No stop filed under U: an empty zimu block.
        {"U", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        EXPECT_TRUE(SamePage(GJLetterPage(AppPath, c.stops), Pages().ViewGJLetter(c.letter)));
    }
}

TEST_F(LetterPageTest, LetterBarEntryForAIsIndentedTwoSpacesLess)
{
    const std::string page = Pages().ViewGJLetter("A");
    EXPECT_NE(page.find("<ul>" + std::string(18, ' ') + "\t<li><a href=\"javascript:void(0);\" "
                                                         "onclick=\"window.external.DoGJLetter('A')\">"),
              std::string::npos);
    EXPECT_NE(page.find("</li>" + std::string(20, ' ') + "\t<li><a href=\"javascript:void(0);\" "
                                                          "onclick=\"window.external.DoGJLetter('B')\">"),
              std::string::npos);
}

} // namespace
} // namespace kestrova::pagetest
