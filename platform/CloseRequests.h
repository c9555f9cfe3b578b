#pragma once

class QApplication;

// While a modal box is open, Qt drops the window manager's close requests
// for the windows the box blocks. Under X this sees them first, so that a
// close asked for then still ends the program once the box is gone.
//
// Only X needs it, and only X can have it. In Qt 6.4 a close request that
// the window system hands in for a blocked window is dropped inside
// QGuiApplication, before any event exists that a public filter could see;
// the one hook in front of that check, QWindowSystemEventHandler, is private
// API. What does come earlier is the raw native event, and Qt passes those
// to native event filters for X (and Windows) only. On Wayland, Qt 6.4's
// xdg-shell client answers the compositor's close by calling QWindow::close(),
// which passes the modal check, so the form's close handler runs there even
// with the box open. Later Qt versions (6.7 on) send that close through the
// same check instead; there the rule would need a hook Qt does not offer.
void WatchCloseRequestsOfBlockedWindows(QApplication& application);
