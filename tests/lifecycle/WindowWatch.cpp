// Watches the ca3 window from another X client, for the lifecycle tests.
//
//   keep     --window-id W --out FILE.png [--expect FILE.png] [--timeout S]
//            keeps the window's contents beyond its end (the window is
//            redirected into a pixmap that outlives it), says "ready", waits
//            until the window is destroyed and checks what it showed last:
//            the picture in --expect, else a picture of which every row has
//            been drawn; "blank" for --expect means the background only
//   wait-row --window-id W --row R [--timeout S]
//            waits until row R of the picture has been drawn
//   stop-at-row --window-id W --row R --pid P [--timeout S]
//            says "watching", waits until row R of the picture has been
//            drawn, then stops
//            process P (SIGSTOP) and tells the first row not drawn yet: while
//            it is stopped, whatever is sent to it waits in its queue, to be
//            taken in the middle of its run once it is continued
//   check-box --window-id B --owner W
//            checks that window B is a modal window owned by window W
//   close    --window-id W
//            sends the close request a window manager sends and tells the
//            first row that was not drawn yet when it was sent
//
// A row has been drawn when every pixel of it has one of the state colours.
// Every wait polls for its condition and gives up after a bound; a failed
// check prints what it saw and exits with code 1, a wrong use with code 2.

#include "XWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace xwindow;

class Options : public Arguments {
public:
    using Arguments::Arguments;

    long Number(const std::string& key) const
    {
        try {
            return std::stol(Text(key), nullptr, 0);
        } catch (const std::logic_error&) {
            throw Usage("--" + key + " takes a number");
        }
    }
    Window WindowId() const { return static_cast<Window>(Number("window-id")); }
    double Seconds() const { return Has("timeout") ? static_cast<double>(Number("timeout")) : 60.0; }
};

std::string DescribeRows(const Picture& picture)
{
    const std::optional<int> pending = picture.FirstRowNotDrawn();
    return pending ? "row " + std::to_string(*pending) + " not drawn"
                   : "all " + std::to_string(picture.Height) + " rows drawn";
}

int Keep(const Options& options)
{
    const XConnection x;
    const Window window = options.WindowId();
    const std::string out = options.Text("out");
    const std::string expectation = options.Text("expect", "");
    const Pixmap contents = x.KeepContents(window);
    if (XConnection::LastError() != 0)
        throw Failure("cannot keep the contents of the window (X error " +
                      std::to_string(XConnection::LastError()) + ")");
    Say("ready");

    const std::optional<Picture> last =
        x.LastContents(window, contents, options.Seconds(), std::chrono::milliseconds(2));
    if (!last)
        return 1;
    last->Save(out);

    if (expectation.empty()) {
        if (const std::optional<int> pending = last->FirstRowNotDrawn()) {
            Say("the window went away before row " + std::to_string(*pending) + " was drawn");
            return 1;
        }
        Say("the window went away with every row drawn");
        return 0;
    }
    const Picture expected = expectation == "blank" ? Picture() : Picture::Load(expectation);
    if (expected.Width != last->Width || expected.Height != last->Height)
        throw Failure(expectation + " is not of the size of the picture");
    std::size_t differing = 0;
    std::string first;
    for (int y = 0; y < expected.Height; ++y)
        for (int x0 = 0; x0 < expected.Width; ++x0)
            if (last->At(x0, y) != expected.At(x0, y) && ++differing == 1)
                first = " (first at " + std::to_string(x0) + "," + std::to_string(y) + ")";
    if (differing != 0) {
        Say("the window went away showing another picture than " + expectation + ": " +
            std::to_string(differing) + " pixels differ" + first + ", " + DescribeRows(*last) +
            "; it is saved in " + out);
        return 1;
    }
    Say("the window went away showing " + expectation);
    return 0;
}

bool WaitForRow(const XConnection& x, const Options& options)
{
    const Window window = options.WindowId();
    const long row = options.Number("row");
    if (row < 0 || row >= PictureHeight)
        throw Usage("--row is out of the picture");
    if (WaitFor(options.Seconds(), std::chrono::milliseconds(1),
                [&] { return x.RowDrawn(window, static_cast<int>(row)); }))
        return true;
    Say("row " + std::to_string(row) + " was never drawn");
    return false;
}

int WaitRow(const Options& options)
{
    const XConnection x;
    return WaitForRow(x, options) ? 0 : 1;
}

// The state letter of a process from /proc, or 0 when it is gone.
char ProcessState(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return 0;
    const std::size_t end = line.rfind(')'); // after the command name, which may hold anything
    return end != std::string::npos && end + 2 < line.size() ? line[end + 2] : '\0';
}

int StopAtRow(const Options& options)
{
    const XConnection x;
    const auto pid = static_cast<pid_t>(options.Number("pid"));
    if (pid <= 0)
        throw Usage("--pid takes a process id");
    Say("watching");
    if (!WaitForRow(x, options))
        return 1;
    if (kill(pid, SIGSTOP) != 0)
        throw Failure("cannot stop process " + std::to_string(pid));
    if (!WaitFor(options.Seconds(), std::chrono::milliseconds(1), [&] { return ProcessState(pid) == 'T'; })) {
        Say("process " + std::to_string(pid) + " did not stop");
        return 1;
    }
    const std::optional<Picture> seen = x.Grab(options.WindowId());
    Say("stopped, " + (seen ? DescribeRows(*seen) : std::string("the window cannot be read")));
    return 0;
}

// The atoms of a window's _NET_WM_STATE.
std::vector<Atom> WindowStates(const XConnection& x, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> states;
    if (XGetWindowProperty(*x, window, XInternAtom(*x, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type,
                           &format, &count, &remaining, &data) == Success &&
        type == XA_ATOM && format == 32 && data != nullptr) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        states.assign(atoms, atoms + count);
    }
    if (data != nullptr)
        XFree(data);
    return states;
}

int CheckBox(const Options& options)
{
    const XConnection x;
    const Window box = options.WindowId();
    const auto owner = static_cast<Window>(options.Number("owner"));
    Window transientFor = None;
    if (XGetTransientForHint(*x, box, &transientFor) == 0 || transientFor != owner) {
        Say("the box is not owned by window " + std::to_string(owner) +
            " (its owner: " + std::to_string(transientFor) + ")");
        return 1;
    }
    const std::vector<Atom> states = WindowStates(x, box);
    if (std::find(states.begin(), states.end(), XInternAtom(*x, "_NET_WM_STATE_MODAL", False)) ==
        states.end()) {
        Say("the box is not modal");
        return 1;
    }
    return 0;
}

int Close(const Options& options)
{
    const XConnection x;
    const Window window = options.WindowId();
    x.SendDeleteRequest(window);
    const std::optional<Picture> seen = x.Grab(window);
    Say("close request sent, " + (seen ? DescribeRows(*seen) : std::string("the window cannot be read")));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    static const std::map<std::string, int (*)(const Options&)> Commands{
        {"keep", Keep},          {"wait-row", WaitRow}, {"stop-at-row", StopAtRow},
        {"check-box", CheckBox}, {"close", Close},
    };
    try {
        const auto command = argc > 1 ? Commands.find(argv[1]) : Commands.end();
        if (command == Commands.end())
            throw Usage(
                "usage: ca3_lifecycle_watch keep|wait-row|stop-at-row|check-box|close --option value ...");
        return command->second(Options(argc, argv));
    } catch (const Usage& error) {
        std::fprintf(stderr, "watch: %s\n", error.what());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "watch: %s\n", error.what());
        return 1;
    }
}
