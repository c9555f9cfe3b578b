// Runs a command as a client of a headless weston of its own (Compositor.h)
// and ends with the command's exit code; weston ends with it, and so does the
// command should this program be killed. Weston's log goes to the current
// folder.
//
//   ca3_private_compositor [--screen WIDTHxHEIGHT] -- COMMAND [ARGUMENTS...]
//
// It tells the compositor and the command on its first line:
// "socket NAME, weston process P, command process C".

#include "Compositor.h"
#include "Driver.h"
#include "Options.h"

#include <cstdio>

using namespace xdriver;

int main(int argc, char** argv)
{
    int code = Failed;
    const int outcome = RunDriver("ca3_private_compositor", [&] {
        const Options options(argc, argv, {});
        if (options.Words().empty())
            throw Failure("usage: ca3_private_compositor [--screen WxH] -- COMMAND...");
        int width = 0, height = 0;
        if (options.Has("screen") &&
            std::sscanf(options.Text("screen").c_str(), "%dx%d", &width, &height) != 2)
            throw Failure("--screen takes WIDTHxHEIGHT, not " + options.Text("screen"));
        const Compositor compositor(".", width, height);
        ProcessSpec command;
        command.Program = options.Words().front();
        if (command.Program.find('/') == std::string::npos)
            command.Program = FindOnPath(command.Program);
        command.Arguments.assign(options.Words().begin() + 1, options.Words().end());
        compositor.Apply(command.Variables);
        Process process(command);
        Say("socket " + compositor.Socket() + ", weston process " + std::to_string(compositor.Pid()) +
            ", command process " + std::to_string(process.Pid()));
        while (process.Running())
            Sleep(0.01);
        code = process.ExitCode() < 0 ? Failed : process.ExitCode();
    });
    return outcome == Passed ? code : outcome;
}
