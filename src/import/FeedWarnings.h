#pragma once

#include "import/CityModel.h"
#include "import/FeedData.h"

#include <map>
#include <string>

namespace kestrova::import {

// Counts the warnings of an import and passes the first few of each table
// on to options.warn; the rest of a table's are only counted.
class TFeedWarnings {
public:
    TFeedWarnings(const TReadOptions& options, TImportReport& report) : FOptions(options), FReport(report) {}

    // where: "file:line"; the table is what comes before the last colon.
    void Add(const std::string& where, const std::string& text);
    // A warning about a route, placed at its row of routes.txt.
    void AddForRoute(const TRoutes& routes, std::size_t route, const std::string& text);
    [[nodiscard]] const TReadOptions& Options() const { return FOptions; }

private:
    const TReadOptions& FOptions;
    TImportReport& FReport;
    std::map<std::string, std::size_t> FShown;
};

} // namespace kestrova::import
