#pragma once

#include <string>
#include <vector>

namespace kestrova::test {

// Presses keys through the X server (the XTest extension), as a keyboard
// would: the keys go down in order and come up in reverse, and the events
// reach whichever window has the X input focus, through the same path as a
// user's typing (shortcut matching, the browser's own key handling).
// Keys are X keysym names: "Control_L", "1", "l", "Alt_L", "Left", "Escape".
// Returns false when there is no X display or a name is unknown.
bool PressKeys(const std::vector<std::string>& keys);

} // namespace kestrova::test
