#pragma once

#include <string>
#include <vector>

namespace kestrova::import {

// The cities of the user's database that the shipped database does not hold
// by name: the ones an import added, and so the only ones a user may
// remove. A city that an import swapped for a shipped one of the same name
// is not among them, since removing it would lose the shipped city too.
// Empty when the user's database does not exist.
std::vector<std::string> ImportedCities(const std::string& userDatabase, const std::string& shippedDatabase);

// Removes an imported city (as ImportedCities names it) from the user's
// database: its areas, lines and stations, and its province when that is
// left without cities and areas. One transaction: a failure leaves the file
// as it was. Fails with EWriteError when the city is not an imported one.
void RemoveImportedCity(const std::string& userDatabase, const std::string& shippedDatabase, const std::string& city);

} // namespace kestrova::import
