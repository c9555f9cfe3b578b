// Input storm: the built ca3 in a private X server under a frozen clock gets
// random real input for STORM_SECONDS seconds (10 by default) from a
// generator seeded with STORM_SEED (random by default, always printed): clicks
// in and around the window, on Run, Enter and Space (tapped and held),
// typing, editing keys, undo and redo, pastes and middle-click pastes, text
// dragged in from another window, the context menus of both fields and their
// items, the dropped-down list and its keys, the wheel over every control and
// over the open list, arrows, Tab, resizing, covering, hiding and showing. The program must stay
// alive and quiet on stderr (no sanitizer report, no failed assertion);
// afterwards, at its own size again, a run picked by keyboard under " Gravel"
// and a run from the Run button must both show the engine's picture for the
// frozen clock, and a close request must end it with exit code 0 and no
// report.
//
//   ca3_storm --viewer CA3 --helper CA3_STORM_HELPER
//
// The long storm, on the sanitizer build:
//   STORM_SECONDS=60 ctest --test-dir build-sanitize -R storm --output-on-failure
// A storm is replayed (the same input, though not at the same moments of a
// run) with the seed it printed: STORM_SEED=N and the same command.

#include "Driver.h"
#include "Input.h"
#include "Options.h"
#include "PrivateDisplay.h"
#include "RunOnScreen.h"
#include "Viewer.h"
#include "XConnection.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace xdriver;

namespace {

using Clock = std::chrono::steady_clock;

// The clock the program sees stands still at this instant; every run is
// seeded from it, so every run under a preset paints the same picture.
const FrozenClock StormClock("2026-12-18 12:34:56");
constexpr TColor CoverColour = 0xE04020;
// Taken from the form's description, so the check in the constructor, the resizes and the final
// size in Afterwards follow the form when it changes.
constexpr int Width = Form1Description.Form1.ClientWidth;
constexpr int Height = Form1Description.Form1.ClientHeight;

// Turns a line break into a backslash and an n, and doubles each backslash, so that any text fits
// on the single line Helper sends. Without the doubling, a backslash followed by an n in the text
// would look the same as an escaped line break. " Red Ice\n Red Yellow\n" goes out as one line
// with two escaped breaks.
std::string Escaped(const std::string& text)
{
    std::string escaped;
    for (const char c : text)
        escaped += c == '\n' ? std::string("\\n") : c == '\\' ? std::string("\\\\") : std::string(1, c);
    return escaped;
}

// One storm from start to end: the constructor starts ca3 and the helper, Run plays random
// actions, Afterwards checks the pictures and Close ends the program. They must be called in that
// order, as Afterwards expects no more random input and Close leaves no running program.
// ReportFailure is for a Failure thrown on the way, while the object still lives and ca3 can still
// be looked at.
class Storm {
public:
    // The members are ready before this body runs, so the display and the connection exist when
    // the viewer and the helper are started. Throws Failure if ca3 does not open at the form's
    // size.
    Storm(const Options& options, std::uint32_t seed)
        : FRandom(seed), FLog("storm-actions.log"), FStart(Clock::now())
    {
        ViewerSpec spec;
        spec.Program = options.Text("viewer");
        spec.Clock = StormClock;
        spec.StartBound = 60;
        FViewer = std::make_unique<Viewer>(X, spec);
        // The actions aim by layout coordinates, which fit only a window of the form's own size,
        // so a wrong size is found here and not as odd misses later.
        const std::optional<Rectangle> geometry = X.Geometry(FViewer->MainWindow());
        if (!geometry || geometry->Width != Width || geometry->Height != Height)
            throw Failure("the client area is not of the form's size");
        Say("storm window: " + std::to_string(FViewer->MainWindow()) + " at " + std::to_string(geometry->X) +
            "," + std::to_string(geometry->Y));

        const Point screen = X.ScreenSize();
        ProcessSpec helper;
        helper.Program = options.Text("helper");
        // Puts the helper 160 pixels left of and 100 above the bottom right corner of the screen:
        // on a screen of 1280x1024 that is 1120,924.
        helper.Arguments = {"--x", std::to_string(screen.X - 160), "--y", std::to_string(screen.Y - 100)};
        helper.Pipes = true;
        helper.Errors = "helper.err";
        // Leak detection is off for the helper alone: its stderr goes to helper.err, which the
        // storm does not check.
        SetVariable(helper.Variables, "ASAN_OPTIONS", "detect_leaks=0");
        // Made absolute because the XDG base directory rules ask for absolute paths in this
        // variable.
        SetVariable(helper.Variables, "XDG_RUNTIME_DIR", std::filesystem::absolute("runtime"));
        FHelper = std::make_unique<Process>(helper);
    }

    using Action = void (Storm::*)();
    // An action is picked with a chance of its Weight over the sum of all weights: with the table
    // in main, whose weights add up to 131, a weight of 12 means about one action in eleven. A
    // weight of 0 switches an action off.
    struct Weighted {
        const char* Name;
        Action Act;
        int Weight;
    };

    // Plays actions until the time is over. The clock is read only between actions, so the last
    // one may run past the end. At least one weight must be positive, or the table has no slot to
    // pick from. The order and weights of the actions decide what a roll means, so changing either
    // makes an old seed play another storm.
    void Run(double seconds, const std::vector<Weighted>& actions)
    {
        // One slot for each unit of weight, so that a single even roll over the table gives the
        // weighted choice. The slots point into actions, which must not change meanwhile.
        std::vector<const Weighted*> table;
        for (const Weighted& action : actions)
            for (int i = 0; i < action.Weight; ++i)
                table.push_back(&action);
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            const Weighted& action = *table[Roll(static_cast<int>(table.size()))];
            (this->*action.Act)();
            // Checked after each action, so that a crash is reported close to the input that came
            // before it.
            CheckAlive();
            Pause(60);
        }
        Say("storm: " + std::to_string(FActions) + " actions in " + std::to_string(seconds) + " s");
    }

