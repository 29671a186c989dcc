#pragma once

#include <string>

namespace kestrova {

// The program folder with a trailing "/": the folder of the running
// executable, unless a tool or test has set another one. Every file the
// program ships is named relative to it.
std::string GetAppPath();
void SetAppPath(const std::string& folder);

// The city database shipped in the program folder.
std::string ShippedDatabaseFile();
// The user's own city database, which kestrova-import writes:
// $XDG_DATA_HOME/kestrova/Kestrova.db (~/.local/share/kestrova/Kestrova.db
// when the variable is unset).
std::string UserDatabaseFile();
// The database the program reads: the user's own when it exists, else the
// shipped one.
std::string DatabaseFile();

// The settings file in the program folder.
std::string SettingsFile();
// The user's own settings file, used when the program folder's cannot be
// written: $XDG_CONFIG_HOME/kestrova/Kestrova.ini
// (~/.config/kestrova/Kestrova.ini when the variable is unset).
std::string UserSettingsFile();

} // namespace kestrova
