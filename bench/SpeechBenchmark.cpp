// What a screen reader user waits for: the real viewer under a window
// manager in a private desktop session with the AT-SPI registry, Orca
// listening (from tests/a11y, its speech read from a log of its speech
// alone), and a person's keys (XTest).
//
//   ca3_speech_bench [--rounds N] [--viewer PATH] [--plain PATH] [--full-log]
//
// Each round starts the viewer afresh and times, for a run started by
// Space, Return and Alt+R on Run and by a Down in the closed preset list,
// how long after the run's end (its last row seen on the screen) Orca speaks
// its notification; then it steps from the first preset to the last by 12
// Downs 60 ms apart, counts the notifications Orca speaks and times how long
// after the last Down Orca falls quiet. It does the same 12 Downs in the
// plainest Qt combo box (ca3_plain_combo_box). The figures are medians and
// ranges over the rounds; "behind" is the median of the rounds' differences
// between the two quiets. With --full-log Orca logs everything at the level
// of its speech, as the screen reader's test has it, which costs it time for
// every event (it asks about each event's source to log it).

#include "AccessibilityStack.h"
#include "Driver.h"
#include "Input.h"
#include "Options.h"
#include "PrivateDisplay.h"
#include "ScreenReader.h"
#include "Viewer.h"
#include "WindowManager.h"
#include "XConnection.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef CA3_VIEWER
#error "CA3_VIEWER names the built ca3"
#endif
#ifndef CA3_PLAIN_COMBO_BOX
#error "CA3_PLAIN_COMBO_BOX names the built ca3_plain_combo_box"
#endif

using namespace xdriver;

