/*
 * Judges a run from grabbed pictures of the window alone, without asking the program, and paints
 * the stain that makes old drawing recognisable.
 */
#include "RunOnScreen.h"

#include "Driver.h"

#include <algorithm>

namespace xdriver {

void Stain(const XConnection& x, Window window)
{
    x.Paint(window, {0, 0, ca3test::PictureWidth, ca3test::PictureHeight}, StainColour);
    if (!Stained(x, window))
        throw Failure("the window did not take the stain");
}

bool Stained(const XConnection& x, Window window)
{
    const std::optional<Picture> seen = x.GrabPicture(window);
    return seen &&
           std::all_of(seen->Pixels.begin(), seen->Pixels.end(), [](TColor c) { return c == StainColour; });
}

Seen RunReached(const XConnection& x, Window window, int row, int first, int last)
{
    const std::optional<Picture> seen = x.GrabPicture(window);
    // A failed grab counts as Before, so a caller that polls simply looks again.
    if (!seen || !seen->RowDrawn(row, first, last))
        return Seen::Before;
    // If row 5 is drawn and row 9 is not, the answer is At.
    return seen->FirstRowNotDrawn(first, last) ? Seen::At : Seen::Over;
}

} // namespace xdriver
