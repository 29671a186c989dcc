#pragma once

#include "settings/TIniOptions.h"
#include "shell/TFrmCity.h"
#include "shell/TFrmMain.h"

#include <memory>

namespace kestrova::test {

// The main window and the city window as a new start of the program makes
// them: the settings object back at its defaults first, so the main window
// takes the city from the settings files of the test's app folder alone,
// then the city window on the main window's database, joined to it. Shown
// by the caller.
inline void OpenMainWindows(std::unique_ptr<TFrmMain>& main, std::unique_ptr<TFrmCity>& city)
{
    IniOptions() = TIniOptions();
    main = std::make_unique<TFrmMain>();
    city = std::make_unique<TFrmCity>(*main, main->Connection());
    main->SetCityWindow(city.get());
}

} // namespace kestrova::test
