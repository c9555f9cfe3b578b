// Nothing of an accessibility session outlives its driver, however the
// driver dies: killed with SIGKILL, the X server, the session bus, the
// command, the bus launcher and everything of its process group (the
// accessibility bus and the registry) end too; and so do Orca and
// speech-dispatcher with theirs, when a screen reader listens.

#include "AccessibilityStack.h"
#include "Driver.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using namespace xdriver;

struct Started {
    int Display = 0, Bus = 0, Launcher = 0, Command = 0, Orca = 0, Speech = 0;
    std::string Sockets;
};

// What the session tells on its first line.
Started ReadStarted(Process& driver, bool screenReader)
{
    Started started;
    const std::optional<std::string> line = driver.ReadLine(90);
    if (!line) {
        ADD_FAILURE() << "the session never told its processes";
        return started;
    }
    EXPECT_EQ(std::sscanf(line->c_str(), "display :%d, session bus %d, bus launcher %d, command %d",
                          &started.Display, &started.Bus, &started.Launcher, &started.Command),
              4)
        << *line;
    const std::size_t reader = line->find(", orca ");
    if (screenReader && reader == std::string::npos)
        ADD_FAILURE() << "no screen reader told: " << *line;
    if (screenReader && reader != std::string::npos) {
        EXPECT_EQ(std::sscanf(line->c_str() + reader, ", orca %d, speech-dispatcher %d", &started.Orca,
                              &started.Speech),
                  2)
            << *line;
    }
    const std::string marker = ", sockets in ";
    EXPECT_NE(line->find(marker), std::string::npos) << *line;
    if (line->find(marker) != std::string::npos)
        started.Sockets = line->substr(line->find(marker) + marker.size());
    return started;
}

class SessionLifetimeTest : public testing::TestWithParam<bool> {};

TEST_P(SessionLifetimeTest, KilledDriverLeavesNothingRunning)
{
    const bool screenReader = GetParam();
    ProcessSpec spec;
    spec.Program = CA3_A11Y_SESSION;
    spec.Arguments = {"--", "sleep", "120"};
    if (screenReader)
        spec.Arguments.insert(spec.Arguments.begin(), "--screen-reader");
    spec.Pipes = true;
    Process driver(spec);
    const Started started = ReadStarted(driver, screenReader);
    ASSERT_NE(started.Command, 0);
    // The launcher, the accessibility bus and the registry; unshare and
    // Orca; speech-dispatcher, which starts its output module when first
    // asked to speak.
    EXPECT_GE(ProcessGroupMembers(started.Launcher).size(), 3U);
    if (screenReader) {
        EXPECT_GE(ProcessGroupMembers(started.Orca).size(), 2U);
        EXPECT_GE(ProcessGroupMembers(started.Speech).size(), 1U);
    }
    ASSERT_FALSE(Ended(started.Bus));
    ASSERT_FALSE(Ended(started.Command));

    driver.Kill();

    const auto left = [&](int group) { return group == 0 ? 0 : ProcessGroupMembers(group).size(); };
    EXPECT_TRUE(WaitFor(20, std::chrono::milliseconds(20),
                        [&] {
                            return Ended(started.Bus) && Ended(started.Command) &&
                                   left(started.Launcher) == 0 && left(started.Orca) == 0 &&
                                   left(started.Speech) == 0;
                        }))
        << "still there: " << (Ended(started.Bus) ? "" : "the session bus ")
        << (Ended(started.Command) ? "" : "the command ") << left(started.Launcher)
        << " of the launcher's process group, " << left(started.Orca) << " of Orca's, "
        << left(started.Speech) << " of speech-dispatcher's";
    // What is left is files only, which the killed session could not remove.
    std::error_code ignored;
    std::filesystem::remove_all(started.Sockets, ignored);
}

INSTANTIATE_TEST_SUITE_P(Sessions, SessionLifetimeTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithScreenReader") : std::string("Bare");
                         });

} // namespace
