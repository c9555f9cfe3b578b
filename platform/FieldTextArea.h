#pragma once

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <utility>

class TEditField;

// The text area of a QLineEdit that has neither the focus nor a selection,
// drawn the way the line edit paints it, for a fraction of the cost: the
// panel behind the text is drawn once for each Prepare, and each text is laid
// out once and kept while the font stays, so drawing a text is a copy and a
// few glyphs. What changes from one text to another is kept too, while the
// drawing stays the same, so a run shown a second time draws nothing.
//
// Only plain text is drawn this way (printable ASCII that fits the field, left
// aligned, left to right); for anything else Drawable says no.
class TFieldTextArea {
public:
    // Takes the field's look as it is now.
    void Prepare(const TEditField& field);

    const QRect& Area() const { return FArea; }
    bool Drawable(const QString& text);
    // Draws the area as the field shows it with this text; image is of the area's size.
    void Draw(const QString& text, QImage& image);
    // Finds where the field puts its text line, from an image of the area as
    // the field painted it with this text; false when no drawing matches it.
    // The last place found is tried first.
    bool Match(const QString& text, const QImage& painted);

    // What changes in the area from one drawable text to another: the
    // smallest rectangle that holds every pixel that differs (in area
    // coordinates, empty for none), and its pixels with the new text.
    struct TChange {
        QRect Rect;
        QImage Pixels;
    };
    // shown: the area drawn with from.
    const TChange& Change(const QString& from, const QImage& shown, const QString& to);

private:
    struct TLaidOut {
        QList<QGlyphRun> Runs;
        int LineHeight = 0; // the field centres a line this high
        int Width = 0;
    };
    const TLaidOut& LaidOut(const QString& text);

    QRect FArea;
    QImage FPanel; // the area with no text
    QFont FFont;
    QColor FTextColour;
    int FAscentDifference = 0;
    int FLeftBearing = 0; // how far glyphs may reach left of their origin
    int FCursorWidth = 0;
    QPoint FShift;       // of the text line from where the field's layout rules put it, as matched
    bool FPlain = false; // the field's settings are those this drawing knows
    QHash<QString, TLaidOut> FLaidOut;
    QHash<std::pair<QString, QString>, TChange> FChanges;
};
