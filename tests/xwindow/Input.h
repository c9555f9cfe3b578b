#pragma once

// Real input through the XTest extension: the X server takes it as it takes
// a person's, pointer motion, buttons and keys, and sends it to whatever
// window is under the pointer or has the keyboard.

#include "XConnection.h"

#include <string>

namespace xdriver {

class Input {
public:
    explicit Input(const XConnection& x); // throws Failure without XTest

    void MoveTo(Point screen) const;
    void Press(unsigned button) const;
    void Release(unsigned button) const;
    // times clicks of the button, delayMs apart; 4 and 5 are the wheel.
    void Click(unsigned button, int times = 1, int delayMs = 0) const;
    void ClickAt(Point screen, unsigned button = 1, int times = 1, int delayMs = 0) const;

    // A key, with modifiers before it: "Return", "ctrl+shift+z", "alt+Down",
    // "A" (with Shift, as typed). KeyDown holds it until KeyUp.
    void Key(const std::string& chord, int times = 1, int delayMs = 0) const;
    void KeyDown(const std::string& chord) const;
    void KeyUp(const std::string& chord) const;
    // Printable ASCII, a key for each character.
    void Type(const std::string& text, int delayMs = 12) const;

private:
    const XConnection& X;
};

} // namespace xdriver
