#pragma once

// Choosing each line's two stop sequences from the patterns its trips
// follow.

#include "base/Language.h"
#include "import/CityModel.h"
#include "import/FeedData.h"
#include "import/FeedWarnings.h"

#include <string>
#include <vector>

namespace kestrova::import {

// A line for each route with trips and stops, in the order of the routes.
// With direction_id: the pattern most trips of direction 0 follow, and as
// the return the pattern of direction 1 that comes back its way (see
// ReturnOf; a route with trips of one direction only has no return).
// Without: the most common pattern, and as the return the one running the
// other way that comes back its way. Ties: the longer pattern, then the one
// whose stations' keys (stop_ids) come first. Unless mainPatternOnly, each
// route's trip variants that serve stations its main line does not follow
// it as lines of their own (see VariantLines), listed per route in
// report.variantLines; a minor variant, a local run of a line (stopping
// at every station of the line between its ends) or a rare extension of a
// line beyond one of its ends joins that line instead, and a part-time run
// whose stations of its own other routes serve is left to them (both
// listed in report.variantsJoined). Stations within 150 m of each other
// count as one in pairing a line's two directions. Routes without trips or usable stops are listed
// in report.
std::vector<TChosenLine> ChooseLines(const TRoutes& routes, const TPatterns& patterns, const TStopGroups& groups,
    bool mainPatternOnly, TImportReport& report);

// The name a line is shown by: the route's, and for a variant what sets it
// apart in brackets, "B41 (to Kings Plaza)", "4 (via Station Street)",
// "B41 (to Kings Plaza) 2" for a second variant of one label; in Chinese
// with full-width brackets, "1路（往厦门大学）", "1路（自厦门大学）",
// "1路（经中山路）".
std::string LineName(const TChosenLine& line, const TRoutes& routes, TLanguage language = TLanguage::English);

// Warns, once per route, about what the choice loses: a line left with one
// direction (a loop needs no other), and stations that only the less
// common trip variants of a line serve. used: the stations the chosen
// lines stop at.
void WarnAboutLeftOut(const std::vector<TChosenLine>& chosen, const std::vector<std::int32_t>& used,
    const TRoutes& routes, const TPatterns& patterns, const TStopGroups& groups, TFeedWarnings& warnings,
    TImportReport& report);

} // namespace kestrova::import
