#pragma once

#include <QImage>
#include <QLineEdit>
#include <QPoint>
#include <QStyleOptionFrame>

#include <memory>

class TFieldTextArea;
class TScreenPatches;

// The text field of a TEdit: a QLineEdit that shows text set from code
// cheaply where the window system allows it (see TScreenPatches). Set text
// reaches the screen at once, and only the pixels it changed are sent: the
// text area is drawn apart (see TFieldTextArea), compared with what the
// screen already shows, and the pixels that differ go out on their own,
// without the field's own repaint of its frame and without waiting for the
// X server. The field repaints itself whole once such showing ends: when it
// is painted for any other reason (focus, input, a new palette: whatever
// changes its look asks for a repaint), when its window is uncovered, and
// when the event loop next waits.
//
// Assistive technology hears of a text set from code only when the caller
// asks for it to be told; it then hears of the change from the text it last
// heard of, and nothing of the texts in between. What the user types it
// hears of as Qt tells it.
class TEditField : public QLineEdit {
public:
    TEditField(const QString& text, QWidget* parent);
    ~TEditField() override;

    void ShowText(const QString& text, bool tell);
    // Tells of the text untold, if any, as a change from the text told last.
    void TellText();

    // The part of the field that its text is drawn in: all that a new text
    // changes (in field coordinates).
    QRect TextArea() const;
    QStyleOptionFrame StyleOption() const; // what the field paints itself with

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool CanShowQuickly() const;
    void StartShowingQuickly();
    void StopShowingQuickly();
    void RenderTextArea(QImage& image);
    void DrawTextArea(QImage& image);
    void SendChangedPixels();

    void SetTextUntold(const QString& text);

    bool FUntold = false; // assistive technology last heard of FToldText, not of the text now
    QString FToldText;
    bool FQuick = false;        // the screen shows set text the field has not painted
    bool FRendering = false;    // the field paints into an image of its own
    bool FRepaintAsked = false; // ending quick showing asked for a repaint not done yet
    QImage FShown, FNext;       // the text area as on the screen, and as it is now
    QString FShownText;         // the text FShown shows
    std::unique_ptr<TFieldTextArea> FTextArea;
    // Whether the text area's quick drawing has matched the field's own paint
    // this time; until it has, the field paints itself into the image.
    enum class TDrawing { Untried, Drawn, Rendered } FDrawing = TDrawing::Untried;
    std::unique_ptr<TScreenPatches> FPatches;
};

// The smallest rectangle that holds every pixel in which two images of one
// size differ; empty when they are the same.
QRect DifferingArea(const QImage& a, const QImage& b);
