#pragma once

#include <QRect>

class QScreen;

// Where a window goes on a screen. A window that lies wholly on the screen
// keeps its place; one that does not is moved just enough to lie within the
// screen's available area (the screen less its panels), and made smaller only
// where it is still larger than that area. Rectangles are outer ones, frame
// included, in the screen's coordinates.
QRect PlaceWithinScreen(const QRect& window, const QRect& screen, const QRect& available);

// The screen a window at this outer rectangle appears on: the one holding its
// top-left corner, else the primary screen; null where there is none.
QScreen* ScreenFor(const QRect& window);
