/*
 * Starts picom and returns from the constructor only once the screen's compositing selection has
 * an owner; the destructor ends the process.
 */
#include "CompositingManager.h"

#include "Driver.h"
#include "XConnection.h"

#include <X11/Xlib.h>

namespace xdriver {

CompositingManager::CompositingManager(const XConnection& x)
{
    ProcessSpec spec;
    spec.Program = FindOnPath("picom");
    if (spec.Program.empty())
        throw Skip("picom is not installed (scripts/install-deps installs it)");
    // /dev/null reads as an empty configuration, so a user's own picom settings do not apply.
    spec.Arguments = {"--backend", "xrender", "--config", "/dev/null"};
    spec.Output = "picom.log";
    spec.Errors = "picom.log";
    spec.DeathSignal = SIGTERM;
    FProcess = std::make_unique<Process>(spec);
    // A compositing manager owns the selection _NET_WM_CM_S<screen> once it composes.
    const Atom selection =
        XInternAtom(*x, ("_NET_WM_CM_S" + std::to_string(DefaultScreen(*x))).c_str(), False);
    // A throw here skips ~CompositingManager, as construction has not finished; only FProcess's
    // own destructor runs.
    if (!WaitFor(20, std::chrono::milliseconds(10),
                 [&] { return XGetSelectionOwner(*x, selection) != None; }))
        throw Failure("picom did not start (" + FProcess->Describe() + "); see picom.log");
}

CompositingManager::~CompositingManager()
{
    // FProcess is set here, since the constructor either fills it or throws.
    FProcess->Signal(SIGTERM);
    if (!FProcess->WaitForEnd(5))
        FProcess->Kill();
}

} // namespace xdriver
