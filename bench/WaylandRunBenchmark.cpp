// Whole runs of the real viewer against the plainest Qt program
// (PlainWindow.h, ca3_plain_program) as native Wayland clients of a private
// headless weston drawing with its pixman renderer (tests/wayland), as a
// new user on a Wayland desktop would see them: each run started by Space
// on the compositor's own keyboard and timed inside the compositor, from the
// key to the commit that shows the picture's last row drawn; with the
// commits the run made and the frames the compositor sent the window
// meanwhile.
//
//   ca3_wayland_bench [--rounds N] [--screen WIDTHxHEIGHT] [--viewer PATH] [--plain PATH]
//
// Each round starts both programs afresh, one after the other (the order
// changes every round), each alone on the screen: one run to warm up, then
// one timed run once its window has been quiet for a while. The figures are
// the medians and the median of the rounds' paired ratios.

#include "CommittedFrames.h"
#include "Compositor.h"
#include "Driver.h"
#include "Options.h"
#include "RunSequence.h"
#include "WaylandClient.h"
#include "WindowOnScreen.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#ifndef CA3_VIEWER
#error "CA3_VIEWER names the built ca3"
#endif
#ifndef CA3_PLAIN_PROGRAM
#error "CA3_PLAIN_PROGRAM names the built plain Qt program"
#endif

using namespace xdriver;

namespace {

constexpr double StartBound = 30; // seconds: bounds for a hung program, not speed checks
constexpr double RunBound = 60;
constexpr double Quiet = 0.3;
constexpr auto RecordPoll = std::chrono::microseconds(500);

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string Range(const std::vector<double>& values, int decimals)
{
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.*f to %.*f", decimals, *low, decimals, *high);
    return text;
}

struct Timing {
    double Milliseconds = 0; // from the key to the commit of the last row
    double Commits = 0;      // from the key to that commit, both counted
    double Frames = 0;       // frame callbacks' done sent to the window meanwhile
};

// One run started by Space, followed in a record of the picture's last row alone,
// which is all the compositor reads of each commit here.
Timing Run(const Compositor& compositor, const Client& client, std::uint32_t surface,
           CommittedFrames& lastRow)
{
    WaitUntilQuiet(compositor, client, Quiet, StartBound);
    while (lastRow.Next()) {
    }
    const KeyPress key = compositor.Key(KEY_SPACE);
    Timing timing;
    std::uint64_t end = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(RunBound);
    while (end == 0) {
        if (!lastRow.Next()) {
            if (std::chrono::steady_clock::now() > deadline)
                throw Failure(client.Name + ": the run never committed its last row\n" +
                              Logs(compositor, client));
            std::this_thread::sleep_for(RecordPoll);
            continue;
        }
        if (!lastRow.IsCommit() || lastRow.Header().Microseconds < key.Pressed)
            continue;
        ++timing.Commits;
        if (lastRow.DamageMeetsArea() && lastRow.Area().RowDrawn(0))
            end = lastRow.Header().Microseconds;
    }
    timing.Milliseconds = static_cast<double>(end - key.Pressed) / 1000;
    for (const ProbeEvent& event : compositor.Events())
        if (event.Kind == ProbeEvent::TKind::Done && event.Pid == client.Pid() && event.Surface == surface &&
            event.Time >= key.Pressed && event.Time <= end)
            ++timing.Frames;
    return timing;
}

// A fresh program: its client area found, one run to warm up, one timed.
Timing StartAndRun(const Compositor& compositor, const std::string& program, const std::string& name)
{
    ClientSpec spec;
    spec.Program = program;
    spec.Name = name;
    const auto client = StartClient(compositor, spec);
    SurfacePoint clientArea;
    std::uint32_t surface = 0;
    {
        const WindowOnScreen window(compositor, *client, name + ".commits", Quiet, StartBound);
        clientArea = window.ClientArea();
        surface = window.Surface();
        compositor.StopRecording(client->Pid());
    }
    compositor.Record(client->Pid(), {clientArea.X, clientArea.Y + LastGeneration, CellCount, 1},
                      name + ".last-row");
    CommittedFrames lastRow(name + ".last-row");
    Run(compositor, *client, surface, lastRow);
    const Timing timing = Run(compositor, *client, surface, lastRow);
    // Ended, not closed: the plain program, without ca3's round trip before
    // the toolkit shuts down, can hang at its exit under load.
    client->Program->Kill();
    return timing;
}

} // namespace

int main(int argc, char** argv)
{
    return RunDriver("ca3_wayland_bench", [&] {
        const Options options(argc, argv, {});
        const long rounds = std::max(1L, options.Integer("rounds", 20));
        const std::string viewer = options.Text("viewer", CA3_VIEWER);
        const std::string plain = options.Text("plain", CA3_PLAIN_PROGRAM);
        const auto [width, height] = options.Size("screen", "0x0");
        const Compositor compositor(".", width, height);

        std::vector<double> viewerTimes, plainTimes, ratios, viewerCommits, plainCommits, viewerFrames,
            plainFrames;
        for (long round = 0; round < rounds; ++round) {
            Timing ofViewer, ofPlain;
            if (round % 2 == 0) {
                ofViewer = StartAndRun(compositor, viewer, "ca3");
                ofPlain = StartAndRun(compositor, plain, "plain");
            } else {
                ofPlain = StartAndRun(compositor, plain, "plain");
                ofViewer = StartAndRun(compositor, viewer, "ca3");
            }
            viewerTimes.push_back(ofViewer.Milliseconds);
            plainTimes.push_back(ofPlain.Milliseconds);
            ratios.push_back(ofViewer.Milliseconds / ofPlain.Milliseconds);
            viewerCommits.push_back(ofViewer.Commits);
            plainCommits.push_back(ofPlain.Commits);
            viewerFrames.push_back(ofViewer.Frames);
            plainFrames.push_back(ofPlain.Frames);
        }
        std::printf("compositor           weston, headless, pixman renderer%s; runs started by Space on its "
                    "keyboard\n",
                    width > 0 ? (", " + std::to_string(width) + " x " + std::to_string(height)).c_str() : "");
        std::printf("viewer               %s\n", viewer.c_str());
        std::printf("rounds               %ld (a fresh program each, one run to warm up, one timed)\n",
                    rounds);
        std::printf("run, ca3             %8.1f ms from the key to the last row committed (median; %s)\n",
                    Median(viewerTimes), Range(viewerTimes, 1).c_str());
        std::printf("run, plain Qt        %8.1f ms (median; %s)\n", Median(plainTimes),
                    Range(plainTimes, 1).c_str());
        std::printf("ca3 / plain Qt       %8.3f    (median of the rounds' ratios; %s)\n", Median(ratios),
                    Range(ratios, 3).c_str());
        std::printf("commits a run        ca3 %.0f, plain Qt %.0f (medians; ca3 %s)\n", Median(viewerCommits),
                    Median(plainCommits), Range(viewerCommits, 0).c_str());
        std::printf("frames sent a run    ca3 %.0f, plain Qt %.0f (medians; ca3 %s)\n", Median(viewerFrames),
                    Median(plainFrames), Range(viewerFrames, 0).c_str());
    });
}
