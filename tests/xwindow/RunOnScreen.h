#pragma once

// What a driver reads of a run on the screen: a stain over the picture that
// only a run paints away, and where a run stands against one of its rows.

#include "Slowdown.h"
#include "XConnection.h"

namespace xdriver {

// Neither the form's colour nor a state's: no run paints it.
constexpr TColor StainColour = 0xFF00FF;

// Paints the picture area of a window over with the stain, behind its
// program's back, so that a later picture can only come from the program
// drawing it anew; Failure when the window does not show the stain then.
void Stain(const XConnection& x, Window window);
// Whether the picture area shows the stain and nothing else.
bool Stained(const XConnection& x, Window window);

// Where a run stands on the picture of a window against row `row`, over
// columns first..last: At once that row is drawn and a later one is not,
// Over once every row is, Before until then. Read after a stain or on the
// blank picture, it tells of the run that follows them alone.
Seen RunReached(const XConnection& x, Window window, int row, int first = 0,
                int last = ca3test::PictureWidth - 1);

} // namespace xdriver
