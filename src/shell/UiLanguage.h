#pragma once

#include "base/Language.h"

namespace kestrova {

// The language of the program's windows, pages and pictures, chosen once at
// start (ChooseLanguage with the settings and the system) and kept until the
// program ends: a new choice in the settings takes effect at the next start.
[[nodiscard]] TLanguage ProgramLanguage();
void SetProgramLanguage(TLanguage language);

// Installs the translation of the window texts for the language into the
// application, replacing any installed before. Chinese is the language the
// texts are written in and needs none. Returns false when the language's
// translation is missing from the program (the texts then stay Chinese).
bool InstallTranslation(TLanguage language);

} // namespace kestrova
