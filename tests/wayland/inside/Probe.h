#pragma once

// The parts of the compositor probe (a weston module of the Wayland driver)
// and what they share. The probe writes what happens, one line each, to
// the file CA3_COMPOSITOR_PROBE_LOG names, times in microseconds on
// CLOCK_MONOTONIC, SURFACE the wl_surface's id in its client:
//   mapped PID SURFACE APP_ID    a client's desktop window came on the screen
//   close PID APP_ID             its main window was asked to close
//   key CODE PRESSED RELEASED    a key went through the probe's seat
//   commit PID SURFACE T         a desktop window committed
//   frame PID SURFACE T          it asked for a frame callback
//   done PID SURFACE T           the compositor sent a frame callback's done
// and takes commands on the socket CA3_COMPOSITOR_PROBE_SOCKET names
// (ProbeControl.cpp).

extern "C" {
#include <libweston-desktop/libweston-desktop.h>
#include <libweston/libweston.h>
}

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace probe {

extern weston_compositor* Compositor;

// The time now, in microseconds on CLOCK_MONOTONIC.
std::uint64_t Now();
// A line to the log, written at once.
void Log(const std::string& line);

// The main window of the client of that process id, the first desktop
// window it put on the screen; nullptr when it has none there.
weston_surface* MainWindow(pid_t pid);
// Asks every client's main window to close; how many were asked.
int CloseMainWindows();

// The probe's own seat, with a keyboard.
bool StartSeat();
void StopSeat();
// Presses and releases a key (a Linux input event code) through the seat,
// as a keyboard would; the times of the press and the release.
std::pair<std::uint64_t, std::uint64_t> Key(std::uint32_t code);

// Watches every client's requests and the compositor's events for the
// commits and frame callbacks of desktop windows.
void StartWatching();
// Records the commits of the main window of a client into a file
// (CommitRecord.h): the area x, y, width x height of it, in surface
// coordinates; from its first commit on when it has no window yet. An
// error's text, or empty.
std::string Record(pid_t pid, const std::string& file, int x, int y, int width, int height);
// Ends the recording of a client's window; the commits it recorded.
std::uint32_t StopRecording(pid_t pid);
void StopWatching();

// The command socket.
bool StartControl(const char* path);
void StopControl();

// The process id of a surface's client; 0 once the client has destroyed it.
pid_t ClientPid(const weston_surface* surface);

} // namespace probe
