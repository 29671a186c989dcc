#pragma once

// Reading the tables of places: stops.txt and transfers.txt. A bad row is
// warned about and skipped.

#include "import/FeedData.h"
#include "import/FeedSource.h"
#include "import/FeedWarnings.h"

#include <vector>

namespace kestrova::import {

// The stops in the order of the table, each with its parent station when
// the row names a known one.
TStops ReadStops(TFeedSource& feed, TFeedWarnings& warnings, TImportReport& report);

// The transfers within a station (type 0, 2 or empty) between two stops of
// the table; transfers.txt is optional.
std::vector<TTransfer> ReadTransfers(TFeedSource& feed, const TStops& stops, TFeedWarnings& warnings,
    TImportReport& report);

} // namespace kestrova::import
