// Qt's headers (through Picture.h) come before Xlib's, whose macros they
// would trip over.
#include "XConnection.h"

#include "Driver.h"
#include "Process.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <algorithm>
#include <bit>

namespace xdriver {

namespace {

// The code of the latest X error, 0 when there is none. Xlib has one error handler for the whole
// process, so all connections share this value; Sync reads and clears it.
int LastXError = 0;

// Xlib's default handler ends the process on an error. Windows can vanish between two requests
// here, so the code is only noted and the caller decides.
int RecordXError(Display* /*display*/, XErrorEvent* event)
{
    LastXError = event->error_code;
    return 0;
}

// Scales one colour component to 0..255, whatever its width in the pixel. With mask 0xF800 and
// pixel 0x8000, value is 16 and maximum 31, which gives 16 * 255 / 31 = 131.
std::uint32_t Channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    const unsigned long value = (pixel & mask) >> std::countr_zero(mask);
    const unsigned long maximum = mask >> std::countr_zero(mask);
    return static_cast<std::uint32_t>(value * 255 / maximum);
}

// The opposite way to Channel: a colour with red in its lowest byte, then green, then blue,
// becomes a pixel in the visual's layout. Red 255 under mask 0xF800 becomes 31, shifted to 0xF800;
// under an 8-bit mask a component keeps its value.
unsigned long PixelOf(const Visual* visual, TColor colour)
{
    const auto place = [](unsigned long mask, unsigned long component) {
        if (mask == 0)
            return 0UL;
        const int shift = std::countr_zero(mask);
        return ((component * (mask >> shift) / 255UL) << shift) & mask;
    };
    return place(visual->red_mask, colour & 0xFF) | place(visual->green_mask, colour >> 8 & 0xFF) |
           place(visual->blue_mask, colour >> 16 & 0xFF);
}

constexpr auto PollInterval = std::chrono::milliseconds(2);

} // namespace

// A null name makes Xlib use DISPLAY. The error handler is set for the whole process, not just for
// this connection.
XConnection::XConnection() : FDisplay(XOpenDisplay(nullptr))
{
    if (FDisplay == nullptr)
        throw Failure("cannot open the display " + Variable("DISPLAY", "(DISPLAY is not set)"));
    XSetErrorHandler(RecordXError);
}

XConnection::~XConnection()
{
    XCloseDisplay(FDisplay);
}

// Waits until the server has handled every request sent so far, so that their errors have arrived,
// then returns the latest one and clears it. Methods that ignore the result still call this, or
// their error would be blamed on a later request. False keeps queued events, which LastContents
// needs.
int XConnection::Sync() const
{
    XSync(FDisplay, False);
    const int error = LastXError;
    LastXError = 0;
    return error;
}

Atom XConnection::Intern(const char* name) const
{
    return XInternAtom(FDisplay, name, False);
}

Point XConnection::ScreenSize() const
{
    const int screen = DefaultScreen(FDisplay);
    return {DisplayWidth(FDisplay, screen), DisplayHeight(FDisplay, screen)};
}

// A window that is gone gives an empty list. The array belongs to Xlib and is freed after copying.
std::vector<Window> XConnection::Children(Window window) const
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> windows;
    if (XQueryTree(FDisplay, window, &root, &parent, &children, &count) != 0 && children != nullptr)
        windows.assign(children, children + count);
    if (children != nullptr)
        XFree(children);
    Sync();
    return windows;
}

std::vector<Window> XConnection::TopLevelWindows() const
{
    return Children(Root());
}

// Goes down until it meets a window with a class and does not look inside that one, so a program's
// inner windows stay out. A depth of 1 looks at the direct children only.
void XConnection::AddClientWindows(Window window, int depth, std::vector<Window>& windows) const
{
    for (const Window child : Children(window)) {
        if (Class(child))
            windows.push_back(child);
        else if (depth > 1)
            AddClientWindows(child, depth - 1, windows);
    }
}

