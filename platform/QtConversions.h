/*
 * Converts descriptions' text, bounds, colours and fonts to Qt's types, and colours back again. A
 * TColor keeps red in its lowest byte, where QRgb keeps blue, so the channels are moved one by
 * one.
 */
#pragma once

#include "FormDescription.h"
#include "Types.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <string_view>

inline QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline QRect ToQRect(const TBounds& bounds)
{
    return {bounds.Left, bounds.Top, bounds.Width, bounds.Height};
}

inline QRgb ToQRgb(TColor color)
{
    // For example, 0xFF8000 gives red 0, green 128 and blue 255; bits above the lowest 24 are
    // dropped.
    return qRgb(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

inline QColor ToQColor(TColor color)
{
    return QColor(ToQRgb(color));
}

inline TColor ToTColor(QRgb rgb)
{
    return static_cast<TColor>(qRed(rgb)) | static_cast<TColor>(qGreen(rgb)) << 8 |
           static_cast<TColor>(qBlue(rgb)) << 16;
}

// A negative height is the character height in pixels, as descriptions give it.
inline QFont ToQFont(const TFontDescription& font)
{
    QFont qfont(ToQString(font.Name));
    // setPixelSize needs a positive size, so -13 becomes 13.
    qfont.setPixelSize(font.Height < 0 ? -font.Height : font.Height);
    qfont.setBold(font.Bold);
    return qfont;
}
