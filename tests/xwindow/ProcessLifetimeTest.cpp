// Nothing a driver starts outlives it, however it dies: killed with
// SIGKILL, the private X server and the command under it end too.

#include "Driver.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

using namespace xdriver;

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
    ASSERT_FALSE(Ended(server));
    ASSERT_FALSE(Ended(command));

    driver.Kill();

    EXPECT_TRUE(WaitFor(10, std::chrono::milliseconds(10), [&] { return Ended(server) && Ended(command); }))
        << "still there: " << (Ended(server) ? "" : "Xvfb ") << (Ended(command) ? "" : "the command");
    // Xvfb ended by SIGTERM, so it removed its lock file.
    const std::string lock = "/tmp/.X" + std::to_string(display) + "-lock";
    EXPECT_TRUE(WaitFor(5, std::chrono::milliseconds(10), [&] { return access(lock.c_str(), F_OK) != 0; }))
        << lock << " is left behind";
}

} // namespace
