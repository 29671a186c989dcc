#pragma once

#include "base/Language.h"

#include <string>

namespace kestrova {

class TSqliteConnection;

// The city window's page: one table row per province with its cities as
// links that call DoChangeCity. The text ends after the last row; the
// browser closes the open elements.
std::string BuildCityPage(TSqliteConnection& db, const std::string& appPath,
                          TLanguage language = TLanguage::Chinese);

} // namespace kestrova
