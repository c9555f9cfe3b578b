#include "PrivateDisplay.h"

#include "Driver.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace xdriver {

namespace {

constexpr double StartBound = 20; // seconds

} // namespace

PrivateDisplay::PrivateDisplay(const DisplaySpec& spec)
{
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty())
        throw Skip("Xvfb is not installed (scripts/install-deps installs it)");
    int number[2];
    if (pipe2(number, O_CLOEXEC) != 0)
        throw Failure(std::string("pipe: ") + std::strerror(errno));

    ProcessSpec server;
    server.Program = xvfb;
    server.Arguments = {"-displayfd", "3", "-noreset", spec.KeyRepeat ? "r" : "-r"};
    if (spec.Network)
        server.Arguments.insert(server.Arguments.end(), {"-listen", "tcp", "-extension", "MIT-SHM"});
    else
        server.Arguments.insert(server.Arguments.end(), {"-nolisten", "tcp"});
    server.Arguments.insert(
        server.Arguments.end(),
        {"-screen", "0", std::to_string(spec.Width) + "x" + std::to_string(spec.Height) + "x24"});
    server.Output = spec.Log.empty() ? "/dev/null" : spec.Log;
    server.Errors = server.Output;
    server.DeathSignal = SIGTERM;
    server.ThirdDescriptor = number[1];
    try {
        FServer = std::make_unique<Process>(server);
    } catch (...) {
        close(number[0]);
        close(number[1]);
        throw;
    }
    close(number[1]);

    // Xvfb writes its display number once it accepts clients.
    std::string text;
    const bool told = WaitFor(StartBound, std::chrono::milliseconds(5), [&] {
        pollfd readable{number[0], POLLIN, 0};
        if (poll(&readable, 1, 0) > 0) {
            char buffer[32];
            const ssize_t count = read(number[0], buffer, sizeof buffer);
            if (count > 0)
                text.append(buffer, static_cast<std::size_t>(count));
        }
        return text.find('\n') != std::string::npos || !FServer->Running();
    });
    close(number[0]);
    if (!told || text.find('\n') == std::string::npos)
        throw Failure("Xvfb did not start (" + FServer->Describe() + ")" +
                      (spec.Log.empty() ? "" : "; its output is in " + spec.Log));
    FName = (spec.Network ? "127.0.0.1:" : ":") + text.substr(0, text.find('\n'));
    setenv("DISPLAY", FName.c_str(), 1); // NOLINT(concurrency-mt-unsafe): one thread
}

PrivateDisplay::~PrivateDisplay()
{
    FServer->Signal(SIGTERM);
    if (!FServer->WaitForEnd(5))
        FServer->Kill();
}

} // namespace xdriver
