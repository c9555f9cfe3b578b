// The real ca3 as a native Wayland client of a headless weston of the
// driver's own (Compositor.h): its window comes on the screen under the app
// id its desktop entry is named by, and a close from the compositor ends it
// with exit code 0, every time and under any load. Runs started by keys on
// the compositor's own keyboard draw, commit by commit, what the engine
// draws for the frozen clock, the generation box as a plain QLineEdit shows
// it, and no more commits than the frames the compositor asks for.
//
//   ca3_wayland --list
//   ca3_wayland CASE --viewer CA3 --plain PLAIN_PROGRAM --desktop-entry ENTRY
//                    --read-accounting LIBRARY
//
// The logs, and the pictures of a failed check, go to the current folder.

#include "Compositor.h"
#include "Driver.h"
#include "FrozenClock.h"
#include "Options.h"
#include "PlainBoxes.h"
#include "RunOnScreen.h"
#include "Sanitizer.h"
#include "Slowdown.h"
#include "Unit1Form.h"
#include "WaylandClient.h"
#include "WindowOnScreen.h"

#include <linux/input-event-codes.h>
#include <sched.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace xdriver;
using ca3test::Picture;

namespace {

constexpr double StartBound = 30; // seconds: bounds for a hung start, run or close, not speed checks
constexpr double RunBound = 120;
constexpr double CloseBound = 30;
constexpr double BacktraceBound = 30;
// A run's commits come at least once a frame while it draws; this long
// without one, the window is done with what it was given. Shorter than the
// half second between two blinks of the caret in a focused line edit, the
// preset list's.
constexpr double Quiet = 0.3;
// Starts and closes for the check of the toolkit's reads: in a build without
// the round trip before shutdown, about two in three of them left a read
// undone on one processor.
constexpr int ReadCycles = 10;
// The commits a run may make beyond the frames the compositor sent it while
// it drew: the first, before any frame was asked for, and the last state.
constexpr int CommitsBeyondFrames = 2;
constexpr std::int32_t FirstPreset = Form1Description.ComboBox1.ItemIndex; // the one the window starts with
constexpr TBounds LastRow{0, LastGeneration, ca3test::PictureWidth, 1};
// A slowed run has a hundredth of the processor: a run that commits once a
// frame, a few milliseconds of work, then still shows a few dozen pictures.
constexpr std::chrono::microseconds SlowedRunning{200};

// The app id of the application a desktop entry belongs to: the entry's name.
std::string DesktopEntryId(const std::string& entry)
{
    const std::filesystem::path path(entry);
    if (path.extension() != ".desktop" || !std::filesystem::is_regular_file(path))
        throw Failure("--desktop-entry " + entry + ": no desktop entry there");
    return path.stem();
}

// Where each thread of a process that should have ended sits, and its
// threads' stacks where gdb is installed.
std::string WhereItHangs(pid_t pid)
{
    std::string report;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        const std::string stat = Contents(task.path() / "stat");
        const std::size_t name = stat.rfind(')'); // the state follows the name, which may hold anything
        const std::string state = name != std::string::npos ? stat.substr(name + 2, 1) : "?";
        std::string comm = Contents(task.path() / "comm");
        if (!comm.empty())
            comm.pop_back();
        report += "thread " + task.path().filename().string() + ": " + comm + ", state " + state + " in " +
                  Contents(task.path() / "wchan") + "\n";
    }
    const std::string gdb = FindOnPath("gdb");
    if (gdb.empty())
        return report + "(gdb is not installed: no stacks)\n";
    const std::string file = "backtrace-" + std::to_string(pid) + ".txt";
    ProcessSpec spec;
    spec.Program = gdb;
    spec.Arguments = {"-p", std::to_string(pid), "-batch", "-ex", "thread apply all bt"};
    spec.Output = file;
    spec.Errors = file;
    Process backtrace(spec);
    if (!backtrace.WaitForEnd(BacktraceBound))
        backtrace.Kill();
    return report + Contents(file);
}

// The viewer's window comes on the screen with this app id.
ProbeEvent ExpectOnScreen(const Compositor& compositor, const Client& viewer, const std::string& appId)
{
    const ProbeEvent mapped = WaitForMainWindow(compositor, viewer, StartBound);
    if (mapped.Text != appId)
        throw Failure("ca3's window is on the screen with app id \"" + mapped.Text + "\", not \"" + appId +
                      "\", its desktop entry's");
    return mapped;
}

