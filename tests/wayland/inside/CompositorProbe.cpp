// A weston module for the Wayland driver, standing in for what a desktop
// and its user do with a window (Probe.h tells the whole of it): it writes a
// line for each desktop window once the window is on screen, with the app
// id the client gave it, and asks each client's main window (the first
// desktop window it put on screen) to close on request, as the close button
// in its title bar would. Its other parts give keys through a seat of its
// own (ProbeSeat.cpp), tell every commit and frame callback of a desktop
// window and record what commits show (ProbeSurfaces.cpp), and take the
// driver's commands (ProbeControl.cpp).
//
//   CA3_COMPOSITOR_PROBE_LOG=FILE CA3_COMPOSITOR_PROBE_SOCKET=PATH
//     weston --modules=/path/to/ca3_compositor_probe.so ...

#include "Probe.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

namespace probe {

weston_compositor* Compositor = nullptr;

namespace {

constexpr int ScanMilliseconds = 20;

wl_event_source* Timer = nullptr;
std::FILE* LogFile = nullptr;
std::set<const weston_surface*> Reported;
std::map<const weston_desktop_client*, weston_surface*> MainWindows;
wl_listener CompositorDestroyed;

void Write(const char* what, weston_desktop_surface* window, bool withSurface)
{
    const char* appId = weston_desktop_surface_get_app_id(window);
    std::string line = std::string(what) + " " + std::to_string(weston_desktop_surface_get_pid(window));
    if (withSurface)
        line +=
            " " + std::to_string(wl_resource_get_id(weston_desktop_surface_get_surface(window)->resource));
    Log(line + " " + (appId != nullptr ? appId : ""));
}

// The desktop windows with a view in some layer, each once.
std::vector<weston_desktop_surface*> DesktopWindows()
{
    std::vector<weston_desktop_surface*> windows;
    std::set<weston_surface*> seen;
    weston_layer* layer = nullptr;
    wl_list_for_each(layer, &Compositor->layer_list, link)
    {
        weston_view* view = nullptr;
        wl_list_for_each(view, &layer->view_list.link, layer_link.link)
        {
            weston_surface* surface = view->surface;
            if (!weston_surface_is_desktop_surface(surface) || !seen.insert(surface).second)
                continue;
            windows.push_back(weston_surface_get_desktop_surface(surface));
        }
    }
    return windows;
}

// Forgets the windows that are no longer on the screen: a client's and a
// surface's memory is used again for later ones, which must not pass for them.
void Forget(const std::vector<weston_desktop_surface*>& windows)
{
    std::set<const weston_surface*> shown;
    for (weston_desktop_surface* window : windows)
        shown.insert(weston_desktop_surface_get_surface(window));
    std::erase_if(Reported, [&](const weston_surface* surface) { return !shown.contains(surface); });
    std::erase_if(MainWindows, [&](const auto& entry) { return !shown.contains(entry.second); });
}

int Scan(void* /*data*/)
{
    const std::vector<weston_desktop_surface*> windows = DesktopWindows();
    Forget(windows);
    for (weston_desktop_surface* window : windows) {
        weston_surface* surface = weston_desktop_surface_get_surface(window);
        if (!weston_surface_is_mapped(surface) || !Reported.insert(surface).second)
            continue;
        MainWindows.emplace(weston_desktop_surface_get_client(window), surface);
        Write("mapped", window, true);
    }
    wl_event_source_timer_update(Timer, ScanMilliseconds);
    return 0;
}

void Stop(wl_listener* /*listener*/, void* /*data*/)
{
    StopControl();
    StopWatching();
    StopSeat();
    if (LogFile != nullptr)
        std::fclose(LogFile);
    LogFile = nullptr;
}

} // namespace

std::uint64_t Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000U +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000U;
}

void Log(const std::string& line)
{
    if (LogFile == nullptr)
        return;
    std::fputs((line + "\n").c_str(), LogFile);
    std::fflush(LogFile);
}

pid_t ClientPid(const weston_surface* surface)
{
    // A window that its client has destroyed can stay on the screen a while
    // with no resource, as the shell fades it out.
    pid_t pid = 0;
    if (surface->resource != nullptr)
        wl_client_get_credentials(wl_resource_get_client(surface->resource), &pid, nullptr, nullptr);
    return pid;
}

weston_surface* MainWindow(pid_t pid)
{
    for (const auto& [client, surface] : MainWindows)
        if (ClientPid(surface) == pid)
            return surface;
    return nullptr;
}

int CloseMainWindows()
{
    int closed = 0;
    for (weston_desktop_surface* window : DesktopWindows()) {
        const auto main = MainWindows.find(weston_desktop_surface_get_client(window));
        if (main == MainWindows.end() || main->second != weston_desktop_surface_get_surface(window))
            continue;
        Write("close", window, false);
        weston_desktop_surface_close(window);
        ++closed;
    }
    return closed;
}

} // namespace probe

extern "C" WL_EXPORT int wet_module_init(weston_compositor* compositor, int* /*argc*/, char* /*argv*/[])
{
    using namespace probe;
    const char* logPath = std::getenv("CA3_COMPOSITOR_PROBE_LOG");
    const char* socketPath = std::getenv("CA3_COMPOSITOR_PROBE_SOCKET");
    if (logPath == nullptr || socketPath == nullptr) {
        weston_log(
            "ca3 compositor probe: CA3_COMPOSITOR_PROBE_LOG and CA3_COMPOSITOR_PROBE_SOCKET must be set\n");
        return -1;
    }
    LogFile = std::fopen(logPath, "w");
    if (LogFile == nullptr) {
        weston_log("ca3 compositor probe: cannot write %s\n", logPath);
        return -1;
    }
    Compositor = compositor;
    if (!StartSeat() || !StartControl(socketPath)) {
        Stop(nullptr, nullptr);
        return -1;
    }
    StartWatching();
    CompositorDestroyed.notify = Stop;
    wl_signal_add(&compositor->destroy_signal, &CompositorDestroyed);
    wl_event_loop* loop = wl_display_get_event_loop(compositor->wl_display);
    Timer = wl_event_loop_add_timer(loop, Scan, nullptr);
    wl_event_source_timer_update(Timer, ScanMilliseconds);
    return 0;
}