namespace {

using SystemClock = std::chrono::system_clock;

constexpr TColor StainColour = 0xFF00FF;
constexpr int LastRow = ca3test::PictureHeight - 1;
constexpr double Quiet = 1.0;    // seconds without speech that end a step
constexpr double KeyQuiet = 0.5; // after a key that only moves the focus
constexpr int QuickDowns = 12;
constexpr int QuickDownsApartMs = 60;
constexpr std::string_view NotificationRole = "notification ";

double Seconds(SystemClock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

struct Figures {
    std::vector<double> Values;
    int Missing = 0; // rounds in which nothing was there to time

    void Add(std::optional<double> value)
    {
        if (value)
            Values.push_back(*value);
        else
            ++Missing;
    }

    std::string Line() const
    {
        char line[160];
        if (Values.empty()) {
            std::snprintf(line, sizeof line, "   none   (in none of %d rounds)", Missing);
            return line;
        }
        std::vector<double> sorted = Values;
        std::sort(sorted.begin(), sorted.end());
        std::snprintf(line, sizeof line, "%7.3f   (median; %.3f to %.3f", sorted[sorted.size() / 2],
                      sorted.front(), sorted.back());
        std::string text = line;
        if (Missing > 0)
            text += "; none in " + std::to_string(Missing) + " of " +
                    std::to_string(Missing + Values.size()) + " rounds";
        return text + ")";
    }
};

bool IsNotification(const Utterance& utterance)
{
    return utterance.Text.rfind(NotificationRole, 0) == 0;
}

struct Bench {
    PrivateDisplay Display;
    XConnection X;
    Input Keys{X};
    WindowManager Manager{X};
    AccessibilityStack Stack;
    ScreenReader Orca;
    std::unique_ptr<Viewer> Started;

    explicit Bench(ScreenReaderLog log) : Orca(Stack, log) {}

    void Start(const std::string& program, bool viewer)
    {
        Started.reset();
        ViewerSpec spec;
        spec.Program = program;
        spec.WaitForBlankPicture = viewer;
        Stack.Apply(spec.Variables);
        const std::size_t from = Orca.Speech().size();
        Started = std::make_unique<Viewer>(X, spec);
        Orca.SpeechAfter(from, Quiet);
    }

    void Key(const std::string& chord)
    {
        const std::size_t from = Orca.Speech().size();
        Keys.Key(chord);
        Orca.SpeechAfter(from, KeyQuiet);
    }

    // A run started by a key: how long after its last row was on the
    // screen Orca began to speak its notification, if it did.
    std::optional<double> NotifiedAfterRun(const std::string& chord)
    {
        const Window window = Started->MainWindow();
        X.Paint(window, {0, 0, ca3test::PictureWidth, ca3test::PictureHeight}, StainColour);
        if (!WaitFor(5, std::chrono::milliseconds(5), [&] { return !X.RowDrawn(window, LastRow); }))
            throw Failure("the window did not take the stain");
        const std::size_t from = Orca.Speech().size();
        const auto start = SystemClock::now();
        Keys.Key(chord);
        while (!X.RowDrawn(window, LastRow)) {
            if (SystemClock::now() - start > std::chrono::seconds(60))
                throw Failure("the run never drew its last row");
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        const auto ended = SystemClock::now();
        const std::vector<Utterance> speech = Orca.SpeechAfter(from, Quiet);
        const auto notification = std::find_if(speech.begin(), speech.end(), IsNotification);
        if (notification == speech.end())
            return std::nullopt;
        return Seconds(notification->At - ended);
    }

    struct Series {
        int Notifications;
        double QuietAfter; // seconds from the last Down to Orca's last utterance
    };

    // 12 Downs 60 ms apart in the focused list.
    Series QuickDownsHeard()
    {
        const std::size_t from = Orca.Speech().size();
        Keys.Key("Down", QuickDowns, QuickDownsApartMs);
        const auto lastKey = SystemClock::now();
        const std::vector<Utterance> speech = Orca.SpeechAfter(from, Quiet);
        const auto last = speech.empty() ? lastKey : std::max(lastKey, speech.back().At);
        return {static_cast<int>(std::count_if(speech.begin(), speech.end(), IsNotification)),
                Seconds(last - lastKey)};
    }
};

} // namespace

int main(int argc, char** argv)
{
    return RunDriver("ca3_speech_bench", [&] {
        const Options options(argc, argv, {"full-log"});
        const long rounds = std::max(1L, options.Integer("rounds", 10));
        const std::string viewer = options.Text("viewer", CA3_VIEWER);
        const std::string plain = options.Text("plain", CA3_PLAIN_COMBO_BOX);
        Bench bench(options.Has("full-log") ? ScreenReaderLog::Everything : ScreenReaderLog::SpeechOnly);

        Figures space, enter, altR, pick, notifications, quiet, plainQuiet, behind;
        for (long round = 0; round < rounds; ++round) {
            bench.Start(viewer, true);
            space.Add(bench.NotifiedAfterRun("space"));
            enter.Add(bench.NotifiedAfterRun("Return"));
            altR.Add(bench.NotifiedAfterRun("alt+r"));
            bench.Key("Tab");
            bench.Key("Tab");
            pick.Add(bench.NotifiedAfterRun("Down"));
            bench.NotifiedAfterRun("Up"); // back to the first preset
            const Bench::Series series = bench.QuickDownsHeard();
            bench.Started->CloseAndExpectSuccess();

            bench.Start(plain, false);
            const Bench::Series plainSeries = bench.QuickDownsHeard();
            bench.Started->CloseAndExpectSuccess();
            bench.Started.reset();

            notifications.Add(series.Notifications);
            quiet.Add(series.QuietAfter);
            plainQuiet.Add(plainSeries.QuietAfter);
            behind.Add(series.QuietAfter - plainSeries.QuietAfter);
        }
        std::printf("viewer                                 %s\n", viewer.c_str());
        std::printf("plain combo box                        %s\n", plain.c_str());
        std::printf("rounds                                 %ld (a fresh viewer each)\n", rounds);
        std::printf("Orca's debug log                       %s\n",
                    options.Has("full-log") ? "everything at the level of its speech" : "its speech alone");
        std::printf("notification after a run's end, s:\n");
        std::printf("  Space on Run                         %s\n", space.Line().c_str());
        std::printf("  Return on Run                        %s\n", enter.Line().c_str());
        std::printf("  Alt+R                                %s\n", altR.Line().c_str());
        std::printf("  a pick (Down in the closed list)     %s\n", pick.Line().c_str());
        std::printf("12 Downs 60 ms apart through the presets:\n");
        std::printf("  notifications spoken                 %s\n", notifications.Line().c_str());
        std::printf("  quiet after the last Down, ca3, s    %s\n", quiet.Line().c_str());
        std::printf("  the same, plain Qt combo box, s      %s\n", plainQuiet.Line().c_str());
        std::printf("  ca3 behind the plain one, s          %s\n", behind.Line().c_str());
    });
}
