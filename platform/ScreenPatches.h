#pragma once

#include <QBackingStore>
#include <QPointer>
#include <QWindow>

class QImage;
class QPoint;
class QRect;

// Small pieces of a window's picture sent to the screen outside the window's
// own backing store, through a second one of its own. The pieces are laid
// side by side in a strip, each in columns not sent since the X server last
// caught up, so Qt never has to wait for the server before painting the next
// one; only when the strip is used up does it start over at its left end,
// and Qt then waits once.
//
// Only the xcb platform flushes a second backing store onto part of a window;
// elsewhere (Wayland, offscreen) a backing store is the whole of its window.
class TScreenPatches {
public:
    TScreenPatches(QWindow* window, int height);

    static bool Supported();

    QWindow* Window() const { return FWindow.data(); }
    int Height() const { return FStore.size().height(); }

    // Shows the pixels of area (in image coordinates) at target (in window
    // coordinates); area is at most Height() high.
    void Show(const QImage& image, const QRect& area, const QPoint& target);

private:
    QPointer<QWindow> FWindow;
    QBackingStore FStore;
    int FNextColumn = 0;
};
