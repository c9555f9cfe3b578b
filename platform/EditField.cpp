#include "EditField.h"

#include "AccessibleNotices.h"
#include "FieldTextArea.h"
#include "ScreenPatches.h"

#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QPaintEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWindow>

#include <algorithm>
#include <cstring>

TEditField::TEditField(const QString& text, QWidget* parent)
    : QLineEdit(text, parent), FTextArea(std::make_unique<TFieldTextArea>())
{
    // Before the event loop waits, the field's own paint catches up with the
    // screen, so the window's backing store again holds what the screen shows.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { StopShowingQuickly(); });
    // Qt tells assistive technology of the user's edits, from the text as it is.
    connect(this, &QLineEdit::textEdited, this, [this] { FUntold = false; });
}

TEditField::~TEditField()
{
    if (FPatches != nullptr && FPatches->Window() != nullptr)
        FPatches->Window()->removeEventFilter(this);
}

QStyleOptionFrame TEditField::StyleOption() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    return option;
}

QRect TEditField::TextArea() const
{
    // Where QLineEdit clips its text, placeholder and cursor to.
    const QStyleOptionFrame option = StyleOption();
    return style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
}

void TEditField::ShowText(const QString& text, bool tell)
{
    const QString heard = FUntold ? FToldText : this->text();
    SetTextUntold(text);
    if (tell) {
        TellTextChanged(this, heard, this->text(), cursorPosition());
        FUntold = false;
    } else if (!FUntold) {
        FToldText = heard;
        FUntold = true;
    }
}

void TEditField::TellText()
{
    if (!FUntold)
        return;
    TellTextChanged(this, FToldText, text(), cursorPosition());
    FUntold = false;
}

void TEditField::SetTextUntold(const QString& text)
{
    const TQuietNotices quiet(this);
    if (!FQuick && CanShowQuickly())
        StartShowingQuickly();
    if (!FQuick) {
        setText(text);
        return;
    }
    // The whole-field repaint that setText asks for is held back, and only
    // while it asks (setUpdatesEnabled(true) would ask for it again); nothing
    // is painted meanwhile. The changed pixels go to the screen below instead.
    setAttribute(Qt::WA_UpdatesDisabled, true);
    setText(text);
    setAttribute(Qt::WA_UpdatesDisabled, false);
    SendChangedPixels();
}

bool TEditField::CanShowQuickly() const
{
    const QWidget* form = window();
    const QWindow* handle = form->windowHandle();
    return !FRepaintAsked && TScreenPatches::Supported() && handle != nullptr && handle->isExposed() &&
           form->devicePixelRatio() == 1.0 && isVisible() && updatesEnabled() && !hasFocus() &&
           !hasSelectedText();
}

void TEditField::StartShowingQuickly()
{
    const QRect area = TextArea();
    if (area.isEmpty())
        return;
    QWindow* handle = window()->windowHandle();
    if (FPatches == nullptr || FPatches->Window() != handle || FPatches->Height() < area.height()) {
        if (FPatches != nullptr && FPatches->Window() != nullptr)
            FPatches->Window()->removeEventFilter(this);
        FPatches = std::make_unique<TScreenPatches>(handle, area.height());
        handle->installEventFilter(this);
    }
    FTextArea->Prepare(*this);
    FDrawing = TDrawing::Untried;
    FShown = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    FNext = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    RenderTextArea(FShown);
    FShownText = text();
    if (FTextArea->Drawable(FShownText))
        FDrawing = FTextArea->Match(FShownText, FShown) ? TDrawing::Drawn : TDrawing::Rendered;
    FQuick = true;
}

void TEditField::StopShowingQuickly()
{
    if (!FQuick)
        return;
    FQuick = false;
    update();
    FRepaintAsked = true;
}

void TEditField::RenderTextArea(QImage& image)
{
    image.fill(0);
    FRendering = true;
    render(&image, QPoint(), QRegion(FTextArea->Area()), {});
    FRendering = false;
}

void TEditField::DrawTextArea(QImage& image)
{
    const QString shown = text();
    if (FDrawing == TDrawing::Drawn && FTextArea->Drawable(shown)) {
        FTextArea->Draw(shown, image);
        return;
    }
    RenderTextArea(image);
    if (FDrawing == TDrawing::Untried && FTextArea->Drawable(shown))
        FDrawing = FTextArea->Match(shown, image) ? TDrawing::Drawn : TDrawing::Rendered;
}

void TEditField::SendChangedPixels()
{
    const QString shown = text();
    const QPoint area = mapTo(window(), FTextArea->Area().topLeft());
    if (FDrawing == TDrawing::Drawn && FTextArea->Drawable(FShownText) && FTextArea->Drawable(shown)) {
        const TFieldTextArea::TChange& change = FTextArea->Change(FShownText, FShown, shown);
        if (!change.Rect.isEmpty()) {
            for (int y = 0; y < change.Rect.height(); ++y)
                std::memcpy(FShown.scanLine(change.Rect.y() + y) + change.Rect.x() * sizeof(QRgb),
                            change.Pixels.constScanLine(y), change.Rect.width() * sizeof(QRgb));
            FPatches->Show(change.Pixels, change.Pixels.rect(), area + change.Rect.topLeft());
        }
    } else {
        DrawTextArea(FNext);
        const QRect changed = DifferingArea(FShown, FNext);
        if (!changed.isEmpty())
            FPatches->Show(FNext, changed, area + changed.topLeft());
        std::swap(FShown, FNext);
    }
    FShownText = shown;
}

bool TEditField::event(QEvent* event)
{
    // Painted for any other reason than drawing its own text area, the field
    // may look different from what the screen was sent. Quick showing starts
    // again only once the repaint that ending it asked for is done, or the
    // paint that ended it, itself asking for that repaint, would come again.
    if (event->type() == QEvent::Paint && !FRendering) {
        if (FQuick)
            StopShowingQuickly();
        else
            FRepaintAsked = false;
    }
    return QLineEdit::event(event);
}

bool TEditField::eventFilter(QObject* watched, QEvent* event)
{
    // When its window is uncovered, the window's backing store is put back on
    // the screen as it is: the field has to be repainted in it first.
    if (FQuick && watched == window()->windowHandle()) {
        switch (event->type()) {
        case QEvent::Expose:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::PlatformSurface:
        case QEvent::ScreenChangeInternal:
            StopShowingQuickly();
            break;
        default:
            break;
        }
    }
    return QLineEdit::eventFilter(watched, event);
}

QRect DifferingArea(const QImage& a, const QImage& b)
{
    const int width = a.width(), height = a.height();
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        int first = 0;
        while (first < width && rowA[first] == rowB[first])
            ++first;
        if (first == width)
            continue;
        int last = width - 1;
        while (rowA[last] == rowB[last])
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    return right < left ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}
