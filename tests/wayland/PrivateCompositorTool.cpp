// Runs a command as a client of a headless weston of its own (Compositor.h)
// and ends with the command's exit code; weston ends with it, and so does the
// command should this program be killed. Weston's log goes to the current
// folder.
//
//   ca3_private_compositor [--screen WIDTHxHEIGHT] -- COMMAND [ARGUMENTS...]
//
// It tells the compositor and the command on its first line:
// "socket PATH, weston process P, command process C".

#include "Compositor.h"
#include "Driver.h"
#include "Options.h"

using namespace xdriver;

int main(int argc, char** argv)
{
    int code = Failed;
    const int outcome = RunDriver("ca3_private_compositor", [&] {
        const Options options(argc, argv, {});
        if (options.Words().empty())
            throw Failure("usage: ca3_private_compositor [--screen WxH] -- COMMAND...");
        const auto [width, height] = options.Size("screen", "0x0");
        const Compositor compositor(".", width, height);
        ProcessSpec command = CommandOf(options);
        compositor.Apply(command.Variables);
        Process process(command);
        Say("socket " + compositor.SocketPath() + ", weston process " + std::to_string(compositor.Pid()) +
            ", command process " + std::to_string(process.Pid()));
        code = ExitCodeOnceEnded(process);
    });
    return outcome == Passed ? code : outcome;
}
