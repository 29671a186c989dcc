#pragma once

#include <string>

namespace kestrova {

// The program folder with a trailing "/": the folder of the running
// executable, unless a tool or test has set another one. Every file the
// program reads or writes is named relative to it.
std::string GetAppPath();
void SetAppPath(const std::string& folder);

// The transit database and the settings file in the program folder.
std::string DatabaseFile();
std::string SettingsFile();

} // namespace kestrova
