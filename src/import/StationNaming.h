#pragma once

// Naming the stations of a city apart.

#include "import/CityModel.h"
#include "import/FeedData.h"

#include <string>
#include <vector>

namespace kestrova::import {

// A name for each used station such that no two stations of the city share
// one (as CornerKey reads names). A station starts with StationName: a
// station of several names is named by all of them ("A/B"), listed in
// report.joinedNames. The first station of a name (the one most lines
// serve; ties: the one the lines reach first in list order) keeps it; a
// further station of that name, kilometres from the first, gets the lines
// serving it added in natural order: "86 St (4 5 6)", in Chinese with
// full-width brackets, "中山路（2路 5路）". Each renaming is listed in
// report.renamed. order: the chosen line at each list position.
std::vector<std::string> StationNames(const TUsedStations& used, const std::vector<TChosenLine>& chosen,
    const std::vector<std::size_t>& order, const TRoutes& routes, const TStopGroups& groups, TImportReport& report,
    TLanguage language = TLanguage::English);

} // namespace kestrova::import
