#pragma once

// Grouping stops into stations as a rider sees them. The result does not
// depend on the order of the rows:
//  - the platforms of a parent station are one place;
//  - places of one name (as CornerKey reads it) join pairwise, the closest
//    pair first, and two groups join only when every place of one lies
//    within the merge distance of every place of the other; a place without
//    a position joins the largest group of its name;
//  - an in-station transfer between two stops within the merge distance
//    joins their groups, whatever the names.

#include "import/FeedData.h"
#include "import/FeedWarnings.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::import {

// A place riders know by one name: a parent station with its platforms, or
// a stop standing alone.
struct TPlace {
    std::string name;
    std::string key; // CornerKey of the name
    std::optional<std::pair<double, double>> position;
};

struct TPlaces {
    std::vector<TPlace> rows;
    // The place of each stop row that is a place itself (a parent station
    // or a stop standing alone); -1 for the others and for places skipped.
    std::vector<std::int32_t> ofStop;
};

// The stop row that is the place of a stop: its parent station when it has
// one, else the stop itself.
std::size_t PlaceRowOf(const TStops& stops, std::size_t stop);

// The places riders board at, in the order of the stops. A place without a
// name is warned about and skipped; the first without a position is warned
// about, all are counted.
TPlaces PlacesOfStops(const TStops& stops, TFeedWarnings& warnings, TImportReport& report);

// Joins the places by name and through the transfers (counted in
// report.transferMerges) into stations. A name whose places lie so close
// together that the pairwise grouping would take more than some 4 million
// distances (thousands of places within the merge distance, only a feed
// made to stall the import has them) joins its places by cells of the map
// instead: places in one cell of merge distance / sqrt 2 a side are one
// station. cancel is called at least every 100 ms (see TReadOptions).
TStopGroups GroupStops(const TStops& stops, const TPlaces& places, const std::vector<TTransfer>& transfers,
    double mergeDistance, TImportReport& report, const std::function<void()>& cancel = {});

// The names riders know a station by, one for each name as CornerKey reads
// it, in the spelling most of its places use (ties: the shorter, then the
// last in byte order, which puts "Oak Road" before "OAK ROAD"). The name most places use comes first (ties: by
// MergeKey of the spelling in byte order). A name that a stop search finds inside another
// ("59 St" in "Lexington Av/59 St") is left out unless all.
std::vector<std::string> NamesOfStation(const TStopGroup& group, bool all = false);

// The station's name: its names joined by "/", as a system map names a
// complex ("Brooklyn Bridge-City Hall/Chambers St"), so that a stop search
// finds it by each of them.
std::string StationName(const TStopGroup& group);

} // namespace kestrova::import
