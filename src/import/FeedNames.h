#pragma once

#include <string>

namespace kestrova::import {

// Names to suggest for the city of a feed, before it is imported. Either may
// be empty when the feed gives nothing to go by.
struct TFeedNames {
    std::string province;
    std::string city;
};

// Suggests names from the feed's agency.txt and feed_info.txt. The city is
// the agency's name when the feed has one agency, else the publisher's name
// of feed_info.txt, else the first agency's, else the feed's file or folder
// name. The province is the place of the agencies' time zone
// ("America/New_York" gives "New York"). Reads only those two small tables;
// a feed that cannot be read, or is no feed at all, gets the file name as
// its city and no province, and never an error: the import says what is
// wrong. Only the first 256 KiB of each table are read, in records of at
// most 16 KiB: the call takes milliseconds and little memory whatever the
// feed, and is safe on any thread (it shares nothing).
TFeedNames SuggestFeedNames(const std::string& feed);

} // namespace kestrova::import
