#include "AccessibilityStack.h"

#include "Driver.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace xdriver {

namespace {

// Also the reply timeout of the registry call, where it is turned into 20000 milliseconds.
constexpr double StartBound = 20; // seconds, for each part
constexpr const char* Launcher = "/usr/libexec/at-spi-bus-launcher";

std::string Required(const std::string& program, const std::string& package)
{
    std::string found = program.find('/') == std::string::npos ? FindOnPath(program) : program;
    if (found.empty() || access(found.c_str(), X_OK) != 0)
        throw Skip(program + " is not installed: the accessibility tests need " + package +
                   " (scripts/install-deps installs it)");
    return found;
}

// A private session bus: everything allowed, and nothing started on
// request, so that no service of the machine's own comes up on it.
void WriteSessionConfiguration(const std::string& file, const std::string& socketFolder)
{
    std::ofstream out(file);
    out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:dir="
        << socketFolder
        << "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
    if (!out)
        throw Failure("cannot write " + file);
}

// On Linux sun_path holds 108 bytes, so room is 60; a folder such as /tmp/ca3-a11y-XXXXXX takes 20
// of them, while a long TMPDIR can exceed the limit.
void CheckSocketFolder(const std::string& folder)
{
    // A socket's path is short; the buses put a name of some 40 characters here.
    constexpr std::size_t room = sizeof(sockaddr_un::sun_path) - 48;
    if (folder.size() > room)
        throw Failure("the folder for the buses' sockets is too deep for a socket's path (" +
                      std::to_string(folder.size()) + " characters, at most " + std::to_string(room) +
                      "): " + folder);
}

} // namespace

AccessibilityStack::AccessibilityStack(const std::string& folder)
    : FFolder(std::filesystem::absolute(folder).string())
{
    // A constructor that throws never has its destructor run, so whatever Start had already
    // brought up is stopped here before the failure goes on.
    try {
        Start();
    } catch (...) {
        Stop();
        throw;
    }
}

void AccessibilityStack::Start()
{
    if (Variable("DISPLAY").empty())
        throw Failure("the accessibility stack needs an X server in DISPLAY");
    const std::string daemon = Required("dbus-daemon", "dbus-daemon");
    Required("dbus-send", "dbus-bin");
    Required(Launcher, "at-spi2-core");

    // The sockets of both buses, in a folder of their own that is short
    // enough for a socket's path.
    std::string folderTemplate = (std::filesystem::temp_directory_path() / "ca3-a11y-XXXXXX").string();
    if (mkdtemp(folderTemplate.data()) == nullptr)
        throw Failure("cannot make a folder for the buses' sockets: " + std::string(std::strerror(errno)));
    FSockets = folderTemplate;
    const std::string& runtime = FSockets;
    CheckSocketFolder(runtime);

    // 1. The session bus, which tells its address on descriptor 3.
    const std::string configuration = FFolder + "/session-bus.conf";
    WriteSessionConfiguration(configuration, runtime);
    ProcessSpec bus;
    bus.Program = daemon;
    bus.Arguments = {"--config-file=" + configuration, "--nofork", "--print-address=3"};
    bus.Output = FFolder + "/session-bus.log";
    bus.Errors = bus.Output;
    bus.DeathSignal = SIGTERM;
    bus.TellsOnDescriptor3 = true;
    FSessionBus = std::make_unique<Process>(bus);
    const std::optional<std::string> address = FSessionBus->ToldLine(StartBound);
    if (!address)
        throw Failure("the session bus did not start (" + FSessionBus->Describe() +
                      "): " + Contents(bus.Output));
    FSessionAddress = *address;

    // 2. The launcher of the accessibility bus, on the session bus.
    ProcessSpec launcher;
    launcher.Program = Launcher;
    launcher.Arguments = {"--launch-immediately"};
    Apply(launcher.Variables);
    SetVariable(launcher.Variables, "XDG_RUNTIME_DIR", runtime);
    // The launcher keeps IsEnabled and ScreenReaderEnabled in GSettings.
    // Where dconf is installed, its service is not on this private bus, every
    // write fails, and the properties stay false: no application registers.
    SetVariable(launcher.Variables, "GSETTINGS_BACKEND", "memory");
    launcher.Output = FFolder + "/bus-launcher.log";
    launcher.Errors = launcher.Output;
    launcher.DeathSignal = SIGTERM; // it ends its bus before it goes
    launcher.OwnProcessGroup = true;
    FLauncher = std::make_unique<Process>(launcher);
    if (!WaitFor(StartBound, std::chrono::milliseconds(20), [&] {
            if (!FLauncher->Running())
                throw Failure("at-spi-bus-launcher ended (" + FLauncher->Describe() +
                              "): " + Contents(launcher.Output));
            return SendOnSessionBus({"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"})
                       .find("boolean true") != std::string::npos;
        }))
        throw Failure("at-spi-bus-launcher never took the name org.a11y.Bus: " + Contents(launcher.Output));

    // 3. What a screen reader sets when it starts.
    for (const char* property : {"IsEnabled", "ScreenReaderEnabled"})
        SendOnSessionBus({"--dest=org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                          "string:org.a11y.Status", std::string("string:") + property,
                          "variant:boolean:true"});

    // 4. The accessibility bus, and the registry on it, started by the first call.
    const std::string reply =
        SendOnSessionBus({"--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"});
    const std::size_t open = reply.find("string \"");
    const std::size_t end = open == std::string::npos ? open : reply.find('"', open + 8);
    if (end == std::string::npos)
        throw Failure("org.a11y.Bus told no address: " + reply);
    FAccessibilityAddress = reply.substr(open + 8, end - open - 8);
    ProcessSpec registry;
    registry.Program = FindOnPath("dbus-send");
    registry.Arguments = {"--bus=" + FAccessibilityAddress,
                          "--print-reply",
                          "--reply-timeout=" + std::to_string(static_cast<int>(StartBound * 1000)),
                          "--dest=org.a11y.atspi.Registry",
                          "/org/a11y/atspi/registry",
                          "org.a11y.atspi.Registry.GetRegisteredEvents"};
    registry.Output = FFolder + "/registry-call.log";
    registry.Errors = registry.Output;
    Process call(registry);
    if (!call.WaitForEnd(StartBound + 5) || call.ExitCode() != 0)
        throw Failure("the AT-SPI registry does not answer (" + call.Describe() +
                      "): " + Contents(registry.Output));
}

