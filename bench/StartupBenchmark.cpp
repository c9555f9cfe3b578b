// Start-up time and peak memory of the viewer, side by side with a floor (a
// plain Qt Widgets program that shows an empty window of the same size).
//
//   ca3_startup_bench [--runs N] [--no-run] [--time-check] [--show-output] CA3 [EMPTY_WINDOW]
//
// Needs an X server in DISPLAY with no window manager (scripts/run-benchmarks
// starts a private Xvfb). Each start:
//   1. SubstructureNotify is selected on the root window; the program is
//      forked and the child, just before exec, sends its clock to the bench
//      and runs the program with an environment of only DISPLAY and
//      QT_QPA_PLATFORM=xcb.
//   2. start-up: exec to the MapNotify of a new top-level window.
//   3. first frame: exec until row 500 of the client area, read back with
//      XGetImage, is all background, RGB(193, 182, 134).
//   4. the viewer only: a click on Run (xdotool, client position 583, 76);
//      the run is complete when row 500 has no background pixel left and has
//      stayed the same for 200 ms. The figure is the time from the first read
//      of row 0 drawn to the first read of row 500 drawn.
//   5. the window is asked to close (a WM_DELETE_WINDOW client message); the
//      program must exit with code 0, and wait4's ru_maxrss is its peak
//      resident set size.
// The two programs take turns, after one start of each that is not counted.
// --no-run leaves out step 4, for the start-up share of the peak memory.
// --time-check starts each program once more under /usr/bin/time -v and shows
// its "Maximum resident set size" beside wait4's figure.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int ClientWidth = 651;
constexpr int PictureWidth = 500;
constexpr int LastRow = 500;
constexpr int RunButtonX = 528 + 55;
constexpr int RunButtonY = 64 + 12;
constexpr unsigned long BackgroundRed = 193, BackgroundGreen = 182, BackgroundBlue = 134;
constexpr auto StepTimeout = 20s;
constexpr auto StableFor = 200ms;
constexpr auto PollInterval = 2ms;

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// X errors (a window that went away while being read) are not fatal here.
int IgnoreXError(Display* /*display*/, XErrorEvent* /*event*/)
{
    return 0;
}

// One started program: its process, and its resources once it has ended.
class Child {
public:
    pid_t Pid = -1;
    bool Ended = false;
    int ExitStatus = 0;
    rusage Usage{};

    // Reaps the process if it has ended; true once it has.
    bool Poll()
    {
        if (Ended)
            return true;
        const pid_t result = wait4(Pid, &ExitStatus, WNOHANG, &Usage);
        if (result == Pid)
            Ended = true;
        return Ended;
    }

