// A close request in every phase of the program, and what a run leaves
// behind.
//
//   ca3_lifecycle --list
//   ca3_lifecycle CASE --viewer CA3 --variant CA3_WITH_TEST_CLOCK
//
// Runs the variant of ca3 whose clock CA3_TEST_CLOCK sets (or ca3 itself) in
// a private X server, drives it with real input into the phase of CASE,
// sends its window the close request a window manager sends, and requires
// that the program then ends by itself with exit code 0, with nothing on
// stderr from a sanitizer, and that its window showed the expected picture
// when it went away: a close during a run lets the run draw all its rows.

#include "Driver.h"
#include "Input.h"
#include "Options.h"
#include "PrivateDisplay.h"
#include "RunSequence.h"
#include "Slowdown.h"
#include "Viewer.h"
#include "XConnection.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace xdriver;

namespace {

const FrozenClock Time("2026-12-18 09:41:07.250"); // what the fixed and the held clock read
constexpr std::int32_t Preset = Form1Description.ComboBox1.ItemIndex; // the preset the window starts with
constexpr auto RowPoll = std::chrono::milliseconds(1);

enum class Ending { Blank, Finished, Drawn };

// The program in its X server, and what the case does to it.
class Phase {
public:
    Phase(const Options& options, const std::string& clock)
        : FProgram(clock.empty() ? options.Text("viewer") : options.Text("variant"))
    {
        ViewerSpec spec;
        spec.Program = FProgram;
        if (!clock.empty())
            SetVariable(spec.Variables, "CA3_TEST_CLOCK", clock);
        FViewer = std::make_unique<Viewer>(X, spec);
        FContents = X.KeepContents(Window());
    }

    ::Window Window() const { return FViewer->MainWindow(); }
    Viewer& Program() { return *FViewer; }
    Pixmap Contents() const { return FContents; }
    // How often the clock was read, at run depth depth or at any.
    int Readings(std::optional<int> depth = std::nullopt) const
    {
        const std::regex reading("^clock: (read|held|fails) at run depth " +
                                 (depth ? std::to_string(*depth) : std::string("[0-9]+")) + "$");
        std::istringstream lines(FViewer->Output());
        int count = 0;
        for (std::string line; std::getline(lines, line);)
            count += std::regex_match(line, reading) ? 1 : 0;
        return count;
    }
    bool ClockTold(const std::string& pattern) const
    {
        const std::regex told("^clock: " + pattern + "$");
        std::istringstream lines(FViewer->Output());
        for (std::string line; std::getline(lines, line);)
            if (std::regex_match(line, told))
                return true;
        return false;
    }

    void ClickRun() const { Keyboard.ClickAt(FViewer->ToScreen(layout::Centre(layout::RunButton))); }
    // To the window with the focus, the main window, where the Run button has it.
    void PressEnter() const { Keyboard.Key("Return"); }

    void CloseRequest() const
    {
        X.SendDeleteRequest(Window());
        Say("close request sent, " + Rows());
    }

    // A run started with Run, and what then sends (more starts, the close
    // request), all given while the program is stopped: the run takes the
    // rest in the middle of its drawing (SendWhileStopped).
    void RunWithInput(const std::function<void()>& then)
    {
        SendWhileStopped(FViewer->Program(), [&] {
            Say("with the program stopped: a click on Run and what follows it");
            ClickRun();
            then();
        });
    }

    // Waits for the error box, checks that it is the modal box of the main
    // window and gives it the keyboard focus.
    ::Window WaitForBox() const
    {
        const std::optional<::Window> box =
            X.WaitForWindow(20, [&](::Window window) { return IsBox(window); });
        if (!box)
            throw Failure("no error box appeared");
        if (X.TransientFor(*box) != Window())
            throw Failure("the box is not owned by the main window");
        const std::vector<std::string> states = X.States(*box);
        if (std::find(states.begin(), states.end(), "_NET_WM_STATE_MODAL") == states.end())
            throw Failure("the box is not modal");
        if (!X.Focus(*box))
            throw Failure("the error box does not take the keyboard focus");
        return *box;
    }
    // Return to the box, through the keyboard, as a person dismisses it.
    void DismissWithReturn(::Window box) const
    {
        if (X.FocusedWindow() != box)
            throw Failure("the error box does not have the keyboard focus");
        Keyboard.Key("Return");
        if (!WaitFor(20, std::chrono::milliseconds(10),
                     [&] { return !X.FindWindow([&](::Window w) { return IsBox(w); }); }))
            throw Failure("Return did not close the error box");
    }

    // What the picture shows now, in a few words.
    std::string Rows() const
    {
        const std::optional<Picture> seen = X.GrabPicture(Window());
        if (!seen)
            return "the window cannot be read";
        const std::optional<int> pending = seen->FirstRowNotDrawn();
        return pending ? "row " + std::to_string(*pending) + " not drawn"
                       : "all " + std::to_string(seen->Height) + " rows drawn";
    }

    PrivateDisplay Display;
    XConnection X;
    Input Keyboard{X};

private:
    // The error box is titled with the application's name.
    bool IsBox(::Window window) const
    {
        return X.Name(window) == std::filesystem::path(FProgram).filename().string() && window != Window();
    }

