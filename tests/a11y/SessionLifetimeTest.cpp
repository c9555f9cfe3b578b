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
    ASSERT_FALSE(Gone(bus));
    ASSERT_FALSE(Gone(command));

    driver.Kill();

    EXPECT_TRUE(WaitFor(20, std::chrono::milliseconds(20),
                        [&] { return Gone(bus) && Gone(command) && ProcessGroupMembers(launcher).empty(); }))
        << "still there: " << (Gone(bus) ? "" : "the session bus ") << (Gone(command) ? "" : "the command ")
        << ProcessGroupMembers(launcher).size() << " of the launcher's process group";
    // What is left is files only, which the killed session could not remove.
    std::error_code ignored;
    std::filesystem::remove_all(sockets, ignored);
}

} // namespace