    bool WaitUntil(Clock::time_point deadline)
    {
        while (!Poll()) {
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    void Kill()
    {
        if (!Poll()) {
            kill(Pid, SIGKILL);
            WaitUntil(Clock::now() + 5s);
        }
    }

    std::string Describe() const
    {
        if (WIFEXITED(ExitStatus))
            return "exit code " + std::to_string(WEXITSTATUS(ExitStatus));
        if (WIFSIGNALED(ExitStatus))
            return "signal " + std::to_string(WTERMSIG(ExitStatus));
        return "status " + std::to_string(ExitStatus);
    }
};

struct Outcome {
    std::string Error; // empty when every step succeeded
    double StartupMs = 0;
    double FirstFrameMs = 0;
    double RunMs = -1; // the viewer only
    double CloseMs = 0;
    long PeakRssKiB = 0;
};

class Bench {
public:
    explicit Bench(Display* display) : X(display), Root(DefaultRootWindow(display))
    {
        WmProtocols = XInternAtom(X, "WM_PROTOCOLS", False);
        WmDeleteWindow = XInternAtom(X, "WM_DELETE_WINDOW", False);
        XSelectInput(X, Root, SubstructureNotifyMask);
        XSync(X, True);
        if (const char* name = std::getenv("DISPLAY"))
            DisplayName = name;
    }

    // Starts argv[0] (with argv) and measures it; withRun clicks Run and
    // waits for the picture before closing.
    Outcome Measure(const std::vector<std::string>& command, bool withRun, bool showOutput)
    {
        Outcome outcome;
        XSync(X, True); // nothing left over from the program before

        const std::string displayVariable = "DISPLAY=" + DisplayName;
        const std::string platformVariable = "QT_QPA_PLATFORM=xcb";
        std::vector<char*> environment{const_cast<char*>(displayVariable.c_str()),
                                       const_cast<char*>(platformVariable.c_str()), nullptr};
        std::vector<char*> arguments;
        for (const std::string& argument : command)
            arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);

        int clockPipe[2];
        if (pipe(clockPipe) != 0) {
            outcome.Error = std::string("pipe: ") + std::strerror(errno);
            return outcome;
        }
        Child child;
        child.Pid = fork();
        if (child.Pid < 0) {
            outcome.Error = std::string("fork: ") + std::strerror(errno);
            return outcome;
        }
        if (child.Pid == 0) {
            // Only async-signal-safe calls from here to the exec.
            close(clockPipe[0]);
            if (!showOutput) {
                const int null = open("/dev/null", O_WRONLY);
                if (null >= 0) {
                    dup2(null, STDOUT_FILENO);
                    dup2(null, STDERR_FILENO);
                    close(null);
                }
            }
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            if (write(clockPipe[1], &now, sizeof now) != static_cast<ssize_t>(sizeof now))
                _exit(126);
            close(clockPipe[1]);
            execve(arguments[0], arguments.data(), environment.data());
            _exit(127);
        }
        close(clockPipe[1]);
        timespec execClock{};
        const ssize_t got = read(clockPipe[0], &execClock, sizeof execClock);
        close(clockPipe[0]);
        if (got != static_cast<ssize_t>(sizeof execClock)) {
            child.Kill();
            outcome.Error = "the child did not report its clock";
            return outcome;
        }
        // steady_clock is CLOCK_MONOTONIC on Linux.
        const Clock::time_point execTime{std::chrono::duration_cast<Clock::duration>(
            std::chrono::seconds(execClock.tv_sec) + std::chrono::nanoseconds(execClock.tv_nsec))};

        const auto fail = [&](const std::string& what) {
            child.Kill();
            outcome.Error = what;
            return outcome;
        };

        // 2. The map of a new top-level window.
        const std::optional<Window> window = WaitForMap(child, execTime + StepTimeout);
        if (!window)
            return fail(child.Ended ? "ended before a window was mapped (" + child.Describe() + ")"
                                    : "no window mapped");
        outcome.StartupMs = Milliseconds(Clock::now() - execTime);

        XWindowAttributes attributes{};
        if (XGetWindowAttributes(X, *window, &attributes) == 0 || attributes.visual == nullptr)
            return fail("cannot read the window's attributes");
        if (attributes.width != ClientWidth)
            return fail("the window is " + std::to_string(attributes.width) + " pixels wide, not " +
                        std::to_string(ClientWidth));
        Visual& visual = *attributes.visual;
        const unsigned long background = Pixel(visual.red_mask, BackgroundRed) |
                                         Pixel(visual.green_mask, BackgroundGreen) |
                                         Pixel(visual.blue_mask, BackgroundBlue);
        const unsigned long colourMask = visual.red_mask | visual.green_mask | visual.blue_mask;

        // 3. The first frame: the last row shows the background.
        std::vector<unsigned long> row;
        const auto deadline = Clock::now() + StepTimeout;
        for (;;) {
            if (ReadRow(*window, LastRow, colourMask, row) &&
                std::all_of(row.begin(), row.end(), [&](unsigned long p) { return p == background; }))
                break;
            if (child.Poll())
                return fail("ended before its first frame (" + child.Describe() + ")");
            if (Clock::now() >= deadline)
                return fail("no first frame");
            std::this_thread::sleep_for(PollInterval);
        }
        outcome.FirstFrameMs = Milliseconds(Clock::now() - execTime);

        // 4. A run, started with a click on Run. The click takes xdotool
        // longer than the run itself, so the run is timed on the picture: from
        // the first read of row 0 with no background pixel left to the first
        // such read of row 500.
        if (withRun) {
            int x = 0, y = 0;
            Window under = 0;
            XTranslateCoordinates(X, *window, Root, RunButtonX, RunButtonY, &x, &y, &under);
            const pid_t clicker = StartClick(x, y);
            if (clicker < 0)
                return fail("cannot start xdotool");
            const auto runDeadline = Clock::now() + StepTimeout;
            const auto noBackground = [&](const std::vector<unsigned long>& pixels) {
                return std::none_of(pixels.begin(), pixels.end(),
                                    [&](unsigned long p) { return p == background; });
            };
            std::vector<unsigned long> first, last; // empty until the row is drawn
            Clock::time_point firstDrawn{}, lastDrawn{}, sameSince{};
            bool failed = false;
            for (;;) {
                const auto now = Clock::now();
                if (first.empty() && ReadRow(*window, 0, colourMask, row) && noBackground(row)) {
                    first = row;
                    firstDrawn = now;
                }
                if (!first.empty() && ReadRow(*window, LastRow, colourMask, row) && noBackground(row)) {
                    if (last.empty())
                        lastDrawn = now;
                    if (row != last) {
                        last = row;
                        sameSince = now;
                    } else if (now - sameSince >= StableFor) {
                        break;
                    }
                }
                if (child.Poll() || now >= runDeadline) {
                    failed = true;
                    break;
                }
                std::this_thread::sleep_for(PollInterval);
            }
            int clickStatus = 0;
            const bool clicked = waitpid(clicker, &clickStatus, 0) == clicker && WIFEXITED(clickStatus) &&
                                 WEXITSTATUS(clickStatus) == 0;
            if (!clicked)
                return fail("xdotool failed");
            if (failed)
                return fail(child.Ended ? "ended during the run (" + child.Describe() + ")"
                                        : "the run did not complete");
            outcome.RunMs = Milliseconds(lastDrawn - firstDrawn);
        }

        // 5. Close, and the peak resident set size.
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = *window;
        close.xclient.message_type = WmProtocols;
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(WmDeleteWindow);
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(X, *window, False, NoEventMask, &close);
        XFlush(X);
        const auto closed = Clock::now();
        if (!child.WaitUntil(closed + StepTimeout))
            return fail("still running after the close request");
        outcome.CloseMs = Milliseconds(Clock::now() - closed);
        if (!WIFEXITED(child.ExitStatus) || WEXITSTATUS(child.ExitStatus) != 0) {
            outcome.Error = "ended with " + child.Describe() + " after the close request";
            return outcome;
        }
        outcome.PeakRssKiB = child.Usage.ru_maxrss; // kilobytes on Linux
        return outcome;
    }

    std::string DisplayName = ":0";

private:
    static unsigned long Pixel(unsigned long mask, unsigned long component)
    {
        if (mask == 0)
            return 0;
        int shift = 0;
        while (((mask >> shift) & 1UL) == 0)
            ++shift;
        const unsigned long bits = mask >> shift; // e.g. 0xff
        return ((component * bits / 255UL) << shift) & mask;
    }

    std::optional<Window> WaitForMap(Child& child, Clock::time_point deadline)
    {
        for (;;) {
            while (XPending(X) > 0) {
                XEvent event{};
                XNextEvent(X, &event);
                if (event.type == MapNotify && event.xmap.event == Root &&
                    event.xmap.override_redirect == False)
                    return event.xmap.window;
            }
            if (child.Poll() || Clock::now() >= deadline)
                return std::nullopt;
            pollfd connection{ConnectionNumber(X), POLLIN, 0};
            poll(&connection, 1, 5);
        }
    }

    // Columns 0 to 499 of client row y.
    bool ReadRow(Window window, int y, unsigned long colourMask, std::vector<unsigned long>& row)
    {
        XImage* image = XGetImage(X, window, 0, y, PictureWidth, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;
        row.resize(PictureWidth);
        for (int x = 0; x < PictureWidth; ++x)
            row[static_cast<std::size_t>(x)] = XGetPixel(image, x, 0) & colourMask;
        XDestroyImage(image);
        return true;
    }

    // xdotool moves the pointer there and clicks; its process id, or -1.
    static pid_t StartClick(int x, int y)
    {
        const std::string xs = std::to_string(x), ys = std::to_string(y);
        const char* arguments[] = {"xdotool", "mousemove", xs.c_str(), ys.c_str(), "click", "1", nullptr};
        pid_t pid = -1;
        if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, const_cast<char* const*>(arguments), environ) !=
            0)
            return -1;
        return pid;
    }

