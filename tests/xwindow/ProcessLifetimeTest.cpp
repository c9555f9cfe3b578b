// Nothing a driver starts outlives it, however it dies: killed with
// SIGKILL, the private X server and the command under it end too.

#include "Driver.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using namespace xdriver;

// A process counts as gone once it has ended, reaped or not.
bool Gone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const std::size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'Z';
}

TEST(ProcessLifetimeTest, KilledDriverLeavesNothingRunning)
{
    if (FindOnPath("Xvfb").empty())
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it)";
    ProcessSpec spec;
    spec.Program = CA3_PRIVATE_DISPLAY;
    spec.Arguments = {"--", "sleep", "120"};
    spec.Pipes = true;
    Process driver(spec);
    const std::optional<std::string> line = driver.ReadLine(30);
    ASSERT_TRUE(line.has_value()) << "the driver never told its processes";
    int display = 0, server = 0, command = 0;
    ASSERT_EQ(std::sscanf(line->c_str(), "display :%d, Xvfb process %d, command process %d", &display,
                          &server, &command),
              3)
        << *line;
    ASSERT_FALSE(Gone(server));
    ASSERT_FALSE(Gone(command));

    driver.Kill();

    EXPECT_TRUE(WaitFor(10, std::chrono::milliseconds(10), [&] { return Gone(server) && Gone(command); }))
        << "still there: " << (Gone(server) ? "" : "Xvfb ") << (Gone(command) ? "" : "the command");
    // Xvfb ended by SIGTERM, so it removed its lock file.
    const std::string lock = "/tmp/.X" + std::to_string(display) + "-lock";
    EXPECT_TRUE(WaitFor(5, std::chrono::milliseconds(10), [&] { return access(lock.c_str(), F_OK) != 0; }))
        << lock << " is left behind";
}

} // namespace
