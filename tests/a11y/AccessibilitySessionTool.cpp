// Runs a command in a desktop session of its own for assistive technology:
// a private X server, a private D-Bus session bus, the accessibility bus and
// registry, and the status a screen reader sets; ends with the command's
// exit code, and everything it started ends with it, also should it be
// killed.
//
//   ca3_a11y_session [--screen WIDTHxHEIGHT] [--screen-reader] -- COMMAND [ARGUMENTS...]
//
// With --screen-reader a window manager (openbox) runs on the display and
// Orca listens, its speech in screen-reader/orca-debug.log (ScreenReader).
// Its logs go to the current folder. It tells what it started on its first
// line: "display :N, session bus S, bus launcher L, command C, sockets in
// FOLDER", with ", orca O, speech-dispatcher D" before the sockets when a
// screen reader runs; the launcher leads the process group of the
// accessibility bus and the registry, O and D lead those of Orca and of
// speech-dispatcher, and the folder of the buses' sockets is removed at the
// end (by whoever kills the session, if it is killed).

#include "AccessibilityStack.h"
#include "Driver.h"
#include "Options.h"
#include "PrivateDisplay.h"
#include "ScreenReader.h"
#include "WindowManager.h"
#include "XConnection.h"

#include <memory>
#include <tuple>

using namespace xdriver;

int main(int argc, char** argv)
{
    int code = Failed;
    const int outcome = RunDriver("ca3_a11y_session", [&] {
        const Options options(argc, argv, {"screen-reader"});
        DisplaySpec display;
        std::tie(display.Width, display.Height) = options.Size("screen", "1280x1024");
        if (options.Words().empty())
            throw Failure("usage: ca3_a11y_session [--screen WxH] [--screen-reader] -- COMMAND...");
        const PrivateDisplay server(display);
        std::unique_ptr<XConnection> x;
        std::unique_ptr<WindowManager> manager;
        if (options.Has("screen-reader")) {
            x = std::make_unique<XConnection>();
            manager = std::make_unique<WindowManager>(*x);
        }
        const AccessibilityStack stack;
        std::unique_ptr<ScreenReader> reader;
        std::string readerPids;
        if (options.Has("screen-reader")) {
            reader = std::make_unique<ScreenReader>(stack);
            readerPids = ", orca " + std::to_string(reader->OrcaGroup()) + ", speech-dispatcher " +
                         std::to_string(reader->SpeechDispatcherGroup());
        }
        ProcessSpec command = CommandOf(options); // in the environment where DISPLAY names the server now
        stack.Apply(command.Variables);
        Process process(command);
        Say("display " + server.Name() + ", session bus " + std::to_string(stack.SessionBusPid()) +
            ", bus launcher " + std::to_string(stack.LauncherPid()) + ", command " +
            std::to_string(process.Pid()) + readerPids + ", sockets in " + stack.SocketFolder());
        code = ExitCodeOnceEnded(process);
    });
    return outcome == Passed ? code : outcome;
}