    Display* X;
    Window Root;
    Atom WmProtocols = 0;
    Atom WmDeleteWindow = 0;
};

struct Summary {
    double Median = 0, Low = 0, High = 0;
};

Summary Summarise(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

std::string Cell(const std::vector<double>& values, const char* unit, int decimals)
{
    if (values.empty())
        return "-";
    const Summary s = Summarise(values);
    char text[96];
    std::snprintf(text, sizeof text, "%.*f %s  [%.*f - %.*f]", decimals, s.Median, unit, decimals, s.Low,
                  decimals, s.High);
    return text;
}

std::string Ratio(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.empty() || b.empty() || Summarise(b).Median == 0)
        return "";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", Summarise(a).Median / Summarise(b).Median);
    return text;
}

struct Series {
    std::string Name;
    std::vector<std::string> Command;
    bool WithRun = false;
    std::vector<double> Startup, FirstFrame, Run, Close, PeakRss;
    int Failures = 0;

    void Add(const Outcome& outcome)
    {
        Startup.push_back(outcome.StartupMs);
        FirstFrame.push_back(outcome.FirstFrameMs);
        if (outcome.RunMs >= 0)
            Run.push_back(outcome.RunMs);
        Close.push_back(outcome.CloseMs);
        PeakRss.push_back(static_cast<double>(outcome.PeakRssKiB) / 1024.0);
    }
};