// A close from the compositor ends the viewer, with exit code 0 and nothing
// from a sanitizer.
void CloseAndExpectSuccess(const Compositor& compositor, const Client& viewer)
{
    compositor.CloseMainWindows();
    if (!compositor.WaitForLine("close " + std::to_string(viewer.Pid()) + " ", StartBound))
        throw Failure("the compositor did not close the window of ca3\n" + Logs(compositor, viewer));
    if (!viewer.Program->WaitForEnd(CloseBound))
        throw Failure("ca3 still runs " + std::to_string(static_cast<int>(CloseBound)) +
                      " s after the compositor's close\n" + Logs(compositor, viewer) +
                      WhereItHangs(viewer.Pid()));
    if (viewer.Program->ExitCode() != 0)
        throw Failure("ca3 ended by " + viewer.Program->Describe() + " after the compositor's close\n" +
                      Logs(compositor, viewer));
    if (const std::optional<std::string> report = SanitizerReport(viewer.Errors))
        throw Failure("ca3 reported on stderr (" + viewer.Errors + "):\n" + *report);
}

// ca3 as it ships: a native client under its entry's app id, ended with
// exit code 0 by the compositor's close.
void CloseFromCompositor(const Options& options)
{
    const std::string appId = DesktopEntryId(options.Text("desktop-entry"));
    const Compositor compositor;
    Say("compositor: weston process " + std::to_string(compositor.Pid()) + ", socket " +
        compositor.SocketPath());
    ClientSpec spec;
    spec.Program = options.Text("viewer");
    const auto viewer = StartClient(compositor, spec);
    ExpectOnScreen(compositor, *viewer, appId);
    Say("on the screen with app id " + appId);
    CloseAndExpectSuccess(compositor, *viewer);
    Say("the compositor's close ended ca3 with exit code 0");
}

// Every read of the Wayland connection that the toolkit prepared is done or
// cancelled by the time ca3 has ended: the one left undone is what makes an
// exit hang now and then. ca3 runs with the read accounting preloaded (it
// only watches) and on one processor, where its event thread runs late.
void ReadsDoneAtExit(const Options& options)
{
    const std::string appId = DesktopEntryId(options.Text("desktop-entry"));
    const std::string accounting = std::filesystem::absolute(options.Text("read-accounting"));
    const Compositor compositor;
    for (int cycle = 1; cycle <= ReadCycles; ++cycle) {
        const std::string name = "viewer-" + std::to_string(cycle);
        const std::string account = std::filesystem::absolute(name + ".reads");
        std::filesystem::remove(account);
        ClientSpec spec;
        spec.Program = options.Text("viewer");
        spec.Name = name;
        spec.Preload = accounting;
        spec.Extra = {"CA3_READ_ACCOUNT=" + account};
        spec.Processor = sched_getcpu();
        const auto viewer = StartClient(compositor, spec);
        ExpectOnScreen(compositor, *viewer, appId);
        CloseAndExpectSuccess(compositor, *viewer);
        std::string told = Contents(account);
        if (told.empty())
            throw Failure(name + ": the read accounting wrote nothing to " + account);
        told.pop_back();
        if (told != "reads left undone: 0")
            throw Failure(name + ": at exit ca3 had " + told.substr(told.find(':') + 2) +
                          " read of the Wayland connection handed to the toolkit's event thread and never "
                          "done or cancelled (\"" +
                          told + "\")");
    }
    Say("all " + std::to_string(ReadCycles) + " ends left no read undone");
}

// --- runs on the screen ---------------------------------------------------------

Picture Expected(const FrozenClock& clock, std::int32_t preset)
{
    return ca3test::FirstRunPicture(clock.MillisecondsSinceMidnight(), preset);
}

// The weston, the plain QLineEdit's pictures of each generation text, taken
// under it first, and the viewer under a frozen clock, its window recorded
// commit by commit once it has settled.
struct Session {
    Compositor Weston;
    PlainBoxes Boxes;
    FrozenClock Clock;
    std::unique_ptr<Client> Viewer;
    std::uint32_t Surface = 0;
    std::unique_ptr<WindowOnScreen> Window;

    Session(const Options& options, const std::string& instant)
        : Boxes(Weston, options.Text("plain")), Clock(instant)
    {
        ClientSpec spec;
        spec.Program = options.Text("viewer");
        spec.Clock = Clock;
        Viewer = StartClient(Weston, spec);
        Window = std::make_unique<WindowOnScreen>(Weston, *Viewer, "viewer.commits", Quiet, StartBound);
        Surface = Window->Surface();
    }

