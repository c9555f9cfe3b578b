// Start-up time and peak memory of the viewer, side by side with a floor (a
// plain Qt Widgets program that shows an empty window of the same size).
//
//   ca3_startup_bench [--runs N] [--no-run] [--time-check] [--show-output] CA3 [EMPTY_WINDOW]
//
// Needs an X server in DISPLAY with no window manager (scripts/run-benchmarks
// starts a private Xvfb). Each start:
//   1. SubstructureNotify is selected on the root window; the program is
//      started (the drivers' Process, which tells the clock just before
//      exec) with an environment of only DISPLAY and QT_QPA_PLATFORM=xcb.
//   2. start-up: exec to the MapNotify of a new top-level window.
//   3. first frame: exec until the last row of the picture, read back with
//      XGetImage, is all the form's colour.
//   4. the viewer only: a click on the middle of Run (XTest); the run is
//      complete when the last row has none of the form's colour left and has
//      stayed the same for 200 ms. The figures are the time from the first
//      read of row 0 drawn, and from the click, to the first read of the last
//      row drawn.
//   5. the window is asked to close (a WM_DELETE_WINDOW client message); the
//      program must exit with code 0, and wait4's ru_maxrss is its peak
//      resident set size.
// The two programs take turns, after one start of each that is not counted.
// --no-run leaves out step 4, for the start-up share of the peak memory.
// --time-check starts each program once more under /usr/bin/time -v and shows
// its "Maximum resident set size" beside wait4's figure.

#include "Input.h"
#include "Options.h"
#include "Process.h"
#include "Viewer.h"
#include "XConnection.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace xdriver;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int LastRow = ca3test::PictureHeight - 1;
constexpr auto StepTimeout = 20s;
constexpr auto StableFor = 200ms;
constexpr auto PollInterval = 2ms;

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

struct Outcome {
    std::string Error; // empty when every step succeeded
    double StartupMs = 0;
    double FirstFrameMs = 0;
    double RunMs = -1;            // the viewer only
    double ClickToLastRowMs = -1; // the same
    double CloseMs = 0;
    long PeakRssKiB = 0;
};

class Bench {
public:
    Bench() : Keyboard(X)
    {
        XSelectInput(*X, X.Root(), SubstructureNotifyMask);
        XSync(*X, True);
        DisplayName = Variable("DISPLAY", ":0");
    }

    // Starts argv[0] (with argv) and measures it; withRun clicks Run and
    // waits for the picture before closing.
    Outcome Measure(const std::vector<std::string>& command, bool withRun, bool showOutput)
    {
        Outcome outcome;
        XSync(*X, True); // nothing left over from the program before

        ProcessSpec spec;
        spec.Program = command[0];
        spec.Arguments.assign(command.begin() + 1, command.end());
        spec.Variables = {"DISPLAY=" + DisplayName, "QT_QPA_PLATFORM=xcb"};
        if (!showOutput)
            spec.Output = spec.Errors = "/dev/null";
        std::unique_ptr<Process> child;
        try {
            child = std::make_unique<Process>(spec);
        } catch (const std::exception& error) {
            outcome.Error = error.what();
            return outcome;
        }
        const Clock::time_point execTime = child->Started();
        const auto fail = [&](const std::string& what) {
            child->Kill();
            outcome.Error = what;
            return outcome;
        };

        // 2. The map of a new top-level window.
        const std::optional<Window> window = WaitForMap(*child, execTime + StepTimeout);
        if (!window)
            return fail(!child->Running() ? "ended before a window was mapped (" + child->Describe() + ")"
                                          : "no window mapped");
        outcome.StartupMs = Milliseconds(Clock::now() - execTime);
        const std::optional<Rectangle> geometry = X.Geometry(*window);
        if (!geometry || geometry->Width != Form1Description.Form1.ClientWidth)
            return fail("the window is not as wide as the form's client area");

        // 3. The first frame: the last row shows the background.
        const auto deadline = Clock::now() + StepTimeout;
        for (;;) {
            const std::optional<Picture> row = Row(*window, LastRow);
            if (row && std::all_of(row->Pixels.begin(), row->Pixels.end(),
                                   [](TColor p) { return p == ca3test::Background; }))
                break;
            if (!child->Running())
                return fail("ended before its first frame (" + child->Describe() + ")");
            if (Clock::now() >= deadline)
                return fail("no first frame");
            std::this_thread::sleep_for(PollInterval);
        }
        outcome.FirstFrameMs = Milliseconds(Clock::now() - execTime);

        // 4. A run, started with a click on Run, timed on the picture: from
        // the first read of row 0 with no background pixel left to the first
        // such read of the last row.
        if (withRun) {
            const Point button = layout::Centre(layout::RunButton);
            Keyboard.ClickAt({geometry->X + button.X, geometry->Y + button.Y});
            const auto clicked = Clock::now();
            const auto runDeadline = Clock::now() + StepTimeout;
            const auto drawn = [](const std::optional<Picture>& row) {
                return row && std::none_of(row->Pixels.begin(), row->Pixels.end(),
                                           [](TColor p) { return p == ca3test::Background; });
            };
            std::optional<Picture> last; // until the last row is drawn
            bool first = false;
            Clock::time_point firstDrawn{}, lastDrawn{}, sameSince{};
            for (;;) {
                const auto now = Clock::now();
                if (!first && drawn(Row(*window, 0))) {
                    first = true;
                    firstDrawn = now;
                }
                if (std::optional<Picture> row = Row(*window, LastRow); first && drawn(row)) {
                    if (!last)
                        lastDrawn = now;
                    if (!last || row->Pixels != last->Pixels) {
                        last = std::move(row);
                        sameSince = now;
                    } else if (now - sameSince >= StableFor) {
                        break;
                    }
                }
                if (!child->Running())
                    return fail("ended during the run (" + child->Describe() + ")");
                if (now >= runDeadline)
                    return fail("the run did not complete");
                std::this_thread::sleep_for(PollInterval);
            }
            outcome.RunMs = Milliseconds(lastDrawn - firstDrawn);
            outcome.ClickToLastRowMs = Milliseconds(lastDrawn - clicked);
        }

        // 5. Close, and the peak resident set size.
        X.SendDeleteRequest(*window);
        const auto closed = Clock::now();
        if (!child->WaitForEnd(std::chrono::duration<double>(StepTimeout).count()))
            return fail("still running after the close request");
        outcome.CloseMs = Milliseconds(Clock::now() - closed);
        if (child->ExitCode() != 0) {
            outcome.Error = "ended with " + child->Describe() + " after the close request";
            return outcome;
        }
        outcome.PeakRssKiB = child->Usage().ru_maxrss; // kilobytes on Linux
        return outcome;
    }

