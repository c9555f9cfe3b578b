#include "FramePacing.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

TFramePacing::TFramePacing(QWidget* form) : FForm(form), FWindow(form->windowHandle())
{
    FForm->installEventFilter(this);
    if (FWindow != nullptr)
        FWindow->installEventFilter(this);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TFramePacing::SendHeld);
}

TFramePacing::~TFramePacing()
{
    SendHeld();
    FForm->removeEventFilter(this);
    if (FWindow != nullptr)
        FWindow->removeEventFilter(this);
}

void TFramePacing::SendHeld()
{
    if (!FHeld)
        return;
    FHeld = false;
    FFramePending = false;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(FForm, &request);
}

bool TFramePacing::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::UpdateRequest)
        return false;
    if (watched == FForm)
        return Hold();
    if (watched == FWindow)
        return FrameDue();
    return false;
}

// The form's update request: held while a frame is pending; otherwise it
// goes on, and the next frame is asked for.
bool TFramePacing::Hold()
{
    if (FWindow == nullptr || !FWindow->isExposed())
        return false;
    if (FFramePending) {
        FHeld = true;
        return true;
    }
    FFramePending = true;
    FWindow->requestUpdate();
    return false;
}

// The window's own update request, the one asked for above: what is held
// goes out. The request itself goes no further, as the form's window would
// take it for a repaint of the whole form.
bool TFramePacing::FrameDue()
{
    if (!FFramePending)
        return false;
    FFramePending = false;
    SendHeld();
    return true;
}
