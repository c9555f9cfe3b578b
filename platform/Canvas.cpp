#include "Canvas.h"

#include "QtConversions.h"

#include <QPainter>
#include <QWidget>

TCanvas::TCanvas(QWidget* owner, int width, int height, TColor background)
    : FOwner(owner), FPicture(width, height, QImage::Format_RGB32), FBackground(ToQRgb(background))
{
    FPicture.fill(FBackground);
}

void TCanvas::SetPixel(int X, int Y, TColor Color)
{
    if (X < 0 || Y < 0 || X >= FPicture.width() || Y >= FPicture.height())
        return;
    reinterpret_cast<QRgb*>(FPicture.scanLine(Y))[X] = ToQRgb(Color);
    FDirty |= QRect(X, Y, 1, 1);
}

TColor TCanvas::Pixel(int X, int Y) const
{
    if (X < 0 || Y < 0 || X >= FPicture.width() || Y >= FPicture.height())
        return ToTColor(FBackground);
    return ToTColor(FPicture.pixel(X, Y));
}

void TCanvas::Clear()
{
    FPicture.fill(FBackground);
    FDirty = QRect();
}

void TCanvas::Flush()
{
    if (FDirty.isEmpty())
        return;
    FOwner->update(FDirty);
    FDirty = QRect();
}

void TCanvas::Paint(QPainter& painter, const QRect& area) const
{
    // Whole picture rows are drawn, clipped to the area, so that at a
    // fractional scale a row never leaves a neighbour's pixels half erased.
    painter.fillRect(area, FBackground);
    painter.drawImage(QPoint(0, 0), FPicture);
}