    void Afterwards();
    void Close();
    void ReportFailure(const std::string& what);

    // The actions.
    void ClickAnywhere();
    void ClickRun();
    void TapKey();
    void HoldKey();
    void TypeText();
    void EditKey();
    void Paste();
    void DropDown();
    void Arrows();
    void Tab();
    void Resize();
    void CoverUp();
    void HideAndShow();
    void Refocus();
    void Drag();
    void Idle();
    void FieldMenu();
    void DropText();
    void MiddlePaste();
    void Wheel();
    void OpenListKeys();
    void ClosedListKeys();
    void UndoRedo();

private:
    // Gives 0 to n - 1, and 0 without touching the generator when n is not positive. The plain
    // remainder is used on purpose in place of std::uniform_int_distribution, whose results may
    // differ between standard libraries, while the numbers of std::mt19937 are fixed: a seed means
    // the same rolls everywhere.
    int Roll(int n) { return n <= 0 ? 0 : static_cast<int>(FRandom() % static_cast<std::uint32_t>(n)); }
    // Both ends are included: Between(4, 5) is 4 or 5. When high is below low the result is low,
    // since Roll then gives 0.
    int Between(int low, int high) { return low + Roll(high - low + 1); }
    // The list must not be empty. An item listed twice is picked twice as often, which the key
    // lists below use as weights.
    template <class T> T OneOf(const std::vector<T>& items)
    {
        return items[Roll(static_cast<int>(items.size()))];
    }
    // Waits from 0 to mostMs - 1 milliseconds. The length is a roll like any other, so it belongs
    // to what the seed plays.
    void Pause(int mostMs) { Sleep(Roll(mostMs) / 1000.0); }

    void Log(const std::string& what)
    {
        // Counts log entries, not actions: an action that logs its steps, such as DropDown, adds
        // more than one.
        ++FActions;
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "%5d %6.2fs ", FActions,
                      std::chrono::duration<double>(Clock::now() - FStart).count());
        // std::endl flushes each entry, so the file is complete up to the last action even if the
        // driver itself is killed.
        FLog << prefix << what << std::endl;
        FLast = what;
    }

    Point Screen(Point client) const { return FViewer->ToScreen(client); }
    // The client point is turned into a screen point at the moment of the click. Buttons have
    // their X numbers: 1 left, 2 middle, 3 right, 4 and 5 the wheel up and down.
    void ClickClient(Point client, unsigned button = 1, int times = 1, int delayMs = 0)
    {
        In.ClickAt(Screen(client), button, times, delayMs);
    }
    // Stays inside the bounds, edge pixels included: Left 10 and Width 5 give 10 to 14.
    Point InBounds(const TBounds& bounds)
    {
        return {bounds.Left + Roll(bounds.Width), bounds.Top + Roll(bounds.Height)};
    }
    // A point on the text of a field, away from the list's arrow.
    Point OnFieldText(const TBounds& field)
    {
        // The list is told by its top left corner, so a copy of its bounds works too. Any other
        // field loses a border of 2 pixels on each side: Left 10 and Width 100 leave the columns
        // 12 to 107.
        const bool list = field.Left == layout::PresetList.Left && field.Top == layout::PresetList.Top;
        const TBounds text = list ? layout::PresetTextArea
                                  : TBounds{field.Left + 2, field.Top + 2, field.Width - 4, field.Height - 4};
        return InBounds(text);
    }
    // Must return the layout's own object and no copy, because DropText, MiddlePaste and UndoRedo
    // compare its address to name the field in the log.
    const TBounds& AnyField() { return Roll(2) == 0 ? layout::GenerationField : layout::PresetList; }
    void ClickPresetText()
    {
        const Point at = OnFieldText(layout::PresetList);
        Log("click the preset field at client " + std::to_string(at.X) + "," + std::to_string(at.Y));
        ClickClient(at);
    }

    // Presses one of the keys: once, or now and then several times over.
    void PressOneOf(int delayMs, int most, const std::vector<std::string>& keys)
    {
        const std::string key = OneOf(keys);
        // Three times in four a single press, else 2 to most presses.
        const int times = Roll(4) == 0 ? Between(2, most) : 1;
        Log("key " + key + " x" + std::to_string(times));
        In.Key(key, times, delayMs);
    }

    std::string RandomText();
    std::string RandomPasteText();
    bool Helper(const std::string& command, const std::string& text, std::string* reply = nullptr);
    // Polls every 10 ms. Each poll overwrites found, so it holds a window only if the last poll
    // saw one, and is empty when the time runs out.
    std::optional<Window> WaitForOtherWindow(double seconds)
    {
        std::optional<Window> found;
        WaitFor(seconds, std::chrono::milliseconds(10),
                [&] { return (found = FViewer->OtherWindow()).has_value(); });
        return found;
    }
    void ChooseFromMenu(Window menu);
    void MoveCover();
    void CheckAlive();

    // The one source of every random choice. An added, dropped or reordered roll changes
    // everything a seed plays from there on.
    std::mt19937 FRandom;
    std::ofstream FLog;
    Clock::time_point FStart;
    int FActions = 0;
    // The last log entry, which CheckAlive names when ca3 is gone.
    std::string FLast;

