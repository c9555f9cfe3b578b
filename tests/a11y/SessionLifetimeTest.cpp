// Nothing of an accessibility session outlives its driver, however the
// driver dies: killed with SIGKILL, the X server, the session bus, the
// command, the bus launcher and everything of its process group (the
// accessibility bus and the registry) end too.

#include "AccessibilityStack.h"
#include "Driver.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace xdriver;

TEST(SessionLifetimeTest, KilledDriverLeavesNothingRunning)
{
    ProcessSpec spec;
    spec.Program = CA3_A11Y_SESSION;
    spec.Arguments = {"--", "sleep", "120"};
    spec.Pipes = true;
    Process driver(spec);
    const std::optional<std::string> line = driver.ReadLine(60);
    ASSERT_TRUE(line.has_value()) << "the session never told its processes";
    int display = 0, bus = 0, launcher = 0, command = 0;
    ASSERT_EQ(std::sscanf(line->c_str(), "display :%d, session bus %d, bus launcher %d, command %d", &display,
                          &bus, &launcher, &command),
              4)
        << *line;
    const std::string marker = ", sockets in ";
    ASSERT_NE(line->find(marker), std::string::npos) << *line;
    const std::string sockets = line->substr(line->find(marker) + marker.size());
    // The launcher, the accessibility bus and the registry.
    EXPECT_GE(ProcessGroupMembers(launcher).size(), 3U);
    ASSERT_FALSE(Ended(bus));
    ASSERT_FALSE(Ended(command));

    driver.Kill();

    EXPECT_TRUE(
        WaitFor(20, std::chrono::milliseconds(20),
                [&] { return Ended(bus) && Ended(command) && ProcessGroupMembers(launcher).empty(); }))
        << "still there: " << (Ended(bus) ? "" : "the session bus ") << (Ended(command) ? "" : "the command ")
        << ProcessGroupMembers(launcher).size() << " of the launcher's process group";
    // What is left is files only, which the killed session could not remove.
    std::error_code ignored;
    std::filesystem::remove_all(sockets, ignored);
}

} // namespace
