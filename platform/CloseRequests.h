#pragma once

class QApplication;

// While a modal box is open, Qt drops the window manager's close requests
// for the windows the box blocks. Under X this sees them first, so that a
// close asked for then still ends the program once the box is gone.
void WatchCloseRequestsOfBlockedWindows(QApplication& application);