// Top-level windows are listed themselves, with or without a class; those without one are taken
// for possible frames and searched three levels down.
std::vector<Window> XConnection::ClientWindows() const
{
    constexpr int FrameDepth = 3; // a frame may wrap the window in a window or two of its own
    std::vector<Window> windows;
    for (const Window window : TopLevelWindows()) {
        windows.push_back(window);
        if (!Class(window))
            AddClientWindows(window, FrameDepth, windows);
    }
    return windows;
}

// IsViewable also requires every ancestor to be mapped, so a mapped window in an unmapped frame
// does not count. A window destroyed in the meantime gives false.
bool XConnection::Viewable(Window window) const
{
    XWindowAttributes attributes{};
    const bool read = XGetWindowAttributes(FDisplay, window, &attributes) != 0;
    return Sync() == 0 && read && attributes.map_state == IsViewable;
}

// The test is called for viewable windows only, and the first one it accepts ends the search.
std::optional<Window> XConnection::FindWindow(const std::function<bool(Window)>& test) const
{
    for (const Window window : ClientWindows())
        if (Viewable(window) && test(window))
            return window;
    return std::nullopt;
}

// Each poll overwrites found, so it is empty if the last search failed. What the test throws
// reaches the caller, which Viewer uses to stop early.
std::optional<Window> XConnection::WaitForWindow(double seconds,
                                                 const std::function<bool(Window)>& test) const
{
    std::optional<Window> found;
    WaitFor(seconds, std::chrono::milliseconds(10), [&] { return (found = FindWindow(test)).has_value(); });
    return found;
}

// Compares the second part of WM_CLASS only; the first is ignored.
std::optional<Window> XConnection::WaitForWindowOfClass(double seconds, const std::string& className) const
{
    return WaitForWindow(seconds, [&](Window window) {
        const std::optional<WindowClass> found = Class(window);
        return found && found->Class == className;
    });
}

// Reads a whole property of any type as raw bytes and reports its type, item size in bits and item
// count. A missing property or a vanished window leaves count at 0, so callers check count, format
// or type before they interpret the bytes.
std::vector<unsigned char> XConnection::Property(Window window, const char* name, Atom& type, int& format,
                                                 unsigned long& count) const
{
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned char> bytes;
    type = None;
    format = 0;
    count = 0;
    if (XGetWindowProperty(FDisplay, window, Intern(name), 0, 1L << 24, False, AnyPropertyType, &type,
                           &format, &count, &remaining, &data) == Success &&
        data != nullptr) {
        // Format 32 comes as longs, whatever their size.
        const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
        // Where a long has 8 bytes, four items of format 32 take 32 bytes here, while twelve of
        // format 8 take 12.
        bytes.assign(data, data + count * unit);
    }
    if (data != nullptr)
        XFree(data);
    if (Sync() != 0)
        count = 0;
    return bytes;
}

// Prefers the UTF-8 name and falls back to the older property. The result is empty when neither is
// set.
std::string XConnection::Name(Window window) const
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    std::vector<unsigned char> text = Property(window, "_NET_WM_NAME", type, format, count);
    if (count == 0)
        text = Property(window, "WM_NAME", type, format, count);
    return std::string(text.begin(), text.end());
}

// WM_CLASS holds two strings, each ended by a zero byte: xterm, zero, XTerm, zero gives the parts
// xterm and XTerm. Without any zero byte the whole text becomes the first part and the second is
// empty.
std::optional<WindowClass> XConnection::Class(Window window) const
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    const std::vector<unsigned char> text = Property(window, "WM_CLASS", type, format, count);
    if (count == 0)
        return std::nullopt;
    const std::string both(text.begin(), text.end());
    const std::size_t end = both.find('\0');
    if (end == std::string::npos)
        return WindowClass{both, ""};
    std::string second = both.substr(end + 1);
    second = second.substr(0, second.find('\0'));
    return WindowClass{both.substr(0, end), second};
}

std::optional<pid_t> XConnection::Pid(Window window) const
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    const std::vector<unsigned char> data = Property(window, "_NET_WM_PID", type, format, count);
    // Checked before the cast below, which reads one whole long from the bytes.
    if (count != 1 || format != 32)
        return std::nullopt;
    return static_cast<pid_t>(*reinterpret_cast<const long*>(data.data()));
}

