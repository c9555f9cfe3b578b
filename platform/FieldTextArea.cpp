/*
 * Reproduces a line edit's painted text from a panel image and laid-out glyphs, so that the field
 * itself need not paint. Prepare has to come first, as it takes the font, size, colour and panel
 * that the rest work from. Match then compares Draw's result with an image painted by the field
 * and keeps the shift that made them equal, which later drawings use. LaidOut and Change keep
 * their results in hashes, which are emptied when something they were computed from changes.
 */
#include "FieldTextArea.h"

#include "EditField.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>

#include <algorithm>
#include <cstdlib>

namespace {

// QLineEdit's own margins around its text line, in pixels.
constexpr int HorizontalMargin = 2;

// How far from the layout rules' position the text line is looked for.
constexpr int MostShift = 4;

// Enough for every text a run shows, and small.
constexpr qsizetype MostLaidOut = 1024;

} // namespace

void TFieldTextArea::Prepare(const TEditField& field)
{
    const QRect area = field.TextArea();
    const QStyleOptionFrame option = field.StyleOption();
    // Compared before FFont and FArea are overwritten below, since afterwards no difference would
    // be left to see.
    if (field.font() != FFont || area.size() != FArea.size())
        FLaidOut.clear();
    QImage panel(area.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Clearing it makes panels comparable even where the
    // style paints nothing.
    panel.fill(0);
    {
        QPainter painter(&panel);
        painter.translate(-area.topLeft());
        field.style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, &field);
    }
    const QColor textColour = field.palette().text().color();
    // Kept changes hold finished pixels, so a new panel or text colour spoils them too, while
    // layouts survive both.
    if (field.font() != FFont || area.size() != FArea.size() || panel != FPanel || textColour != FTextColour)
        FChanges.clear();
    FFont = field.font();
    FArea = area;
    FTextColour = textColour;
    FPanel = panel;
    const QFontMetrics metrics(FFont);
    FLeftBearing = std::max(0, -metrics.minLeftBearing());
    FCursorWidth = field.style()->pixelMetric(QStyle::PM_TextCursorWidth, &option, &field);
    FPlain = field.alignment() == (Qt::AlignLeft | Qt::AlignVCenter) &&
             field.echoMode() == QLineEdit::Normal && field.inputMask().isEmpty() &&
             field.layoutDirection() == Qt::LeftToRight && field.styleSheet().isEmpty();
}

bool TFieldTextArea::Drawable(const QString& text)
{
    if (!FPlain || text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    const TLaidOut& laidOut = LaidOut(text);
    const int lineWidth = FArea.width() - 2 * HorizontalMargin;
    // The text must fit without scrolling, with room for the cursor. In an area 100 wide the line
    // has 96 pixels; with a bearing of 1 and a cursor of 1, text up to 93 wide passes.
    return FLeftBearing + laidOut.Width + 1 + FCursorWidth <= lineWidth;
}

const TFieldTextArea::TLaidOut& TFieldTextArea::LaidOut(const QString& text)
{
    const auto known = FLaidOut.constFind(text);
    if (known != FLaidOut.cend())
        return *known;
    // Emptying the hash ends the life of references returned earlier, so callers use theirs before
    // asking for another text.
    if (FLaidOut.size() >= MostLaidOut)
        FLaidOut.clear();

    // As the line edit lays out its text.
    QTextLayout layout(text, FFont);
    QTextOption option = layout.textOption();
    option.setTextDirection(Qt::LeftToRight);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();

    const QFontMetrics metrics(FFont);
    TLaidOut laidOut;
    laidOut.Runs = layout.glyphRuns();
    laidOut.LineHeight = std::max(metrics.boundingRect(text).height(), metrics.height());
    laidOut.Width = qRound(line.naturalTextWidth());
    FAscentDifference = qRound(line.ascent()) - metrics.ascent();
    return *FLaidOut.insert(text, laidOut);
}

void TFieldTextArea::Draw(const QString& text, QImage& image)
{
    const TLaidOut& laidOut = LaidOut(text);
    // Where the line edit puts its text line: centred, left aligned, not scrolled.
    const int top = (FArea.height() - laidOut.LineHeight + 1) / 2;
    const QPoint origin = QPoint(HorizontalMargin, top - FAscentDifference) + FShift;

    // A raw copy of the panel, which also wipes the previous text; the image must share the
    // panel's size and format.
    std::copy_n(FPanel.constBits(), FPanel.sizeInBytes(), image.bits());
    QPainter painter(&image);
    painter.setPen(FTextColour);
    for (const QGlyphRun& run : laidOut.Runs)
        painter.drawGlyphRun(origin, run);
}

bool TFieldTextArea::Match(const QString& text, const QImage& painted)
{
    if (!Drawable(text))
        return false;
    // The last shift found first, then the nearest others.
    QImage drawn(painted.size(), painted.format());
    const QPoint last = FShift;
    for (int distance = 0; distance <= MostShift; ++distance) {
        for (int dy = -distance; dy <= distance; ++dy) {
            for (int dx = -distance; dx <= distance; ++dx) {
                // Visits only the ring at this distance, so no shift is tried twice: 1, then 8,
                // 16, 24 and 32, at most 81 drawings.
                if (std::max(std::abs(dx), std::abs(dy)) != distance)
                    continue;
                FShift = last + QPoint(dx, dy);
                Draw(text, drawn);
                if (drawn == painted) {
                    // The kept changes were drawn at the old shift and would land in the wrong
                    // place.
                    if (FShift != last)
                        FChanges.clear();
                    return true;
                }
            }
        }
    }
    // A failed search leaves the shift as it was, not at the last corner tried.
    FShift = last;
    return false;
}

const TFieldTextArea::TChange& TFieldTextArea::Change(const QString& from, const QImage& shown,
                                                      const QString& to)
{
    // The key holds only the two texts, so shown must be the area as drawn with from under the
    // present look.
    const std::pair<QString, QString> texts(from, to);
    const auto known = FChanges.constFind(texts);
    if (known != FChanges.cend())
        return *known;
    if (FChanges.size() >= MostLaidOut)
        FChanges.clear();
    QImage drawn(shown.size(), shown.format());
    Draw(to, drawn);
    TChange change;
    change.Rect = DifferingArea(shown, drawn);
    change.Pixels = drawn.copy(change.Rect);
    return *FChanges.insert(texts, change);
}
