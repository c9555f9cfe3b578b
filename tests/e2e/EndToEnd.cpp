// End-to-end tests: the built viewer in a private X server under a frozen
// clock, driven by real input, its picture read back from the screen and
// compared with the engine's picture for that clock and preset.
//
//   ca3_e2e --list
//   ca3_e2e CASE --viewer PATH

#include "Driver.h"
#include "Input.h"
#include "Options.h"
#include "PrivateDisplay.h"
#include "RunOnScreen.h"
#include "Slowdown.h"
#include "Viewer.h"
#include "XConnection.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace xdriver;

namespace {

constexpr TColor CoverColour = 0xE04020;
// How long the picture must stand still before another run is made.
constexpr double SettleTime = 0.3;
constexpr std::int32_t FirstPreset = Form1Description.ComboBox1.ItemIndex; // the one the window starts with

// A session: the private X server, a connection to it, real input.
struct Session {
    PrivateDisplay Display;
    XConnection X;
    Input Keyboard{X};
    std::string Program;

    explicit Session(const Options& options) : Program(options.Text("viewer")) {}

    // With every pass true, the window is sent its contents at every pass
    // of the viewer's event loop (Qt's QT_QPA_UPDATE_IDLE_TIME, the wait
    // before a window's update request, set to 0) rather than at Qt's pace,
    // as the program ships: for a case that reads where a run stands from
    // the screen.
    std::unique_ptr<Viewer> Start(const std::string& instant, bool everyPass = false)
    {
        ViewerSpec spec;
        spec.Program = Program;
        spec.Clock = FrozenClock(instant);
        if (everyPass)
            SetVariable(spec.Variables, "QT_QPA_UPDATE_IDLE_TIME", "0");
        return std::make_unique<Viewer>(X, spec);
    }
};

std::int32_t PresetNumber(std::string_view name)
{
    const auto found = std::find(std::begin(PresetItems), std::end(PresetItems), name);
    if (found == std::end(PresetItems))
        throw Failure("no preset named \"" + std::string(name) + "\"");
    return static_cast<std::int32_t>(found - std::begin(PresetItems));
}

Picture Expected(const FrozenClock& clock, std::int32_t preset)
{
    return ca3test::FirstRunPicture(clock.MillisecondsSinceMidnight(), preset);
}

void ClickAt(Session& session, const Viewer& viewer, Point client)
{
    session.Keyboard.ClickAt(viewer.ToScreen(client));
}

void ClickRun(Session& session, const Viewer& viewer)
{
    ClickAt(session, viewer, layout::Centre(layout::RunButton));
}

// Keyboard focus from the Run button to the preset field, its text selected.
void FocusPresetField(Session& session)
{
    session.Keyboard.Key("Tab", 2, 20);
}

// Opens the preset list with the arrow of the field and clicks an item.
void PickByMouse(Session& session, const Viewer& viewer, std::int32_t item)
{
    ClickAt(session, viewer, layout::PresetArrow);
    std::optional<Window> popup;
    if (!WaitFor(20, std::chrono::milliseconds(10),
                 [&] { return (popup = viewer.OtherWindow()).has_value(); }))
        throw Failure("the preset list did not open");
    const std::optional<Rectangle> list = session.X.Geometry(*popup);
    if (!list)
        throw Failure("the preset list went away");
    const int row = list->Height * (2 * item + 1) / (2 * layout::PresetCount);
    session.Keyboard.ClickAt({list->X + list->Width / 2, list->Y + row});
}

// A run started by the mouse or the keyboard paints the engine's picture for
// the time of day at its start, under the first preset. The three runs happen
// at different real times; that all of them show the picture of the frozen
// time shows that the program's clock really is frozen.
void RunByInput(const Options& options)
{
    Session session(options);
    const FrozenClock clock("2026-12-18 12:34:56.250");
    const auto viewer = session.Start(clock.Instant());

    // With no window manager the client area is exactly where the form puts it.
    const std::optional<Rectangle> geometry = session.X.Geometry(viewer->MainWindow());
    const TFormDescription& form = Form1Description.Form1;
    if (!geometry || geometry->X != form.Bounds.Left || geometry->Y != form.Bounds.Top ||
        geometry->Width != form.ClientWidth || geometry->Height != form.ClientHeight)
        throw Failure("the window's client area is not at the form's place and size");

    struct Way {
        const char* Name;
        std::function<void()> Start;
    };
    const std::vector<Way> ways{
        {"mouse-click-on-run", [&] { ClickRun(session, *viewer); }},
        {"return-on-run", [&] { session.Keyboard.Key("Return"); }},
        {"space-on-run", [&] { session.Keyboard.Key("space"); }},
    };
    for (const Way& way : ways) {
        Say("== " + std::string(way.Name));
        Stain(session.X, viewer->MainWindow());
        way.Start();
        ExpectPicture(session.X, viewer->MainWindow(), Expected(clock, FirstPreset), way.Name);
    }
    viewer->CloseAndExpectSuccess();
}

// Choosing a preset, with the mouse from the list or with the keyboard in the
// field, starts a run that paints the engine's picture under that preset
// (-1: no item chosen).
void PresetPick(const Options& options)
{
    Session session(options);
    struct Pick {
        const char* Name;
        const char* Instant;
        std::int32_t Preset;
        std::function<void(const Viewer&)> Choose;
    };
    const std::vector<Pick> picks{
        {"gravel-by-mouse", "2026-12-18 23:59:59.500", PresetNumber(" Gravel"),
         [&](const Viewer& viewer) { PickByMouse(session, viewer, PresetNumber(" Gravel")); }},
        {"elevators-by-mouse", "2026-12-18 00:00:00.000", PresetNumber(" Elevators"),
         [&](const Viewer& viewer) { PickByMouse(session, viewer, PresetNumber(" Elevators")); }},
        // " s" still names the first item; " se" completes to " Sex"; " sex" stays on it.
        {"sex-typed", "2026-12-18 07:08:09.125", PresetNumber(" Sex"),
         [&](const Viewer&) {
             FocusPresetField(session);
             session.Keyboard.Type(" sex");
         }},
        {"next-by-down-arrow", "2026-12-18 18:00:01.000", FirstPreset + 1,
         [&](const Viewer&) {
             FocusPresetField(session);
             session.Keyboard.Key("Down");
         }},
        // Erasing the text leaves no item chosen, and a run under no rule.
        {"none-by-backspace", "2026-12-18 13:14:15.000", -1,
         [&](const Viewer&) {
             FocusPresetField(session);
             session.Keyboard.Key("BackSpace");
         }},
    };
    for (const Pick& pick : picks) {
        Say("== " + std::string(pick.Name));
        const auto viewer = session.Start(pick.Instant);
        Stain(session.X, viewer->MainWindow());
        pick.Choose(*viewer);
        ExpectPicture(session.X, viewer->MainWindow(), Expected(FrozenClock(pick.Instant), pick.Preset),
                      pick.Name);
        viewer->CloseAndExpectSuccess();
    }
}

// A window laid over part of the picture and taken away again leaves the
// picture whole, whether it goes while the program is idle or in a run.
// The cover goes in a run at a stop where the screen shows the run's middle
// row and the run still drawing; the viewer sends a frame at every pass, so
// that the screen is a row behind the run at most (at Qt's pace a stopped
// program may be a frame's rows further, and on a loaded machine done).
void CoverAndUncover(const Options& options)
{
    Session session(options);
    const FrozenClock clock("2026-12-18 04:05:06");
    const auto viewer = session.Start(clock.Instant(), true);
    const Picture expected = Expected(clock, FirstPreset);
    ClickRun(session, *viewer);
    ExpectPicture(session.X, viewer->MainWindow(), expected, "first-run");

    const int width = Form1Description.Form1.ClientWidth, height = Form1Description.Form1.ClientHeight;
    struct Covering {
        const char* Name;
        Rectangle Client;
    };
    const std::vector<Covering> idle{
        {"idle-middle", {100, 120, 200, 250}},
        {"idle-across-edge", {400, 300, width - 400, height - 300}},
        {"idle-everything", {0, 0, width, height}},
    };
    for (const Covering& covering : idle) {
        Say("== " + std::string(covering.Name));
        {
            const Point at = viewer->ToScreen({covering.Client.X, covering.Client.Y});
            const Cover cover(session.X, {at.X, at.Y, covering.Client.Width, covering.Client.Height},
                              CoverColour);
            if (!cover.Shown(30))
                throw Failure(std::string(covering.Name) + ": the cover never showed on the screen");
        }
        ExpectPicture(session.X, viewer->MainWindow(), expected, covering.Name);
    }

    // The left half is covered before the run and uncovered once the middle
    // row has been drawn in the right half, with the program stopped there.
    Say("== during-run");
    const Window window = viewer->MainWindow();
    const int half = ca3test::PictureWidth / 2, middleRow = ca3test::PictureHeight / 2;
    std::unique_ptr<Cover> cover;
    std::unique_ptr<Slowdown> slowdown;
    StopInSomeRun(
        [&](int run) {
            cover.reset();
            slowdown.reset();
            if (run > 1 && !WaitUntilStill(session.X, window, SettleTime, 30))
                throw Failure("during-run: the picture never stood still after a run");
            Stain(session.X, window);
            const Point at = viewer->ToScreen({0, 0});
            cover = std::make_unique<Cover>(session.X, Rectangle{at.X, at.Y, half, ca3test::PictureHeight},
                                            CoverColour);
            if (!cover->Shown(30))
                throw Failure("during-run: the cover never showed");
            slowdown = std::make_unique<Slowdown>(viewer->Program());
            ClickRun(session, *viewer);
            // The slices until the screen shows the middle row, then a stop
            // that sees the run still drawing, or over.
            const auto reached = [&] {
                return RunReached(session.X, window, middleRow, half, ca3test::PictureWidth - 1);
            };
            WaitFor(30, std::chrono::milliseconds(1), [&] { return reached() != Seen::Before; });
            return slowdown->StopWhere(reached);
        },
        "during-run: row " + std::to_string(middleRow) + " was never drawn",
        "during-run: the run was over before the cover went");
    const std::optional<Picture> seen = session.X.GrabPicture(window);
    const std::optional<int> pending =
        seen ? seen->FirstRowNotDrawn(half, ca3test::PictureWidth - 1) : std::nullopt;
    if (!Stopped(viewer->Program().Pid()) || !pending)
        throw Failure("during-run: the program is not stopped in the middle of its run");
    cover.reset();
    session.X.Sync();
    Say("uncovered with the program stopped while row " + std::to_string(*pending) + " is not drawn yet");
    slowdown.reset();
    ExpectPicture(session.X, window, expected, "during-run");
    viewer->CloseAndExpectSuccess();
}

// A close request that arrives while a run is drawing lets the run finish:
// the window goes away only once it shows the whole picture, and the program
// then ends with exit code 0. The start and the close request are given
// together while the program is stopped, so that the run takes the close
// request in the middle of its drawing, whatever the load.
void CloseDuringRun(const Options& options)
{
    Session session(options);
    struct Closing {
        const char* Name;
        const char* Instant;
        std::int32_t Preset;
        std::function<void(const Viewer&)> Start;
    };
    const std::vector<Closing> closings{
        {"run-button", "2026-12-18 09:10:11.000", FirstPreset,
         [&](const Viewer& viewer) { ClickRun(session, viewer); }},
        {"preset-change", "2026-12-18 21:22:23.750", FirstPreset + 1,
         [&](const Viewer&) {
             FocusPresetField(session);
             session.Keyboard.Key("Down");
         }},
    };
    for (const Closing& closing : closings) {
        Say("== " + std::string(closing.Name));
        const auto viewer = session.Start(closing.Instant);
        const Window window = viewer->MainWindow();
        const Pixmap contents = session.X.KeepContents(window);
        Stain(session.X, window);
        SendWhileStopped(viewer->Program(), [&] {
            closing.Start(*viewer);
            session.X.SendDeleteRequest(window);
        });
        Say("the start and the close request sent with the program stopped");
        const std::optional<Picture> last = session.X.LastContents(window, contents, 30);
        if (!last)
            throw Failure(std::string(closing.Name) + ": the last contents of the window cannot be read");
        const Picture expected = Expected(FrozenClock(closing.Instant), closing.Preset);
        if (const std::optional<std::string> differences = ca3test::Differences(*last, expected)) {
            last->Save(std::string(closing.Name) + "-actual.png");
            expected.Save(std::string(closing.Name) + "-expected.png");
            throw Failure(
                std::string(closing.Name) +
                ": when the window went away its picture was not the finished one: " + *differences);
        }
        Say("the window went away showing the finished picture");
        const int code = viewer->WaitForExit(30);
        if (code != 0)
            throw Failure(std::string(closing.Name) + ": the program ended with exit code " +
                          std::to_string(code));
    }
}

// A close request while no run is in progress ends the program with exit
// code 0, before any run as after one.
void IdleClose(const Options& options)
{
    Session session(options);
    const FrozenClock clock("2026-12-18 16:17:18");
    for (const bool runFirst : {false, true}) {
        Say(runFirst ? "== after-a-run" : "== before-any-run");
        const auto viewer = session.Start(clock.Instant());
        if (runFirst) {
            ClickRun(session, *viewer);
            ExpectPicture(session.X, viewer->MainWindow(), Expected(clock, FirstPreset), "finished-run");
        }
        viewer->CloseAndExpectSuccess();
    }
}

} // namespace

int main(int argc, char** argv)
{
    return RunCases("e2e", argc, argv,
                    {
                        {"run-by-input", RunByInput},
                        {"preset-pick", PresetPick},
                        {"expose", CoverAndUncover},
                        {"close-during-run", CloseDuringRun},
                        {"idle-close", IdleClose},
                    });
}
