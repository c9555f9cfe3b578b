#pragma once

// The Linux accessibility stack of a driver's own, as a desktop session has
// it: a private D-Bus session bus, the accessibility bus that
// at-spi-bus-launcher starts beside it with the AT-SPI registry on it, and
// the status a screen reader sets on the session bus (org.a11y.Status
// IsEnabled and ScreenReaderEnabled), so that the programs started with
// Apply()'s variables take part. It needs DISPLAY: the launcher tells the X
// server too where the accessibility bus is.
//
// Nothing of it outlives the driver, however the driver ends: the session
// bus and the launcher are told of the driver's death (SIGTERM), the
// launcher then ends its accessibility bus, and the registry ends with that
// bus. The launcher leads a process group of its own, which the bus and the
// registry join; the destructor ends that whole group.

#include "Process.h"

#include <memory>
#include <string>

namespace xdriver {

class AccessibilityStack {
public:
    // Its logs and its configuration go to folder, the buses' sockets to a
    // folder of their own under the temporary folder (a socket's path is
    // short). Throws Failure when a part does not start.
    explicit AccessibilityStack(const std::string& folder = ".");
    ~AccessibilityStack();
    AccessibilityStack(const AccessibilityStack&) = delete;
    AccessibilityStack& operator=(const AccessibilityStack&) = delete;

    const std::string& SessionBus() const { return FSessionAddress; }
    const std::string& AccessibilityBus() const { return FAccessibilityAddress; }
    pid_t SessionBusPid() const { return FSessionBus->Pid(); }
    pid_t LauncherPid() const { return FLauncher->Pid(); } // and its process group
    const std::string& SocketFolder() const { return FSockets; }

    // Puts a program on the session bus.
    void Apply(Environment& environment) const;

private:
    void Start();
    void Stop() noexcept;
    std::string SendOnSessionBus(const std::vector<std::string>& arguments) const;

    std::string FFolder;
    std::string FSockets; // a folder of its own, removed at the end
    std::unique_ptr<Process> FSessionBus;
    std::string FSessionAddress;
    std::unique_ptr<Process> FLauncher;
    std::string FAccessibilityAddress;
};

// The processes of a process group, as /proc lists them (ended ones not yet
// reaped are left out).
std::vector<pid_t> ProcessGroupMembers(pid_t group);

} // namespace xdriver
