/*
 * Starts Xvfb as a child process, waits until it tells its display number on descriptor 3, and
 * puts that display into this process's environment. A ProcessSpec copies the environment when it
 * is made, so only specs made after this constructor carry the new DISPLAY.
 */
#include "PrivateDisplay.h"

#include "Driver.h"

#include <cstdlib>
#include <optional>

namespace xdriver {

namespace {

constexpr double StartBound = 20; // seconds

} // namespace

PrivateDisplay::PrivateDisplay(const DisplaySpec& spec)
{
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty())
        throw Skip("Xvfb is not installed (scripts/install-deps installs it)");
    ProcessSpec server;
    server.Program = xvfb;
    server.Arguments = {"-displayfd", "3", "-noreset", spec.KeyRepeat ? "r" : "-r"};
    if (spec.Network)
        server.Arguments.insert(server.Arguments.end(), {"-listen", "tcp", "-extension", "MIT-SHM"});
    else
        server.Arguments.insert(server.Arguments.end(), {"-nolisten", "tcp"});
    server.Arguments.insert(
        server.Arguments.end(),
        {"-screen", "0",
         std::to_string(spec.Width) + "x" + std::to_string(spec.Height) + "x" + std::to_string(spec.Depth)});
    server.Output = spec.Log.empty() ? "/dev/null" : spec.Log;
    server.Errors = server.Output;
    server.DeathSignal = SIGTERM;
    server.TellsOnDescriptor3 = true;
    FServer = std::make_unique<Process>(server);

    // Xvfb tells its display number once it accepts clients.
    const std::optional<std::string> number = FServer->ToldLine(StartBound);
    if (!number)
        throw Failure("Xvfb did not start (" + FServer->Describe() + ")" +
                      (spec.Log.empty() ? "" : "; its output is in " + spec.Log));
    FName = (spec.Network ? "127.0.0.1:" : ":") + *number;
    setenv("DISPLAY", FName.c_str(), 1); // NOLINT(concurrency-mt-unsafe): one thread
}

PrivateDisplay::~PrivateDisplay()
{
    FServer->Signal(SIGTERM);
    // Without this wait the Process destructor would send SIGKILL at once, before the server could
    // act on SIGTERM.
    if (!FServer->WaitForEnd(5))
        FServer->Kill();
}

} // namespace xdriver
