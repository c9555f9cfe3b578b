#pragma once

// A program started as a client of the driver's compositor (the real ca3,
// or the plain Qt program beside it), its output in the work folder, and
// its main window once the compositor has put it on the screen.

#include "Compositor.h"
#include "FrozenClock.h"
#include "Process.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace xdriver {

struct ClientSpec {
    std::string Program;
    std::vector<std::string> Arguments;
    std::string Name = "viewer";      // of its log files
    std::string Preload;              // a library preloaded into it, or empty
    Environment Extra;                // further variables, NAME=value
    std::optional<int> Processor;     // the one processor it runs on, if set
    std::optional<FrozenClock> Clock; // the real clock when unset
};

struct Client {
    std::string Name, Output, Errors;
    std::unique_ptr<Process> Program;

    pid_t Pid() const { return Program->Pid(); }
};

// Starts it as a native Wayland client of the compositor (QT_QPA_PLATFORM=wayland).
std::unique_ptr<Client> StartClient(const Compositor& compositor, const ClientSpec& spec);

// The line the probe wrote once its main window came on the screen; Failure
// when it does not come within the bound.
ProbeEvent WaitForMainWindow(const Compositor& compositor, const Client& client, double seconds);

// Waits until the client has committed nothing for quiet seconds, counted
// from its last commit or from since (a time on the compositor's clock, such
// as a key's), whichever came later; Failure when it goes on committing for
// the whole bound.
void WaitUntilQuiet(const Compositor& compositor, const Client& client, double quiet, double seconds,
                    std::uint64_t since = 0);
// The time of the client's last commit so far, 0 before its first.
std::uint64_t LastCommit(const Compositor& compositor, const Client& client);

// What the compositor, the probe and the client wrote, for a report.
std::string Logs(const Compositor& compositor, const Client& client);

} // namespace xdriver
