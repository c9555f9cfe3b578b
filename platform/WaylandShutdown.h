#pragma once

// Qt 6.4's Wayland client reads the compositor's events on two threads of
// its own: the reader of the main queue, which the GUI thread hands a read
// it has prepared each time it has dispatched events, and the reader of the
// frame queue. When the application object goes, Qt stops the first one; if
// that thread sees the stop before it has taken up the read handed to it, it
// ends with the read neither done nor cancelled, and the second one then
// waits in wl_display_read_events for it for ever: the window is gone, but
// the process never ends. A round trip to the compositor from the GUI thread
// cannot complete before the reader has taken up its read and done it, so one
// made once the forms are gone, just before the application object goes,
// leaves the reader nothing half done to end with.
//
// Does nothing on other window systems.
void FinishWaylandReadsBeforeShutdown();
