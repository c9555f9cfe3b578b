#pragma once

// A headless weston of the driver's own, loaded with the compositor probe
// (inside/CompositorProbe.cpp), which tells what windows it puts on the
// screen and closes them on request as a title bar's close button would. Its
// socket is in a runtime directory under the work folder, its log and the
// probe's lines beside it. It ends with the driver, however the driver ends: SIGTERM,
// so that it removes its socket and ends its own helper clients.

#include "Process.h"

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace xdriver {

class Compositor {
public:
    // Throws Failure when weston is not installed or does not start. Its
    // one output is width x height, or weston's own size where they are 0.
    explicit Compositor(const std::string& workDirectory = ".", int width = 0, int height = 0);
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    pid_t Pid() const { return FServer->Pid(); }
    const std::string& Socket() const { return FSocket; }
    bool Running() const { return FServer->Running(); }

    // Makes a program started with these variables a client of this
    // compositor only: its socket and runtime directory, no X display.
    void Apply(Environment& environment) const;

    // The probe's lines so far: "mapped PID APP_ID", "close PID APP_ID".
    std::vector<std::string> Lines() const;
    // The first line that starts with prefix, once the probe has written it;
    // nullopt after the bound, or once weston has ended.
    std::optional<std::string> WaitForLine(const std::string& prefix, double seconds) const;

    // Asks the main window of every client on the screen to close.
    void CloseMainWindows() const;

    // Weston's own log and the probe's lines, for a report.
    std::string Logs() const;

private:
    std::string FRuntime, FProbeLog, FLog, FOutput, FSocket;
    std::unique_ptr<Process> FServer;
};

} // namespace xdriver
