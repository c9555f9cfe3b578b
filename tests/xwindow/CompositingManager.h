#pragma once

#include "Process.h"

#include <memory>

namespace xdriver {

class XConnection;

// A compositing manager of Debian's (picom, its xrender backend, its own
// defaults) on the driver's display, for as long as it lives: every window
// is drawn off the screen, and the screen shows what picom composes of them.
class CompositingManager {
public:
    explicit CompositingManager(const XConnection& x);
    ~CompositingManager();
    CompositingManager(const CompositingManager&) = delete;
    CompositingManager& operator=(const CompositingManager&) = delete;

private:
    std::unique_ptr<Process> FProcess;
};

} // namespace xdriver
