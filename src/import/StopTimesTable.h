#pragma once

// Reading stop_times.txt into the station sequences the trips follow.

#include "import/CityModel.h"
#include "import/FeedData.h"
#include "import/FeedSource.h"
#include "import/FeedWarnings.h"
#include "import/TimetableBuilder.h"

namespace kestrova::import {

// Each trip's rows, in stop_sequence order, as the stations it stops at
// (a station once where several rows in a row are at it); trips with an
// unknown stop, a stop riders cannot board at or a bad stop_sequence are
// warned about once and skipped, as are trips of fewer than two stations.
// The rows may come in any order: a file not grouped by trip is read again
// in shares of trips, each within options.openRowBudget rows. Marks the
// state of each trip in trips. With a timetable, each finished trip's times
// go to it too.
TPatterns ReadStopTimes(TFeedSource& feed, const TRoutes& routes, TTrips& trips, const TStops& stops,
    const TStopGroups& groups, const TReadOptions& options, TFeedWarnings& warnings, TImportReport& report,
    TTimetableBuilder* timetable = nullptr);

} // namespace kestrova::import
