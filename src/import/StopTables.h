#pragma once

// Reading the tables of places: stops.txt and transfers.txt, each from its
// header on. A bad row is warned about and skipped.

#include "import/FeedData.h"
#include "import/FeedTable.h"

#include <vector>

namespace kestrova::import {

// The stops in the order of the table, each with its parent station when
// the row names a known one.
TStops ReadStops(TFeedTable& table);

// The transfers within a station (type 0, 2 or empty) between two stops of
// the table.
std::vector<TTransfer> ReadTransfers(TFeedTable& table, const TStops& stops);

} // namespace kestrova::import