    std::string DisplayName;

private:
    std::optional<Picture> Row(Window window, int y) const
    {
        return X.Grab(window, {0, y, ca3test::PictureWidth, 1});
    }

    std::optional<Window> WaitForMap(Process& child, Clock::time_point deadline)
    {
        for (;;) {
            while (XPending(*X) > 0) {
                XEvent event{};
                XNextEvent(*X, &event);
                if (event.type == MapNotify && event.xmap.event == X.Root() &&
                    event.xmap.override_redirect == False)
                    return event.xmap.window;
            }
            if (!child.Running() || Clock::now() >= deadline)
                return std::nullopt;
            pollfd connection{ConnectionNumber(*X), POLLIN, 0};
            poll(&connection, 1, 5);
        }
    }

    XConnection X;
    Input Keyboard;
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
    std::vector<double> Startup, FirstFrame, Run, ClickToLastRow, Close, PeakRss;
    int Failures = 0;

    void Add(const Outcome& outcome)
    {
        Startup.push_back(outcome.StartupMs);
        FirstFrame.push_back(outcome.FirstFrameMs);
        if (outcome.RunMs >= 0)
            Run.push_back(outcome.RunMs);
        if (outcome.ClickToLastRowMs >= 0)
            ClickToLastRow.push_back(outcome.ClickToLastRowMs);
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
    bool withRun = true, timeCheck = false, showOutput = false;
    std::vector<std::string> programs;
    try {
        const Options options(argc, argv, {"no-run", "time-check", "show-output"});
        runs = static_cast<int>(std::max(1L, options.Integer("runs", 10)));
        withRun = !options.Has("no-run");
        timeCheck = options.Has("time-check");
        showOutput = options.Has("show-output");
        programs = options.Words();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return Usage(argv[0]);
    }
    if (programs.empty() || programs.size() > 2)
        return Usage(argv[0]);
    for (const std::string& program : programs) {
        if (access(program.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "%s: %s is not an executable\n", argv[0], program.c_str());
            return 1;
        }
    }

    std::unique_ptr<Bench> made;
    try {
        made = std::make_unique<Bench>();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    Bench& bench = *made;

    std::vector<Series> series;
    series.push_back({BaseName(programs[0]), {programs[0]}, withRun, {}, {}, {}, {}, {}, {}, 0});
    if (programs.size() > 1)
        series.push_back({BaseName(programs[1]), {programs[1]}, false, {}, {}, {}, {}, {}, {}, 0});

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
    line("run: click -> row 500", &Series::ClickToLastRow, "ms", 1);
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
    return status;
}
