#pragma once

// A connection to the X server, as another client of the viewer's sees it:
// the windows on the screen and their properties, their pictures read back,
// the close request a window manager sends, and windows of its own laid over
// the viewer's. X errors are recorded, not fatal: a window may go away at
// any time.

#include "Picture.h"

#include <X11/Xlib.h>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace xdriver {

using ca3test::Picture;

struct Point {
    int X = 0, Y = 0;
};

struct Rectangle {
    int X = 0, Y = 0, Width = 0, Height = 0;
};

// WM_CLASS: the instance name and the class name.
struct WindowClass {
    std::string Instance, Class;
};

// One picture of _NET_WM_ICON, each pixel 0xAARRGGBB.
struct IconImage {
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Pixels;
};

class XConnection {
public:
    XConnection(); // the server in DISPLAY
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* operator*() const { return FDisplay; }
    Window Root() const { return DefaultRootWindow(FDisplay); }
    Point ScreenSize() const;

    // The code of the last X error since the last Sync, 0 for none.
    int Sync() const;

    // Windows and their properties.
    std::vector<Window> TopLevelWindows() const; // the root's children, bottom to top
    // The root's children and, inside those a window manager put around
    // programs' windows (its frames, which carry no WM_CLASS), the windows
    // within that do.
    std::vector<Window> ClientWindows() const;
    bool Viewable(Window window) const;
    std::optional<Window>
    FindWindow(const std::function<bool(Window)>& test) const; // a viewable client window
    std::optional<Window> WaitForWindow(double seconds, const std::function<bool(Window)>& test) const;
    // A viewable window whose WM_CLASS class name is className.
    std::optional<Window> WaitForWindowOfClass(double seconds, const std::string& className) const;
    std::string Name(Window window) const; // _NET_WM_NAME, else WM_NAME
    std::optional<WindowClass> Class(Window window) const;
    std::optional<pid_t> Pid(Window window) const; // _NET_WM_PID
    std::vector<IconImage> Icons(Window window) const;
    std::optional<Window> TransientFor(Window window) const;
    std::vector<std::string> States(Window window) const; // the atom names of _NET_WM_STATE
    // Where the window's inside is on the screen, and its size.
    std::optional<Rectangle> Geometry(Window window) const;
    // The same for its frame: the window, or its ancestor below the root.
    std::optional<Rectangle> FrameGeometry(Window window) const;

    // The screen's available area, _NET_WORKAREA of the root (its first
    // desktop's), as a window manager sets it for its panels.
    std::optional<Rectangle> WorkArea() const;
    void SetWorkArea(const Rectangle& area) const;

    // Acting on windows as a window manager or a user would.
    void SendDeleteRequest(Window window) const;
    void Resize(Window window, int width, int height) const;
    void Map(Window window) const;
    void Unmap(Window window) const;
    bool Focus(Window window) const; // gives it the keyboard; false when it does not take it
    Window FocusedWindow() const;

    // A rectangle of a window or pixmap, in the platform's colours, or
    // nullopt when it cannot be read (the window is gone or not viewable).
    std::optional<Picture> Grab(Drawable drawable, const Rectangle& area) const;
    std::optional<Picture> GrabPicture(Window window) const; // the picture area
    // Whether row y of the picture area is drawn in columns first..last.
    bool RowDrawn(Window window, int y, int first = 0, int last = ca3test::PictureWidth - 1) const;
    // Paints over a rectangle of a window behind its program's back.
    void Paint(Window window, const Rectangle& area, TColor colour) const;

    // Redirects the window into a pixmap that outlives it and tells of its
    // destruction; returns the pixmap.
    Pixmap KeepContents(Window window) const;
    // Waits until the window is destroyed, then reads the picture area it
    // showed last from the pixmap of KeepContents; nullopt when the window
    // outlives the bound or the pixmap cannot be read.
    std::optional<Picture> LastContents(Window window, Pixmap contents, double seconds) const;

private:
    std::vector<unsigned char> Property(Window window, const char* name, Atom& type, int& format,
                                        unsigned long& count) const;
    std::vector<Window> Children(Window window) const;
    void AddClientWindows(Window window, int depth, std::vector<Window>& windows) const;
    Atom Intern(const char* name) const;

    Display* FDisplay;
};

// A window of another colour laid over part of the screen, with no frame,
// for as long as it lives.
class Cover {
public:
    Cover(const XConnection& x, const Rectangle& area, TColor colour);
    ~Cover();
    Cover(const Cover&) = delete;
    Cover& operator=(const Cover&) = delete;

    // Whether the screen shows it, after waiting up to the bound.
    bool Shown(double seconds) const;

private:
    const XConnection& X;
    Rectangle FArea;
    TColor FColour;
    Window FWindow;
};

} // namespace xdriver