    std::string FProgram;
    std::unique_ptr<Viewer> FViewer;
    Pixmap FContents = 0;
};

// COUNT more runs started with start while the first draws, then the close
// request; the program takes them in that order.
void NestedRuns(Phase& phase, const std::function<void()>& start, int count)
{
    phase.RunWithInput([&] {
        for (int i = 0; i < count; ++i)
            start();
        phase.CloseRequest();
    });
    const int deepest = std::min(count + 1, MaxRunDepth);
    if (!WaitFor(30, std::chrono::milliseconds(10), [&] { return phase.Readings(deepest) > 0; }))
        throw Failure("the runs did not nest " + std::to_string(deepest) + " deep");
}

// One run that draws to its end, then the close request.
void CloseAfterARun(Phase& phase)
{
    phase.ClickRun();
    if (!WaitFor(120, RowPoll, [&] { return phase.X.RowDrawn(phase.Window(), ca3test::PictureHeight - 1); }))
        throw Failure("the run never reached its last row");
    phase.CloseRequest();
}

struct LifecycleCase {
    std::string Name;
    std::string Clock; // CA3_TEST_CLOCK; empty for ca3 itself with the real clock
    std::function<void(Phase&)> Scenario;
    Ending Picture;
    std::optional<int> Readings; // how often the clock is read, where it can be told
};

const std::string Fixed = "fixed " + Time.TimeOfDay();

std::vector<LifecycleCase> Cases()
{
    return {
        {"idle", Fixed, [](Phase& phase) { phase.CloseRequest(); }, Ending::Blank, 0},
        // The clock keeps the run in its reset until the gate file exists;
        // the close request is sent meanwhile.
        {"resetting", "held " + Time.TimeOfDay() + " GATE",
         [](Phase& phase) {
             phase.ClickRun();
             if (!WaitFor(30, std::chrono::milliseconds(10),
                          [&] { return phase.ClockTold("held at run depth 1"); }))
                 throw Failure("no run started");
             phase.CloseRequest();
             if (phase.ClockTold("released at .*"))
                 throw Failure("the reset was over before the close request was sent");
             std::ofstream("gate").put('\n');
         },
         Ending::Finished, 1},
        {"drawing", Fixed, [](Phase& phase) { phase.RunWithInput([&] { phase.CloseRequest(); }); },
         Ending::Finished, 1},
        {"nested-clicks", Fixed,
         [](Phase& phase) {
             NestedRuns(
                 phase, [&] { phase.ClickRun(); }, 3);
         },
         Ending::Finished, 4},
        {"nested-enter", Fixed,
         [](Phase& phase) {
             NestedRuns(
                 phase, [&] { phase.PressEnter(); }, 3);
         },
         Ending::Finished, 4},
        // More starts than runs nest: those beyond the bound restart the
        // innermost run.
        {"beyond-bound", Fixed,
         [](Phase& phase) {
             NestedRuns(
                 phase, [&] { phase.PressEnter(); }, MaxRunDepth + 8);
             if (!WaitFor(30, std::chrono::milliseconds(10),
                          [&] { return phase.Readings(MaxRunDepth) >= 2; }))
                 throw Failure("no start beyond the bound restarted the innermost run");
         },
         Ending::Finished, std::nullopt},
        {"error-box", "throw",
         [](Phase& phase) {
             phase.ClickRun();
             const Window box = phase.WaitForBox();
             phase.CloseRequest();
             phase.DismissWithReturn(box);
         },
         Ending::Blank, 1},
        {"after-errors", "throw",
         [](Phase& phase) {
             for (int i = 0; i < 2; ++i) {
                 phase.ClickRun();
                 phase.DismissWithReturn(phase.WaitForBox());
             }
             phase.CloseRequest();
         },
         Ending::Blank, 2},
        {"after-a-run", Fixed, CloseAfterARun, Ending::Finished, 1},
        // The same with ca3 itself and its own clock: under the sanitizer
        // build, LeakSanitizer then checks what a run and a closed window
        // leave at exit.
        {"leak-after-a-run", "", CloseAfterARun, Ending::Drawn, std::nullopt},
    };
}

void Run(const LifecycleCase& entry, const Options& options)
{
    std::filesystem::remove("gate");
    std::string clock = entry.Clock;
    if (const std::size_t gate = clock.find("GATE"); gate != std::string::npos)
        clock.replace(gate, 4, (std::filesystem::current_path() / "gate").string());
    Phase phase(options, clock);
    entry.Scenario(phase);

    const int code = phase.Program().WaitForExit(30);
    if (code != 0)
        throw Failure("the program ended with exit code " + std::to_string(code));
    const std::optional<Picture> last = phase.X.LastContents(phase.Window(), phase.Contents(), 30);
    if (!last)
        throw Failure("the last contents of the window cannot be read");
    last->Save("last.png");
    if (entry.Picture == Ending::Drawn) {
        if (const std::optional<int> pending = last->FirstRowNotDrawn())
            throw Failure("the window went away before row " + std::to_string(*pending) + " was drawn");
        Say("the window went away with every row drawn");
    } else {
        const bool blank = entry.Picture == Ending::Blank;
        const Picture expected = blank ? ca3test::BlankPicture()
                                       : ca3test::FirstRunPicture(Time.MillisecondsSinceMidnight(), Preset);
        if (const std::optional<std::string> differences = ca3test::Differences(*last, expected)) {
            expected.Save("expected.png");
            throw Failure(std::string("the window went away showing another picture than the ") +
                          (blank ? "blank" : "finished") + " one (last.png, expected.png): " + *differences);
        }
        Say(std::string("the window went away showing the ") + (blank ? "blank" : "finished") + " picture");
    }
    phase.Program().CheckNoSanitizerReport();
    if (entry.Readings && phase.Readings() != *entry.Readings)
        throw Failure("the clock was read " + std::to_string(phase.Readings()) + " times, not " +
                      std::to_string(*entry.Readings));
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<Case> cases;
    for (const LifecycleCase& entry : Cases())
        cases.push_back({entry.Name, [entry](const Options& options) { Run(entry, options); }});
    return RunCases("lifecycle", argc, argv, cases);
}
