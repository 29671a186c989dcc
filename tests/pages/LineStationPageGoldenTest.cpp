// Whole-page comparisons for the line pages (area, line, line search) and
// the station pages (station, station search).

#include "ExpectedPages.h"
#include "PageFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::pagetest {
namespace {

using namespace expected;

using LinePageTest = PageTest;
using StationPageTest = PageTest;

TEST_F(LinePageTest, AreaPageListsTheLineNamesOfTheArea)
{
    struct Case {
        std::string area;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // City 2 has an area of the same name and a line filed under area 1;
        // neither may show.
        {"思明区", {"1路", "2路"}},
        {"湖里区", {"3路", "5路", "5路"}},
        {"A&B<区>", {K2}},
        // An area without lines, and an unknown one: the heading over an
        // empty list.
        {"海沧区", {}},
        {"不存在区", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.area);
        EXPECT_TRUE(SamePage(LineAreaPage(AppPath, c.area, c.lines), Pages().ViewLineArea(c.area)));
    }
}

TEST_F(LinePageTest, LinePageShowsEveryLineOfThatName)
{
    struct Case {
        std::string line;
        std::vector<Line> lines;
    };
    const Case cases[] = {
        // Cleaned remark as markup; city 2's line of the same name and its
        // stop numbered like 文灶 stay out.
        {"1路", {Line1}},
        // An outbound list of one stop: no dash, count 1.
        {"3路", {Line3}},
        // Two lines of one name in store order; the first has no stops in
        // either direction, the second no return direction.
        {"5路", {Line5, Line6}},
        // Markup characters, an apostrophe and a backslash in names.
        {K2, {Line4}},
        // Unknown name: an empty results panel and no message.
        {"无此线", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_TRUE(SamePage(LinePage(AppPath, c.lines), Pages().ViewLine(c.line)));
    }
}

TEST_F(LinePageTest, LineSearchShowsMatchesOrTheNotFoundMessage)
{
    struct Case {
        std::string text;
        std::vector<Line> lines;
    };
    const Case cases[] = {
        {"路", {Line1, Line2, Line3, Line5, Line6}},
        {"<快>", {Line4}},
        // The empty text (search button with an empty box) matches every line.
        {"", {Line1, Line2, Line3, Line4, Line5, Line6}},
        {"无此线", {}},
        // Typed markup shows as typed in the message.
        {"<b>&\"x", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(SamePage(SearchLinePage(AppPath, c.text, c.lines), Pages().SearchLine(c.text)));
    }
}

TEST_F(StationPageTest, StationPageHighlightsEveryEntryOfTheStop)
{
    struct Case {
        std::string zd;
        std::vector<Line> lines;
    };
    const Case cases[] = {
        // In both directions, in three lines, and twice in one list.
        {Huoche, {Line1, Line2, Line3}},
        // The entry of the same name in other letter case stays plain; the
        // last entry of a list is highlighted without a dash.
        {Tom, {Line2, Line4}},
        {Hou, {Line3, Line4}},
        // A stop served by no line, and a name no stop bears: empty panel.
        {HubinBei, {}},
        {"不存在", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zd);
        EXPECT_TRUE(SamePage(StationPage(AppPath, c.zd, c.lines), Pages().ViewStation(c.zd)));
    }
}

TEST_F(StationPageTest, StationSearchListsMatchesAndTheirCount)
{
    struct Case {
        std::string zd;
        std::vector<std::string> stops;
    };
    const Case cases[] = {
        // City 2's 湖滨外 is left out.
        {Hubin, {Hubin, HubinBei}},
        // The store's LIKE ignores ASCII letter case.
        {"<BAR>", {Tom, TomUpper}},
        {"\n", {Multi}},
        // No match: the first paragraph ends at its colon, the count is 0.
        {"不存在", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zd);
        EXPECT_TRUE(SamePage(SearchStationPage(AppPath, c.zd, c.stops), Pages().SearchStation(c.zd)));
    }
}

} // namespace
} // namespace kestrova::pagetest
