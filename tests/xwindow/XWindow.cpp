// Qt's headers come before Xlib's, whose macros (Status, Bool) they would trip over.
#include <QImage>
#include <QString>

#include "XWindow.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <iterator>
#include <thread>

namespace xwindow {

namespace {

// One value for the whole process, because Xlib's error handler is global too. Requests are
// buffered and their errors arrive later, so a method clears this, makes its request, calls XSync
// and only then reads it.
int LastXError = 0;

// Xlib's default handler ends the program; returning lets it go on. A later error overwrites an
// earlier one.
int RecordXError(Display* /*display*/, XErrorEvent* event)
{
    LastXError = event->error_code;
    return 0;
}

// Scales a channel of contiguous bits to 0..255: with mask 0xF800 the maximum is 31, so a value of
// 16 gives 16 * 255 / 31 = 131.
std::uint32_t Channel(unsigned long pixel, unsigned long mask)
{
    // A zero mask would make the shift as wide as the type and the divisor zero.
    if (mask == 0)
        return 0;
    const unsigned long value = (pixel & mask) >> std::countr_zero(mask);
    const unsigned long maximum = mask >> std::countr_zero(mask);
    return static_cast<std::uint32_t>(value * 255 / maximum);
}

} // namespace

// Swaps the outer bytes and drops the top one: 0x86B6C1 becomes 0xC1B686.
std::uint32_t RgbFromEngineColour(std::uint32_t colour)
{
    return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

// StateColour is in the engine's byte order, so its entries are converted before comparing; rgb
// matches only with a zero top byte.
bool IsStateColour(std::uint32_t rgb)
{
    return std::any_of(std::begin(StateColour), std::end(StateColour),
                       [rgb](std::uint32_t colour) { return RgbFromEngineColour(colour) == rgb; });
}

// At does not check its indices, so the row and columns must lie inside the picture; one narrower
// than PictureWidth needs an explicit last.
bool Picture::RowDrawn(int y, int first, int last) const
{
    for (int x = first; x <= last; ++x)
        if (!IsStateColour(At(x, y)))
            return false;
    return true;
}

// Row 0 is a valid answer, so test whether the optional holds a value, not the value itself.
std::optional<int> Picture::FirstRowNotDrawn(int first, int last) const
{
    for (int y = 0; y < Height; ++y)
        if (!RowDrawn(y, first, last))
            return y;
    return std::nullopt;
}

Picture Picture::Load(const std::string& file)
{
    QImage image;
    if (!image.load(QString::fromStdString(file)))
        throw Failure("cannot read " + file);
    // One format for whatever the file held; the alpha byte is masked off below so that pixels
    // compare equal to those of Grab.
    image = image.convertToFormat(QImage::Format_RGB32);
    // The empty braces replace the default background-filled vector, as the loop appends.
    Picture picture{image.width(), image.height(), {}};
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x)
            picture.Pixels.push_back(image.pixel(x, y) & 0xFFFFFF);
    return picture;
}

// PNG is lossless, so Load gives back the same pixels.
void Picture::Save(const std::string& file) const
{
    QImage image(Width, Height, QImage::Format_RGB32);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            image.setPixel(x, y, At(x, y));
    if (!image.save(QString::fromStdString(file), "PNG"))
        throw Failure("cannot write " + file);
}

XConnection::XConnection() : FDisplay(XOpenDisplay(nullptr))
{
    // Throwing here means the destructor never runs, so XCloseDisplay is not given a null display.
    if (FDisplay == nullptr)
        throw Failure("cannot open the display");
    XSetErrorHandler(RecordXError);
}

XConnection::~XConnection()
{
    XCloseDisplay(FDisplay);
}

int XConnection::LastError()
{
    return LastXError;
}

std::optional<Picture> XConnection::Grab(Drawable drawable, int x, int y, int width, int height) const
{
    // Brings in the errors of earlier requests before the clear, so that they are not blamed on
    // this read.
    XSync(FDisplay, False);
    LastXError = 0;
    XImage* image = XGetImage(FDisplay, drawable, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    XSync(FDisplay, False);
    if (image == nullptr || LastXError != 0) {
        if (image != nullptr)
            XDestroyImage(image);
        return std::nullopt;
    }
    // An image of a pixmap has no visual; the pixmap has the screen's.
    const Visual* visual = DefaultVisual(FDisplay, DefaultScreen(FDisplay));
    const unsigned long redMask = image->red_mask != 0 ? image->red_mask : visual->red_mask;
    const unsigned long greenMask = image->green_mask != 0 ? image->green_mask : visual->green_mask;
    const unsigned long blueMask = image->blue_mask != 0 ? image->blue_mask : visual->blue_mask;
    Picture picture;
    picture.Width = width;
    picture.Height = height;
    picture.Pixels.resize(static_cast<std::size_t>(width) * height);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            picture.Pixels[static_cast<std::size_t>(row) * width + column] =
                Channel(pixel, redMask) << 16 | Channel(pixel, greenMask) << 8 | Channel(pixel, blueMask);
        }
    XDestroyImage(image);
    return picture;
}

// Grab clears the error before reading, so the code in the message belongs to this attempt.
Picture XConnection::GrabOrFail(Drawable drawable) const
{
    std::optional<Picture> picture = Grab(drawable);
    if (!picture)
        throw Failure("cannot read the window (X error " + std::to_string(LastXError) + ")");
    return *picture;
}

// Fetches just the one row, columns 10..19 being a width of 10. A row that cannot be read counts
// as not drawn.
bool XConnection::RowDrawn(Window window, int y, int first, int last) const
{
    const std::optional<Picture> row = Grab(window, first, y, last - first + 1, 1);
    return row && std::all_of(row->Pixels.begin(), row->Pixels.end(), IsStateColour);
}

std::pair<int, int> XConnection::ScreenPosition(Window window) const
{
    int x = 0, y = 0;
    Window child = 0;
    LastXError = 0;
    // Translates the window's own origin to the root, which takes in the offsets of any parents
    // between them.
    XTranslateCoordinates(FDisplay, window, DefaultRootWindow(FDisplay), 0, 0, &x, &y, &child);
    XSync(FDisplay, False);
    if (LastXError != 0)
        throw Failure("no such window");
    return {x, y};
}

void XConnection::SendDeleteRequest(Window window) const
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(FDisplay, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(FDisplay, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window,
    // whatever events it selected. That program decides whether to close.
    XSendEvent(FDisplay, window, False, NoEventMask, &event);
    XSync(FDisplay, False);
}

Pixmap XConnection::KeepContents(Window window) const
{
    int eventBase = 0, errorBase = 0;
    if (XCompositeQueryExtension(FDisplay, &eventBase, &errorBase) == False)
        throw Failure("the X server has no Composite extension");
    // Selected before the window can go, because LastContents relies on the DestroyNotify this
    // brings.
    XSelectInput(FDisplay, window, StructureNotifyMask);
    XCompositeRedirectWindow(FDisplay, window, CompositeRedirectAutomatic);
    // Naming the pixmap needs a window that is already redirected and viewable. A later resize
    // gives the window a new pixmap, and this one keeps the old contents.
    const Pixmap contents = XCompositeNameWindowPixmap(FDisplay, window);
    XSync(FDisplay, False);
    return contents;
}

std::optional<Picture> XConnection::LastContents(Window window, Pixmap contents, double seconds,
                                                 std::chrono::milliseconds interval) const
{
    bool destroyed = false;
    WaitFor(seconds, interval, [&] {
        // XNextEvent blocks on an empty queue, hence the XPending test. Events of other kinds or
        // windows are taken off the queue and dropped.
        while (XPending(FDisplay) > 0) {
            XEvent event;
            XNextEvent(FDisplay, &event);
            destroyed = destroyed || (event.type == DestroyNotify && event.xdestroywindow.window == window);
        }
        return destroyed;
    });
    if (!destroyed) {
        Say("the window was never destroyed");
        return std::nullopt;
    }
    // Reads the default picture area, which must fit inside the pixmap.
    std::optional<Picture> last = Grab(contents);
    if (!last)
        Say("the last contents of the window cannot be read");
    return last;
}

// The condition is tested before the deadline, so it runs at least once, even for zero seconds,
// and again after the last sleep. The wait can overrun by about one interval.
bool WaitFor(double seconds, std::chrono::milliseconds interval, const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(interval);
    }
}

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

Arguments::Arguments(int argc, char** argv)
{
    // Skips the program name and the command word, then takes pairs: --file a.png stores a.png
    // under file. A repeated key keeps its last value.
    for (int i = 2; i < argc; i += 2) {
        const std::string key = argv[i];
        if (key.rfind("--", 0) != 0 || i + 1 >= argc)
            throw Usage("expected --option value, got " + key);
        FValues[key.substr(2)] = argv[i + 1];
    }
}

std::string Arguments::Text(const std::string& key) const
{
    const auto found = FValues.find(key);
    if (found == FValues.end())
        throw Usage("missing --" + key);
    return found->second;
}

std::string Arguments::Text(const std::string& key, const std::string& fallback) const
{
    return Has(key) ? Text(key) : fallback;
}

} // namespace xwindow
