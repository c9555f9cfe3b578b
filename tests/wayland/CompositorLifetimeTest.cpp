// Nothing the Wayland driver starts outlives it, however it dies: killed
// with SIGKILL, the private weston, the helper clients weston started and
// the program under it (the real ca3) end too, and weston's socket and the
// probe's go.

#include "Driver.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace xdriver;

// The processes whose parent is parent.
std::vector<pid_t> Children(pid_t parent)
{
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // A process may end between the listing and this read; it is then skipped.
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        // The name in parentheses may itself hold spaces and parentheses, so parsing starts after
        // the last one: "812 (a) b) S 640" gives state S and parent 640.
        if (std::sscanf(line.c_str() + line.rfind(')') + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
            children.push_back(std::stoi(name));
    }
    return children;
}

TEST(CompositorLifetimeTest, KilledDriverLeavesNothingRunning)
{
    if (FindOnPath("weston").empty())
        GTEST_SKIP() << "weston is not installed (scripts/install-deps installs it)";
    ProcessSpec spec;
    spec.Program = CA3_PRIVATE_COMPOSITOR;
    spec.Arguments = {"--", CA3_PROGRAM};
    spec.Pipes = true;
    Process driver(spec);
    const std::optional<std::string> line = driver.ReadLine(30);
    ASSERT_TRUE(line.has_value()) << "the driver never told its processes";
    char socket[256] = "";
    int server = 0, command = 0;
    ASSERT_EQ(std::sscanf(line->c_str(), "socket %255[^,], weston process %d, command process %d", socket,
                          &server, &command),
              3)
        << *line;
    const std::filesystem::path runtime = std::filesystem::path(socket).parent_path();
    // Weston starts its shell's client as it comes up.
    std::vector<pid_t> helpers;
    WaitFor(10, std::chrono::milliseconds(10), [&] { return !(helpers = Children(server)).empty(); });
    ASSERT_FALSE(helpers.empty()) << "weston started no helper client";
    ASSERT_FALSE(Ended(server));
    ASSERT_FALSE(Ended(command));

    driver.Kill();

    std::vector<pid_t> all = helpers;
    all.push_back(server);
    all.push_back(command);
    EXPECT_TRUE(
        WaitFor(10, std::chrono::milliseconds(10),
                [&] { return std::all_of(all.begin(), all.end(), [](pid_t pid) { return Ended(pid); }); }))
        << "still there: " << [&] {
               std::string left;
               for (const pid_t pid : all)
                   if (!Ended(pid))
                       left += std::to_string(pid) + " ";
               return left;
           }();
    // The driver cannot remove the runtime folder once killed: what weston
    // and the probe leave there is what counts.
    const auto sockets = [&] {
        std::string left;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(runtime, ignored))
            if (entry.is_socket())
                left += entry.path().string() + " ";
        return left;
    };
    EXPECT_TRUE(WaitFor(5, std::chrono::milliseconds(10), [&] { return sockets().empty(); }))
        << "sockets left behind: " << sockets();
    std::filesystem::remove_all(runtime);
}

} // namespace
