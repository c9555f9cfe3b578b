// The real ca3 as a native Wayland client of a headless weston of the
// driver's own (Compositor.h): its window comes on the screen under the app
// id its desktop entry is named by, and a close from the compositor ends it
// with exit code 0, every time and under any load.
//
//   ca3_wayland --list
//   ca3_wayland CASE --viewer CA3 --desktop-entry ENTRY --read-accounting LIBRARY
//
// The logs go to the current folder.

#include "Compositor.h"
#include "Driver.h"
#include "Options.h"
#include "Sanitizer.h"

#include <sched.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace xdriver;

namespace {

constexpr double StartBound = 30; // seconds: bounds for a hung start or close, not speed checks
constexpr double CloseBound = 30;
constexpr double BacktraceBound = 30;
// Starts and closes for the check of the toolkit's reads: in a build without
// the round trip before shutdown, about two in three of them left a read
// undone on one processor.
constexpr int ReadCycles = 10;

// The app id of the application a desktop entry belongs to: the entry's name.
std::string DesktopEntryId(const std::string& entry)
{
    const std::filesystem::path path(entry);
    if (path.extension() != ".desktop" || !std::filesystem::is_regular_file(path))
        throw Failure("--desktop-entry " + entry + ": no desktop entry there");
    return path.stem();
}

// ca3 started as a client of the compositor, its output in the work folder.
struct TViewer {
    std::string Output, Errors;
    std::unique_ptr<Process> Program;

    pid_t Pid() const { return Program->Pid(); }
};

struct TViewerSpec {
    std::string Program;
    std::string Name = "viewer";  // of its log files
    std::string Preload;          // a library preloaded into it, or empty
    Environment Extra;            // further variables
    std::optional<int> Processor; // the one processor it runs on, if set
};

std::unique_ptr<TViewer> StartViewer(const Compositor& compositor, const TViewerSpec& spec)
{
    auto viewer = std::make_unique<TViewer>();
    const std::filesystem::path work = std::filesystem::current_path();
    viewer->Output = work / (spec.Name + ".out");
    viewer->Errors = work / (spec.Name + ".err");
    ProcessSpec process;
    process.Program = spec.Program;
    if (spec.Processor) {
        process.Program = FindOnPath("taskset");
        if (process.Program.empty())
            throw Failure("taskset is not installed (util-linux)");
        process.Arguments = {"--cpu-list", std::to_string(*spec.Processor), spec.Program};
    }
    compositor.Apply(process.Variables);
    SetVariable(process.Variables, "QT_QPA_PLATFORM", "wayland");
    // Qt's Wayland client starts Mesa's EGL, whose DRI driver keeps a buffer
    // to process exit and is unloaded first. Only the whole stack of that
    // allocation names a library still loaded, which the leak suppressions
    // match (tests/lsan.supp); the fast unwinder stops inside the driver.
    std::string asan = Variable("ASAN_OPTIONS");
    asan += (asan.empty() ? "" : ":") + std::string("fast_unwind_on_malloc=0");
    if (!spec.Preload.empty()) {
        const std::string earlier = Variable("LD_PRELOAD");
        SetVariable(process.Variables, "LD_PRELOAD", spec.Preload + (earlier.empty() ? "" : ":" + earlier));
        // A sanitizer build wants its runtime first; this library wraps no
        // function the sanitizers do.
        asan += ":verify_asan_link_order=0";
    }
    SetVariable(process.Variables, "ASAN_OPTIONS", asan);
    for (const std::string& entry : spec.Extra)
        SetVariable(process.Variables, entry.substr(0, entry.find('=')), entry.substr(entry.find('=') + 1));
    process.Output = viewer->Output;
    process.Errors = viewer->Errors;
    viewer->Program = std::make_unique<Process>(process);
    Say(spec.Name + ": process " + std::to_string(viewer->Pid()));
    return viewer;
}

// Where each thread of a process that should have ended sits, and its
// threads' stacks where gdb is installed.
std::string WhereItHangs(pid_t pid)
{
    std::string report;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        const std::string stat = Contents(task.path() / "stat");
        const std::size_t name = stat.rfind(')'); // the state follows the name, which may hold anything
        const std::string state = name != std::string::npos ? stat.substr(name + 2, 1) : "?";
        std::string comm = Contents(task.path() / "comm");
        if (!comm.empty())
            comm.pop_back();
        report += "thread " + task.path().filename().string() + ": " + comm + ", state " + state + " in " +
                  Contents(task.path() / "wchan") + "\n";
    }
    const std::string gdb = FindOnPath("gdb");
    if (gdb.empty())
        return report + "(gdb is not installed: no stacks)\n";
    const std::string file = "backtrace-" + std::to_string(pid) + ".txt";
    ProcessSpec spec;
    spec.Program = gdb;
    spec.Arguments = {"-p", std::to_string(pid), "-batch", "-ex", "thread apply all bt"};
    spec.Output = file;
    spec.Errors = file;
    Process backtrace(spec);
    if (!backtrace.WaitForEnd(BacktraceBound))
        backtrace.Kill();
    return report + Contents(file);
}