    // Keys for the focus, taken in full before whatever comes next. What
    // the window commits meanwhile is no run's: Tab passes through the
    // generation box, which takes the focus with its text selected. So the
    // window is quiet only once it has been so since the last key too (a
    // busy viewer may take the keys late), and every commit up to then is
    // passed over, also one the record tells only after the probe's line.
    void Keys(const std::vector<std::uint32_t>& codes)
    {
        std::uint64_t sent = 0;
        for (const std::uint32_t code : codes)
            sent = Weston.Key(code).Released;
        WaitUntilQuiet(Weston, *Viewer, Quiet, StartBound, sent);
        const std::uint64_t last = LastCommit(Weston, *Viewer);
        if (Window->Time() < last && !Window->WaitFor(StartBound, [&] { return Window->Time() >= last; }))
            throw Failure("the record of the window's commits never reached its commit of the focus keys");
    }

    void Close() { CloseAndExpectSuccess(Weston, *Viewer); }
};

// The runs the window may show from now on, in the order they may come: each
// commit must show the one it showed last, or a later one.
class Runs {
public:
    explicit Runs(const PlainBoxes& boxes) : FBoxes(boxes) {}

    void Add(const std::string& name, const std::optional<Picture>& expected)
    {
        FRuns.emplace_back(name, expected, FBoxes);
    }

    // Failure, with the commit's pictures saved, when it shows none of them.
    void Take(const WindowOnScreen& window)
    {
        const Picture picture = window.PictureArea(), box = window.Box();
        try {
            std::string refusals;
            for (; FCurrent < FRuns.size(); ++FCurrent) {
                if (FRuns[FCurrent].Take(picture, box))
                    return;
                refusals += "; " + FRuns[FCurrent].Name() + ": " + FRuns[FCurrent].Refusal();
            }
            throw Failure("a commit shows none of the runs it may" + refusals);
        } catch (const Failure& failure) {
            const std::string name = "commit-" + std::to_string(++FSaved);
            picture.Save(name + "-picture.png");
            box.Save(name + "-box.png");
            throw Failure(std::string(failure.what()) + " (the commit's picture and box: " + name +
                          "-picture.png, " + name + "-box.png)");
        }
    }

    const RunOnScreen& Current() const { return FRuns.at(std::min(FCurrent, FRuns.size() - 1)); }
    const RunOnScreen& operator[](std::size_t index) const { return FRuns.at(index); }

private:
    const PlainBoxes& FBoxes;
    std::vector<RunOnScreen> FRuns;
    std::size_t FCurrent = 0;
    int FSaved = 0;
};

// What the compositor saw of a run: from its key to the commit that showed
// its finished picture and last text.
struct RunSeen {
    KeyPress Key;
    std::uint64_t LastRowShown = 0; // the commit that showed the finished picture and box
    int Commits = 0;
    int FramesAsked = 0;
    int FramesDone = 0;

    double Milliseconds() const { return static_cast<double>(LastRowShown - Key.Pressed) / 1000; }
};

// Whether the window shows the run's finished picture and its last text.
bool ShowsFinished(const WindowOnScreen& window, const Picture& expected, const PlainBoxes& boxes)
{
    return window.PictureArea().Pixels == expected.Pixels &&
           window.Box().Pixels == boxes.Of(LastGeneration).Pixels;
}

