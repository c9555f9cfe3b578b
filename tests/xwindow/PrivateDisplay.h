#pragma once

#include "Process.h"

#include <memory>
#include <string>

namespace xdriver {

struct DisplaySpec {
    int Width = 1280;
    int Height = 1024;
    int Depth = 24; // bits a pixel: 16, 24 or 30
    // Off by default: on a busy machine a key's release may come late, and
    // a repeating key would then start runs nobody asked for.
    bool KeyRepeat = false;
    // A display as one over the network is: clients reach it through TCP,
    // and it offers no shared memory (MIT-SHM).
    bool Network = false;
    std::string Log; // Xvfb's output, or empty for none
};

// An X server of the driver's own (Xvfb), on a display number it picks
// itself so that drivers can run side by side, with no window manager. It
// does not reset when its last client leaves (a client connecting during a
// reset may be turned away). While it lives, DISPLAY names it, for this
// process and every program it starts. It ends with the driver, however
// the driver ends: SIGTERM lets it remove its lock file and socket.
class PrivateDisplay {
public:
    explicit PrivateDisplay(const DisplaySpec& spec = {});
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    const std::string& Name() const { return FName; } // ":N", or "127.0.0.1:N" over the network
    pid_t Pid() const { return FServer->Pid(); }

private:
    std::unique_ptr<Process> FServer;
    std::string FName;
};

} // namespace xdriver
