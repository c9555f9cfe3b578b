#pragma once

// A window manager of Debian's (openbox) on the driver's display, for as long
// as it lives: it frames the windows and sets the available area from the
// panels' struts. A screen reader needs one too: without it, Orca hears of
// no window being activated. Its log goes to openbox.log in the current
// folder.

#include "Process.h"
#include "XConnection.h"

#include <memory>

namespace xdriver {

class WindowManager {
public:
    // Throws Failure when openbox is not installed or does not start.
    explicit WindowManager(const XConnection& x);

private:
    std::unique_ptr<Process> FProcess;
};

} // namespace xdriver
