#pragma once

// Reading the tables that name the lines: agency.txt, routes.txt and
// trips.txt, each from its header on. A bad row is warned about and
// skipped.

#include "import/FeedData.h"
#include "import/FeedTable.h"
#include "import/ServiceCalendar.h"

namespace kestrova::import {

// The agencies by id; at least one, named "Agency" when the table has none.
TAgencies ReadAgencies(TFeedTable& table);

// The routes in the order of the table, each under its agency (the first
// one when the row names none or an unknown one).
TRoutes ReadRoutes(TFeedTable& table, const TAgencies& agencies);

// The trips of known routes; counts each route's trips into routes.trips.
// With a calendar each trip runs on the days of its service_id (none for
// a service the calendar does not know).
TTrips ReadTrips(TFeedTable& table, TRoutes& routes, const TServiceCalendar& calendar = {});

// Routes with trips that share one name (route_short_name) are told apart
// by their route_long_name, "S 42 St Shuttle": each whose long name no
// other of them has. (A route_id would tell a rider nothing.)
void TellRoutesApart(TRoutes& routes);

} // namespace kestrova::import
