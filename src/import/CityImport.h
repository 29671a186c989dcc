#pragma once

#include "import/CityModel.h"
#include "import/CityWriter.h"

#include <functional>
#include <string>

namespace kestrova::import {

// What an import wrote, for its summary.
struct TImportOutcome {
    TWriteOptions write; // with the database file it went into
    TWriteResult result;
    TImportReport report;
    TCityModel city;
};

// The steps of an import that a caller may show: the feed is read (its
// tables, then the city is put together), then the city is written.
enum class TImportStep { Reading, Writing };

// Imports a feed (a zip or a folder of its tables) as one city: opens the
// feed, checks that the city can be written before the long read, reads it
// and writes the city. With write.database empty the city goes into the
// user's own database, which the first import makes as a copy of the shipped
// one; a copy made for an import that fails is removed again, so the
// database is as it was. Progress and warnings go through read's callbacks
// and each step through `step` before it starts; any of them may throw to
// stop the import, and then nothing is written.
TImportOutcome ImportCity(const std::string& feed, TWriteOptions write, const TReadOptions& read,
    const std::function<void(TImportStep)>& step = {});

} // namespace kestrova::import
