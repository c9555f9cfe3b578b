/*
 * Keeps a form's picture in an image written through a raw pixel pointer, and gathers the written
 * pixels into one bounding rectangle. Flush hands that rectangle to the owner widget as a repaint
 * request; Paint draws from the image.
 */
#include "Canvas.h"

#include "QtConversions.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

TCanvas::TCanvas(QWidget* owner, int width, int height, TColor background)
    : FOwner(owner), FPicture(width, height, QImage::Format_RGB32),
      FPixels(reinterpret_cast<QRgb*>(FPicture.bits())), FWidth(width), FHeight(height),
      FStride(static_cast<int>(FPicture.bytesPerLine() / sizeof(QRgb))), FBackground(ToQRgb(background))
{
    Clear();
}

void TCanvas::SetPixel(int X, int Y, TColor Color)
{
    if (!Contains(X, Y))
        return;
    FPixels[Y * FStride + X] = ToQRgb(Color);
    FDirtyLeft = std::min(FDirtyLeft, X);
    FDirtyRight = std::max(FDirtyRight, X);
    FDirtyTop = std::min(FDirtyTop, Y);
    FDirtyBottom = std::max(FDirtyBottom, Y);
}

TColor TCanvas::Pixel(int X, int Y) const
{
    return ToTColor(Contains(X, Y) ? FPixels[Y * FStride + X] : FBackground);
}

TColor TCanvas::Background() const
{
    return ToTColor(FBackground);
}

// Drops the pending bounds and asks for no repaint, so a Flush straight after it does nothing.
void TCanvas::Clear()
{
    FPicture.fill(FBackground);
    ForgetDirty();
}

void TCanvas::Flush()
{
    if (FDirtyRight < FDirtyLeft)
        return;
    FOwner->update(QRect(QPoint(FDirtyLeft, FDirtyTop), QPoint(FDirtyRight, FDirtyBottom)));
    ForgetDirty();
}

void TCanvas::ForgetDirty()
{
    // Inverted bounds let the first pixel set both sides: at width 100, X = 7 turns 100 and -1
    // into 7 and 7.
    FDirtyLeft = FWidth;
    FDirtyTop = FHeight;
    FDirtyRight = -1;
    FDirtyBottom = -1;
}

void TCanvas::Paint(QPainter& painter, const QRect& area) const
{
    // Whole picture rows are drawn, clipped to the area, so that at a
    // fractional scale a row never leaves a neighbour's pixels half erased.
    painter.fillRect(area, FBackground);
    painter.drawImage(QPoint(0, 0), FPicture);
}
