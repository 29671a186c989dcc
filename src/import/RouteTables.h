#pragma once

// Reading the tables that name the lines: agency.txt, routes.txt and
// trips.txt. A bad row is warned about and skipped.

#include "import/FeedData.h"
#include "import/FeedSource.h"
#include "import/FeedWarnings.h"

namespace kestrova::import {

// The agencies by id; at least one, named "Agency" when the table has none.
TAgencies ReadAgencies(TFeedSource& feed, TFeedWarnings& warnings, TImportReport& report);

// The routes in the order of the table, each under its agency (the first
// one when the row names none or an unknown one).
TRoutes ReadRoutes(TFeedSource& feed, const TAgencies& agencies, TFeedWarnings& warnings, TImportReport& report);

// The trips of known routes; counts each route's trips into routes.trips.
TTrips ReadTrips(TFeedSource& feed, TRoutes& routes, TFeedWarnings& warnings, TImportReport& report);

} // namespace kestrova::import
