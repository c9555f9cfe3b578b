/*
 * Runs a weston server as a child process and talks to the probe module loaded in it over two
 * channels. Events come from a log file that is read on from where the last read stopped; commands
 * go over a Unix socket, one line out and one line back. The constructor returns only once both
 * sockets exist and the control connection stands, which the other methods rely on. Failures carry
 * the logs where they help to explain a server that died or went silent.
 */
#include "Compositor.h"

#include "Driver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef CA3_COMPOSITOR_PROBE
#error "CA3_COMPOSITOR_PROBE names the built compositor probe module"
#endif

namespace xdriver {

namespace {

constexpr double StartBound = 20; // seconds
constexpr double StopBound = 5;
constexpr double ReplyBound = 20;
constexpr auto LinePoll = std::chrono::milliseconds(10);

// A folder for the sockets, short enough for a socket's path, which holds
// at most sizeof(sockaddr_un::sun_path) - 1 bytes.
std::string MakeRuntimeFolder(const std::vector<std::string>& socketNames)
{
    // mkdtemp writes the unique name over the six X's in place.
    std::string folder = (std::filesystem::temp_directory_path() / "ca3-wl-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr)
        throw Failure("cannot make a runtime folder for the compositor: " +
                      std::string(std::strerror(errno)));
    // The 1 is for the slash, and >= leaves a byte for the closing null. Every name is checked
    // before anything starts, which the strcpy in the constructor depends on.
    for (const std::string& name : socketNames)
        if (folder.size() + 1 + name.size() >= sizeof(sockaddr_un::sun_path)) {
            std::filesystem::remove_all(folder);
            throw Failure("the temporary folder is too deep for a socket's path: " + folder + "/" + name);
        }
    return folder;
}

ProbeEvent Parse(const std::string& line)
{
    // Kind starts as Other, so a line of an unknown kind is still kept, with its text in Line
    // alone.
    ProbeEvent event;
    event.Line = line;
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    using TKind = ProbeEvent::TKind;
    if (kind == "mapped" || kind == "close") {
        event.Kind = kind == "mapped" ? TKind::Mapped : TKind::Close;
        words >> event.Pid;
        if (event.Kind == TKind::Mapped)
            words >> event.Surface;
        // Takes the rest of the line, spaces included: "mapped 812 7 my app" gives Pid 812,
        // Surface 7 and Text "my app". A close line has no surface, so its text follows the pid.
        std::getline(words >> std::ws, event.Text);
    } else if (kind == "key") {
        event.Kind = TKind::Key;
        words >> event.Text >> event.Time >> event.Released;
    } else if (kind == "commit" || kind == "frame" || kind == "done") {
        event.Kind = kind == "commit" ? TKind::Commit : kind == "frame" ? TKind::Frame : TKind::Done;
        words >> event.Pid >> event.Surface >> event.Time;
    }
    return event;
}

} // namespace

std::uint64_t MonotonicMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Nanoseconds are cut, not rounded: 2 s and 5999 ns give 2000005.
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000U +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000U;
}

Compositor::Compositor(const std::string& workDirectory, int width, int height)
{
    const std::string weston = FindOnPath("weston");
    if (weston.empty())
        throw Skip("weston is not installed (scripts/install-deps installs it)");
    // Absolute paths mean the same file to the server whatever its working directory.
    const std::filesystem::path work = std::filesystem::absolute(workDirectory);
    FSocket = "ca3-wayland";
    FRuntime = MakeRuntimeFolder({FSocket, FSocket + ".lock", "probe"});
    FProbeSocket = FRuntime + "/probe";
    FProbeLog = work / "probe.log";
    FLog = work / "weston.log";
    FOutput = work / "weston.out";
    // Events reads from the file's start, so lines left by an earlier run would pass for this
    // one's.
    std::filesystem::remove(FProbeLog);

    ProcessSpec server;
    server.Program = weston;
    server.Arguments = {"--backend=headless-backend.so",
                        "--use-pixman",
                        "--socket=" + FSocket,
                        "--idle-time=0",
                        "--no-config",
                        "--modules=" CA3_COMPOSITOR_PROBE,
                        "--log=" + FLog};
    // With either size missing, no size is passed and weston picks its own.
    if (width > 0 && height > 0)
        server.Arguments.insert(server.Arguments.end(),
                                {"--width=" + std::to_string(width), "--height=" + std::to_string(height)});
    SetVariable(server.Variables, "XDG_RUNTIME_DIR", FRuntime);
    SetVariable(server.Variables, "CA3_COMPOSITOR_PROBE_LOG", FProbeLog);
    SetVariable(server.Variables, "CA3_COMPOSITOR_PROBE_SOCKET", FProbeSocket);
    UnsetVariable(server.Variables, "WAYLAND_DISPLAY");
    UnsetVariable(server.Variables, "WAYLAND_SOCKET");
    server.Output = FOutput;
    server.Errors = FOutput;
    server.DeathSignal = SIGTERM;
    // A constructor that throws gets no destructor call, so the catch block below has to undo by
    // hand what has been set up, then passes the same exception on.
    try {
        FServer = std::make_unique<Process>(server);
        // The probe listens once weston has loaded it, after its own socket.
        if (!WaitFor(StartBound, LinePoll,
                     [&] {
                         return !FServer->Running() || (std::filesystem::exists(SocketPath()) &&
                                                        std::filesystem::exists(FProbeSocket));
                     }) ||
            !FServer->Running())
            throw Failure("weston did not start (" + FServer->Describe() + ")\n" + Contents(FOutput) +
                          Logs());

        // The wait also ends when weston dies, hence the second look at Running before connecting.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, FProbeSocket.c_str());
        FControl = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (FControl < 0 || connect(FControl, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw Failure("cannot reach the compositor probe at " + FProbeSocket + ": " +
                          std::strerror(errno));
    } catch (...) {
        if (FControl >= 0)
            close(FControl);
        FServer.reset();
        std::filesystem::remove_all(FRuntime);
        throw;
    }
}

Compositor::~Compositor()
{
    close(FControl);
    // SIGTERM lets weston shut down in order; it is killed only if it outlasts StopBound. The
    // folder goes last, once the server no longer uses it.
    FServer->Signal(SIGTERM);
    if (!FServer->WaitForEnd(StopBound))
        FServer->Kill();
    // The overload with an error code keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(FRuntime, ignored);
}

void Compositor::Apply(Environment& environment) const
{
    SetVariable(environment, "XDG_RUNTIME_DIR", FRuntime);
    SetVariable(environment, "WAYLAND_DISPLAY", FSocket);
    // libwayland prefers an inherited WAYLAND_SOCKET to WAYLAND_DISPLAY, so leaving it set could
    // lead the client elsewhere.
    UnsetVariable(environment, "WAYLAND_SOCKET");
    UnsetVariable(environment, "DISPLAY");
}

const std::vector<ProbeEvent>& Compositor::Events() const
{
    std::ifstream log(FProbeLog, std::ios::binary);
    log.seekg(static_cast<std::streamoff>(FReadUpTo));
    std::stringstream text;
    text << log.rdbuf();
    if (!text.str().empty()) {
        // The log may be caught in the middle of a line. After "key 30 5 9" with its line break
        // and then "frame 8", one event is added and "frame 8" waits in FUnread. FReadUpTo counts
        // those waiting bytes too, so they are not read twice.
        FUnread += text.str();
        FReadUpTo += text.str().size();
        for (std::size_t end; (end = FUnread.find('\n')) != std::string::npos;) {
            // Growing the vector can move its elements: a reference to an event may not outlive
            // the next call of Events.
            FEvents.push_back(Parse(FUnread.substr(0, end)));
            FUnread.erase(0, end + 1);
        }
    }
    return FEvents;
}

std::optional<std::string> Compositor::WaitForLine(const std::string& prefix, double seconds) const
{
    std::optional<std::string> found;
    WaitFor(seconds, LinePoll, [&] {
        // Starts from the first event at each poll, so a line written before the call counts too.
        // The match is by plain prefix: "key 3" also finds "key 30 ...", unless the prefix ends in
        // a space.
        for (const ProbeEvent& event : Events())
            if (event.Line.rfind(prefix, 0) == 0) {
                found = event.Line;
                return true;
            }
        // Ends the wait early when weston is gone; found is then still empty, which is why the
        // result of WaitFor is not needed.
        return !FServer->Running();
    });
    return found;
}

std::string Compositor::Command(const std::string& line) const
{
    // The line break ends the request, so line must not contain one itself.
    const std::string request = line + "\n";
    if (write(FControl, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
        throw Failure("the compositor probe took no command (" + line + "): " + std::strerror(errno));
    std::string reply;
    // One deadline for the whole reply, not a fresh bound for each byte.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(ReplyBound);
    for (;;) {
        char c = 0;
        pollfd wait{FControl, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Reading single bytes stops exactly at the line break, so nothing has to be buffered
        // between commands.
        if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0 ||
            read(FControl, &c, 1) != 1)
            throw Failure("the compositor probe did not answer \"" + line + "\"\n" + Logs());
        if (c == '\n')
            break;
        reply += c;
    }
    if (reply.rfind("error ", 0) == 0)
        throw Failure("the compositor probe: " + line + ": " + reply.substr(6));
    return reply;
}

KeyPress Compositor::Key(std::uint32_t code) const
{
    std::istringstream reply(Command("key " + std::to_string(code)));
    std::string word, told;
    KeyPress press;
    // The first two words are skipped: "key 57 1000 1800" gives Pressed 1000 and Released 1800.
    // Numbers absent from the reply stay 0.
    reply >> word >> told >> press.Pressed >> press.Released;
    return press;
}

void Compositor::Record(pid_t pid, const SurfaceArea& area, const std::string& file) const
{
    // The probe opens the file in weston's process, where a relative path could mean another
    // folder.
    Command("record " + std::to_string(pid) + " " + std::to_string(area.X) + " " + std::to_string(area.Y) +
            " " + std::to_string(area.Width) + " " + std::to_string(area.Height) + " " +
            std::filesystem::absolute(file).string());
}

std::uint32_t Compositor::StopRecording(pid_t pid) const
{
    std::istringstream reply(Command("stop " + std::to_string(pid)));
    std::string word;
    pid_t told = 0;
    std::uint32_t commits = 0;
    reply >> word >> told >> commits;
    return commits;
}

void Compositor::CloseMainWindows() const
{
    Command("close");
}

std::string Compositor::Logs() const
{
    return "--- " + FProbeLog + " (its last lines):\n" +
           [&] {
               const std::string text = Contents(FProbeLog);
               const std::size_t keep = 4000;
               // Cuts at a line's start: for 10000 bytes it looks for a line break from 6000 on
               // and begins after it. If there is none, npos + 1 wraps to 0 and the whole text is
               // kept.
               const std::size_t from = text.size() > keep ? text.find('\n', text.size() - keep) + 1 : 0;
               return text.substr(from);
           }() +
           "--- " + FLog + ":\n" + Contents(FLog);
}

} // namespace xdriver
