// Runs a command under an X server of its own and ends with the command's
// exit code; the server ends with it, and so does the command should this
// program be killed.
//
//   ca3_private_display [--screen WIDTHxHEIGHT] [--key-repeat] [--network] -- COMMAND [ARGUMENTS...]
//
// With --network the server is one as over the network: the command reaches
// it through TCP, without shared memory.
//
// It tells the server's display and process on its first line:
// "display :N, Xvfb process P, command process C".

#include "Driver.h"
#include "Options.h"
#include "PrivateDisplay.h"

#include <cstdio>

using namespace xdriver;

int main(int argc, char** argv)
{
    int code = Failed;
    const int outcome = RunDriver("ca3_private_display", [&] {
        const Options options(argc, argv, {"key-repeat", "network"});
        DisplaySpec display;
        const std::string screen = options.Text("screen", "1280x1024");
        if (std::sscanf(screen.c_str(), "%dx%d", &display.Width, &display.Height) != 2)
            throw Failure("--screen takes WIDTHxHEIGHT, not " + screen);
        display.KeyRepeat = options.Has("key-repeat");
        display.Network = options.Has("network");
        if (options.Words().empty())
            throw Failure(
                "usage: ca3_private_display [--screen WxH] [--key-repeat] [--network] -- COMMAND...");
        const PrivateDisplay server(display);
        ProcessSpec command;
        command.Program = options.Words().front();
        if (command.Program.find('/') == std::string::npos)
            command.Program = FindOnPath(command.Program);
        command.Arguments.assign(options.Words().begin() + 1, options.Words().end());
        command.Variables = CurrentEnvironment(); // DISPLAY names the server now
        Process process(command);
        Say("display " + server.Name() + ", Xvfb process " + std::to_string(server.Pid()) +
            ", command process " + std::to_string(process.Pid()));
        while (process.Running())
            Sleep(0.01);
        code = process.ExitCode() < 0 ? Failed : process.ExitCode();
    });
    return outcome == Passed ? code : outcome;
}
