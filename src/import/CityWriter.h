#pragma once

#include "import/CityModel.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

struct sqlite3;

namespace kestrova::import {

class EWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TWriteOptions {
    std::string database;
    std::string province;
    std::string city;
    std::optional<std::int32_t> cityId; // else the next free number
    bool replace = false;               // swap a city of the same name
};

struct TWriteResult {
    std::int32_t cid = 0;
    std::int32_t pid = 0;
    bool created = false;  // the database file was new
    bool replaced = false; // a city of that name was swapped
};

// Writes one city into the database, creating the file when it is missing.
// Every number is new: no row of another city is touched or collides. The
// write is atomic: a new file is built under a temporary name and renamed
// into place, an existing file is changed in one transaction. cancel is
// called between the rows written, at least every 100 ms; throwing from it
// stops the write, and nothing is written.
TWriteResult WriteCity(const TWriteOptions& options, const TCityModel& city, const std::function<void()>& cancel = {});

// Fails with EWriteError, as WriteCity would, when the city cannot be
// written (not a city database, a city of that name without replace, a city
// number in use); changes nothing. Lets a long import fail before it reads.
void CheckCanWrite(const TWriteOptions& options);

// Removes the timetable rows of every city of that name, where the
// database has timetable tables.
void DeleteTimetable(sqlite3* db, const std::string& city);

} // namespace kestrova::import
