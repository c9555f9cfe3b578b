#include "ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

// The start of a span of this length moved as little as possible to lie
// within [first, first + room).
int Within(int start, int length, int first, int room)
{
    return std::clamp(start, first, first + room - length);
}

} // namespace

QRect PlaceWithinScreen(const QRect& window, const QRect& screen, const QRect& available)
{
    if (screen.contains(window))
        return window;
    const int width = std::min(window.width(), available.width());
    const int height = std::min(window.height(), available.height());
    return {Within(window.x(), width, available.x(), available.width()),
            Within(window.y(), height, available.y(), available.height()), width, height};
}

QScreen* ScreenFor(const QRect& window)
{
    if (QScreen* screen = QGuiApplication::screenAt(window.topLeft()))
        return screen;
    return QGuiApplication::primaryScreen();
}