// Sends the key and takes every commit of the window into runs until it
// shows the finished picture expected, through a commit of its last row,
// and has gone quiet.
RunSeen FollowRun(Session& session, Runs& runs, std::uint32_t key, const Picture& expected,
                  const std::function<void()>& whileDrawing = {})
{
    WindowOnScreen& window = *session.Window;
    WaitUntilQuiet(session.Weston, *session.Viewer, Quiet, StartBound);
    window.WaitFor(0, [&] {
        runs.Take(window);
        return false;
    });
    RunSeen seen;
    seen.Key = session.Weston.Key(key);
    bool lastRowCommitted = false;
    if (!window.WaitFor(RunBound, [&] {
            runs.Take(window);
            if (whileDrawing)
                whileDrawing();
            lastRowCommitted = lastRowCommitted || window.DamageMeets(LastRow);
            if (!lastRowCommitted || !ShowsFinished(window, expected, session.Boxes))
                return false;
            seen.LastRowShown = window.Time();
            return true;
        })) {
        window.PictureArea().Save("unfinished-picture.png");
        throw Failure("the run's finished picture never came on the screen (unfinished-picture.png)\n" +
                      Logs(session.Weston, *session.Viewer));
    }
    WaitUntilQuiet(session.Weston, *session.Viewer, Quiet, RunBound);
    window.WaitFor(0, [&] {
        runs.Take(window);
        return false;
    });
    if (!ShowsFinished(window, expected, session.Boxes)) {
        window.PictureArea().Save("after-run-picture.png");
        throw Failure("once the run was over, the window no longer showed its picture and last text "
                      "(after-run-picture.png)");
    }

    // What the run committed, up to its last state: afterwards a focused
    // line edit's caret goes on blinking.
    for (const ProbeEvent& event : session.Weston.Events()) {
        if (event.Pid != session.Viewer->Pid() || event.Surface != session.Surface ||
            event.Time < seen.Key.Pressed || event.Time > seen.LastRowShown)
            continue;
        seen.Commits += event.Kind == ProbeEvent::TKind::Commit ? 1 : 0;
        seen.FramesAsked += event.Kind == ProbeEvent::TKind::Frame ? 1 : 0;
        seen.FramesDone += event.Kind == ProbeEvent::TKind::Done ? 1 : 0;
    }
    return seen;
}

std::string Describe(const RunSeen& seen)
{
    return std::to_string(seen.Commits) + " commits, " + std::to_string(seen.FramesDone) +
           " frames sent to it (" + std::to_string(seen.FramesAsked) +
           " asked for), last row on the screen " + std::to_string(seen.Milliseconds()).substr(0, 6) +
           " ms after the key";
}

// A run commits at most the frames the compositor sent it while it drew,
// and two.
std::optional<std::string> TooManyCommits(const std::string& name, const RunSeen& seen)
{
    if (seen.Commits <= seen.FramesDone + CommitsBeyondFrames)
        return std::nullopt;
    return name + ": the run committed " + std::to_string(seen.Commits) +
           " times, while the compositor sent " + std::to_string(seen.FramesDone) + " frames: at most " +
           std::to_string(seen.FramesDone + CommitsBeyondFrames) + " commits would be shown";
}

// Runs started by keys on the compositor's keyboard, as on a desktop: Space
// and Return on Run, which has the focus, and Down and Up on the preset
// list, reached with Tab. Each ends with the engine's picture for the frozen
// clock and its preset and the box as a plain QLineEdit shows "          500",
// and commits at most the frames the compositor sent it, and two.
void RunByKey(const Options& options)
{
    Session session(options, "2026-12-18 12:34:56.250");
    struct Way {
        const char* Name;
        std::vector<std::uint32_t> Focus; // keys before the run's, for the focus
        std::uint32_t Key;
        std::int32_t Preset;
    };
    const std::vector<Way> ways{
        {"space-on-run", {}, KEY_SPACE, FirstPreset},
        {"return-on-run", {}, KEY_ENTER, FirstPreset},
        {"down-on-preset-list", {KEY_TAB, KEY_TAB}, KEY_DOWN, FirstPreset + 1},
        {"up-on-preset-list", {}, KEY_UP, FirstPreset},
    };
    Runs runs(session.Boxes);
    runs.Add("the window before any run", std::nullopt);
    std::vector<std::string> failures;
    for (const Way& way : ways) {
        Say("== " + std::string(way.Name));
        session.Keys(way.Focus);
        const Picture expected = Expected(session.Clock, way.Preset);
        runs.Add(way.Name, expected);
        const RunSeen seen = FollowRun(session, runs, way.Key, expected);
        Say("the engine's picture and \"          500\" as a plain QLineEdit shows it; " + Describe(seen));
        if (const std::optional<std::string> failure = TooManyCommits(way.Name, seen))
            failures.push_back(*failure);
    }
    session.Close();
    if (!failures.empty()) {
        std::string all;
        for (const std::string& failure : failures)
            all += "\n  " + failure;
        throw Failure("more commits than frames:" + all);
    }
}

// Whether two pictures can be told apart row by row: no row of one is the
// other's row of the same generation.
void ExpectApart(const Picture& a, const Picture& b, const std::string& what)
{
    for (int y = 0; y < a.Height; ++y)
        if (std::equal(a.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * a.Width,
                       a.Pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * a.Width,
                       b.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * b.Width))
            throw Failure(what + " draw the same row " + std::to_string(y) +
                          ": the case cannot tell them apart");
}

