// What the X11 test tools (the e2e probe and the lifecycle watch) share: the
// picture of the ca3 window as pixels, a connection to the X server that reads
// it back, keeps a window's contents beyond its end and sends the close
// request a window manager sends, and the pieces of their command lines.

#pragma once

#include "CellRing.h"
#include "RunSequence.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace xwindow {

constexpr int PictureWidth = CellCount; // one pixel per cell, from the left edge of the window
constexpr int PictureHeight = LastGeneration + 1;
constexpr std::uint32_t Background = 0xC1B686; // 0xRRGGBB: red 193, green 182, blue 134

// A check that cannot be made: the display, a window or a file cannot be used.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A command line the tool does not take.
struct Usage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::uint32_t RgbFromEngineColour(std::uint32_t colour); // 0x00BBGGRR to 0xRRGGBB
bool IsStateColour(std::uint32_t rgb);

// A rectangle of pixels, row by row, each 0xRRGGBB; by default the whole
// picture, showing the background only.
struct Picture {
    int Width = PictureWidth;
    int Height = PictureHeight;
    std::vector<std::uint32_t> Pixels = std::vector<std::uint32_t>(PictureWidth * PictureHeight, Background);

    std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }

    // Whether every pixel of a row, in columns first..last, has a state colour.
    bool RowDrawn(int y, int first = 0, int last = PictureWidth - 1) const;
    // The first row not drawn in full, or nullopt when all are.
    std::optional<int> FirstRowNotDrawn(int first = 0, int last = PictureWidth - 1) const;

    static Picture Load(const std::string& file);
    void Save(const std::string& file) const;
};

class XConnection {
public:
    XConnection();
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* operator*() const { return FDisplay; }

    // The code of the last X error, 0 when there was none since it was last
    // cleared (a Grab and a ScreenPosition clear it).
    static int LastError();

    // A rectangle of a window or pixmap, or nullopt when it cannot be read
    // (the window is gone or not viewable).
    std::optional<Picture> Grab(Drawable drawable, int x = 0, int y = 0, int width = PictureWidth,
                                int height = PictureHeight) const;
    Picture GrabOrFail(Drawable drawable) const;
    // Whether a row of the picture has been drawn in columns first..last.
    bool RowDrawn(Window window, int y, int first = 0, int last = PictureWidth - 1) const;
    // Where a window's top-left corner is on the screen.
    std::pair<int, int> ScreenPosition(Window window) const;

    void SendDeleteRequest(Window window) const;

    // Redirects the window into a pixmap that outlives it and tells of its
    // destruction; returns the pixmap.
    Pixmap KeepContents(Window window) const;
    // Waits until the window is destroyed and reads what it showed last from
    // the pixmap of KeepContents; says what went wrong and gives nullopt when
    // the window outlives the bound or the pixmap cannot be read.
    std::optional<Picture> LastContents(Window window, Pixmap contents, double seconds,
                                        std::chrono::milliseconds interval) const;

private:
    Display* FDisplay;
};

// Polls until the condition holds; false once the bound has passed.
bool WaitFor(double seconds, std::chrono::milliseconds interval, const std::function<bool()>& condition);

// A line on stdout, at once.
void Say(const std::string& line);

// The --option value pairs that follow the command word.
class Arguments {
public:
    Arguments(int argc, char** argv);

    bool Has(const std::string& key) const { return FValues.contains(key); }
    std::string Text(const std::string& key) const;
    std::string Text(const std::string& key, const std::string& fallback) const;

private:
    std::map<std::string, std::string> FValues;
};

} // namespace xwindow
