/*
 * Sends small pieces of an image to a window through a backing store of its own, used as a strip.
 * Each piece takes the columns after the last one, so pixels just sent are not overwritten until
 * the strip wraps round.
 */
#include "ScreenPatches.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cstring>

namespace {

// Wide enough for a few hundred small pieces between two waits.
constexpr int StripWidth = 2048;

} // namespace

TScreenPatches::TScreenPatches(QWindow* window, int height) : FWindow(window), FStore(window)
{
    FStore.resize(QSize(StripWidth, height));
}

bool TScreenPatches::Supported()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void TScreenPatches::Show(const QImage& image, const QRect& area, const QPoint& target)
{
    if (FWindow == nullptr || area.isEmpty())
        return;
    const int width = std::min(area.width(), StripWidth);
    // Pieces 100 wide fill columns up to 2000; the twenty-first would pass 2048 and starts again
    // at 0.
    if (FNextColumn + width > StripWidth)
        FNextColumn = 0;
    const QRect piece(FNextColumn, 0, width, std::min(area.height(), Height()));
    FNextColumn += width;

    FStore.beginPaint(piece);
    QPaintDevice* device = FStore.paintDevice();
    auto* strip = device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
    if (strip != nullptr && strip->format() == image.format()) {
        for (int y = 0; y < piece.height(); ++y)
            std::memcpy(strip->scanLine(y) + piece.x() * sizeof(QRgb),
                        image.constScanLine(area.y() + y) + area.x() * sizeof(QRgb),
                        piece.width() * sizeof(QRgb));
    } else {
        QPainter painter(device);
        // Replaces what an earlier piece left in the strip instead of blending with it.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(piece.topLeft(), image, QRect(area.topLeft(), piece.size()));
    }
    FStore.endPaint();
    // The offset leads from window to strip: for a piece at (100, 0) and target (30, 40) it is
    // (70, -40).
    FStore.flush(QRect(target, piece.size()), FWindow, piece.topLeft() - target);
}