// A run started while another draws starts at once, nested in it: the older
// run, slowed down, never draws to its end, and the newer one's picture is
// the one left. Both are started by Down on the preset list.
void NestedRun(const Options& options)
{
    // The older run has drawn this many rows when the newer one is asked for.
    constexpr int NestAfterRows = 20;
    Session session(options, "2026-12-18 18:00:01.000");
    const Picture older = Expected(session.Clock, FirstPreset + 1);
    const Picture newer = Expected(session.Clock, FirstPreset + 2);
    ExpectApart(older, newer, "the two presets");
    session.Keys({KEY_TAB, KEY_TAB});

    Runs runs(session.Boxes);
    runs.Add("the window before any run", std::nullopt);
    runs.Add("the older run", older);
    runs.Add("the newer run", newer);
    std::optional<Slowdown> slowdown;
    slowdown.emplace(*session.Viewer->Program, SlowedRunning);
    int rowsAtNewer = -1;
    std::uint64_t newerAsked = 0;
    const RunSeen seen = FollowRun(session, runs, KEY_DOWN, newer, [&] {
        if (rowsAtNewer >= 0 || &runs.Current() != &runs[1] || runs.Current().Rows() < NestAfterRows)
            return;
        rowsAtNewer = runs.Current().Rows();
        newerAsked = session.Weston.Key(KEY_DOWN).Pressed;
    });
    slowdown.reset();
    if (rowsAtNewer < 0)
        throw Failure("the older run was never seen drawing");
    if (runs[1].Finished())
        throw Failure(
            "the older run drew its last row after the newer one was asked for: it did not nest at once");
    if (runs[2].Commits() == 0)
        throw Failure("no commit showed the newer run");
    Say("the newer run asked for with " + std::to_string(rowsAtNewer) +
        " rows of the older on the screen; the older showed at most " + std::to_string(runs[1].Rows()) +
        " rows; the newer run's picture left, after " + std::to_string(runs[2].Commits()) +
        " commits of it, " +
        std::to_string(static_cast<double>(seen.LastRowShown - newerAsked) / 1000).substr(0, 7) +
        " ms after its key");
    session.Close();
}

// What the screen shows while a run draws, slowed down, commit by commit:
// only rows of that run, in order, and the box with the number of the last
// row drawn, never going back. The run follows one of another preset, whose
// picture it erases.
void ScreenDuringRun(const Options& options)
{
    Session session(options, "2026-12-18 07:08:09.125");
    const Picture first = Expected(session.Clock, FirstPreset);
    const Picture slowed = Expected(session.Clock, FirstPreset + 1);
    ExpectApart(first, slowed, "the two presets");

    Runs runs(session.Boxes);
    runs.Add("the window before any run", std::nullopt);
    runs.Add("the first run", first);
    FollowRun(session, runs, KEY_SPACE, first);
    session.Keys({KEY_TAB, KEY_TAB});

    runs.Add("the slowed run", slowed);
    std::optional<Slowdown> slowdown;
    slowdown.emplace(*session.Viewer->Program, SlowedRunning);
    std::vector<int> rowsSeen;
    const RunSeen seen = FollowRun(session, runs, KEY_DOWN, slowed, [&] {
        if (&runs.Current() == &runs[2] && (rowsSeen.empty() || rowsSeen.back() != runs.Current().Rows()))
            rowsSeen.push_back(runs.Current().Rows());
    });
    slowdown.reset();
    if (rowsSeen.size() < 3)
        throw Failure("the slowed run showed only " + std::to_string(rowsSeen.size()) +
                      " pictures: too few to tell anything");
    Say("every commit showed rows of the run in order and the box at the last of them: " +
        std::to_string(runs[2].Commits()) + " commits of the slowed run, " + std::to_string(rowsSeen.size()) +
        " different pictures of it; " + Describe(seen));
    session.Close();
}

} // namespace

int main(int argc, char** argv)
{
    return RunCases("wayland", argc, argv,
                    {
                        {"close-from-compositor", CloseFromCompositor},
                        {"reads-done-at-exit", ReadsDoneAtExit},
                        {"run-by-key", RunByKey},
                        {"nested-run", NestedRun},
                        {"screen-during-run", ScreenDuringRun},
                    });
}
