// Runs a command under an X server of its own and ends with the command's
// exit code; the server ends with it, and so does the command should this
// program be killed.
//
//   ca3_private_display [--screen WIDTHxHEIGHT] [--depth BITS] [--key-repeat] [--network] [--picom]
//                       -- COMMAND [ARGUMENTS...]
//
// With --network the server is one as over the network: the command reaches
// it through TCP, without shared memory. --depth gives its screen 16, 24 (the
// default) or 30 bits a pixel; with --picom a compositing manager composes
// the screen.
//
// It tells the server's display and process on its first line:
// "display :N, Xvfb process P, command process C".

#include "CompositingManager.h"
#include "Driver.h"
#include "Options.h"
#include "PrivateDisplay.h"
#include "XConnection.h"

#include <memory>
#include <tuple>

using namespace xdriver;

int main(int argc, char** argv)
{
    int code = Failed;
    const int outcome = RunDriver("ca3_private_display", [&] {
        const Options options(argc, argv, {"key-repeat", "network", "picom"});
        DisplaySpec display;
        std::tie(display.Width, display.Height) = options.Size("screen", "1280x1024");
        display.KeyRepeat = options.Has("key-repeat");
        display.Network = options.Has("network");
        display.Depth = static_cast<int>(options.Integer("depth", 24));
        if (options.Words().empty())
            throw Failure("usage: ca3_private_display [--screen WxH] [--depth BITS] [--key-repeat] "
                          "[--network] [--picom] "
                          "-- COMMAND...");
        const PrivateDisplay server(display);
        std::unique_ptr<XConnection> x;
        std::unique_ptr<CompositingManager> compositing;
        if (options.Has("picom")) {
            x = std::make_unique<XConnection>();
            compositing = std::make_unique<CompositingManager>(*x);
        }
        Process process(CommandOf(options)); // in the environment where DISPLAY names the server now
        Say("display " + server.Name() + ", Xvfb process " + std::to_string(server.Pid()) +
            ", command process " + std::to_string(process.Pid()));
        code = ExitCodeOnceEnded(process);
    });
    return outcome == Passed ? code : outcome;
}