public:
    // The order of these members matters: the input needs the connection, which needs the display.
    // As the viewer, the helper and the cover are declared after them, they are destroyed first,
    // while display and connection still exist.
    PrivateDisplay Display{DisplaySpec{.KeyRepeat = true, .Log = "xvfb.log"}};
    XConnection X;
    Input In{X};

private:
    std::unique_ptr<Viewer> FViewer;
    std::unique_ptr<Process> FHelper;
    // A cover left up while the storm goes on, until a row is drawn beside
    // it or its time is over.
    std::unique_ptr<Cover> FCover;
    // The watched row and its first and last column, in client coordinates. A row of -1 means that
    // no row is watched and only FCoverEnd takes the cover away.
    int FCoverRow = -1, FCoverFirst = 0, FCoverLast = 0;
    Clock::time_point FCoverEnd;
};

// One time in four the start of a preset's name, one in four 1 to 4 spaces, else 1 to 14
// characters, of which about one in six is a space.
std::string Storm::RandomText()
{
    static const std::string Letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    switch (Roll(4)) {
    case 0: { // the start of a preset's name
        std::string text(PresetItems[Roll(layout::PresetCount)]);
        // At least one character is kept. From " Gravel", a length of 3 gives " Gr", which the
        // field can complete, and the capitals below make it " GR".
        text = text.substr(0, static_cast<std::size_t>(Between(1, static_cast<int>(text.size()))));
        if (Roll(2) == 0)
            std::transform(text.begin(), text.end(), text.begin(),
                           [](unsigned char c) { return std::toupper(c); });
        return text;
    }
    case 1:
        return std::string(static_cast<std::size_t>(Between(1, 4)), ' ');
    default: {
        std::string text;
        for (int i = Between(1, 14); i > 0; --i)
            text += Roll(6) == 0 ? ' '
                                 : Letters[static_cast<std::size_t>(Roll(static_cast<int>(Letters.size())))];
        return text;
    }
    }
}

// Texts that typing would not bring into the fields: characters of several bytes in UTF-8, line
// breaks for a field of one line, a very long text, a tab and backslashes.
std::string Storm::RandomPasteText()
{
    switch (Roll(7)) {
    case 0:
        return std::string(PresetItems[Roll(layout::PresetCount)]);
    case 1:
        return RandomText();
    case 2:
        return "Gr\u00e4vel \u2603 \u0420\u043e\u043e\u0442\u0441";
    case 3:
        return " Red Ice\n Red Yellow\n";
    case 4: {
        // 40 times 9 letters, 360 characters in all, to be far longer than the field is wide.
        std::string text;
        for (int i = 0; i < 40; ++i)
            text += "Elevators";
        return text;
    }
    case 5:
        return "";
    default:
        return "\t Thorns  \\ 0123456789 !@#$%^&*()";
    }
}

// Sends the helper one command line and waits for one line back. Returns false if the helper has
// ended, cannot be written to or does not answer in time. That is no failure of the storm, as ca3
// is under test and not the helper: the callers log it and go without. Any answer counts as
// success; its meaning is left to the caller, and reply stays untouched when none comes.
bool Storm::Helper(const std::string& command, const std::string& text, std::string* reply)
{
    if (!FHelper->Running())
        return false;
    try {
        FHelper->WriteLine(command + " " + Escaped(text));
    } catch (const Failure&) {
        return false;
    }
    // The answer is read even if the caller does not want it, or the next command would take it
    // for its own.
    const std::optional<std::string> answer = FHelper->ReadLine(5);
    if (reply != nullptr && answer)
        *reply = *answer;
    return answer.has_value();
}

void Storm::CheckAlive()
{
    // Between actions this is the only place where a cover left up in the background gets its
    // chance to go.
    MoveCover();
    // Comes before the look for a report, so that a program that has ended is named with its exit
    // and the last logged action.
    if (!FViewer->Program().Running())
        throw Failure("ca3 is gone, " + FViewer->Program().Describe() + " (after action " +
                      std::to_string(FActions) + ": " + FLast + ")");
    FViewer->CheckNoSanitizerReport();
}

