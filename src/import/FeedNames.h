#pragma once

#include "base/Language.h"

#include <string>
#include <vector>

namespace kestrova::import {

// Names to suggest for the city of a feed, before it is imported. Any may
// be empty when the feed gives nothing to go by.
struct TFeedNames {
    std::string province;
    std::string city;
    std::string operatorName; // who runs the service, as a hint beside the names
    bool operator==(const TFeedNames&) const = default;
};

// What a feed tells of itself that its names are made from.
struct TFeedFacts {
    std::vector<std::string> agencies; // agency_name of agency.txt, each once, in file order
    std::string timeZone;              // agency_timezone of the first agency that gives one
    std::string publisher;             // feed_publisher_name of feed_info.txt
    std::vector<int> routeTypes;       // route_type of each route read (-1: none or not a number)
    std::string fileStem;              // the feed's file or folder name, without ".zip"
};

// The names for a feed, in the language given. The place is the city of
// the time zone, as the language names it ("America/New_York": "New York",
// "纽约"); the kind of service is that of (nearly) every route by its
// route_type ("Subway", "地铁"). The city is the place and the kind ("New
// York Subway", "纽约地铁"), so that feeds of one operator for one place get
// names that differ; without a place or a kind, the operator's name (the
// one agency, else the publisher, else the first agency), else the file's.
// The province is the place. A name in `taken` (the cities there are) is
// made to differ by the feed file's own words ("New York Bus (gtfs si)"),
// else by a number ("New York Bus 2").
[[nodiscard]] TFeedNames NameFeed(const TFeedFacts& facts, TLanguage language, const std::vector<std::string>& taken = {});

// Reads a feed's facts and names it (NameFeed). Reads only agency.txt,
// feed_info.txt and routes.txt; a feed that cannot be read, or is no feed at
// all, gets the file name as its city and no province, and never an error:
// the import says what is wrong. Only the first 256 KiB of each table are
// read, in records of at most 16 KiB: the call takes milliseconds and little
// memory whatever the feed, and is safe on any thread (it shares nothing).
[[nodiscard]] TFeedNames SuggestFeedNames(const std::string& feed, TLanguage language = TLanguage::English,
    const std::vector<std::string>& taken = {});

} // namespace kestrova::import
