/*
 * Turns chords, text and pointer actions into fake events of the XTest extension. KeyCodes
 * resolves a chord to key codes and SendKeys plays them; Key, KeyDown and KeyUp are built on these
 * two, and Type goes through Key one character at a time. An Input keeps a reference to its
 * connection, which must outlive it.
 */
#include "Input.h"

#include "Driver.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

namespace xdriver {

namespace {

// The key codes of a chord, modifiers first.
std::vector<KeyCode> KeyCodes(Display* display, const std::string& chord)
{
    std::vector<KeyCode> codes;
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = chord.find('+', start + 1); // a chord may end in "+" itself
        std::string part = chord.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        const bool last = plus == std::string::npos;
        KeySym symbol = NoSymbol;
        // Modifier names count only before the last part: "ctrl+shift+z" becomes Control_L,
        // Shift_L, then the key of z. As the last part, "shift" is looked up as a keysym name
        // instead.
        if (!last && (part == "ctrl" || part == "control"))
            symbol = XK_Control_L;
        else if (!last && part == "shift")
            symbol = XK_Shift_L;
        else if (!last && part == "alt")
            symbol = XK_Alt_L;
        else if (!last && part == "super")
            symbol = XK_Super_L;
        else if (part == " ")
            symbol = XK_space;
        else
            symbol = XStringToKeysym(part.c_str());
        const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
        // Thrown before SendKeys has run, so a bad chord leaves no key held down.
        if (code == 0)
            throw Failure("no key for \"" + part + "\" in \"" + chord + "\"");
        // A symbol on the second level of its key is typed with Shift.
        if (last && XkbKeycodeToKeysym(display, code, 0, 0) != symbol &&
            XkbKeycodeToKeysym(display, code, 0, 1) == symbol)
            codes.push_back(XKeysymToKeycode(display, XK_Shift_L));
        // For "A" the key's first level is a and its second is A, so the codes are Shift_L and
        // then this key.
        codes.push_back(code);
        if (last)
            return codes;
        start = plus + 1;
    }
}

void SendKeys(const XConnection& x, const std::vector<KeyCode>& codes, bool press)
{
    // Pressed in chord order and released in reverse, so the modifiers are down for as long as the
    // last key is.
    if (press)
        for (const KeyCode code : codes)
            XTestFakeKeyEvent(*x, code, True, CurrentTime);
    else
        for (auto code = codes.rbegin(); code != codes.rend(); ++code)
            XTestFakeKeyEvent(*x, *code, False, CurrentTime);
    x.Sync();
}

} // namespace

Input::Input(const XConnection& x) : X(x)
{
    int event = 0, error = 0, major = 0, minor = 0;
    if (XTestQueryExtension(*X, &event, &error, &major, &minor) == False)
        throw Failure("the X server has no XTEST extension");
}

void Input::MoveTo(Point screen) const
{
    XTestFakeMotionEvent(*X, -1, screen.X, screen.Y, CurrentTime);
    X.Sync();
}

void Input::Press(unsigned button) const
{
    XTestFakeButtonEvent(*X, button, True, CurrentTime);
    X.Sync();
}

void Input::Release(unsigned button) const
{
    XTestFakeButtonEvent(*X, button, False, CurrentTime);
    X.Sync();
}

void Input::Click(unsigned button, int times, int delayMs) const
{
    for (int i = 0; i < times; ++i) {
        // The pause falls between clicks: 3 clicks at 100 ms sleep twice, 0.2 s in all.
        if (i > 0)
            Sleep(delayMs / 1000.0);
        Press(button);
        Release(button);
    }
}

void Input::ClickAt(Point screen, unsigned button, int times, int delayMs) const
{
    MoveTo(screen);
    Click(button, times, delayMs);
}

void Input::Key(const std::string& chord, int times, int delayMs) const
{
    const std::vector<KeyCode> codes = KeyCodes(*X, chord);
    for (int i = 0; i < times; ++i) {
        if (i > 0)
            Sleep(delayMs / 1000.0);
        SendKeys(X, codes, true);
        SendKeys(X, codes, false);
    }
}

void Input::KeyDown(const std::string& chord) const
{
    SendKeys(X, KeyCodes(*X, chord), true);
}

// Looks the chord up afresh and must be given the one KeyDown had; nothing here remembers what is
// held.
void Input::KeyUp(const std::string& chord) const
{
    SendKeys(X, KeyCodes(*X, chord), false);
}

void Input::Type(const std::string& text, int delayMs) const
{
    for (const char c : text) {
        // Where char is signed, bytes above 127 are negative and fail the first test, so UTF-8
        // text beyond ASCII is refused.
        if (c < ' ' || c > '~')
            throw Failure("cannot type the character " + std::to_string(static_cast<int>(c)));
        const KeySym symbol = c; // printable ASCII keysyms are the characters' codes
        const char* name = XKeysymToString(symbol);
        if (name == nullptr)
            throw Failure(std::string("no key for '") + c + "'");
        // The keysym's name is passed, not the character: "+" goes as "plus", which KeyCodes does
        // not take for a separator.
        Key(name);
        Sleep(delayMs / 1000.0);
    }
}

} // namespace xdriver
