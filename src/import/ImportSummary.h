#pragma once

#include "base/Language.h"
#include "import/CityImport.h"

#include <string>
#include <vector>

namespace kestrova::import {

// One part of an import's summary: a title ("Lines") and its lines, each
// one thing the import did or met.
struct TSummarySection {
    std::string title;
    std::vector<std::string> items;
    bool operator==(const TSummarySection&) const = default;
};

// What an import did, worded once for every place that shows it:
// kestrova-import prints it, the add-city window lists it. A section with
// nothing to say is left out.
struct TImportSummary {
    std::string headline; // the city, its number and its province
    std::vector<TSummarySection> sections;
    bool operator==(const TImportSummary&) const = default;
};

// Lists of names (routes skipped, stations renamed, lines of one direction)
// show this many, then how many more there are.
inline constexpr std::size_t MaxSummaryNames = 20;

// The summary of an import, in the language given (the caller's, as its
// other messages; the names in it are the feed's own).
[[nodiscard]] TImportSummary SummarizeImport(const TImportOutcome& outcome, TLanguage language);

// The summary as plain text for a terminal: the headline, then each
// section's title and its lines indented below it. Text from the feed is
// made terminal-safe.
[[nodiscard]] std::string SummaryText(const TImportSummary& summary);

} // namespace kestrova::import
