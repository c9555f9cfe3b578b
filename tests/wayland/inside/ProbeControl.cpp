// The probe's commands, a line each on a Unix socket, each answered with a
// line once done:
//   key CODE                   -> key CODE PRESSED RELEASED (microseconds)
//   record PID X Y W H FILE    -> recording PID: the commits of the main
//                                 window of process PID, the area x, y, W x H
//                                 of it, into FILE (CommitRecord.h), from its
//                                 first commit if it has no window yet
//   stop PID                   -> stopped PID COMMITS: the recording ends
//   close                      -> closing N: every client's main window is
//                                 asked to close
// A command that cannot be done is answered "error WHAT".

#include "Probe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>

namespace probe {

namespace {

struct TConnection {
    wl_event_source* Source = nullptr;
    std::string Pending;
};

int Listening = -1;
wl_event_source* ListeningSource = nullptr;
std::string SocketPath;
std::map<int, TConnection> Connections;

std::string Perform(const std::string& command)
{
    std::istringstream words(command);
    std::string verb;
    words >> verb;
    if (verb == "key") {
        std::uint32_t code = 0;
        if (!(words >> code))
            return "error key takes a key code";
        const auto [pressed, released] = Key(code);
        return "key " + std::to_string(code) + " " + std::to_string(pressed) + " " + std::to_string(released);
    }
    if (verb == "record" || verb == "stop") {
        pid_t pid = 0;
        if (!(words >> pid))
            return "error " + verb + " takes a process id";
        if (verb == "stop")
            return "stopped " + std::to_string(pid) + " " + std::to_string(StopRecording(pid));
        int x = 0, y = 0, width = 0, height = 0;
        std::string file;
        if (!(words >> x >> y >> width >> height) || !std::getline(words >> std::ws, file) || file.empty())
            return "error record takes PID X Y WIDTH HEIGHT FILE";
        const std::string error = Record(pid, file, x, y, width, height);
        if (!error.empty())
            return "error " + error;
        return "recording " + std::to_string(pid);
    }
    if (verb == "close")
        return "closing " + std::to_string(CloseMainWindows());
    return "error no command " + verb;
}

void Drop(int fd)
{
    const auto found = Connections.find(fd);
    if (found == Connections.end())
        return;
    wl_event_source_remove(found->second.Source);
    Connections.erase(found);
    close(fd);
}

int Readable(int fd, std::uint32_t mask, void* /*data*/)
{
    char buffer[4096];
    const ssize_t got = (mask & WL_EVENT_READABLE) != 0 ? read(fd, buffer, sizeof buffer) : 0;
    if (got <= 0) {
        Drop(fd);
        return 0;
    }
    std::string& pending = Connections[fd].Pending;
    pending.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        const std::string reply = Perform(pending.substr(0, end)) + "\n";
        pending.erase(0, end + 1);
        // Short replies to a driver that waits for them: they fit the socket's buffer.
        if (write(fd, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) {
            Drop(fd);
            return 0;
        }
    }
    return 0;
}

int Accept(int fd, std::uint32_t /*mask*/, void* /*data*/)
{
    const int connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0)
        return 0;
    wl_event_loop* loop = wl_display_get_event_loop(Compositor->wl_display);
    Connections[connection].Source =
        wl_event_loop_add_fd(loop, connection, WL_EVENT_READABLE, Readable, nullptr);
    return 0;
}

} // namespace

bool StartControl(const char* path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof address.sun_path) {
        weston_log("ca3 compositor probe: the socket path %s is too long\n", path);
        return false;
    }
    std::strcpy(address.sun_path, path);
    Listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    unlink(path);
    if (Listening < 0 || bind(Listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(Listening, 4) != 0) {
        weston_log("ca3 compositor probe: cannot listen on %s: %s\n", path, std::strerror(errno));
        return false;
    }
    SocketPath = path;
    wl_event_loop* loop = wl_display_get_event_loop(Compositor->wl_display);
    ListeningSource = wl_event_loop_add_fd(loop, Listening, WL_EVENT_READABLE, Accept, nullptr);
    return true;
}

void StopControl()
{
    while (!Connections.empty())
        Drop(Connections.begin()->first);
    if (ListeningSource != nullptr)
        wl_event_source_remove(ListeningSource);
    ListeningSource = nullptr;
    if (Listening >= 0) {
        close(Listening);
        unlink(SocketPath.c_str());
    }
    Listening = -1;
}

} // namespace probe
