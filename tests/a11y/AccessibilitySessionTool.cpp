// Runs a command in a desktop session of its own for assistive technology:
// a private X server, a private D-Bus session bus, the accessibility bus and
// registry, and the status a screen reader sets; ends with the command's
// exit code, and everything it started ends with it, also should it be
// killed.
//
//   ca3_a11y_session [--screen WIDTHxHEIGHT] -- COMMAND [ARGUMENTS...]
//
// Its logs go to the current folder. It tells what it started on its first
// line: "display :N, session bus S, bus launcher L, command C, sockets in
// FOLDER"; the launcher leads the process group of the accessibility bus and
// the registry, and the folder of the buses' sockets is removed at the end
// (by whoever kills the session, if it is killed).

#include "AccessibilityStack.h"
#include "Driver.h"
#include "Options.h"
#include "PrivateDisplay.h"

#include <tuple>

using namespace xdriver;

int main(int argc, char** argv)
{
    int code = Failed;
    const int outcome = RunDriver("ca3_a11y_session", [&] {
        const Options options(argc, argv, {});
        DisplaySpec display;
        std::tie(display.Width, display.Height) = options.Size("screen", "1280x1024");
        if (options.Words().empty())
            throw Failure("usage: ca3_a11y_session [--screen WxH] -- COMMAND...");
        const PrivateDisplay server(display);
        const AccessibilityStack stack;
        ProcessSpec command = CommandOf(options); // in the environment where DISPLAY names the server now
        stack.Apply(command.Variables);
        Process process(command);
        Say("display " + server.Name() + ", session bus " + std::to_string(stack.SessionBusPid()) +
            ", bus launcher " + std::to_string(stack.LauncherPid()) + ", command " +
            std::to_string(process.Pid()) + ", sockets in " + stack.SocketFolder());
        code = ExitCodeOnceEnded(process);
    });
    return outcome == Passed ? code : outcome;
}
