#pragma once

// Naming the areas that group a city's lines.

#include "import/CityModel.h"
#include "import/FeedData.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::import {

struct TLineAreas {
    TAreaMode mode = TAreaMode::Type;         // as chosen, never Auto
    std::vector<std::string> names;           // the area of each line
    std::map<std::string, std::string> order; // area name -> key that sorts the areas
    TLanguage language = TLanguage::English;  // of the names made up here
};

// The area of each line. By agency; by the start of the line's name
// (bands of one hundred for numbers, "100–199", the leading letters for
// names such as "M15", one more area for the rest); or by route type. Auto
// takes agency when the lines have several, else prefix when that gives
// more than one area and more than numbers against the rest, else type.
// The names made up are in the language given, or without one Chinese when
// most lines have Chinese names.
TLineAreas NameAreas(const std::vector<TChosenLine>& lines, const TRoutes& routes, const TAgencies& agencies,
    TAreaMode mode, std::optional<TLanguage> language = std::nullopt);

// The language of the names an import makes up: the feed's own, as
// feed_info.txt's feed_lang or else agency_lang gives it (a code starting
// with "zh" is Chinese, any other but "mul" and "und" English), else the
// script of the feed's names: Chinese when most route and stop names hold
// Chinese characters. Never the language of the window or the shell, so
// that a city reads the same in every language.
TLanguage FeedLanguage(std::string_view feedLang, std::string_view agencyLang, const TRoutes& routes,
    const TStops& stops);

// "agency", "prefix" or "type", as the summary names the mode.
const char* AreaModeName(TAreaMode mode);

} // namespace kestrova::import