// Called by main after a Failure. Shows the end of the action log and, if ca3 still runs, saves
// where its threads stand, which tells a hang from slow drawing.
void Storm::ReportFailure(const std::string& what)
{
    Say("storm: FAIL: " + what);
    Say("--- the last actions (all in storm-actions.log):");
    // The file is read back through a second stream, which sees only what has been written out.
    FLog.flush();
    std::ifstream log("storm-actions.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    // Starts 25 lines before the end: with 40 lines at index 15, with fewer than 25 at 0. The size
    // is compared first because the subtraction is unsigned and would wrap round.
    for (std::size_t i = lines.size() > 25 ? lines.size() - 25 : 0; i < lines.size(); ++i)
        Say(lines[i]);
    if (FViewer->Program().Running() && !FindOnPath("gdb").empty()) {
        ProcessSpec gdb;
        gdb.Program = FindOnPath("gdb");
        gdb.Arguments = {"-p", std::to_string(FViewer->Program().Pid()), "-batch", "-ex",
                         "thread apply all bt"};
        gdb.Output = "ca3-backtrace.txt";
        gdb.Errors = "ca3-backtrace.txt";
        Process debugger(gdb);
        // Bounded, so that a debugger that hangs cannot hold up the report for ever.
        debugger.WaitForEnd(60);
        Say("ca3 still runs; its threads' backtraces: ca3-backtrace.txt");
    }
}

// --- the actions ----------------------------------------------------------

void Storm::ClickAnywhere()
{
    // The range reaches 150 pixels left of and above the client area, so some clicks miss the
    // window on purpose.
    const Point at{Between(-150, 800), Between(-150, 650)};
    // Of 20 rolls, 0 to 12 are the left button, 13 and 14 the wheel, 15 and 16 the middle button
    // and 17 to 19 the right one.
    const int kind = Roll(20);
    unsigned button = 1;
    if (kind >= 17)
        button = 3;
    else if (kind >= 15)
        button = 2;
    else if (kind >= 13)
        button = static_cast<unsigned>(Between(4, 5));
    const int times = Roll(6) == 0 ? 2 : 1;
    Log("click button " + std::to_string(button) + " x" + std::to_string(times) + " at client " +
        std::to_string(at.X) + "," + std::to_string(at.Y));
    ClickClient(at, button, times, 40);
}

void Storm::ClickRun()
{
    const Point at = InBounds(layout::RunButton);
    // Several clicks 30 ms apart can reach the program while the run of the first is still
    // drawing.
    const int times = Roll(5) == 0 ? Between(2, 6) : 1;
    Log("click Run x" + std::to_string(times) + " at client " + std::to_string(at.X) + "," +
        std::to_string(at.Y));
    ClickClient(at, 1, times, 30);
}

void Storm::TapKey()
{
    // No click comes first: the keys go to whatever the earlier actions left focused.
    PressOneOf(20, 8, {"Return", "space", "KP_Enter"});
}

void Storm::HoldKey()
{
    std::string key;
    int ms = 0;
    if (Roll(5) < 2) {
        // On the Run button every repeat of a held Enter is a click, each one
        // a run nested in the last, soon at the bound on nesting.
        ClickRun();
        key = "Return";
        ms = Between(500, 2500);
    } else {
        key = OneOf<std::string>({"Return", "space", "Down", "Up", "BackSpace", "Delete"});
        ms = Between(50, 2000);
    }
    Log("hold " + key + " for " + std::to_string(ms) + " ms");
    // The display is started with key repeat on, so a key held down arrives as a stream of
    // presses. It must be released again, or it would go on repeating into the next actions.
    In.KeyDown(key);
    Sleep(ms / 1000.0);
    In.KeyUp(key);
}

void Storm::TypeText()
{
    // Two times in three the preset field is clicked first; otherwise the text goes wherever the
    // focus is, which may be the Run button or the generation field.
    if (Roll(3) != 0)
        ClickPresetText();
    const std::string text = RandomText();
    const int delay = Between(5, 60);
    Log("type '" + text + "' (delay " + std::to_string(delay) + " ms)");
    In.Type(text, delay);
}

void Storm::EditKey()
{
    // 19 entries; BackSpace, Delete and Ctrl+A stand twice, so each of them comes up two times in
    // 19.
    PressOneOf(15, 10,
               {"BackSpace", "BackSpace", "Delete", "Delete", "ctrl+a", "ctrl+a", "ctrl+c", "ctrl+x",
                "ctrl+z", "ctrl+shift+z", "Home", "End", "Left", "Right", "shift+Left", "shift+End", "Escape",
                "F4", "alt+Down"});
}

void Storm::Paste()
{
    if (Roll(3) != 0)
        ClickPresetText();
    const std::string text = RandomPasteText();
    // 0 is Shift+Insert, 1 the middle click, and 2 to 4 are Ctrl+V.
    const int how = Roll(5);
    if (how == 1) {
        // The primary selection: what was last selected, in this program or not.
        const Point at{layout::PresetTextArea.Left + Roll(layout::PresetTextArea.Width),
                       layout::Centre(layout::PresetList).Y};
        Log("middle click paste at the field");
        ClickClient(at, 2);
        return;
    }
    const std::string key = how == 0 ? "shift+Insert" : "ctrl+v";
    if (Helper("clipboard", text)) {
        Log("paste '" + Escaped(text) + "' with " + key);
        In.Key(key);
    } else {
        // Without the helper there is no foreign text, so the field's own is used. End drops the
        // selection, so that the paste adds to the text instead of replacing it.
        Log("copy the field and paste it back with " + key);
        for (const char* chord : {"ctrl+a", "ctrl+c", "End"})
            In.Key(chord);
        In.Key(key);
    }
}

void Storm::DropDown()
{
    const TBounds& list = layout::PresetList;
    // One of the rightmost ArrowWidth columns of the list, and a row at least 2 pixels from its
    // upper and lower edge.
    const Point at{list.Left + list.Width - 1 - Roll(layout::ArrowWidth),
                   list.Top + 2 + Roll(list.Height - 4)};
    Log("click the list's arrow at client " + std::to_string(at.X) + "," + std::to_string(at.Y));
    ClickClient(at);
    // From no wait at all to 399 ms, so the next step may meet a list that is still opening.
    Pause(400);
    // The dropped-down list is a window of its own.
    const std::optional<Window> popup = FViewer->OtherWindow();
    if (!popup) {
        Log("  no list showed");
        return;
    }
    // Six times in ten an item is clicked, twice it is picked by keys, once Escape is pressed, and
    // once a click goes anywhere, which may leave the list open for the next action.
    const int kind = Roll(10);
    if (kind < 6) {
        const std::optional<Rectangle> geometry = X.Geometry(*popup);
        // The list can close between the two questions to the server; then there is nothing to aim
        // at.
        if (!geometry)
            return;
        const int item = Roll(layout::PresetCount);
        // Aims at the middle of the item's row, with the list's height shared evenly among all
        // items. With 10 items in 200 pixels, item 3 gives 7 * 200 / 20 = 70, the middle of the
        // row from 60 to 79. Multiplying before dividing keeps the rounding below one pixel.
        // std::max keeps the range valid for a very narrow window.
        const Point target{geometry->X + Between(4, std::max(4, geometry->Width - 4)),
                           geometry->Y + (2 * item + 1) * geometry->Height / (2 * layout::PresetCount)};
        Log("  click item " + std::to_string(item) + " of the list at screen " + std::to_string(target.X) +
            "," + std::to_string(target.Y));
        In.ClickAt(target);
    } else if (kind < 8) {
        const int times = Between(1, 6);
        Log("  Down x" + std::to_string(times) + ", Return in the list");
        In.Key("Down", times, 20);
        In.Key("Return");
    } else if (kind < 9) {
        Log("  Escape from the list");
        In.Key("Escape");
    } else {
        ClickAnywhere();
    }
}

void Storm::Arrows()
{
    if (Roll(4) == 0) {
        // The wheel over the preset list.
        const unsigned button = static_cast<unsigned>(Between(4, 5));
        const int times = Between(1, 6);
        const Point at{layout::PresetList.Left + 2 + Roll(100), layout::Centre(layout::PresetList).Y};
        Log("wheel button " + std::to_string(button) + " x" + std::to_string(times) +
            " over the preset list");
        ClickClient(at, button, times, 30);
        return;
    }
    const std::string key = OneOf<std::string>({"Up", "Down", "Down", "Up", "Page_Up", "Page_Down"});
    const int times = Between(1, 4);
    Log("key " + key + " x" + std::to_string(times));
    In.Key(key, times, 25);
}

void Storm::Tab()
{
    const std::string key = OneOf<std::string>({"Tab", "Tab", "shift+Tab"});
    const int times = Between(1, 3);
    Log("key " + key + " x" + std::to_string(times));
    In.Key(key, times, 25);
}

void Storm::Resize()
{
    // 0 to 2 go back to the form's size, which also ends an earlier lasting resize; 3 to 5 make
    // the window larger; 6 to 8 take any size for a moment; 9 takes any size and keeps it.
    const int kind = Roll(10);
    int width = Width, height = Height, back = -1;
    if (kind >= 3 && kind < 6) {
        width = Between(Width, 1100);
        height = Between(Height, 860);
    } else if (kind >= 6) {
        // Any size, down to a single pixel; mostly only for a moment, since a
        // window too small for its controls leaves the other actions nothing to hit.
        width = Between(1, 1100);
        height = Between(1, 860);
        // 0 is a valid time here, a resize followed at once by the way back; -1 stands for a size
        // that stays.
        if (kind < 9)
            back = Roll(1500);
    }
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (back >= 0) {
        Log("resize to " + size + " for " + std::to_string(back) + " ms, then back");
        X.Resize(FViewer->MainWindow(), width, height);
        Sleep(back / 1000.0);
        X.Resize(FViewer->MainWindow(), Width, Height);
    } else {
        Log("resize to " + size);
        X.Resize(FViewer->MainWindow(), width, height);
    }
}

// Takes the cover away, rather than moving it, once the watched row is drawn or the time is over.
// Does nothing without a cover, so it can be called at any time.
void Storm::MoveCover()
{
    if (!FCover)
        return;
    const bool drawn =
        FCoverRow >= 0 && X.RowDrawn(FViewer->MainWindow(), FCoverRow, FCoverFirst, FCoverLast);
    if (drawn || Clock::now() >= FCoverEnd)
        FCover.reset();
}

void Storm::CoverUp()
{
    if (FCover) {
        Log("cover: the last cover is still up");
        return;
    }
    // One time in five everything is covered: from -20 to 28 pixels beyond the client's right edge
    // and 38 below its lower edge.
    Rectangle client{-20, -20, Width + 49, Height + 59}; // the whole window and a margin
    if (Roll(5) != 0) {
        // Else a part of the picture: the size is rolled from what is left beyond the corner, so
        // the cover does not reach past the picture.
        client.X = Roll(480);
        client.Y = Roll(480);
        client.Width = Between(1, ca3test::PictureWidth - client.X);
        client.Height = Between(1, ca3test::PictureHeight - client.Y);
    }
    // Stays up until a row is drawn beside it, or its time is over.
    FCoverRow = client.X > 0 ? Roll(ca3test::PictureHeight) : -1;
    FCoverFirst = 0;
    FCoverLast = client.X - 1;
    FCoverEnd = Clock::now() + std::chrono::seconds(3);
    const Point at = Screen({client.X, client.Y});
    const bool background = Roll(2) != 0;
    Log("cover " + std::to_string(client.Width) + "x" + std::to_string(client.Height) + " at client " +
        std::to_string(client.X) + "," + std::to_string(client.Y) + " until row " +
        std::to_string(FCoverRow) + (background ? " in the background" : ""));
    FCover = std::make_unique<Cover>(X, Rectangle{at.X, at.Y, client.Width, client.Height}, CoverColour);
    FCover->Shown(3);
    // In the foreground the storm waits here until the cover is gone, 3 seconds at most. In the
    // background it goes on, so other input meets a partly covered window, and CheckAlive removes
    // the cover.
    if (!background)
        while (FCover)
            MoveCover();
}

void Storm::HideAndShow()
{
    const int ms = Roll(800);
    Log("unmap the window for " + std::to_string(ms) + " ms, map it again");
    X.Unmap(FViewer->MainWindow());
    Sleep(ms / 1000.0);
    X.Map(FViewer->MainWindow());
    // X takes the focus from a window that is unmapped, so without this the keys of later actions
    // would not reach it.
    X.Focus(FViewer->MainWindow());
}

void Storm::Refocus()
{
    Log("focus the window");
    X.Focus(FViewer->MainWindow());
}

void Storm::Drag()
{
    // Either end may lie outside the window, so a drag can enter it, leave it or miss it.
    const Point from{Between(-50, 700), Between(-50, 550)}, to{Between(-50, 700), Between(-50, 550)};
    Log("drag from client " + std::to_string(from.X) + "," + std::to_string(from.Y) + " to " +
        std::to_string(to.X) + "," + std::to_string(to.Y));
    In.MoveTo(Screen(from));
    In.Press(1);
    In.MoveTo(Screen(to));
    // Leaves the program time to see the motion while the button is still down.
    Sleep(0.05);
    In.Release(1);
}

void Storm::Idle()
{
    const int ms = Roll(1000);
    Log("idle " + std::to_string(ms) + " ms");
    Sleep(ms / 1000.0);
}

// An item of an open context menu, by key (the arrows, an item's letter) or
// by mouse, or none (Escape, a click beside it).
void Storm::ChooseFromMenu(Window menu)
{
    // Each way has one chance in five. The last, a click anywhere, can leave the menu open; the
    // next actions then run into it, and Afterwards closes what remains.
    const int kind = Roll(5);
    if (kind == 0) {
        const int steps = Between(1, 8);
        Log("  Down x" + std::to_string(steps) + ", Return in the menu");
        In.Key("Down", steps, 20);
        In.Key("Return");
    } else if (kind == 1) {
        const std::string letter = OneOf<std::string>({"u", "r", "t", "c", "p", "d", "s", "a"});
        Log("  the item's letter " + letter);
        In.Key(letter);
    } else if (kind == 2) {
        const std::optional<Rectangle> geometry = X.Geometry(menu);
        if (!geometry)
            return;
        const Point at{geometry->X + Between(4, std::max(4, geometry->Width - 4)),
                       geometry->Y + Between(2, std::max(2, geometry->Height - 2))};
        Log("  click the menu at screen " + std::to_string(at.X) + "," + std::to_string(at.Y));
        In.ClickAt(at);
    } else if (kind == 3) {
        Log("  Escape from the menu");
        In.Key("Escape");
    } else {
        ClickAnywhere();
    }
}

// The context menu of either field, by the right button or by the menu key.
void Storm::FieldMenu()
{
    const bool generation = Roll(2) == 0;
    const TBounds& field = generation ? layout::GenerationField : layout::PresetList;
    const Point at = OnFieldText(field);
    const bool byKey = Roll(3) == 0;
    Log(std::string("context menu of the ") + (generation ? "generation" : "preset") + " field " +
        (byKey ? "by the menu key" : "by the right button"));
    if (byKey) {
        // The menu key goes to the focused control, so the field is clicked first. The right
        // button needs no such click.
        ClickClient(at);
        In.Key("Menu");
    } else {
        ClickClient(at, 3);
    }
    const std::optional<Window> menu = WaitForOtherWindow(1);
    if (!menu) {
        Log("  no menu showed");
        return;
    }
    ChooseFromMenu(*menu);
}

// Text dragged out of the helper's window and dropped on either field.
void Storm::DropText()
{
    const std::string text =
        Roll(3) == 0 ? std::string(PresetItems[Roll(layout::PresetCount)]) : RandomPasteText();
    std::string reply;
    Point source;
    // The helper answers "ready X Y", the screen point where the drag has to begin. Both numbers
    // must be read, or the drag is given up before a button is pressed.
    if (!Helper("drag", text, &reply) ||
        std::sscanf(reply.c_str(), "ready %d %d", &source.X, &source.Y) != 2) {
        Log("no drag source");
        return;
    }
    const TBounds& field = AnyField();
    const Point target = Screen(OnFieldText(field));
    Log("drag '" + Escaped(text) + "' onto the " +
        (&field == &layout::GenerationField ? "generation" : "preset") + " field");
    In.MoveTo(source);
    In.Press(1);
    // Ten moves 20 ms apart, since a drag starts only once the pointer moves with the button down,
    // and the windows on the way must see it pass. From x 1100 to 100 the steps are 1000, 900 and
    // so on; the tenth is exactly the target.
    for (int step = 1; step <= 10; ++step) {
        Sleep(0.02);
        In.MoveTo(
            {source.X + (target.X - source.X) * step / 10, source.Y + (target.Y - source.Y) * step / 10});
    }
    // Source and target agree on a drop by messages between two programs, so they get time before
    // the release and after it.
    Sleep(0.05);
    In.MoveTo(target);
    Sleep(0.05);
    In.Release(1);
    Sleep(0.05);
}

// The primary selection, owned by the helper, pasted with the middle button.
void Storm::MiddlePaste()
{
    const std::string text = RandomPasteText();
    // Here the helper owns the selection, so the text is known; the middle click in Paste takes
    // whatever was selected last.
    if (!Helper("primary", text)) {
        Log("no primary selection");
        return;
    }
    const TBounds& field = AnyField();
    Log("middle click paste of '" + Escaped(text) + "' into the " +
        (&field == &layout::GenerationField ? "generation" : "preset") + " field");
    ClickClient(OnFieldText(field), 2);
}

// The wheel over any control, the picture, or beside the window.
void Storm::Wheel()
{
    // Reaches 100 pixels beyond the window on each side but includes the window itself, so some of
    // these points still lie on it.
    const TBounds beside{-100, -100, Width + 200, Height + 200};
    const std::vector<const TBounds*> places{&layout::RunButton, &layout::GenerationField,
                                             &layout::PresetList, &layout::ClientArea, &beside};
    const TBounds& place = *OneOf(places);
    const unsigned button = static_cast<unsigned>(Between(4, 5));
    const int times = Between(1, 6);
    const Point at = InBounds(place);
    Log("wheel button " + std::to_string(button) + " x" + std::to_string(times) + " at client " +
        std::to_string(at.X) + "," + std::to_string(at.Y));
    ClickClient(at, button, times, 30);
}

// The list dropped down by Alt+Down, F4 or its arrow, then keys in the open list.
void Storm::OpenListKeys()
{
    // 0 is Alt+Down, 1 is F4 and 2 the arrow. The keys work on the focused control, and only half
    // the time is the field clicked before them.
    const int how = Roll(3);
    if (how < 2) {
        if (Roll(2) == 0)
            ClickPresetText();
        const char* key = how == 0 ? "alt+Down" : "F4";
        Log(std::string("open the list with ") + key);
        In.Key(key);
    } else {
        Log("open the list with its arrow");
        ClickClient(layout::PresetArrow);
    }
    Pause(200);
    for (int i = Between(1, 4); i > 0; --i) {
        // In one round of four the wheel is tried. If no list is open, or it closes before its
        // place is known, the round presses a key instead.
        const std::optional<Window> popup = Roll(4) == 0 ? FViewer->OtherWindow() : std::nullopt;
        const std::optional<Rectangle> list = popup ? X.Geometry(*popup) : std::nullopt;
        if (list) {
            // The wheel over the open list scrolls it, and picks nothing.
            const Point at{list->X + Between(2, std::max(2, list->Width - 2)),
                           list->Y + Between(2, std::max(2, list->Height - 2))};
            const unsigned button = static_cast<unsigned>(Between(4, 5));
            const int times = Between(1, 4);
            Log("  wheel button " + std::to_string(button) + " x" + std::to_string(times) +
                " over the open list at screen " + std::to_string(at.X) + "," + std::to_string(at.Y));
            In.ClickAt(at, button, times, 30);
            continue;
        }
        const std::string key = OneOf<std::string>({"Up", "Down", "Home", "End", "Page_Up", "Page_Down"});
        const int times = Between(1, 3);
        Log("  key " + key + " x" + std::to_string(times) + " in the list");
        In.Key(key, times, 25);
    }
    // One time in six nothing closes the list, so that the next actions meet it open.
    const std::string end = OneOf<std::string>({"Return", "Escape", "KP_Enter", "alt+Up", "F4", ""});
    Log("  " + (end.empty() ? std::string("leave the list open") : "then " + end));
    if (!end.empty())
        In.Key(end);
}

void Storm::ClosedListKeys()
{
    if (Roll(2) == 0)
        ClickPresetText();
    PressOneOf(25, 4, {"Home", "End", "Page_Up", "Page_Down", "Up", "Down", "alt+Up", "Escape"});
}

void Storm::UndoRedo()
{
    // Half the time a field is clicked first; otherwise the keys go to the control that has the
    // focus.
    if (Roll(2) == 0) {
        const TBounds& field = AnyField();
        Log(std::string("click the ") + (&field == &layout::GenerationField ? "generation" : "preset") +
            " field");
        ClickClient(OnFieldText(field));
    }
    PressOneOf(30, 3, {"ctrl+z", "ctrl+shift+z", "ctrl+y"});
}

// --- afterwards -------------------------------------------------------------

void Storm::Afterwards()
{
    // A cover still up would hide a part of the picture that is compared below.
    FCover.reset();
    CheckAlive();
    Log("after the storm: back to the form's size, mapped, focused, no list or menu open");
    const Window window = FViewer->MainWindow();
    X.Map(window);
    X.Resize(window, Width, Height);
    const Point screen = X.ScreenSize();
    // Parks the pointer near the bottom right corner of the screen, where the clicks that close a
    // menu go as well.
    In.MoveTo({screen.X - 10, screen.Y - 14});
    Sleep(0.1);
    // Up to five tries, as one Escape may close only the innermost window. From the third try on a
    // click is added, for a menu or list that does not take the key.
    for (int attempt = 1; attempt <= 5 && FViewer->OtherWindow(); ++attempt) {
        // A menu or list is open: Escape closes it, and so does a click beside it.
        In.Key("Escape");
        Sleep(0.2);
        if (attempt >= 3)
            In.ClickAt({screen.X - 10, screen.Y - 14});
        Sleep(0.2);
    }
    if (FViewer->OtherWindow())
        throw Failure("a list or menu of ca3 stays open");
    X.Focus(window);
    // A resize is only a request to the server and the program follows later, so the size is
    // polled for up to 10 seconds.
    if (!WaitFor(10, std::chrono::milliseconds(20), [&] {
            const std::optional<Rectangle> geometry = X.Geometry(window);
            return geometry && geometry->Width == Width && geometry->Height == Height;
        }))
        throw Failure("the window did not go back to its own size");
    CheckAlive();

    Log("wait until no run draws any more");
    // Runs started by the storm may still be drawing, nested in one another. They must end before
    // the window is stained, or they would paint into the pictures checked next.
    if (!WaitUntilStill(X, window, 2, 120))
        throw Failure("the picture never stood still after the storm");
    CheckAlive();

    // A run under " Gravel", picked by keyboard: the typed space completes
    // to " Shrubs" and the G to " Gravel"; each pick starts a run.
    const auto gravel = static_cast<std::int32_t>(
        std::find(std::begin(PresetItems), std::end(PresetItems), " Gravel") - std::begin(PresetItems));
    // Worked out from the frozen clock, 12:34:56 or 45296000 ms after midnight, and the preset's
    // index. As the clock does not move on, the same picture holds for both runs below.
    const Picture expected = ca3test::FirstRunPicture(StormClock.MillisecondsSinceMidnight(), gravel);
    Log("pick Gravel by keyboard: click the field, Ctrl+A, type ' G'");
    Stain(X, window);
    ClickClient(OnFieldText(layout::PresetList));
    // Selects the old text, so that the typed one replaces it.
    In.Key("ctrl+a");
    In.Type(" G", 30);
    ExpectPicture(X, window, expected, "gravel-pick", 60);
    if (!WaitUntilStill(X, window, 1, 60))
        throw Failure("the picture never stood still after the Gravel run");
    // Checked again when nothing draws any more: typing starts a run for each pick, and the
    // picture that stays must be the one for " Gravel".
    ExpectPicture(X, window, expected, "gravel-after", 1);
    CheckAlive();

    Log("click Run: the same preset and clock give the same picture");
    // The expected picture is already on the window from the run before. Without the stain the
    // check could pass although the click started nothing.
    Stain(X, window);
    ClickClient(InBounds(layout::RunButton));
    ExpectPicture(X, window, expected, "run-again", 60);
    if (!WaitUntilStill(X, window, 1, 60))
        throw Failure("the picture never stood still after the Run click");
    CheckAlive();
}

void Storm::Close()
{
    Log("close request");
    FViewer->CloseAndExpectSuccess(60);
    // Looked at again after the end, because the leak check writes its report only when the
    // program exits.
    FViewer->CheckNoSanitizerReport();
    // Other output on stderr is shown, up to 2000 characters of it, but does not fail the storm.
    if (const std::string errors = FViewer->Errors(); !errors.empty())
        Say("storm: ca3 wrote on stderr (no report among it):\n" + errors.substr(0, 2000));
}

} // namespace