std::string BaseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// "Maximum resident set size (kbytes): N" from a /usr/bin/time -v report.
long TimeReportRss(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    const std::string key = "Maximum resident set size (kbytes):";
    while (std::getline(file, line)) {
        const auto at = line.find(key);
        if (at != std::string::npos)
            return std::strtol(line.c_str() + at + key.size(), nullptr, 10);
    }
    return -1;
}

int Usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s [--runs N] [--no-run] [--time-check] [--show-output] CA3 [EMPTY_WINDOW]\n",
                 program);
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    int runs = 10;
    bool withRun = true;
    bool timeCheck = false;
    bool showOutput = false;
    std::vector<std::string> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--no-run")
            withRun = false;
        else if (argument == "--time-check")
            timeCheck = true;
        else if (argument == "--show-output")
            showOutput = true;
        else if (!argument.empty() && argument[0] == '-')
            return Usage(argv[0]);
        else
            programs.push_back(argument);
    }
    if (programs.empty() || programs.size() > 2)
        return Usage(argv[0]);
    for (const std::string& program : programs) {
        if (access(program.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "%s: %s is not an executable\n", argv[0], program.c_str());
            return 1;
        }
    }

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "%s: cannot open the X display (is DISPLAY set?)\n", argv[0]);
        return 1;
    }
    XSetErrorHandler(IgnoreXError);
    Bench bench(display);

    std::vector<Series> series;
    series.push_back({BaseName(programs[0]), {programs[0]}, withRun, {}, {}, {}, {}, {}, 0});
    if (programs.size() > 1)
        series.push_back({BaseName(programs[1]), {programs[1]}, false, {}, {}, {}, {}, {}, 0});

    const std::string loadBefore = LoadAverage();
    int status = 0;
    for (int round = 0; round <= runs; ++round) { // round 0 warms up and is not counted
        for (Series& s : series) {
            const Outcome outcome = bench.Measure(s.Command, s.WithRun, showOutput);
            if (!outcome.Error.empty()) {
                std::fprintf(stderr, "%s: start %d: %s\n", s.Name.c_str(), round, outcome.Error.c_str());
                ++s.Failures;
                status = 1;
            } else if (round > 0) {
                s.Add(outcome);
            }
        }
    }
    const std::string loadAfter = LoadAverage();

    std::printf("display             %s (platform xcb, no window manager)\n", bench.DisplayName.c_str());
    std::printf("starts              %d of each program, taking turns, after one start of each not counted\n",
                runs);
    std::printf("load average        %s before, %s after\n", loadBefore.c_str(), loadAfter.c_str());
    std::printf("figures             median  [min - max]\n\n");

    const int width = 32;
    std::printf("%-22s", "");
    for (const Series& s : series)
        std::printf("%-*s", width, s.Name.c_str());
    if (series.size() > 1)
        std::printf("ratio");
    std::printf("\n");
    const auto line = [&](const char* label, std::vector<double> Series::*values, const char* unit,
                          int decimals) {
        std::printf("%-22s", label);
        for (const Series& s : series)
            std::printf("%-*s", width, Cell(s.*values, unit, decimals).c_str());
        if (series.size() > 1)
            std::printf("%s", Ratio(series[0].*values, series[1].*values).c_str());
        std::printf("\n");
    };
    line("exec -> window mapped", &Series::Startup, "ms", 1);
    line("exec -> first frame", &Series::FirstFrame, "ms", 1);
    line("run: row 0 -> row 500", &Series::Run, "ms", 1);
    line("close -> exit", &Series::Close, "ms", 1);
    line("peak RSS (ru_maxrss)", &Series::PeakRss, "MiB", 1);
    for (const Series& s : series)
        if (s.Failures > 0)
            std::printf("%s: %d failed starts (see stderr)\n", s.Name.c_str(), s.Failures);

    std::printf("\nthe peak RSS by hand (%s):\n",
                withRun ? "the viewer: click Run, wait for the picture, close the window"
                        : "close the window");
    for (const Series& s : series)
        std::printf(
            "  env -i DISPLAY=%s QT_QPA_PLATFORM=xcb /usr/bin/time -v %s 2>&1 | grep 'Maximum resident'\n",
            bench.DisplayName.c_str(), s.Command[0].c_str());

    if (timeCheck) {
        if (access("/usr/bin/time", X_OK) != 0) {
            std::printf("\n/usr/bin/time is not installed; no check against it\n");
        } else {
            std::printf("\none more start of each under /usr/bin/time -v (wait4 then covers time and the "
                        "program):\n");
            char report[] = "/tmp/ca3_startup_time_XXXXXX";
            const int fd = mkstemp(report);
            if (fd >= 0)
                close(fd);
            for (const Series& s : series) {
                const std::vector<std::string> command{"/usr/bin/time", "-v", "-o", report, s.Command[0]};
                const Outcome outcome = bench.Measure(command, s.WithRun, showOutput);
                if (!outcome.Error.empty()) {
                    std::printf("  %-20s failed: %s\n", s.Name.c_str(), outcome.Error.c_str());
                    status = 1;
                    continue;
                }
                const long timeRss = TimeReportRss(report);
                std::printf("  %-20s /usr/bin/time: %ld KiB   wait4: %ld KiB   median of the starts above: "
                            "%.0f KiB\n",
                            s.Name.c_str(), timeRss, outcome.PeakRssKiB,
                            Summarise(s.PeakRss).Median * 1024.0);
            }
            unlink(report);
        }
    }
    XCloseDisplay(display);
    return status;
}
