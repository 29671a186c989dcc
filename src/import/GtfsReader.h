#pragma once

#include "import/CityModel.h"
#include "import/FeedSource.h"
#include "import/ImportError.h"

namespace kestrova::import {

// Reads a transit feed and maps it onto one city: a line per route, a
// station per stop as a rider sees it, areas grouping the lines. Bad single
// rows are reported through options.warn and skipped; a fault that makes
// the city wrong throws EImportError.
TCityModel ReadFeed(TFeedSource& feed, const TReadOptions& options, TImportReport& report);

} // namespace kestrova::import
