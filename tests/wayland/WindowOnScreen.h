#pragma once

// A window of the form's layout (the real ca3's, the plain Qt program's) as
// its commits show it, read from the compositor probe's record of its whole
// surface: commit by commit, its client area's parts, the picture and the
// generation box among them. The client area lies in the surface below and
// right of the decorations Qt draws there itself; it is found once, in what
// the window shows before any run: the form's colour where the picture is.

#include "CommittedFrames.h"
#include "Compositor.h"
#include "FormDescription.h"
#include "Picture.h"
#include "WaylandClient.h"

#include <functional>
#include <optional>
#include <string>

namespace xdriver {

struct SurfacePoint {
    int X = 0, Y = 0;
};

// The top left corner of a blank picture area of the form's colour in a
// window's surface: the client area's; nullopt when there is none.
std::optional<SurfacePoint> FindClientArea(const ca3test::Picture& surface);

class WindowOnScreen {
public:
    // Records every commit of the main window of a client just started
    // into file, and takes them until the window is on the screen and has
    // been quiet for a while; throws Failure when it then shows no client
    // area, or does not come within the bound.
    WindowOnScreen(const Compositor& compositor, const Client& client, const std::string& file, double quiet,
                   double seconds);

    // Takes the next commit the probe has recorded; false when there is
    // none yet.
    bool Next();
    // Takes commits until one satisfies the condition, waiting for the
    // probe to record more; false when none has within the bound.
    bool WaitFor(double seconds, const std::function<bool()>& condition);

    // Of the commit taken last.
    std::uint64_t Time() const { return FFrames.Header().Microseconds; }
    bool IsCommit() const { return FFrames.IsCommit(); }
    // Whether the damage it declared reaches into that part of the client area.
    bool DamageMeets(const TBounds& bounds) const;
    // A part of the client area, as the commits so far left it.
    ca3test::Picture Part(const TBounds& bounds) const;
    ca3test::Picture PictureArea() const;
    ca3test::Picture Box() const;
    SurfacePoint ClientArea() const { return FClientArea; }
    std::uint32_t Surface() const { return FSurface; } // the window's wl_surface id

private:
    CommittedFrames FFrames;
    SurfacePoint FClientArea;
    std::uint32_t FSurface = 0;
};

} // namespace xdriver