AccessibilityStack::~AccessibilityStack()
{
    Stop();
}

// Copes with any part not having been started, and resets each pointer, so a repeated call finds
// no process to end. The launcher goes before the session bus it is connected to, and the socket
// folder goes last.
void AccessibilityStack::Stop() noexcept
{
    // The launcher ends its bus on SIGTERM; whatever of the group is left
    // after that (the registry, once its bus is gone) is ended too.
    if (FLauncher != nullptr) {
        const pid_t group = FLauncher->Pid();
        // A negative pid addresses the whole process group, not just the launcher.
        kill(-group, SIGTERM);
        FLauncher->WaitForEnd(5);
        if (!WaitFor(5, std::chrono::milliseconds(10), [&] { return ProcessGroupMembers(group).empty(); }))
            kill(-group, SIGKILL);
        FLauncher.reset();
    }
    if (FSessionBus != nullptr) {
        FSessionBus->Signal(SIGTERM);
        if (!FSessionBus->WaitForEnd(5))
            FSessionBus->Kill();
        FSessionBus.reset();
    }
    // A program of the stack still on its way out may write there yet (the
    // registry's settings), so the folder is removed until it stays away.
    if (!FSockets.empty())
        WaitFor(2, std::chrono::milliseconds(20), [&] {
            // With an error code passed, neither call throws; a removal that fails is simply tried
            // again until the two seconds are over.
            std::error_code ignored;
            std::filesystem::remove_all(FSockets, ignored);
            return !std::filesystem::exists(FSockets, ignored);
        });
}

// The session address is enough: a program asks org.a11y.Bus on that bus for the accessibility
// bus, as Start does.
void AccessibilityStack::Apply(Environment& environment) const
{
    SetVariable(environment, "DBUS_SESSION_BUS_ADDRESS", FSessionAddress);
}

// Waits for the reply and returns dbus-send's printed output, which callers search as text. An
// error reply gives a nonzero exit code and so a Failure. The arguments must not be empty, as the
// last one names the call in that message.
std::string AccessibilityStack::SendOnSessionBus(const std::vector<std::string>& arguments) const
{
    ProcessSpec send;
    send.Program = FindOnPath("dbus-send");
    send.Arguments = {"--session", "--print-reply"};
    send.Arguments.insert(send.Arguments.end(), arguments.begin(), arguments.end());
    Apply(send.Variables);
    send.Output = FFolder + "/dbus-send.log";
    send.Errors = send.Output;
    Process process(send);
    if (!process.WaitForEnd(StartBound) || process.ExitCode() != 0)
        throw Failure("dbus-send " + arguments.back() + " failed (" + process.Describe() +
                      "): " + Contents(send.Output));
    return Contents(send.Output);
}

std::vector<pid_t> ProcessGroupMembers(pid_t group)
{
    std::vector<pid_t> members;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only entries of /proc whose names are all digits are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // A process may end between the listing and this read; it is then passed over as gone.
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid pgrp ...; the command may hold spaces and parentheses.
        const std::size_t end = line.rfind(')');
        if (end == std::string::npos)
            continue;
        // Reading starts after the last parenthesis and the space behind it: "412 (a) b) S 1 400"
        // leaves "S 1 400", giving state S, parent 1 and group 400.
        std::istringstream fields(line.substr(end + 2));
        char state = 0;
        pid_t parent = 0, processGroup = 0;
        fields >> state >> parent >> processGroup;
        // A zombie has ended already and only awaits being reaped; counting it would keep Stop
        // waiting its full five seconds for a group with nothing left running.
        if (processGroup == group && state != 'Z')
            members.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return members;
}

} // namespace xdriver
