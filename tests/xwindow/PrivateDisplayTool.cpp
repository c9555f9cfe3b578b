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

#include <tuple>

using namespace xdriver;

int main(int argc, char** argv)
{
    int code = Failed;
    const int outcome = RunDriver("ca3_private_display", [&] {
        const Options options(argc, argv, {"key-repeat", "network"});
        DisplaySpec display;
        std::tie(display.Width, display.Height) = options.Size("screen", "1280x1024");
        display.KeyRepeat = options.Has("key-repeat");
        display.Network = options.Has("network");
        if (options.Words().empty())
            throw Failure(
                "usage: ca3_private_display [--screen WxH] [--key-repeat] [--network] -- COMMAND...");
        const PrivateDisplay server(display);
        Process process(CommandOf(options)); // in the environment where DISPLAY names the server now
        Say("display " + server.Name() + ", Xvfb process " + std::to_string(server.Pid()) +
            ", command process " + std::to_string(process.Pid()));
        code = ExitCodeOnceEnded(process);
    });
    return outcome == Passed ? code : outcome;
}
