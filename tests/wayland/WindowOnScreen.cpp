/*
 * Replays the recorded commits of a window and cuts parts of the form out of its surface. The
 * constructor starts the recording, waits for the window to settle, takes what was recorded and
 * finds the client area once. After that Next and WaitFor move on through the record, and the
 * other methods describe the commit taken last, with bounds counted from that client area.
 */
#include "WindowOnScreen.h"

#include "Driver.h"
#include "Unit1Form.h"

#include <thread>

namespace xdriver {

namespace {

constexpr auto RecordPoll = std::chrono::milliseconds(2);
constexpr const TBounds& PictureBounds = Form1Description.ImagePicture.Bounds;

// left and top are the supposed corner of the client area, and the picture's offset is added here.
// Only the right and bottom edges are checked, so that sum must not be negative; FindClientArea
// passes values that add up to its own x and y.
bool BlankAt(const ca3test::Picture& surface, int left, int top)
{
    if (left + PictureBounds.Left + PictureBounds.Width > surface.Width ||
        top + PictureBounds.Top + PictureBounds.Height > surface.Height)
        return false;
    for (int y = 0; y < PictureBounds.Height; ++y)
        for (int x = 0; x < PictureBounds.Width; ++x)
            if (surface.At(left + PictureBounds.Left + x, top + PictureBounds.Top + y) != ca3test::Background)
                return false;
    return true;
}

// Called from the constructor's initialiser list, so the recording is requested before FFrames is
// built on the file and before the wait for the window.
std::string Recording(const Compositor& compositor, const Client& client, const std::string& file)
{
    compositor.Record(client.Pid(), WholeSurface, file);
    return file;
}

} // namespace

std::optional<SurfacePoint> FindClientArea(const ca3test::Picture& surface)
{
    // Where the decorations end, the form's colour begins.
    for (int y = 0; y < surface.Height; ++y)
        for (int x = 0; x < surface.Width; ++x) {
            // Only a pixel with no background to its left or above can be the corner, which spares
            // the full area check for the pixels inside. The picture's offset is then taken off:
            // at offset 8, 40, a corner at 20, 70 puts the client area at 12, 30.
            const bool corner = surface.At(x, y) == ca3test::Background &&
                                (x == 0 || surface.At(x - 1, y) != ca3test::Background) &&
                                (y == 0 || surface.At(x, y - 1) != ca3test::Background);
            if (corner && BlankAt(surface, x - PictureBounds.Left, y - PictureBounds.Top))
                return SurfacePoint{x - PictureBounds.Left, y - PictureBounds.Top};
        }
    return std::nullopt;
}

WindowOnScreen::WindowOnScreen(const Compositor& compositor, const Client& client, const std::string& file,
                               double quiet, double seconds)
    : FFrames(Recording(compositor, client, file))
{
    FSurface = WaitForMainWindow(compositor, client, seconds).Surface;
    WaitUntilQuiet(compositor, client, quiet, seconds);
    // Takes everything recorded so far, so that the search below sees the window's latest contents
    // and not its first commit.
    while (FFrames.Next()) {
    }
    if (!FFrames.Shown())
        throw Failure("the probe recorded nothing of what the window of " + client.Name +
                      " shows: its first commit came before the recording began?\n" +
                      Logs(compositor, client));
    const std::optional<SurfacePoint> found = FindClientArea(FFrames.Area());
    if (!found) {
        FFrames.Area().Save(client.Name + "-surface.png");
        throw Failure("the window of " + client.Name + " shows no blank picture area in the form's colour (" +
                      client.Name + "-surface.png)");
    }
    FClientArea = *found;
}

bool WindowOnScreen::Next()
{
    return FFrames.Next();
}

bool WindowOnScreen::WaitFor(double seconds, const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // The condition is tested only after a commit is taken, so one that already held before
        // the call is not noticed by itself. On success the later commits stay untaken, and the
        // accessors describe the one that satisfied it. The record is read before the deadline is
        // checked, so even a bound of 0 reads what is there.
        while (FFrames.Next())
            if (condition())
                return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(RecordPoll);
    }
}

bool WindowOnScreen::DamageMeets(const TBounds& bounds) const
{
    const commitrecord::THeader& header = FFrames.Header();
    if (!IsCommit() || header.DamageWidth <= 0 || header.DamageHeight <= 0)
        return false;
    const int left = FClientArea.X + bounds.Left, top = FClientArea.Y + bounds.Top;
    // Both boxes are in surface coordinates, and edges that only touch do not meet: for a part at
    // 100 with width 50, damage starting at 149 reaches it, at 150 it does not.
    return header.DamageX < left + bounds.Width && left < header.DamageX + header.DamageWidth &&
           header.DamageY < top + bounds.Height && top < header.DamageY + header.DamageHeight;
}

ca3test::Picture WindowOnScreen::Part(const TBounds& bounds) const
{
    const ca3test::Picture& surface = FFrames.Area();
    // Pixels of the part that lie outside the surface keep this 0, and the result has the size
    // asked for in any case.
    ca3test::Picture part = ca3test::FilledPicture(bounds.Width, bounds.Height, 0);
    for (int y = 0; y < bounds.Height; ++y)
        for (int x = 0; x < bounds.Width; ++x) {
            const int sx = FClientArea.X + bounds.Left + x, sy = FClientArea.Y + bounds.Top + y;
            if (surface.Contains(sx, sy))
                part.Set(x, y, surface.At(sx, sy));
        }
    return part;
}

ca3test::Picture WindowOnScreen::PictureArea() const
{
    return Part(PictureBounds);
}

ca3test::Picture WindowOnScreen::Box() const
{
    return Part(Form1Description.EditGeneration.Bounds);
}

} // namespace xdriver
