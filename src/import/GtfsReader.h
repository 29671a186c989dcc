#pragma once

#include "import/CityModel.h"
#include "import/FeedSource.h"

#include <stdexcept>

namespace kestrova::import {

// A fault that makes the city wrong: a missing table or column, a quote
// left open, a feed without any usable line. Nothing is written.
class EImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a transit feed and maps it onto one city: a line per route, a
// station per stop as a rider sees it, areas grouping the lines. Bad single
// rows are reported through options.warn and skipped.
TCityModel ReadFeed(TFeedSource& feed, const TReadOptions& options, TImportReport& report);

} // namespace kestrova::import
