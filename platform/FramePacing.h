#pragma once

#include <QObject>
#include <QPointer>

class QEvent;
class QWidget;
class QWindow;

// A form's window is sent its contents no more often than the window system
// shows them. A screen shows a window at its own pace: a Wayland compositor
// draws a frame when it asks for one (a frame callback), a monitor on X shows
// the server's pixels at its refresh. A run changes the window hundreds of
// times between two such moments; sending each change (a new buffer and a
// commit under Wayland, the window's changed pixels under X) costs more than
// drawing it, and no one ever sees all but the last of them.
//
// So once the form's window has been sent its contents, the form's next
// update request (the one that paints its backing store and sends it) is
// held until the window system asks for the next frame
// (QWindow::requestUpdate: the frame callback under Wayland, Qt's short
// timer elsewhere), and whatever changed in between goes out together then.
// What is held also goes out at once when the event loop is about to wait,
// so the last state of a run is never left waiting, and when the pacing ends
// with its window. Only the form's window is paced: popups, menus and boxes
// paint as Qt paints them. A window that is not exposed is not paced, and an
// exposure paints at once (Qt paints it without an update request).
class TFramePacing : public QObject {
    Q_OBJECT

public:
    // form: a top-level widget whose native window exists.
    explicit TFramePacing(QWidget* form);
    ~TFramePacing() override;
    TFramePacing(const TFramePacing&) = delete;
    TFramePacing& operator=(const TFramePacing&) = delete;

    // What is held goes out now.
    void SendHeld();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SendHeldBeforeWaiting();
    bool Hold();
    bool FrameDue();

    QWidget* FForm;
    QPointer<QWindow> FWindow;
    bool FFramePending = false; // contents went out; the next frame has not been asked for yet
    bool FHeld = false;         // an update request of the form waits for that frame
};
