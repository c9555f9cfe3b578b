// The e2e probe: computes the engine's picture for a given clock and preset,
// reads the picture of the ca3 window back from the X server, and acts on the
// window as another X client would (close requests, covering windows).
//
//   expect  --time HH:MM:SS.mmm --preset N --out FILE.png
//   grab    --window-id W|root [--x X --y Y --w W --h H] --out FILE.png
//   wait-blank --window-id W
//   stain   --window-id W
//   compare --window-id W --time T --preset N [--timeout S] [--name NAME]
//   cover   --window-id W --x X --y Y --w W --h H [--until-row R]
//   close   --window-id W
//   close-during-run --window-id W --time T --preset N [--timeout S] [--name NAME]
//
// Every wait polls for its condition and gives up after a bound (30 seconds
// unless --timeout says otherwise); a failed check prints what it saw, saves
// NAME-actual.png and NAME-expected.png where it compares pictures, and exits
// with code 1. A usage or X error exits with code 2.

#include "XWindow.h"

#include "CellRing.h"
#include "RandomSource.h"
#include "RunSequence.h"
#include "WindowServices.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace {

using namespace xwindow;

constexpr int LastRow = PictureHeight - 1;

// Colours as 0xRRGGBB.
constexpr std::uint32_t StainColour = 0xFF00FF; // neither background nor a state colour
constexpr std::uint32_t CoverColour = 0x2040E0;

// A row is cheap to read and is watched closely; a whole picture less often,
// so as not to keep the X server from the program's drawing.
constexpr auto RowPollInterval = std::chrono::milliseconds(1);
constexpr auto PicturePollInterval = std::chrono::milliseconds(20);
constexpr double DefaultTimeoutSeconds = 30;

std::string Hex(std::uint32_t rgb)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", rgb);
    return text;
}

// What the engine paints for a clock reading and a preset.

class RecordingWindow final : public WindowServices {
public:
    Picture Recorded;

    void RepaintWindow() override { std::fill(Recorded.Pixels.begin(), Recorded.Pixels.end(), Background); }
    void ShowGenerationText(std::string_view /*text*/) override {}
    void PaintPixel(std::int32_t x, std::int32_t y, std::uint32_t colour) override
    {
        if (x >= 0 && y >= 0 && x < Recorded.Width && y < Recorded.Height)
            Recorded.Pixels[static_cast<std::size_t>(y) * Recorded.Width + x] = RgbFromEngineColour(colour);
    }
    void ProcessPendingEvents() override {}
};

std::int32_t ClockReading = 0;

std::int32_t ReadClockReading()
{
    return ClockReading;
}

Picture ExpectedPicture(std::int32_t millisecondsSinceMidnight, std::int32_t preset)
{
    std::fill(std::begin(CurrentRow), std::end(CurrentRow), 0);
    std::fill(std::begin(NextRow), std::end(NextRow), 0);
    PresetIndex = preset;
    Generation = 0;
    ClockReading = millisecondsSinceMidnight;
    ReadTimeOfDay = ReadClockReading;
    RecordingWindow window;
    RunAutomaton(window);
    return window.Recorded;
}

// HH:MM:SS or HH:MM:SS.mmm, as milliseconds since midnight.
std::int32_t ParseTimeOfDay(const std::string& text)
{
    int hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
    char dot = 0;
    const int fields =
        std::sscanf(text.c_str(), "%2d:%2d:%2d%c%3d", &hours, &minutes, &seconds, &dot, &milliseconds);
    const bool wellFormed =
        (text.size() == 8 && fields == 3) || (text.size() == 12 && fields == 5 && dot == '.');
    if (!wellFormed || hours > 23 || minutes > 59 || seconds > 59)
        throw Failure("not a time of day: " + text);
    return ((hours * 60 + minutes) * 60 + seconds) * 1000 + milliseconds;
}

// The differences of two pictures, told in a few lines.
std::optional<std::string> Differences(const Picture& actual, const Picture& expected)
{
    std::size_t count = 0;
    std::string first;
    int rows = 0;
    for (int y = 0; y < expected.Height; ++y) {
        bool rowDiffers = false;
        for (int x = 0; x < expected.Width; ++x) {
            if (actual.At(x, y) == expected.At(x, y))
                continue;
            rowDiffers = true;
            if (++count <= 8)
                first += "  at " + std::to_string(x) + "," + std::to_string(y) + ": " + Hex(actual.At(x, y)) +
                         " instead of " + Hex(expected.At(x, y)) + "\n";
        }
        rows += rowDiffers ? 1 : 0;
    }
    if (count == 0)
        return std::nullopt;
    return std::to_string(count) + " of " + std::to_string(expected.Pixels.size()) + " pixels differ, in " +
           std::to_string(rows) + " rows; the first:\n" + first;
}

