// The built viewer as a desktop sees it, in a private X server: the icons on
// its window are the drawn icon at every size, its window's class is the one
// its desktop entry names, it ends the startup sequence a launcher started it
// in (StartupNotification.cpp), it takes no command line (CommandLine.cpp),
// and on any screen its whole window lies within the screen's available
// area, as the placement rule puts it, with no window manager and under a
// real one.
//
//   ca3_desktop --list
//   ca3_desktop CASE --viewer PATH --icon-theme FOLDER --desktop-entry ENTRY

// Qt's headers come before Xlib's, whose macros they would trip over.
#include "ScreenPlacement.h"

#include <QImage>

#include "DesktopCases.h"
#include "Driver.h"
#include "Options.h"
#include "PrivateDisplay.h"
#include "RunSequence.h"
#include "Viewer.h"
#include "WindowManager.h"
#include "XConnection.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#if !defined(CA3_ICON_SIZES) || !defined(CA3_APP_ID)
#error "CA3_ICON_SIZES are the sizes the icon is drawn at, CA3_APP_ID its name, from the build"
#endif

using namespace xdriver;
using namespace desktop;

namespace {

std::string Describe(const Rectangle& area)
{
    return std::to_string(area.X) + "," + std::to_string(area.Y) + " " + std::to_string(area.Width) + "x" +
           std::to_string(area.Height);
}

bool Within(const Rectangle& inner, const Rectangle& outer)
{
    return inner.X >= outer.X && inner.Y >= outer.Y && inner.X + inner.Width <= outer.X + outer.Width &&
           inner.Y + inner.Height <= outer.Y + outer.Height;
}

// 0xAARRGGBB, as _NET_WM_ICON and QImage hold pixels.
std::uint32_t Opaque(std::uint32_t stateColour)
{
    const std::uint32_t red = stateColour & 0xFF, green = stateColour >> 8 & 0xFF,
                        blue = stateColour >> 16 & 0xFF;
    return 0xFF000000U | red << 16 | green << 8 | blue;
}

std::string SizeText(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// An icon the window carries is the drawn one of its size, pixel for pixel,
// and shows the automaton's three colours, each of them.
void ExpectDrawnIcon(const IconImage& icon, const std::string& file)
{
    const QImage drawn = QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_ARGB32);
    if (drawn.isNull())
        throw Failure("cannot read the drawn icon " + file);
    if (icon.Width != drawn.width() || icon.Height != drawn.height())
        throw Failure(file + " is " + SizeText(drawn.width(), drawn.height()) + ", the window's icon " +
                      SizeText(icon.Width, icon.Height));
    std::set<std::uint32_t> states;
    for (const std::uint32_t colour : StateColour)
        states.insert(Opaque(colour));
    std::set<std::uint32_t> seen;
    for (int y = 0; y < icon.Height; ++y)
        for (int x = 0; x < icon.Width; ++x) {
            const std::uint32_t pixel = icon.Pixels[static_cast<std::size_t>(y * icon.Width + x)];
            const auto expected = static_cast<std::uint32_t>(drawn.pixel(x, y));
            if (pixel != expected)
                throw Failure("the window's " + SizeText(icon.Width, icon.Height) + " icon differs from " +
                              file + " first at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
            if (pixel >> 24 == 0)
                continue; // the margin around the cells, at sizes that need one
            if (!states.contains(pixel))
                throw Failure("the window's " + SizeText(icon.Width, icon.Height) +
                              " icon has a pixel that is no state's colour at (" + std::to_string(x) + ", " +
                              std::to_string(y) + ")");
            seen.insert(pixel);
        }
    if (seen != states)
        throw Failure("the window's " + SizeText(icon.Width, icon.Height) +
                      " icon does not show all three states' colours");
}

// The window carries the icon drawn at every size, so that a window manager
// or a switcher takes the size it shows instead of scaling another: one
// picture a size, each the drawn file of that size in the icon theme given.
void WindowIcon(const Options& options)
{
    const std::string theme = options.Text("icon-theme");
    const std::vector<int> sizes{CA3_ICON_SIZES};

    const PrivateDisplay display;
    const XConnection x;
    const auto viewer = StartViewer(x, options);
    const std::vector<IconImage> icons = x.Icons(viewer->MainWindow());
    if (icons.empty())
        throw Failure("the window has no icon (_NET_WM_ICON is not set): the program does not carry it");
    std::string carried;
    for (const IconImage& icon : icons)
        carried += " " + SizeText(icon.Width, icon.Height);
    Say("_NET_WM_ICON holds" + carried);
    if (icons.size() != sizes.size())
        throw Failure("the window has " + std::to_string(icons.size()) + " icons, not one for each of the " +
                      std::to_string(sizes.size()) + " sizes drawn");
    for (const int size : sizes) {
        const auto icon = std::find_if(icons.begin(), icons.end(), [&](const IconImage& candidate) {
            return candidate.Width == size && candidate.Height == size;
        });
        if (icon == icons.end())
            throw Failure("the window has no " + SizeText(size, size) + " icon");
        ExpectDrawnIcon(*icon, theme + "/" + SizeText(size, size) + "/apps/" CA3_APP_ID ".png");
    }
    Say("each is the drawn icon of its size, in black, yellow and red");
    viewer->CloseAndExpectSuccess();
}

// The window's X class is the one the desktop entry pairs it with.
void WindowClassOfEntry(const Options& options)
{
    const std::string expected = EntryValue(options.Text("desktop-entry"), "StartupWMClass");
    const PrivateDisplay display;
    const XConnection x;
    const auto viewer = StartViewer(x, options);
    const std::optional<xdriver::WindowClass> found = x.Class(viewer->MainWindow());
    if (!found)
        throw Failure("the window has no WM_CLASS");
    Say("WM_CLASS \"" + found->Instance + "\", \"" + found->Class + "\"");
    if (found->Class != expected)
        throw Failure("the window's class is \"" + found->Class +
                      "\", the desktop entry's StartupWMClass \"" + expected + "\"");
    viewer->CloseAndExpectSuccess();
}

// A screen to place the window on: its size, Qt's scale factor, the part of
// it that panels leave (the whole screen when unset).
struct TScreen {
    const char* Name;
    int Width, Height;
    int Scale;
    std::optional<Rectangle> Available;
};

QRect ToQRect(const Rectangle& area, int scale)
{
    return {area.X / scale, area.Y / scale, area.Width / scale, area.Height / scale};
}

// Where the window's outside and its client area must be, on the screen's
// pixels, by the placement rule: the form's stored place where it fits on the
// screen, else moved onto the available area and shrunk only where it must,
// the client area by what the outside lost. Qt places and sizes the window in
// pixels divided by the scale factor.
struct TExpectedPlace {
    Point Position;            // of the window's outside
    int Width = 0, Height = 0; // of its client area
};

TExpectedPlace ExpectedPlace(const TScreen& screen, const Rectangle& available)
{
    const TFormDescription& form = Form1Description.Form1;
    const QRect stored(form.Bounds.Left, form.Bounds.Top, form.Bounds.Width, form.Bounds.Height);
    const QRect placed = PlaceWithinScreen(stored, ToQRect({0, 0, screen.Width, screen.Height}, screen.Scale),
                                           ToQRect(available, screen.Scale));
    const int width = form.ClientWidth - (stored.width() - placed.width());
    const int height = form.ClientHeight - (stored.height() - placed.height());
    const int scale = screen.Scale;
    return {{placed.x() * scale, placed.y() * scale}, width * scale, height * scale};
}

// Starts the viewer on the screen and checks where its window went: wholly
// within the available area, at the place and size the rule gives. With a
// window manager the outside is its frame, at the rule's position.
void ExpectPlaced(const XConnection& x, const Options& options, const TScreen& screen, bool framed)
{
    const Rectangle whole{0, 0, screen.Width, screen.Height};
    const Rectangle available = screen.Available.value_or(whole);
    const TExpectedPlace expected = ExpectedPlace(screen, available);
    Environment extra;
    if (screen.Scale != 1)
        extra.push_back("QT_SCALE_FACTOR=" + std::to_string(screen.Scale));
    const auto viewer = StartViewer(x, options, extra);
    const std::optional<Rectangle> client = x.Geometry(viewer->MainWindow());
    const std::optional<Rectangle> frame = x.FrameGeometry(viewer->MainWindow());
    if (!client || !frame)
        throw Failure(std::string(screen.Name) + ": the window went away");
    Say(std::string(screen.Name) + ": client area " + Describe(*client) + ", outside " + Describe(*frame) +
        ", available " + Describe(available));
    if (!Within(*frame, available))
        throw Failure(std::string(screen.Name) + ": the window (" + Describe(*frame) +
                      ") does not lie within the available area " + Describe(available));
    const Point at = framed ? Point{frame->X, frame->Y} : Point{client->X, client->Y};
    if (at.X != expected.Position.X || at.Y != expected.Position.Y)
        throw Failure(std::string(screen.Name) + ": the window is at " + std::to_string(at.X) + "," +
                      std::to_string(at.Y) + ", the placement rule puts it at " +
                      std::to_string(expected.Position.X) + "," + std::to_string(expected.Position.Y));
    if (client->Width != expected.Width || client->Height != expected.Height)
        throw Failure(std::string(screen.Name) + ": the client area is " + std::to_string(client->Width) +
                      "x" + std::to_string(client->Height) + ", the placement rule makes it " +
                      std::to_string(expected.Width) + "x" + std::to_string(expected.Height));
    viewer->CloseAndExpectSuccess();
}

// With no window manager: screens too small for the stored place, one scaled
// up, one with panels that leave less than all of it; and one with room,
// where the window keeps its place and size.
void Placement(const Options& options)
{
    const std::vector<TScreen> screens{
        {"800x600", 800, 600, 1, std::nullopt},
        {"640x480", 640, 480, 1, std::nullopt},
        {"1280x1024-scale-2", 1280, 1024, 2, std::nullopt},
        {"800x600-panels-left-and-below", 800, 600, 1, Rectangle{60, 0, 740, 560}},
        {"1280x1024", 1280, 1024, 1, std::nullopt},
    };
    for (const TScreen& screen : screens) {
        Say("== " + std::string(screen.Name));
        DisplaySpec spec;
        spec.Width = screen.Width;
        spec.Height = screen.Height;
        const PrivateDisplay display(spec);
        const XConnection x;
        if (screen.Available)
            x.SetWorkArea(*screen.Available);
        ExpectPlaced(x, options, screen, false);
    }
}

// A panel along the bottom of the screen, of the kind a window manager keeps
// windows clear of (a dock with a strut), for as long as it lives.
class BottomPanel {
public:
    BottomPanel(const XConnection& x, int height) : X(x)
    {
        Display* display = *X;
        const Point screen = X.ScreenSize();
        FWindow =
            XCreateSimpleWindow(display, X.Root(), 0, screen.Y - height, static_cast<unsigned>(screen.X),
                                static_cast<unsigned>(height), 0, 0, 0);
        const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
        XChangeProperty(display, FWindow, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
        // left, right, top, bottom, then the start and end of each edge's span
        const std::array<long, 12> strut{0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, screen.X - 1};
        XChangeProperty(display, FWindow, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<const unsigned char*>(strut.data()), 12);
        XChangeProperty(display, FWindow, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(strut.data()), 4);
        XMapWindow(display, FWindow);
        X.Sync();
        if (!WaitFor(20, std::chrono::milliseconds(10), [&] {
                const std::optional<Rectangle> area = X.WorkArea();
                return area && area->Height == screen.Y - height;
            }))
            throw Failure("the window manager did not leave the panel out of the available area");
    }
    ~BottomPanel()
    {
        XDestroyWindow(*X, FWindow);
        X.Sync();
    }
    BottomPanel(const BottomPanel&) = delete;
    BottomPanel& operator=(const BottomPanel&) = delete;

private:
    const XConnection& X;
    Window FWindow;
};

// Under openbox, with its frames and its available area: a small screen with
// a panel below, and a scaled-up screen.
void PlacementUnderWindowManager(const Options& options)
{
    struct TManagedScreen {
        TScreen Screen;
        int PanelHeight; // 0 for none
    };
    const std::vector<TManagedScreen> screens{
        {{"800x600-panel-below", 800, 600, 1, std::nullopt}, 40},
        {{"1280x1024-scale-2", 1280, 1024, 2, std::nullopt}, 0},
    };
    for (const TManagedScreen& managed : screens) {
        Say("== " + std::string(managed.Screen.Name));
        DisplaySpec spec;
        spec.Width = managed.Screen.Width;
        spec.Height = managed.Screen.Height;
        const PrivateDisplay display(spec);
        const XConnection x;
        const WindowManager manager(x);
        std::optional<BottomPanel> panel;
        if (managed.PanelHeight > 0)
            panel.emplace(x, managed.PanelHeight);
        TScreen screen = managed.Screen;
        screen.Available = x.WorkArea();
        ExpectPlaced(x, options, screen, true);
    }
}

} // namespace

int main(int argc, char** argv)
{
    return RunCases("desktop", argc, argv,
                    {
                        {"window-icon", WindowIcon},
                        {"window-class", WindowClassOfEntry},
                        {"startup-notification", StartupNotification},
                        {"no-command-line", NoCommandLine},
                        {"placement", Placement},
                        {"placement-under-window-manager", PlacementUnderWindowManager},
                    });
}
