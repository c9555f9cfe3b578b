/*
 * Installs a native event filter that looks at raw X events before Qt handles them. When the main
 * form's window is asked to close while a modal window is open, the filter terminates the
 * application. Without an X connection nothing is installed.
 */
#include "CloseRequests.h"

#include "Application.h"
#include "Form.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    // The caller must free an xcb reply. A failed request gives a null one, and so XCB_ATOM_NONE.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

class TBlockedCloseFilter : public QAbstractNativeEventFilter {
public:
    explicit TBlockedCloseFilter(xcb_connection_t* connection)
        : FProtocols(InternAtom(connection, "WM_PROTOCOLS")),
          FDeleteWindow(InternAtom(connection, "WM_DELETE_WINDOW"))
    {
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks an event sent by another client, so it is masked off: 0xA1 becomes
        // 0x21, which is XCB_CLIENT_MESSAGE.
        if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* request = reinterpret_cast<const xcb_client_message_event_t*>(event);
        // The format is tested first, as data32 is meaningful only for 32-bit items.
        if (request->format != 32 || request->type != FProtocols || request->data.data32[0] != FDeleteWindow)
            return false;
        const TForm* mainForm = Application->MainForm();
        if (mainForm != nullptr && request->window == mainForm->Widget()->winId() &&
            QGuiApplication::modalWindow() != nullptr)
            Application->Terminate();
        return false; // Qt goes on with it: an unblocked window gets its close event
    }

private:
    xcb_atom_t FProtocols;
    xcb_atom_t FDeleteWindow;
};

} // namespace

void WatchCloseRequestsOfBlockedWindows(QApplication& application)
{
    const auto* x11 = application.nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return;
    // Static because Qt keeps just the pointer, so the filter must outlive this call.
    static TBlockedCloseFilter filter(x11->connection());
    application.installNativeEventFilter(&filter);
}