std::string Logs(const Compositor& compositor, const TViewer& viewer)
{
    return compositor.Logs() + "--- " + viewer.Output + ":\n" + Contents(viewer.Output) + "--- " +
           viewer.Errors + ":\n" + Contents(viewer.Errors);
}

// The viewer's window comes on the screen with this app id.
void ExpectOnScreen(const Compositor& compositor, const TViewer& viewer, const std::string& appId)
{
    const std::string mapped = "mapped " + std::to_string(viewer.Pid()) + " ";
    const std::optional<std::string> line = compositor.WaitForLine(mapped, StartBound);
    if (!line)
        throw Failure("the window of ca3 never came on the screen (" + viewer.Program->Describe() + ")\n" +
                      Logs(compositor, viewer));
    const std::string shown = line->substr(mapped.size());
    if (shown != appId)
        throw Failure("ca3's window is on the screen with app id \"" + shown + "\", not \"" + appId +
                      "\", its desktop entry's");
}

// A close from the compositor ends the viewer, with exit code 0 and nothing
// from a sanitizer.
void CloseAndExpectSuccess(const Compositor& compositor, const TViewer& viewer)
{
    compositor.CloseMainWindows();
    if (!compositor.WaitForLine("close " + std::to_string(viewer.Pid()) + " ", StartBound))
        throw Failure("the compositor did not close the window of ca3\n" + Logs(compositor, viewer));
    if (!viewer.Program->WaitForEnd(CloseBound))
        throw Failure("ca3 still runs " + std::to_string(static_cast<int>(CloseBound)) +
                      " s after the compositor's close\n" + Logs(compositor, viewer) +
                      WhereItHangs(viewer.Pid()));
    if (viewer.Program->ExitCode() != 0)
        throw Failure("ca3 ended by " + viewer.Program->Describe() + " after the compositor's close\n" +
                      Logs(compositor, viewer));
    if (const std::optional<std::string> report = SanitizerReport(viewer.Errors))
        throw Failure("ca3 reported on stderr (" + viewer.Errors + "):\n" + *report);
}

// ca3 as it ships: a native client under its entry's app id, ended with
// exit code 0 by the compositor's close.
void CloseFromCompositor(const Options& options)
{
    const std::string appId = DesktopEntryId(options.Text("desktop-entry"));
    const Compositor compositor;
    Say("compositor: weston process " + std::to_string(compositor.Pid()) + ", socket " + compositor.Socket());
    TViewerSpec spec;
    spec.Program = options.Text("viewer");
    const auto viewer = StartViewer(compositor, spec);
    ExpectOnScreen(compositor, *viewer, appId);
    Say("on the screen with app id " + appId);
    CloseAndExpectSuccess(compositor, *viewer);
    Say("the compositor's close ended ca3 with exit code 0");
}

// Every read of the Wayland connection that the toolkit prepared is done or
// cancelled by the time ca3 has ended: the one left undone is what makes an
// exit hang now and then. ca3 runs with the read accounting preloaded (it
// only watches) and on one processor, where its event thread runs late.
void ReadsDoneAtExit(const Options& options)
{
    const std::string appId = DesktopEntryId(options.Text("desktop-entry"));
    const std::string accounting = std::filesystem::absolute(options.Text("read-accounting"));
    const Compositor compositor;
    for (int cycle = 1; cycle <= ReadCycles; ++cycle) {
        const std::string name = "viewer-" + std::to_string(cycle);
        const std::string account = std::filesystem::absolute(name + ".reads");
        std::filesystem::remove(account);
        TViewerSpec spec;
        spec.Program = options.Text("viewer");
        spec.Name = name;
        spec.Preload = accounting;
        spec.Extra = {"CA3_READ_ACCOUNT=" + account};
        spec.Processor = sched_getcpu();
        const auto viewer = StartViewer(compositor, spec);
        ExpectOnScreen(compositor, *viewer, appId);
        CloseAndExpectSuccess(compositor, *viewer);
        std::string told = Contents(account);
        if (told.empty())
            throw Failure(name + ": the read accounting wrote nothing to " + account);
        told.pop_back();
        if (told != "reads left undone: 0")
            throw Failure(name + ": at exit ca3 had " + told.substr(told.find(':') + 2) +
                          " read of the Wayland connection handed to the toolkit's event thread and never "
                          "done or cancelled (\"" +
                          told + "\")");
    }
    Say("all " + std::to_string(ReadCycles) + " ends left no read undone");
}

} // namespace

int main(int argc, char** argv)
{
    return RunCases("wayland", argc, argv,
                    {
                        {"close-from-compositor", CloseFromCompositor},
                        {"reads-done-at-exit", ReadsDoneAtExit},
                    });
}
