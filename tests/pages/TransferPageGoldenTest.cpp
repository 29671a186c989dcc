// Whole-page comparisons for the trip-choice page and the trip page.

#include "ExpectedPages.h"
#include "PageFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::pagetest {
namespace {

using namespace expected;

using TransferPageTest = PageTest;

TEST_F(TransferPageTest, TripChoiceListsCandidatesOrGivesTheNotice)
{
    struct Case {
        std::string chufa;
        std::string mudi;
        std::vector<std::string> from;
        std::vector<std::string> to;
    };
    const Case cases[] = {
        // Two departure candidates (only the first checked), one destination.
        {Hubin, Jichang, {Hubin, HubinBei}, {Jichang}},
        // Typed markup in the heading, names with quotes as radio values.
        {"<bar>", "后\\", {Tom, TomUpper}, {Hou}},
        // One side without a match: the notice, not a one-sided table.
        {Hubin, "不存在", {Hubin, HubinBei}, {}},
        {"不存在", Jichang, {}, {Jichang}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chufa + " / " + c.mudi);
        EXPECT_TRUE(SamePage(SearchHCPage(AppPath, c.chufa, c.mudi, c.from, c.to),
                             Pages().ViewSearchHC(c.chufa, c.mudi)));
    }
}

TEST_F(TransferPageTest, TripPageShowsDirectLinesPlansOrTheNotice)
{
    struct Case {
        std::string chufa;
        std::string mudi;
        std::vector<std::string> direct;
        std::vector<Plan> plans;
    };
    const Case cases[] = {
        // Three common lines: the direct section with count 3, no plans.
        {Huoche, Hubin, {"1路", "2路", "3路"}, {}},
        // Escaping of the page's own arguments and of the line name.
        {Tom, Hou, {K2}, {}},
        // No common line: line 1 outbound meets line 3 return at two stops.
        {Wenzao, Jichang, {}, {{"1路", Huoche, "3路"}, {"1路", Hubin, "3路"}}},
        // Neither: the notice.
        {Wenzao, Tom, {}, {}},
        {"不存在", Wenzao, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chufa + " / " + c.mudi);
        EXPECT_TRUE(SamePage(HCPage(AppPath, c.chufa, c.mudi, c.direct, c.plans), Pages().ViewHC(c.chufa, c.mudi)));
    }
}

} // namespace
} // namespace kestrova::pagetest
