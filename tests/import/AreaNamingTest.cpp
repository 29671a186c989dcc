// Naming the areas of a few lines, and choosing how to group them.

#include "import/AreaNaming.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kestrova::import {
namespace {

// Each test writes its lines as rows of this type, giving only what matters to the case. AreasOf
// turns the rows into routes and chosen lines, runs NameAreas on them and joins the area names
// into one string, which the tests compare with a table. A row that gives just a name has type 3,
// expected as "Bus" when grouping by type, and belongs to the first agency.
struct TLineRow {
    const char* name;
    int type = 3;
    std::size_t agency = 0;
};

std::string AreasOf(const std::vector<TLineRow>& rows, TAreaMode mode, TAreaMode& chosen,
    std::optional<TLanguage> language = std::nullopt)
{
    // Both agencies exist in every case, even when no row uses the second. The case "numbers in
    // two bands" expects Prefix from Auto, so an agency without lines must not count as a second
    // one.
    TAgencies agencies;
    agencies.names = {"North Buses", "South Ferries"};
    TRoutes routes;
    std::vector<TChosenLine> lines;
    for (const TLineRow& row : rows) {
        TRoute route;
        route.name = row.name;
        route.type = row.type;
        route.agency = row.agency;
        // The size is read before the route is pushed, so it is the index that route is about to
        // get. Pushed first, the line would point one past its own route.
        lines.push_back({routes.rows.size(), {}, {}, {}});
        routes.rows.push_back(route);
    }
    const TLineAreas areas = NameAreas(lines, routes, agencies, mode, language);
    chosen = areas.mode;
    std::string text;
    // There is one name for each line, not for each area, so lines that share an area repeat it,
    // as in "Bus, Bus, Rail".
    for (const std::string& name : areas.names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

TEST(AreaNaming, AreasByAgencyPrefixOrTypeAsTheLinesCallFor)
{
    // The literals break after \x93 because a hex escape takes in every hex digit that follows:
    // "\x9399" would be read as a single escape.
    const struct {
        const char* what;
        std::vector<TLineRow> lines;
        TAreaMode mode;
        TAreaMode chosen;
        const char* areas; // of each line
    } cases[] = {
        {"several agencies", {{"1"}, {"F1", 4, 1}}, TAreaMode::Auto, TAreaMode::Agency, "North Buses, South Ferries"},
        {"numbers in two bands", {{"7"}, {"12"}, {"105"}}, TAreaMode::Auto, TAreaMode::Prefix,
            "1\xE2\x80\x93" "99, 1\xE2\x80\x93" "99, 100\xE2\x80\x93" "199"},
        // One band of numbers against the rest tells nothing the names do
        // not: the route type does.
        {"one band and the rest", {{"7"}, {"12"}, {"Airport Express", 2}}, TAreaMode::Auto, TAreaMode::Type,
            "Bus, Bus, Rail"},
        {"one prefix only", {{"M1"}, {"M2"}}, TAreaMode::Auto, TAreaMode::Type, "Bus, Bus"},
        {"letter prefixes in any case, spelt as most lines spell them",
            {{"M15"}, {"m16"}, {"M17"}, {"BRT 1"}, {"Shuttle"}}, TAreaMode::Auto, TAreaMode::Prefix,
            "M, M, M, BRT, Other lines"},
        {"Chinese names", {{"1\xE8\xB7\xAF"}, {"101\xE8\xB7\xAF"}}, TAreaMode::Auto, TAreaMode::Prefix,
            "1\xE2\x80\x93" "99\xE8\xB7\xAF, 100\xE2\x80\x93" "199\xE8\xB7\xAF"},
        {"extended and unknown route types", {{"a", 700}, {"b", 1000}, {"c", 402}, {"d", 42}}, TAreaMode::Type,
            TAreaMode::Type, "Bus, Ferry, Metro, Other"},
        {"by agency though there is one", {{"1"}, {"2"}}, TAreaMode::Agency, TAreaMode::Agency,
            "North Buses, North Buses"},
    };
    for (const auto& c : cases) {
        TAreaMode chosen = TAreaMode::Auto;
        EXPECT_EQ(AreasOf(c.lines, c.mode, chosen), c.areas) << c.what;
        EXPECT_EQ(chosen, c.chosen) << c.what;
    }
}

// A language chosen for the import names the made-up areas in it, whatever
// the script of the line names.
TEST(AreaNaming, MadeUpNamesInTheLanguageChosen)
{
    // No mode is expected here, since each case asks for Prefix or Type outright. Prefixes taken
    // from the line names, such as M, stay as they are; only the made-up words change with the
    // language.
    const struct {
        std::vector<TLineRow> lines;
        TAreaMode mode;
        TLanguage language;
        const char* areas;
    } cases[] = {
        {{{"7"}, {"105"}}, TAreaMode::Prefix, TLanguage::Chinese, "1\xE2\x80\x93" "99路, 100\xE2\x80\x93" "199路"},
        {{{"M15"}, {"B1"}, {"Shuttle"}}, TAreaMode::Prefix, TLanguage::Chinese, "M, B, 其他线路"},
        {{{"a", 3}, {"b", 4}, {"c", 42}}, TAreaMode::Type, TLanguage::Chinese, "公交, 轮渡, 其他"},
        {{{"1路"}, {"101路"}}, TAreaMode::Prefix, TLanguage::English, "1\xE2\x80\x93" "99, 100\xE2\x80\x93" "199"},
        {{{"1路"}, {"快线"}}, TAreaMode::Type, TLanguage::English, "Bus, Bus"},
    };
    for (const auto& c : cases) {
        TAreaMode chosen = TAreaMode::Auto;
        EXPECT_EQ(AreasOf(c.lines, c.mode, chosen, c.language), c.areas) << c.areas;
    }
}

} // namespace
} // namespace kestrova::import
