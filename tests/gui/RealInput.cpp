/*
 * Resolves the key names to keycodes, then sends presses and releases over a display connection of
 * its own.
 */
#include "RealInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <memory>

namespace kestrova::test {

bool PressKeys(const std::vector<std::string>& keys)
{
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return false;
    // All names are looked up before the first press, so a failure leaves no key down.
    std::vector<KeyCode> codes;
    for (const std::string& key : keys) {
        const KeySym sym = XStringToKeysym(key.c_str());
        // A keycode carries no shift state: "colon" needs "Shift_L" before it.
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display.get(), sym);
        if (code == 0)
            return false;
        codes.push_back(code);
    }
    for (const KeyCode code : codes)
        XTestFakeKeyEvent(display.get(), code, True, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        XTestFakeKeyEvent(display.get(), *it, False, CurrentTime);
    // Flushes the buffered events and waits until the server has processed them.
    XSync(display.get(), False);
    return true;
}

} // namespace kestrova::test
