/*
 * Starts openbox as a child process and returns once the X server shows that it has taken up its
 * work.
 */
#include "WindowManager.h"

#include "Driver.h"

namespace xdriver {

WindowManager::WindowManager(const XConnection& x)
{
    ProcessSpec spec;
    spec.Program = FindOnPath("openbox");
    if (spec.Program.empty())
        throw Failure("openbox is not installed (scripts/install-deps installs it)");
    // Its own defaults, not those of whoever runs the test.
    spec.Arguments = {"--sm-disable", "--config-file", "/dev/null"};
    spec.Output = "openbox.log";
    spec.Errors = "openbox.log";
    FProcess = std::make_unique<Process>(spec);
    // The work area serves as the sign of readiness, since a started process may not manage
    // windows yet.
    if (!WaitFor(20, std::chrono::milliseconds(10), [&] { return x.WorkArea().has_value(); }))
        throw Failure("openbox did not start (" + FProcess->Describe() + "); see openbox.log");
}

} // namespace xdriver
