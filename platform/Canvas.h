#pragma once

#include "Types.h"

#include <QImage>
#include <QRect>

class QPainter;
class QWidget;

// The picture a form shows behind its controls. It keeps every pixel set on
// it, so the window system can have any part painted again at any time.
class TCanvas : public TObject {
public:
    TCanvas(QWidget* owner, int width, int height, TColor background);

    void SetPixel(int X, int Y, TColor Color);
    TColor Pixel(int X, int Y) const;
    TColor Background() const;
    void Clear();

    // Asks for the pixels set since the last call to be painted.
    void Flush();
    void Paint(QPainter& painter, const QRect& area) const;

private:
    bool Contains(int X, int Y) const { return X >= 0 && Y >= 0 && X < FWidth && Y < FHeight; }
    void ForgetDirty();

    QWidget* FOwner;
    QImage FPicture; // never copied, so FPixels stays its own
    QRgb* FPixels;
    int FWidth, FHeight, FStride;
    QRgb FBackground;
    int FDirtyLeft = 0, FDirtyTop = 0, FDirtyRight = -1, FDirtyBottom = -1; // none when right < left
};
