#pragma once

#include <string>

namespace kestrova {

class TSqliteConnection;

// The city window's page: one table row per province with its cities as
// links that call DoChangeCity. The text ends after the last row; the
// browser closes the open elements.
std::string BuildCityPage(TSqliteConnection& db, const std::string& appPath);

} // namespace kestrova
