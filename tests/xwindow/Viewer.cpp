/*
 * Runs a program as a child process and examines its main window from outside, as another client
 * of the X server. The constructor prepares the environment, starts the process and finds the
 * window; the other methods work on that process and window. The program's stdout and stderr go to
 * files, which are read back on demand. Waits are polls with a time bound, and a check that does
 * not hold throws Failure.
 */
#include "Viewer.h"

#include "Driver.h"
#include "Sanitizer.h"

#include <sys/stat.h>

#include <filesystem>

#ifndef CA3_SOURCE_DIR
#error "CA3_SOURCE_DIR names the source tree, for the leak suppressions"
#endif

namespace xdriver {

namespace {

// Adds the variable only when no entry has that name. The "=" belongs to the prefix, so an entry
// "UBSAN_OPTIONS_X=1" does not count as UBSAN_OPTIONS.
void SetDefault(Environment& environment, const std::string& name, const std::string& value)
{
    const std::string prefix = name + "=";
    for (const std::string& entry : environment)
        if (entry.rfind(prefix, 0) == 0)
            return;
    environment.push_back(prefix + value);
}

} // namespace

bool IsMainWindow(const XConnection& x, Window window)
{
    return x.Name(window) == Form1Description.Form1.Caption;
}

Viewer::Viewer(const XConnection& x, const ViewerSpec& spec) : X(x), FUncaught(std::uncaught_exceptions())
{
    // Made absolute here, so the log paths stay valid if the current folder changes later.
    const std::filesystem::path work = std::filesystem::absolute(spec.WorkDirectory);
    const std::filesystem::path runtime = work / "runtime";
    std::filesystem::create_directories(runtime);
    // A runtime directory must be open to its owner alone; chmod sets that also for a directory
    // left by an earlier run.
    chmod(runtime.c_str(), 0700);
    FOutput = work / "viewer.out";
    FErrors = work / "viewer.err";

    ProcessSpec process;
    process.Program = spec.Program;
    process.Arguments = spec.Arguments;
    process.Variables = spec.Variables;
    process.Output = FOutput;
    process.Errors = FErrors;
    SetVariable(process.Variables, "QT_QPA_PLATFORM", "xcb");
    SetVariable(process.Variables, "XDG_RUNTIME_DIR", runtime);
    // Sanitizer options already in the caller's variables win over these.
    SetDefault(process.Variables, "LSAN_OPTIONS",
               "suppressions=" CA3_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0");
    SetDefault(process.Variables, "UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1");
    if (spec.Clock)
        spec.Clock->Apply(process.Variables);
    FProcess = std::make_unique<Process>(process);

    const pid_t pid = FProcess->Pid();
    // Throwing from the test ends the wait at once when the program dies. The message carries
    // stderr itself, because the destructor does not run for a constructor that throws.
    const std::optional<Window> window = X.WaitForWindow(spec.StartBound, [&](Window candidate) {
        if (!FProcess->Running())
            throw Failure("the program ended before its window appeared (" + FProcess->Describe() + ")\n" +
                          Errors());
        // A window without a process id passes on its caption alone; one with another process's id
        // is refused.
        return IsMainWindow(X, candidate) && X.Pid(candidate).value_or(pid) == pid;
    });
    if (!window)
        throw Failure("the window never appeared");
    FWindow = *window;
    if (spec.WaitForBlankPicture) {
        const Picture blank = ca3test::BlankPicture();
        if (!WaitFor(spec.StartBound, std::chrono::milliseconds(20), [&] {
                const std::optional<Picture> seen = X.GrabPicture(FWindow);
                return seen && !ca3test::Differences(*seen, blank);
            }))
            throw Failure("the window never showed a blank picture");
    }
    if (!X.Focus(FWindow))
        throw Failure("the window does not take the keyboard focus");
}

Viewer::~Viewer()
{
    // Compares counts rather than testing for any exception: built at 0 and destroyed at 1, it
    // reports; built and destroyed at 1, during someone else's unwinding, it stays quiet.
    if (std::uncaught_exceptions() <= FUncaught)
        return;
    // FProcess is destroyed only after this body, so a program still running is still on the
    // screen here.
    const Point screen = X.ScreenSize();
    const std::optional<Picture> seen = X.Grab(X.Root(), {0, 0, screen.X, screen.Y});
    if (seen && seen->Save("screen-at-failure.png"))
        Say("the screen is saved in " + (std::filesystem::current_path() / "screen-at-failure.png").string());
    for (const std::string& file : {FOutput, FErrors})
        if (const std::string text = Contents(file); !text.empty())
            Say("--- " + file + ":\n" + text.substr(0, 20000));
}

std::string Viewer::Output() const
{
    return Contents(FOutput);
}

std::string Viewer::Errors() const
{
    return Contents(FErrors);
}

std::optional<std::string> Viewer::SanitizerReport() const
{
    return xdriver::SanitizerReport(FErrors);
}

void Viewer::CheckNoSanitizerReport() const
{
    if (const std::optional<std::string> report = SanitizerReport())
        throw Failure("the program reported on stderr (" + FErrors + "):\n" + *report);
}

Point Viewer::ToScreen(Point client) const
{
    const std::optional<Rectangle> geometry = X.Geometry(FWindow);
    if (!geometry)
        throw Failure("the main window is gone");
    return {geometry->X + client.X, geometry->Y + client.Y};
}

std::optional<Window> Viewer::OtherWindow() const
{
    const pid_t pid = FProcess->Pid();
    // Unlike the search for the main window, this one needs a process id: an absent one never
    // equals pid.
    return X.FindWindow([&](Window window) { return window != FWindow && X.Pid(window) == pid; });
}

int Viewer::WaitForExit(double seconds)
{
    if (!FProcess->WaitForEnd(seconds))
        throw Failure("the program did not end");
    if (FProcess->ExitCode() < 0)
        throw Failure("the program ended by " + FProcess->Describe() + "\n" + Errors());
    return FProcess->ExitCode();
}

void Viewer::CloseAndExpectSuccess(double seconds)
{
    X.SendDeleteRequest(FWindow);
    const int code = WaitForExit(seconds);
    if (code != 0)
        throw Failure("the program ended with exit code " + std::to_string(code) + " after a close request");
}

void ExpectPicture(const XConnection& x, Window window, const Picture& expected, const std::string& name,
                   double seconds)
{
    // Declared outside the poll so that the last grab remains for the message and the saved files.
    std::optional<Picture> actual;
    if (WaitFor(seconds, std::chrono::milliseconds(20), [&] {
            actual = x.GrabPicture(window);
            return actual && !ca3test::Differences(*actual, expected);
        }))
        return;
    std::string saved;
    if (actual && actual->Save(name + "-actual.png") && expected.Save(name + "-expected.png"))
        saved = " (saved as " + (std::filesystem::current_path() / name).string() +
                "-actual.png and -expected.png)";
    throw Failure(
        name + ": not the expected picture" + saved + ": " +
        (actual ? ca3test::Differences(*actual, expected).value_or("") : "the window cannot be read"));
}

bool WaitUntilStill(const XConnection& x, Window window, double still, double seconds)
{
    using Clock = std::chrono::steady_clock;
    std::optional<Picture> last;
    auto since = Clock::now();
    return WaitFor(seconds, std::chrono::milliseconds(50), [&] {
        std::optional<Picture> now = x.GrabPicture(window);
        // The first grab, a changed one and a failed one each restart the period. With still at
        // 0.5, a change seen at 1.0 s allows success from 1.5 s on, so seconds must exceed still.
        if (!now || !last || now->Pixels != last->Pixels)
            since = Clock::now();
        last = std::move(now);
        // Testing last keeps an unreadable window from passing as still, even when still is 0.
        return last && Clock::now() - since >= std::chrono::duration<double>(still);
    });
}

} // namespace xdriver
