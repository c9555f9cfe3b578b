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
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &TFramePacing::SendHeldBeforeWaiting);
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

// What goes out as the loop is about to wait must not wait with it. The
// window system's connection may have been flushed already in this round:
// QtWayland 6.4 sends its queued requests on aboutToBlock too, from a
// connection made before ours, so the commit would sit in the client's
// buffer until the next frame callback woke the loop. Woken, the loop goes
// round once more, and its flush sends the commit. To check again on a newer
// Qt: ca3_wayland_bench with this wake-up left out puts the last commit of
// every run right after a frame done.
void TFramePacing::SendHeldBeforeWaiting()
{
    if (!FHeld)
        return;
    SendHeld();
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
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
