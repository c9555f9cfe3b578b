// Launch feedback: a launcher that gives it (the desktop entry asks for it
// with StartupNotify=true) starts the program with DESKTOP_STARTUP_ID and
// shows it busy until the program ends that startup sequence, with the
// "remove" message of the startup-notification protocol on the root window.

#include "DesktopCases.h"

#include "Driver.h"
#include "PrivateDisplay.h"

#include <unistd.h>

#include <map>
#include <optional>

namespace desktop {

using namespace xdriver;

namespace {

// The startup-notification messages on the root window of DISPLAY, read on
// a connection of their own from the moment it is made: each message comes
// in client messages of 20 bytes each from its sender's window, the first of
// type _NET_STARTUP_INFO_BEGIN, the rest _NET_STARTUP_INFO, up to a NUL.
class StartupMessages {
public:
    StartupMessages() : FDisplay(XOpenDisplay(nullptr))
    {
        if (FDisplay == nullptr)
            throw Failure("cannot connect to the X server");
        FBegin = XInternAtom(FDisplay, "_NET_STARTUP_INFO_BEGIN", False);
        FMore = XInternAtom(FDisplay, "_NET_STARTUP_INFO", False);
        XSelectInput(FDisplay, DefaultRootWindow(FDisplay), PropertyChangeMask);
        XSync(FDisplay, False);
    }
    ~StartupMessages() { XCloseDisplay(FDisplay); }
    StartupMessages(const StartupMessages&) = delete;
    StartupMessages& operator=(const StartupMessages&) = delete;

    // The messages completed since the last call.
    std::vector<std::string> Take()
    {
        std::vector<std::string> complete;
        while (XPending(FDisplay) > 0) {
            XEvent event;
            XNextEvent(FDisplay, &event);
            const XClientMessageEvent& message = event.xclient;
            if (event.type != ClientMessage || message.format != 8 ||
                (message.message_type != FBegin && message.message_type != FMore))
                continue;
            std::string& text = FPending[message.window];
            if (message.message_type == FBegin)
                text.clear();
            for (const char byte : message.data.b) {
                if (byte == '\0') {
                    complete.push_back(text);
                    FPending.erase(message.window);
                    break;
                }
                text += byte;
            }
        }
        return complete;
    }

private:
    Display* FDisplay;
    Atom FBegin = 0, FMore = 0;
    std::map<Window, std::string> FPending;
};

// The ID of a "remove:" message, its value quoted or not, or nullopt for
// another kind of message.
std::optional<std::string> RemovedId(const std::string& message)
{
    const std::string kind = "remove:";
    if (message.rfind(kind, 0) != 0)
        return std::nullopt;
    const std::size_t key = message.find("ID=", kind.size());
    if (key == std::string::npos)
        return std::nullopt;
    std::string id;
    bool quoted = false;
    for (std::size_t i = key + 3; i < message.size(); ++i) {
        const char c = message[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == '\\' && i + 1 < message.size())
            id += message[++i];
        else if (c == ' ' && !quoted)
            break;
        else
            id += c;
    }
    return id;
}

} // namespace

// The program ends the startup sequence it was started in once its window
// is shown, and the desktop entry asks launchers for that feedback.
void StartupNotification(const Options& options)
{
    const PrivateDisplay display;
    const XConnection x;
    StartupMessages messages;
    const std::string id = "ca3-desktop-test-" + std::to_string(getpid()) + "_TIME0";
    const auto viewer = StartViewer(x, options, {"DESKTOP_STARTUP_ID=" + id});
    std::vector<std::string> seen;
    const bool removed = WaitFor(10, std::chrono::milliseconds(10), [&] {
        for (const std::string& message : messages.Take()) {
            seen.push_back(message);
            Say("on the root window: " + message);
            if (RemovedId(message) == id)
                return true;
        }
        return false;
    });
    if (!removed)
        throw Failure("no \"remove\" message for ID=" + id + " within 10 s of the window appearing (" +
                      std::to_string(seen.size()) + " other startup messages): a launcher would show the " +
                      "program busy until it gives up");
    viewer->CloseAndExpectSuccess();

    const std::string entry = options.Text("desktop-entry");
    const std::string notify = EntryValue(entry, "StartupNotify");
    Say(entry + ": StartupNotify=" + notify);
    if (notify != "true")
        throw Failure(entry + " does not ask for launch feedback (StartupNotify=" + notify + ")");
}

} // namespace desktop
