// No command line: the program takes no arguments, and the toolkit is given
// none of them, so that none of Qt's own options takes effect and no file
// named there is read. Started with Qt's options for another platform (a VNC
// server on the network), a style sheet file, a window title, a geometry, a
// reversed layout and another style, it opens the same window as without
// them, on the X server the environment names, reads no such file, and
// listens on no socket.

#include "DesktopCases.h"

#include "Driver.h"
#include "PrivateDisplay.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace desktop {

using namespace xdriver;

namespace {

// Whatever opens or reads a file, for as long as this lives.
class FileWatch {
public:
    explicit FileWatch(const std::string& file) : FDescriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (FDescriptor < 0 || inotify_add_watch(FDescriptor, file.c_str(), IN_OPEN | IN_ACCESS) < 0)
            throw Failure("cannot watch " + file + " with inotify");
    }
    ~FileWatch() { close(FDescriptor); }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    bool Touched() const
    {
        std::array<char, 4096> events{};
        return read(FDescriptor, events.data(), events.size()) > 0;
    }

private:
    int FDescriptor;
};

// The sockets a process listens on: of its open sockets, those that
// /proc/net lists as listening (TCP), bound for datagrams (UDP) or accepting
// connections (Unix), a line each as /proc/net gives it.
std::vector<std::string> ListeningSockets(pid_t pid)
{
    std::set<std::string> inodes;
    const std::filesystem::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& descriptor : std::filesystem::directory_iterator(descriptors)) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(descriptor.path(), error).string();
        if (!error && target.rfind("socket:[", 0) == 0)
            inodes.insert(target.substr(8, target.size() - 9));
    }
    std::vector<std::string> listening;
    for (const std::string table : {"tcp", "tcp6", "udp", "udp6", "unix"}) {
        std::ifstream in("/proc/net/" + table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::vector<std::string> field;
            for (std::string word; fields >> word;)
                field.push_back(word);
            // tcp, udp: sl local remote st tx:rx tr:when retransmits uid timeout inode ...
            // unix: Num RefCount Protocol Flags Type St Inode [Path]
            const bool isUnix = table == "unix";
            if (field.size() < (isUnix ? 7U : 10U) || !inodes.contains(field[isUnix ? 6 : 9]))
                continue;
            const bool listens = isUnix
                                     ? (std::stoul(field[3], nullptr, 16) & 0x10000U) != 0 // __SO_ACCEPTCON
                                     : table.rfind("tcp", 0) != 0 || field[3] == "0A";     // TCP_LISTEN
            if (listens)
                listening.push_back(table + ": " + line);
        }
    }
    return listening;
}

std::string Describe(const Rectangle& area)
{
    return std::to_string(area.X) + "," + std::to_string(area.Y) + " " + std::to_string(area.Width) + "x" +
           std::to_string(area.Height);
}

} // namespace

void NoCommandLine(const Options& options)
{
    const PrivateDisplay display;
    const XConnection x;
    const TFormDescription& form = Form1Description.Form1;
    const Rectangle client{0, 0, form.ClientWidth, form.ClientHeight};

    std::optional<Picture> plain;
    {
        const auto viewer = StartViewer(x, options);
        if (!WaitUntilStill(x, viewer->MainWindow(), 0.5, 30) ||
            !(plain = x.Grab(viewer->MainWindow(), client)))
            throw Failure("the window started without arguments cannot be read");
        viewer->CloseAndExpectSuccess();
    }

    // A style sheet that would change every colour of the window, if read.
    const std::string styleSheet = std::filesystem::absolute("changes-every-colour.qss");
    std::ofstream(styleSheet) << "* { background-color: #00ff00; color: #ff00ff; }\n";
    const FileWatch watch(styleSheet);
    const std::vector<std::string> arguments{"-stylesheet", styleSheet, "-qwindowtitle", "X",
                                             "-platform",   "vnc",      "-geometry",     "200x100+0+0",
                                             "-reverse",    "-style",   "windows"};
    std::string line;
    for (const std::string& argument : arguments)
        line += " " + argument;
    Say("ca3" + line);
    // Its window is found by the form's caption, on the X server of DISPLAY
    // and QT_QPA_PLATFORM=xcb.
    const auto viewer = StartViewer(x, options, {}, arguments);
    Say("the window with the form's caption is on the X server");

    const std::optional<Rectangle> place = x.Geometry(viewer->MainWindow());
    if (!place)
        throw Failure("the window went away");
    Say("its client area: " + Describe(*place));
    if (place->X != form.Bounds.Left || place->Y != form.Bounds.Top || place->Width != form.ClientWidth ||
        place->Height != form.ClientHeight)
        throw Failure("the window is at " + Describe(*place) + ", not at the form's place " +
                      Describe({form.Bounds.Left, form.Bounds.Top, form.ClientWidth, form.ClientHeight}));

    std::optional<Picture> seen;
    if (!WaitFor(10, std::chrono::milliseconds(50), [&] {
            seen = x.Grab(viewer->MainWindow(), client);
            return seen && !ca3test::Differences(*seen, *plain);
        })) {
        if (seen && seen->Save("with-arguments.png") && plain->Save("without-arguments.png"))
            Say("the windows are saved as with-arguments.png and without-arguments.png");
        throw Failure("the window does not look as it does without arguments: " +
                      (seen ? ca3test::Differences(*seen, *plain).value_or("") : "it cannot be read"));
    }
    Say("it looks as it does without arguments, pixel for pixel");

    if (watch.Touched())
        throw Failure("the program opened or read the style sheet " + styleSheet +
                      " named on its command line");
    Say("it did not open the style sheet");

    const std::vector<std::string> sockets = ListeningSockets(viewer->Program().Pid());
    for (const std::string& socket : sockets)
        Say("listening: " + socket);
    if (!sockets.empty())
        throw Failure("the program listens on " + std::to_string(sockets.size()) + " sockets");
    Say("it listens on no socket");
    viewer->CloseAndExpectSuccess();
}

} // namespace desktop