int main(int argc, char** argv)
{
    return RunDriver("storm", [&] {
        const Options options(argc, argv);
        const double seconds = Options::ToSeconds("STORM_SECONDS", Variable("STORM_SECONDS", "10"));
        const std::string seedText = Variable("STORM_SEED");
        // Drawn afresh when STORM_SEED is empty.
        const auto seed = seedText.empty()
                              ? std::random_device()()
                              : static_cast<std::uint32_t>(Options::ToInteger("STORM_SEED", seedText));
        // Printed before anything is started, so that the seed is known even if the start fails.
        Say("storm seed: " + std::to_string(seed));
        Say("storm seconds: " + std::to_string(seconds));
        // Stands outside the try block, since ReportFailure needs a finished Storm: a failure
        // while starting goes straight to RunDriver, without the action log or the replay line.
        Storm storm(options, seed);
        // Each action with its weight.
        const std::vector<Storm::Weighted> actions{
            {"click anywhere", &Storm::ClickAnywhere, 12},
            {"click Run", &Storm::ClickRun, 12},
            {"tap a key", &Storm::TapKey, 8},
            {"hold a key", &Storm::HoldKey, 5},
            {"type", &Storm::TypeText, 9},
            {"an editing key", &Storm::EditKey, 9},
            {"paste", &Storm::Paste, 5},
            {"the dropped-down list", &Storm::DropDown, 9},
            {"arrows", &Storm::Arrows, 6},
            {"Tab", &Storm::Tab, 4},
            {"resize", &Storm::Resize, 5},
            {"cover", &Storm::CoverUp, 5},
            {"hide and show", &Storm::HideAndShow, 2},
            {"focus", &Storm::Refocus, 3},
            {"drag", &Storm::Drag, 3},
            {"idle", &Storm::Idle, 3},
            {"a field's context menu", &Storm::FieldMenu, 8},
            {"drop text on a field", &Storm::DropText, 4},
            {"middle-click paste", &Storm::MiddlePaste, 3},
            {"the wheel", &Storm::Wheel, 4},
            {"keys in the open list", &Storm::OpenListKeys, 5},
            {"keys in the closed list", &Storm::ClosedListKeys, 4},
            {"undo and redo", &Storm::UndoRedo, 3},
        };
        try {
            storm.Run(seconds, actions);
            storm.Afterwards();
            storm.Close();
        } catch (const std::exception& error) {
            // Runs while storm still exists, so ca3 has not been shut down yet and its threads can
            // be examined.
            storm.ReportFailure(error.what());
            Say("replay: STORM_SEED=" + std::to_string(seed) +
                " STORM_SECONDS=" + Variable("STORM_SECONDS", "10") + " and the same command, in " +
                std::filesystem::current_path().string());
            // The failure is passed on, so that RunDriver learns of it too.
            throw;
        }
        Say("storm: passed (seed " + std::to_string(seed) + ")");
    });
}