// The property is a row of icons, each a width, a height and then width times height pixels. A 2
// by 2 icon takes 6 values, so the next one starts 6 further on.
std::vector<IconImage> XConnection::Icons(Window window) const
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    const std::vector<unsigned char> data = Property(window, "_NET_WM_ICON", type, format, count);
    std::vector<IconImage> icons;
    if (format != 32)
        return icons;
    const auto* values = reinterpret_cast<const long*>(data.data());
    for (unsigned long i = 0; i + 2 <= count;) {
        IconImage icon;
        icon.Width = static_cast<int>(values[i]);
        icon.Height = static_cast<int>(values[i + 1]);
        const auto size = static_cast<unsigned long>(icon.Width) * static_cast<unsigned long>(icon.Height);
        // An icon with no area, or one that would run past the data, ends the list; the icons
        // before it are kept. A 16 by 16 icon needs 258 values from i on.
        if (icon.Width <= 0 || icon.Height <= 0 || i + 2 + size > count)
            break;
        for (unsigned long p = 0; p < size; ++p)
            icon.Pixels.push_back(static_cast<std::uint32_t>(values[i + 2 + p]));
        icons.push_back(std::move(icon));
        i += 2 + size;
    }
    return icons;
}

std::optional<Window> XConnection::TransientFor(Window window) const
{
    Window owner = None;
    const bool has = XGetTransientForHint(FDisplay, window, &owner) != 0;
    // Sync comes first in the condition so that it runs, and clears any error, whether or not
    // there is a hint.
    if (Sync() != 0 || !has)
        return std::nullopt;
    return owner;
}

std::vector<std::string> XConnection::States(Window window) const
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    const std::vector<unsigned char> data = Property(window, "_NET_WM_STATE", type, format, count);
    std::vector<std::string> states;
    // A window without the property has type None and gives an empty list.
    if (type != XA_ATOM || format != 32)
        return states;
    const auto* atoms = reinterpret_cast<const Atom*>(data.data());
    for (unsigned long i = 0; i < count; ++i) {
        char* name = XGetAtomName(FDisplay, atoms[i]);
        if (name != nullptr) {
            states.emplace_back(name);
            XFree(name);
        }
    }
    return states;
}

// XGetGeometry gives a position relative to the parent, which may be a window manager's frame.
// XTranslateCoordinates then overwrites x and y with the position on the screen, while width and
// height stay those of the window without its border.
std::optional<Rectangle> XConnection::Geometry(Window window) const
{
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    const bool read = XGetGeometry(FDisplay, window, &root, &x, &y, &width, &height, &border, &depth) != 0;
    XTranslateCoordinates(FDisplay, window, Root(), 0, 0, &x, &y, &child);
    if (Sync() != 0 || !read)
        return std::nullopt;
    return Rectangle{x, y, static_cast<int>(width), static_cast<int>(height)};
}

// Climbs from parent to parent up to the child of the root, which is the frame if there is one and
// otherwise the window itself. The root has no parent, so asking for its frame ends in a failed
// query and nullopt.
std::optional<Rectangle> XConnection::FrameGeometry(Window window) const
{
    Window frame = window;
    for (;;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        const bool read = XQueryTree(FDisplay, frame, &root, &parent, &children, &count) != 0;
        if (children != nullptr)
            XFree(children);
        if (Sync() != 0 || !read)
            return std::nullopt;
        if (parent == root)
            return Geometry(frame);
        frame = parent;
    }
}

// The property has four values for each desktop; the first four, those of the first desktop, are
// used.
std::optional<Rectangle> XConnection::WorkArea() const
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    const std::vector<unsigned char> data = Property(Root(), "_NET_WORKAREA", type, format, count);
    if (type != XA_CARDINAL || format != 32 || count < 4)
        return std::nullopt;
    const auto* values = reinterpret_cast<const long*>(data.data());
    return Rectangle{static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                     static_cast<int>(values[3])};
}

void XConnection::SetWorkArea(const Rectangle& area) const
{
    // Xlib expects format 32 data as an array of long, even where a long has 64 bits.
    const long values[4] = {area.X, area.Y, area.Width, area.Height};
    XChangeProperty(FDisplay, Root(), Intern("_NET_WORKAREA"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values), 4);
    Sync();
}