// Command line.

class Options : public Arguments {
public:
    using Arguments::Arguments;

    long Number(const std::string& key) const { return ToNumber(key, Text(key)); }
    long Number(const std::string& key, long fallback) const { return Has(key) ? Number(key) : fallback; }
    double Seconds() const { return Has("timeout") ? std::stod(Text("timeout")) : DefaultTimeoutSeconds; }
    Window WindowId() const { return static_cast<Window>(std::stoul(Text("window-id"), nullptr, 0)); }
    Picture Expected() const
    {
        return ExpectedPicture(ParseTimeOfDay(Text("time")), static_cast<std::int32_t>(Number("preset")));
    }

private:
    static long ToNumber(const std::string& key, const std::string& text)
    {
        long value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size())
            throw Failure("--" + key + " takes a number, not " + text);
        return value;
    }
};

// Saves what was seen and what was expected into the working directory.
void SaveForInspection(const Options& options, const Picture& actual, const Picture& expected)
{
    const std::string name = options.Text("name", "compare");
    actual.Save(name + "-actual.png");
    expected.Save(name + "-expected.png");
    Say("saved " + name + "-actual.png and " + name + "-expected.png");
}

int Expect(const Options& options)
{
    options.Expected().Save(options.Text("out"));
    return 0;
}

int GrabCommand(const Options& options)
{
    const XConnection x;
    const Window window = options.Text("window-id") == "root" ? DefaultRootWindow(*x) : options.WindowId();
    const std::optional<Picture> picture =
        x.Grab(window, static_cast<int>(options.Number("x", 0)), static_cast<int>(options.Number("y", 0)),
               static_cast<int>(options.Number("w", PictureWidth)),
               static_cast<int>(options.Number("h", PictureHeight)));
    if (!picture)
        throw Failure("cannot read the window");
    picture->Save(options.Text("out"));
    return 0;
}

// Waits until the picture shows the background colour only, as a freshly
// opened window does once it has painted itself.
int WaitBlank(const Options& options)
{
    const XConnection x;
    const Window window = options.WindowId();
    const Picture blank;
    if (WaitFor(options.Seconds(), PicturePollInterval, [&] {
            const std::optional<Picture> picture = x.Grab(window);
            return picture && !Differences(*picture, blank);
        }))
        return 0;
    Say("the window never showed a blank picture");
    return 1;
}

// Paints over the picture on the screen, without the program knowing, so
// that only a repaint by the program can bring the picture back.
void StainPicture(const XConnection& x, Window window)
{
    const GC gc = XCreateGC(*x, window, 0, nullptr);
    XSetForeground(*x, gc, StainColour); // the screen is TrueColor, 24 bit
    XFillRectangle(*x, window, gc, 0, 0, PictureWidth, PictureHeight);
    XFreeGC(*x, gc);
    const Picture seen = x.GrabOrFail(window);
    if (!std::all_of(seen.Pixels.begin(), seen.Pixels.end(),
                     [](std::uint32_t c) { return c == StainColour; }))
        throw Failure("the window did not take the stain");
}

int Stain(const Options& options)
{
    const XConnection x;
    StainPicture(x, options.WindowId());
    return 0;
}

int Compare(const Options& options)
{
    const XConnection x;
    const Window window = options.WindowId();
    const Picture expected = options.Expected();
    Picture actual;
    const bool matched = WaitFor(options.Seconds(), PicturePollInterval, [&] {
        std::optional<Picture> picture = x.Grab(window);
        if (!picture)
            return false;
        actual = std::move(*picture);
        return !Differences(actual, expected);
    });
    if (matched) {
        Say("the picture is the one for " + options.Text("time") + " under preset " + options.Text("preset"));
        return 0;
    }
    Say("the picture never became the one for " + options.Text("time") + " under preset " +
        options.Text("preset") + ": " +
        Differences(actual, expected).value_or("the window cannot be read\n"));
    SaveForInspection(options, actual, expected);
    return 1;
}

