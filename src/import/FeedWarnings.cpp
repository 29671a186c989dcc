/*
 * Tallies each warning in the report and limits messages by a count kept per table, which route
 * warnings share by going through Add.
 */
#include "import/FeedWarnings.h"

namespace kestrova::import {

void TFeedWarnings::Add(const std::string& where, const std::string& text)
{
    ++FReport.warnings;
    // The last colon is used since a zip's table name has its own: "feed.zip:stops.txt:12" gives
    // "feed.zip:stops.txt".
    const std::string table = where.substr(0, where.rfind(':'));
    const std::size_t shown = FShown[table]++;
    if (!FOptions.warn)
        return;
    // With a limit of 3, counts 0 to 2 are shown, count 3 gives the closing notice and later ones
    // stay silent.
    if (shown < FOptions.warningsPerTable)
        FOptions.warn(where + ": " + text);
    else if (shown == FOptions.warningsPerTable)
        FOptions.warn(table + ": further warnings of this table are only counted");
}

void TFeedWarnings::AddForRoute(const TRoutes& routes, std::size_t route, const std::string& text)
{
    const TRoute& row = routes.rows[route];
    Add(routes.table + ":" + std::to_string(row.line), "route " + row.name + ": " + text);
}

} // namespace kestrova::import