// Asks the program to close the window itself, unlike XDestroyWindow, so it can run its own
// shutdown. With an empty event mask, the event goes to the client that created the window.
void XConnection::SendDeleteRequest(Window window) const
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = Intern("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(Intern("WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(FDisplay, window, False, NoEventMask, &event);
    Sync();
}

void XConnection::Resize(Window window, int width, int height) const
{
    // A width or height of 0 is an X error, so both are kept at 1 or more.
    XResizeWindow(FDisplay, window, static_cast<unsigned>(std::max(1, width)),
                  static_cast<unsigned>(std::max(1, height)));
    Sync();
}

// A window manager may take over the request and map the window later, hence the wait. Its outcome
// is not reported: after 5 seconds this returns either way.
void XConnection::Map(Window window) const
{
    XMapWindow(FDisplay, window);
    Sync();
    WaitFor(5, PollInterval, [&] { return Viewable(window); });
}

void XConnection::Unmap(Window window) const
{
    XUnmapWindow(FDisplay, window);
    Sync();
    WaitFor(5, PollInterval, [&] { return !Viewable(window); });
}

// The server refuses the focus to a window that is not viewable, and a window manager may move it
// elsewhere. Success is therefore judged by asking who has the focus, not by the request's error.
bool XConnection::Focus(Window window) const
{
    XSetInputFocus(FDisplay, window, RevertToParent, CurrentTime);
    Sync();
    return WaitFor(5, PollInterval, [&] { return FocusedWindow() == window; });
}

Window XConnection::FocusedWindow() const
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(FDisplay, &focus, &revert);
    return focus;
}

std::optional<Picture> XConnection::Grab(Drawable drawable, const Rectangle& area) const
{
    // Clears errors left by earlier requests, so that the check after XGetImage sees only its own.
    // That call fails, and nullopt results, when the area reaches outside the drawable or the
    // window is not viewable.
    Sync();
    XImage* image = XGetImage(FDisplay, drawable, area.X, area.Y, static_cast<unsigned>(area.Width),
                              static_cast<unsigned>(area.Height), AllPlanes, ZPixmap);
    if (Sync() != 0 || image == nullptr) {
        if (image != nullptr)
            XDestroyImage(image);
        return std::nullopt;
    }
    // An image of a pixmap has no visual; the pixmap has the screen's.
    const Visual* visual = DefaultVisual(FDisplay, DefaultScreen(FDisplay));
    const unsigned long red = image->red_mask != 0 ? image->red_mask : visual->red_mask;
    const unsigned long green = image->green_mask != 0 ? image->green_mask : visual->green_mask;
    const unsigned long blue = image->blue_mask != 0 ? image->blue_mask : visual->blue_mask;
    Picture picture = ca3test::FilledPicture(area.Width, area.Height, 0);
    for (int y = 0; y < area.Height; ++y)
        for (int x = 0; x < area.Width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // Puts red in the lowest byte, then green, then blue, so a pure red pixel becomes
            // 0x0000FF whatever the screen's own order.
            picture.Set(x, y, Channel(pixel, red) | Channel(pixel, green) << 8 | Channel(pixel, blue) << 16);
        }
    XDestroyImage(image);
    return picture;
}

std::optional<Picture> XConnection::GrabPicture(Window window) const
{
    return Grab(window, {0, 0, ca3test::PictureWidth, ca3test::PictureHeight});
}

// Both first and last are included: 10 to 19 grabs ten columns. The strip is one row high, so it
// is row 0 of the grabbed picture. A failed grab counts as not drawn.
bool XConnection::RowDrawn(Window window, int y, int first, int last) const
{
    const std::optional<Picture> row = Grab(window, {first, y, last - first + 1, 1});
    return row && row->RowDrawn(0);
}