// Maps a window of another colour over part of the picture, waits until the
// screen shows it, then removes it. With --until-row R it stays until row R
// has been drawn beside it.
int Cover(const Options& options)
{
    const XConnection x;
    const Window window = options.WindowId();
    const int left = static_cast<int>(options.Number("x"));
    const int top = static_cast<int>(options.Number("y"));
    const int width = static_cast<int>(options.Number("w"));
    const int height = static_cast<int>(options.Number("h"));
    const auto [windowX, windowY] = x.ScreenPosition(window);

    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = CoverColour;
    const Window cover =
        XCreateWindow(*x, DefaultRootWindow(*x), windowX + left, windowY + top, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(*x, cover);
    const int coverX = windowX + left; // a lambda cannot capture a structured binding in clang 14
    const int coverY = windowY + top;
    const bool shown = WaitFor(options.Seconds(), RowPollInterval, [&] {
        const std::optional<Picture> seen = x.Grab(DefaultRootWindow(*x), coverX, coverY, width, height);
        return seen && std::all_of(seen->Pixels.begin(), seen->Pixels.end(),
                                   [](std::uint32_t c) { return c == CoverColour; });
    });
    if (!shown) {
        Say("the cover never showed on the screen");
        return 1;
    }
    Say("covered");

    if (const long row = options.Number("until-row", -1); row >= 0) {
        // The columns beside the cover, where the run can be watched.
        const int first = left > 0 ? 0 : left + width;
        const int last = left > 0 ? left - 1 : PictureWidth - 1;
        if (first > last || row > LastRow)
            throw Failure("the cover leaves no column to watch");
        const bool drawn = WaitFor(options.Seconds(), RowPollInterval,
                                   [&] { return x.RowDrawn(window, static_cast<int>(row), first, last); });
        if (!drawn) {
            Say("row " + std::to_string(row) + " was never drawn");
            return 1;
        }
        const std::optional<Picture> picture = x.Grab(window);
        const std::optional<int> pending = picture ? picture->FirstRowNotDrawn(first, last) : std::nullopt;
        Say(pending ? "uncovering while row " + std::to_string(*pending) + " is not drawn yet"
                    : "uncovering after the last row was drawn");
    }

    XDestroyWindow(*x, cover);
    XSync(*x, False);
    return 0;
}

int Close(const Options& options)
{
    const XConnection x;
    x.SendDeleteRequest(options.WindowId());
    return 0;
}

// Keeps the window's contents beyond its end (the window is redirected into
// a pixmap that outlives it), waits for a run to start, asks the window to
// close, and checks that the last contents before the window went away are
// the finished picture.
int CloseDuringRun(const Options& options)
{
    const XConnection x;
    const Window window = options.WindowId();
    const Picture expected = options.Expected();
    const Pixmap contents = x.KeepContents(window);
    StainPicture(x, window);
    Say("ready");

    const double seconds = options.Seconds();
    if (!WaitFor(seconds, RowPollInterval, [&] { return x.RowDrawn(window, 0); })) {
        Say("no run started");
        return 1;
    }
    x.SendDeleteRequest(window);
    const Picture atClose = x.GrabOrFail(window);
    const std::optional<int> pending = atClose.FirstRowNotDrawn();
    if (!pending) {
        Say("the run was over before the close request was sent");
        return 1;
    }
    Say("close request sent while row " + std::to_string(*pending) + " was not drawn yet");

    const std::optional<Picture> last = x.LastContents(window, contents, seconds, RowPollInterval);
    if (!last)
        return 1;
    if (const std::optional<std::string> differences = Differences(*last, expected)) {
        Say("when the window went away its picture was not the finished one: " + *differences);
        SaveForInspection(options, *last, expected);
        return 1;
    }
    Say("the window went away showing the finished picture");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    static const std::map<std::string, int (*)(const Options&)> Commands{
        {"expect", Expect},        {"grab", GrabCommand},
        {"wait-blank", WaitBlank}, {"stain", Stain},
        {"compare", Compare},      {"cover", Cover},
        {"close", Close},          {"close-during-run", CloseDuringRun},
    };
    try {
        const auto command = argc > 1 ? Commands.find(argv[1]) : Commands.end();
        if (command == Commands.end())
            throw Failure("usage: probe expect|grab|wait-blank|stain|compare|cover|close|close-during-run "
                          "--option value ...");
        return command->second(Options(argc, argv));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "probe: %s\n", error.what());
        return 2;
    }
}
