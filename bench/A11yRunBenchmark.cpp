// Whole runs of the real viewer while an assistive client of the AT-SPI
// registry listens to every kind of event and reads each event's source as
// it comes (its name and role, asked of the viewer, as a screen reader
// does), against runs while no client has ever listened; in turns, in one
// session of its own (a private Xvfb, D-Bus session, accessibility bus and
// registry, from tests/a11y).
//
//   ca3_a11y_bench [--rounds N] [--viewer PATH]
//
// Each round starts the viewer afresh (Qt's bridge, once a client has
// listened, goes on sending every event to the bus) and makes three runs:
// one to warm up, one timed with no client listening, one timed while the
// client listens. A run is started by a click on Run (XTest) and timed on
// the picture, painted over before: from the click to the first read of its
// last row drawn. The figures are the medians and the median of the rounds'
// ratios; the events the listened run told the client are counted too.

#include "AccessibilityStack.h"
#include "AssistiveClient.h"
#include "Driver.h"
#include "Input.h"
#include "Options.h"
#include "PrivateDisplay.h"
#include "Viewer.h"
#include "XConnection.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifndef CA3_VIEWER
#error "CA3_VIEWER names the built ca3"
#endif

using namespace xdriver;

namespace {

using Clock = std::chrono::steady_clock;

constexpr TColor StainColour = 0xFF00FF;
constexpr int LastRow = ca3test::PictureHeight - 1;
constexpr auto RowPoll = std::chrono::microseconds(500);

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

struct Bench {
    PrivateDisplay Display;
    XConnection X;
    Input Pointer{X};
    AccessibilityStack Stack;
    AssistiveClient Client{Stack};
    std::string Program;
    std::unique_ptr<Viewer> Started;

    explicit Bench(const std::string& viewer) : Program(viewer) {}

    void Start()
    {
        Started.reset();
        ViewerSpec spec;
        spec.Program = Program;
        Stack.Apply(spec.Variables);
        Started = std::make_unique<Viewer>(X, spec);
        Client.WaitForApplication(std::filesystem::path(Program).filename().string());
    }

    struct Timing {
        double OnScreen;    // from the click to the last row on the screen
        double Caught;      // to the client having read the source of the run's last event, if any
        std::size_t Events; // the run told the client
    };

    // One run, started by a click on Run.
    Timing Run()
    {
        const Window window = Started->MainWindow();
        X.Paint(window, {0, 0, ca3test::PictureWidth, ca3test::PictureHeight}, StainColour);
        if (!WaitFor(5, std::chrono::milliseconds(5), [&] { return !X.RowDrawn(window, LastRow); }))
            throw Failure("the window did not take the stain");
        Client.Events();
        const auto start = Clock::now();
        Pointer.ClickAt(Started->ToScreen(layout::Centre(layout::RunButton)));
        while (!X.RowDrawn(window, LastRow)) {
            if (Clock::now() - start > std::chrono::seconds(60))
                throw Failure("the run never drew its last row");
            std::this_thread::sleep_for(RowPoll);
        }
        Timing timing{Milliseconds(Clock::now() - start), 0, 0};
        Client.Settle(300); // what the run told arrives in full before the next
        const std::vector<AccessibleEvent> events = Client.Events();
        timing.Events = events.size();
        timing.Caught = events.empty() ? timing.OnScreen : Milliseconds(events.back().Handled - start);
        timing.Caught = std::max(timing.Caught, timing.OnScreen);
        return timing;
    }
};

} // namespace

int main(int argc, char** argv)
{
    return RunDriver("ca3_a11y_bench", [&] {
        const Options options(argc, argv, {});
        const long rounds = std::max(1L, options.Integer("rounds", 20));
        Bench bench(options.Text("viewer", CA3_VIEWER));

        std::vector<double> quiet, onScreen, caught, screenRatios, caughtRatios, events;
        for (long round = 0; round < rounds; ++round) {
            bench.Client.Unlisten();
            bench.Start();
            bench.Run(); // warms up
            const Bench::Timing alone = bench.Run();
            bench.Client.Listen();
            const Bench::Timing listened = bench.Run();
            bench.Started->CloseAndExpectSuccess();
            quiet.push_back(alone.OnScreen);
            onScreen.push_back(listened.OnScreen);
            caught.push_back(listened.Caught);
            screenRatios.push_back(listened.OnScreen / alone.OnScreen);
            caughtRatios.push_back(listened.Caught / alone.OnScreen);
            events.push_back(static_cast<double>(listened.Events));
        }
        const auto range = [](const std::vector<double>& values) {
            return std::to_string(*std::min_element(values.begin(), values.end())).substr(0, 6) + " to " +
                   std::to_string(*std::max_element(values.begin(), values.end())).substr(0, 6);
        };
        std::printf("viewer                               %s\n", bench.Program.c_str());
        std::printf("rounds                               %ld (a fresh viewer each)\n", rounds);
        std::printf("run, no client listening             %8.1f ms on the screen (median; %s)\n",
                    Median(quiet), range(quiet).c_str());
        std::printf("run, a client reading every event    %8.1f ms on the screen (median; %s)\n",
                    Median(onScreen), range(onScreen).c_str());
        std::printf("                                     %8.1f ms until the client has read the last "
                    "(median; %s)\n",
                    Median(caught), range(caught).c_str());
        std::printf("listened / alone, on the screen      %8.3f   (median of the rounds' ratios; %s)\n",
                    Median(screenRatios), range(screenRatios).c_str());
        std::printf("listened / alone, client caught up   %8.3f   (median of the rounds' ratios; %s)\n",
                    Median(caughtRatios), range(caughtRatios).c_str());
        std::printf("events a run tells the client        %8.0f   (median)\n", Median(events));
    });
}