// Draws straight into another program's window, which is not told; the colour stays until
// something there is redrawn.
void XConnection::Paint(Window window, const Rectangle& area, TColor colour) const
{
    const GC gc = XCreateGC(FDisplay, window, 0, nullptr);
    XSetForeground(FDisplay, gc, PixelOf(DefaultVisual(FDisplay, DefaultScreen(FDisplay)), colour));
    XFillRectangle(FDisplay, window, gc, area.X, area.Y, static_cast<unsigned>(area.Width),
                   static_cast<unsigned>(area.Height));
    XFreeGC(FDisplay, gc);
    Sync();
}

// Makes the server keep the window's contents in a pixmap that outlasts the window, for
// LastContents to read. The window must be viewable, and redirection has to come before naming,
// since only a redirected window has such a pixmap. After a resize the window draws into a new
// pixmap, and this one no longer follows it.
Pixmap XConnection::KeepContents(Window window) const
{
    int eventBase = 0, errorBase = 0;
    if (XCompositeQueryExtension(FDisplay, &eventBase, &errorBase) == False)
        throw Failure("the X server has no Composite extension");
    // Without this, the server would not send the DestroyNotify that LastContents waits for.
    XSelectInput(FDisplay, window, StructureNotifyMask);
    XCompositeRedirectWindow(FDisplay, window, CompositeRedirectAutomatic);
    const Pixmap contents = XCompositeNameWindowPixmap(FDisplay, window);
    if (const int error = Sync(); error != 0)
        throw Failure("cannot keep the contents of the window (X error " + std::to_string(error) + ")");
    return contents;
}

// Needs the pixmap from KeepContents, called on this connection while the window still existed.
// Reading only after the destruction means that the last drawing is included.
std::optional<Picture> XConnection::LastContents(Window window, Pixmap contents, double seconds) const
{
    bool destroyed = false;
    WaitFor(seconds, PollInterval, [&] {
        // XNextEvent blocks on an empty queue, so XPending is asked first. The whole queue is
        // emptied on each poll, and events other than the awaited one are dropped.
        while (XPending(FDisplay) > 0) {
            XEvent event;
            XNextEvent(FDisplay, &event);
            destroyed = destroyed || (event.type == DestroyNotify && event.xdestroywindow.window == window);
        }
        return destroyed;
    });
    if (!destroyed)
        throw Failure("the window was never destroyed");
    return Grab(contents, {0, 0, ca3test::PictureWidth, ca3test::PictureHeight});
}

// Lays a plain window over an area of the screen until the object is destroyed. Override-redirect
// keeps the window manager from framing or moving it, and the server fills in the background
// colour, so no expose events need handling.
Cover::Cover(const XConnection& x, const Rectangle& area, TColor colour) : X(x), FArea(area), FColour(colour)
{
    Display* display = *X;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = PixelOf(DefaultVisual(display, DefaultScreen(display)), colour);
    FWindow = XCreateWindow(display, X.Root(), area.X, area.Y, static_cast<unsigned>(std::max(1, area.Width)),
                            static_cast<unsigned>(std::max(1, area.Height)), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, FWindow);
    X.Sync();
}

Cover::~Cover()
{
    XDestroyWindow(*X, FWindow);
    X.Sync();
}

bool Cover::Shown(double seconds) const
{
    // Only the part that lies on the screen can show.
    const Point screen = X.ScreenSize();
    // On a screen 1000 wide, a cover 100 wide at X = -20 leaves a visible part 80 wide at 0. One
    // that lies wholly outside leaves nothing to wait for and counts as shown.
    const Rectangle visible{std::max(0, FArea.X), std::max(0, FArea.Y),
                            std::min(screen.X, FArea.X + FArea.Width) - std::max(0, FArea.X),
                            std::min(screen.Y, FArea.Y + FArea.Height) - std::max(0, FArea.Y)};
    if (visible.Width <= 0 || visible.Height <= 0)
        return true;
    return WaitFor(seconds, std::chrono::milliseconds(1), [&] {
        // Grabs from the root, not from the cover, so a window lying above it or a part not yet
        // painted shows up as another colour and the wait goes on.
        const std::optional<Picture> seen = X.Grab(X.Root(), visible);
        return seen && std::all_of(seen->Pixels.begin(), seen->Pixels.end(),
                                   [this](TColor c) { return c == FColour; });
    });
}

} // namespace xdriver
