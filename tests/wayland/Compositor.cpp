/*
 * Runs weston as a child process and learns what it does from files instead of a connection to it.
 * The constructor returns only once both the socket and the probe's log exist, so a client can be
 * started right after it. From then on Lines rereads the probe's log from its beginning and
 * WaitForLine polls that, while requests travel the other way as signals: SIGUSR1 to close
 * windows, SIGTERM to stop. Apply only edits a list of variables, so it has to come before the
 * client's process is created.
 */
#include "Compositor.h"

#include "Driver.h"

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#ifndef CA3_COMPOSITOR_PROBE
#error "CA3_COMPOSITOR_PROBE names the built compositor probe module"
#endif

namespace xdriver {

namespace {

constexpr double StartBound = 20; // seconds
constexpr double StopBound = 5;
constexpr auto LinePoll = std::chrono::milliseconds(10);

} // namespace

Compositor::Compositor(const std::string& workDirectory, int width, int height)
{
    const std::string weston = FindOnPath("weston");
    if (weston.empty())
        throw Failure("weston is not installed (scripts/install-deps installs it)");
    const std::filesystem::path work = std::filesystem::absolute(workDirectory);
    const std::filesystem::path runtime = work / "runtime";
    std::filesystem::create_directories(runtime);
    // A runtime directory has to be its owner's alone, and create_directories leaves the mode to
    // the umask.
    chmod(runtime.c_str(), 0700);
    FRuntime = runtime;
    FProbeLog = work / "probe.log";
    FLog = work / "weston.log";
    FOutput = work / "weston.out";
    FSocket = "ca3-wayland";
    // A log left in this folder by an earlier run would satisfy the wait below too early, and its
    // old lines would answer WaitForLine.
    std::filesystem::remove(FProbeLog);

    ProcessSpec server;
    server.Program = weston;
    server.Arguments = {
        "--backend=headless-backend.so",   "--socket=" + FSocket, "--idle-time=0", "--no-config",
        "--modules=" CA3_COMPOSITOR_PROBE, "--log=" + FLog};
    if (width > 0 && height > 0)
        server.Arguments.insert(server.Arguments.end(),
                                {"--width=" + std::to_string(width), "--height=" + std::to_string(height)});
    SetVariable(server.Variables, "XDG_RUNTIME_DIR", FRuntime);
    SetVariable(server.Variables, "CA3_COMPOSITOR_PROBE_LOG", FProbeLog);
    UnsetVariable(server.Variables, "WAYLAND_DISPLAY");
    UnsetVariable(server.Variables, "WAYLAND_SOCKET");
    server.Output = FOutput;
    server.Errors = FOutput;
    server.DeathSignal = SIGTERM;
    FServer = std::make_unique<Process>(server);

    // The probe opens its log once weston has loaded it, after the socket.
    if (!WaitFor(StartBound, LinePoll,
                 [&] {
                     // Weston's death ends the wait as well, so a failed start is reported at once
                     // and not after 20 seconds; Running is asked again afterwards to tell the two
                     // outcomes apart.
                     return !FServer->Running() || (std::filesystem::exists(runtime / FSocket) &&
                                                    std::filesystem::exists(FProbeLog));
                 }) ||
        !FServer->Running())
        throw Failure("weston did not start (" + FServer->Describe() + ")\n" + Contents(FOutput) + Logs());
}

Compositor::~Compositor()
{
    FServer->Signal(SIGTERM);
    if (!FServer->WaitForEnd(StopBound))
        FServer->Kill();
}

void Compositor::Apply(Environment& environment) const
{
    SetVariable(environment, "XDG_RUNTIME_DIR", FRuntime);
    SetVariable(environment, "WAYLAND_DISPLAY", FSocket);
    UnsetVariable(environment, "WAYLAND_SOCKET");
    UnsetVariable(environment, "DISPLAY");
}

std::vector<std::string> Compositor::Lines() const
{
    std::vector<std::string> lines;
    std::ifstream log(FProbeLog);
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}

std::optional<std::string> Compositor::WaitForLine(const std::string& prefix, double seconds) const
{
    std::optional<std::string> found;
    WaitFor(seconds, LinePoll, [&] {
        // The log is read before Running is asked, so a line already there is found even if weston
        // has ended since. The match is on plain characters: "mapped 12" also fits "mapped 123
        // ...", so a prefix that ends in a PID needs a space after it.
        for (const std::string& line : Lines())
            if (line.rfind(prefix, 0) == 0) {
                found = line;
                return true;
            }
        return !FServer->Running();
    });
    return found;
}

void Compositor::CloseMainWindows() const
{
    FServer->Signal(SIGUSR1);
}

std::string Compositor::Logs() const
{
    return "--- " + FProbeLog + ":\n" + Contents(FProbeLog) + "--- " + FLog + ":\n" + Contents(FLog);
}

} // namespace xdriver
