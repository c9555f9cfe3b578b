// A weston module for the Wayland end-to-end test, standing in for what a
// desktop does with a window: it writes a line for each desktop window once
// the window is on screen, with the app id the client gave it, and when
// weston gets SIGUSR1 it asks each client's main window (the first desktop
// window it put on screen) to close, as the close button in its title bar
// would.
//
//   weston --modules=/path/to/ca3_compositor_probe.so ...
//
// The lines go to the file CA3_COMPOSITOR_PROBE_LOG names:
//   mapped PID APP_ID
//   close PID APP_ID

extern "C" {
#include <libweston-desktop/libweston-desktop.h>
#include <libweston/libweston.h>
}

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

namespace {

constexpr int ScanMilliseconds = 20;

struct TProbe {
    weston_compositor* Compositor = nullptr;
    wl_event_source* Timer = nullptr;
    std::FILE* Log = nullptr;
    std::set<const weston_surface*> Reported;
    std::map<const weston_desktop_client*, const weston_surface*> MainWindows;
};

TProbe Probe;

void Write(const char* what, weston_desktop_surface* surface)
{
    const char* appId = weston_desktop_surface_get_app_id(surface);
    std::fprintf(Probe.Log, "%s %ld %s\n", what, static_cast<long>(weston_desktop_surface_get_pid(surface)),
                 appId != nullptr ? appId : "");
    std::fflush(Probe.Log);
}

// The desktop windows with a view in some layer, each once.
std::vector<weston_desktop_surface*> DesktopWindows()
{
    std::vector<weston_desktop_surface*> windows;
    std::set<weston_surface*> seen;
    weston_layer* layer = nullptr;
    wl_list_for_each(layer, &Probe.Compositor->layer_list, link)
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
    std::erase_if(Probe.Reported, [&](const weston_surface* surface) { return !shown.contains(surface); });
    std::erase_if(Probe.MainWindows, [&](const auto& entry) { return !shown.contains(entry.second); });
}

int Scan(void* /*data*/)
{
    const std::vector<weston_desktop_surface*> windows = DesktopWindows();
    Forget(windows);
    for (weston_desktop_surface* window : windows) {
        weston_surface* surface = weston_desktop_surface_get_surface(window);
        if (!weston_surface_is_mapped(surface) || !Probe.Reported.insert(surface).second)
            continue;
        Probe.MainWindows.emplace(weston_desktop_surface_get_client(window), surface);
        Write("mapped", window);
    }
    wl_event_source_timer_update(Probe.Timer, ScanMilliseconds);
    return 0;
}

int CloseAll(int /*signal*/, void* /*data*/)
{
    for (weston_desktop_surface* window : DesktopWindows()) {
        const auto main = Probe.MainWindows.find(weston_desktop_surface_get_client(window));
        if (main == Probe.MainWindows.end() || main->second != weston_desktop_surface_get_surface(window))
            continue;
        Write("close", window);
        weston_desktop_surface_close(window);
    }
    return 0;
}

} // namespace

extern "C" WL_EXPORT int wet_module_init(weston_compositor* compositor, int* /*argc*/, char* /*argv*/[])
{
    const char* logPath = std::getenv("CA3_COMPOSITOR_PROBE_LOG");
    if (logPath == nullptr) {
        weston_log("ca3 compositor probe: CA3_COMPOSITOR_PROBE_LOG is not set\n");
        return -1;
    }
    Probe.Log = std::fopen(logPath, "w");
    if (Probe.Log == nullptr) {
        weston_log("ca3 compositor probe: cannot write %s\n", logPath);
        return -1;
    }
    Probe.Compositor = compositor;
    wl_event_loop* loop = wl_display_get_event_loop(compositor->wl_display);
    Probe.Timer = wl_event_loop_add_timer(loop, Scan, nullptr);
    wl_event_source_timer_update(Probe.Timer, ScanMilliseconds);
    wl_event_loop_add_signal(loop, SIGUSR1, CloseAll, nullptr);
    return 0;
}
