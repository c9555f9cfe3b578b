#pragma once

// A headless weston of the driver's own, drawing with its pixman renderer,
// loaded with the compositor probe (inside/Probe.h), which tells what
// windows it puts on the screen, what they commit and the frames it gives
// them, gives keys through a seat of its own, records what a window's
// commits show and closes windows as a title bar's close button would.
// Its sockets (weston's and the probe's) are in a short runtime folder of
// its own under the temporary folder, removed when it ends; its log and the
// probe's lines are in the work folder. It ends with the driver, however the
// driver ends: SIGTERM, so that it removes its sockets and ends its own
// helper clients.

#include "Process.h"

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace xdriver {

// The time now in microseconds on CLOCK_MONOTONIC, the probe's clock.
std::uint64_t MonotonicMicroseconds();

// A line of the probe's, read.
struct ProbeEvent {
    enum class TKind { Mapped, Close, Key, Commit, Frame, Done, Other };
    TKind Kind = TKind::Other;
    pid_t Pid = 0;              // of the client
    std::uint32_t Surface = 0;  // its wl_surface's id, for a window's lines
    std::uint64_t Time = 0;     // microseconds on CLOCK_MONOTONIC; a key's press
    std::uint64_t Released = 0; // a key's release
    std::string Text;           // a window's app id; a key's code
    std::string Line;           // as written
};

struct KeyPress {
    std::uint64_t Pressed = 0, Released = 0; // as the compositor gave them, CLOCK_MONOTONIC
};

// A rectangle of a window's surface, in its surface coordinates.
struct SurfaceArea {
    int X = 0, Y = 0, Width = 0, Height = 0;
};
// All of any window.
constexpr SurfaceArea WholeSurface{0, 0, 1 << 15, 1 << 15};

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
    std::string SocketPath() const { return FRuntime + "/" + FSocket; }
    const std::string& RuntimeFolder() const { return FRuntime; }
    bool Running() const { return FServer->Running(); }

    // Makes a program started with these variables a client of this
    // compositor only: its socket and runtime directory, no X display.
    void Apply(Environment& environment) const;

    // The probe's lines so far, read.
    const std::vector<ProbeEvent>& Events() const;
    // The first line that starts with prefix, once the probe has written it;
    // nullopt after the bound, or once weston has ended.
    std::optional<std::string> WaitForLine(const std::string& prefix, double seconds) const;

    // A key (a Linux input event code, KEY_*) pressed and released on the
    // compositor's own keyboard, which goes to the window it has activated.
    KeyPress Key(std::uint32_t code) const;
    // Records each commit of the main window of process pid, the area of
    // it, into file (inside/CommitRecord.h, CommittedFrames.h reads it),
    // from its first commit on when it has no window yet: a client started
    // a moment ago.
    void Record(pid_t pid, const SurfaceArea& area, const std::string& file) const;
    // Ends the recording; the commits it recorded.
    std::uint32_t StopRecording(pid_t pid) const;

    // Asks the main window of every client on the screen to close.
    void CloseMainWindows() const;

    // Weston's own log and the probe's lines, for a report.
    std::string Logs() const;

private:
    std::string Command(const std::string& line) const;

    std::string FRuntime, FProbeLog, FProbeSocket, FLog, FOutput, FSocket;
    std::unique_ptr<Process> FServer;
    int FControl = -1;
    // The probe's log as read so far.
    mutable std::vector<ProbeEvent> FEvents;
    mutable std::string FUnread;
    mutable std::size_t FReadUpTo = 0;
};

} // namespace xdriver
