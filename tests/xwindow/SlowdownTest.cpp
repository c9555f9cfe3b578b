// What the drivers that act in the middle of a run rely on: input sent to a
// stopped program, a look at the screen only while the program is stopped,
// and the program left stopped where the look said so, going on at full
// speed once the slowdown ends. A sleeping process stands in for the viewer.

#include "Slowdown.h"
#include "Driver.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace xdriver;

std::unique_ptr<Process> Sleeper()
{
    ProcessSpec spec;
    spec.Program = FindOnPath("sleep");
    spec.Arguments = {"60"};
    return std::make_unique<Process>(spec);
}

// Stopped, or not, as it is after a signal has had the time to take.
bool SettlesStopped(const Process& program, bool stopped)
{
    return WaitFor(5, std::chrono::milliseconds(1), [&] { return Stopped(program.Pid()) == stopped; });
}

TEST(SlowdownTest, InputIsSentWhileTheProgramIsStoppedAndItGoesOnAfterwards)
{
    const auto program = Sleeper();
    bool sent = false;
    SendWhileStopped(*program, [&] {
        EXPECT_TRUE(Stopped(program->Pid()));
        sent = true;
    });
    EXPECT_TRUE(sent);
    EXPECT_TRUE(SettlesStopped(*program, false));
}

TEST(SlowdownTest, TheScreenIsReadOnlyWithTheProgramStoppedWhichStaysSoWhereItIsAt)
{
    const auto program = Sleeper();
    int looks = 0;
    {
        Slowdown slowdown(*program);
        const Seen seen = slowdown.StopWhere([&] {
            EXPECT_TRUE(Stopped(program->Pid())) << "a look with the program running, at look " << looks;
            return ++looks < 5 ? Seen::Before : Seen::At;
        });
        EXPECT_EQ(seen, Seen::At);
        EXPECT_EQ(looks, 6) << "At is taken once it holds a second time";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(Stopped(program->Pid())) << "not left stopped where the look said so";
    }
    EXPECT_TRUE(SettlesStopped(*program, false)) << "not at full speed once the slowdown is over";
}

TEST(SlowdownTest, ARunOverBeforeTheStopIsMadeAgainAFewTimesOnly)
{
    struct Case {
        std::vector<Seen> Stops; // what each run's stop sees
        int Runs;                // the runs made, or 0 for a Failure
        std::string Told;
    };
    const std::vector<Case> cases{
        {{Seen::At}, 1, ""},
        {{Seen::Over, Seen::Over, Seen::At}, 3, ""},
        {{Seen::Before}, 0, "never"},
        {std::vector<Seen>(RunAttempts, Seen::Over), 0,
         "over, in each of " + std::to_string(RunAttempts) + " runs"},
    };
    for (const Case& entry : cases) {
        int made = 0;
        const auto attempt = [&](int run) {
            EXPECT_EQ(run, made + 1);
            return entry.Stops.at(static_cast<std::size_t>(made++));
        };
        if (entry.Runs > 0) {
            EXPECT_EQ(StopInSomeRun(attempt, "never", "over"), entry.Runs);
        } else {
            try {
                StopInSomeRun(attempt, "never", "over");
                ADD_FAILURE() << "no failure after " << made << " runs";
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.what(), entry.Told);
            }
        }
        EXPECT_EQ(made, entry.Runs > 0 ? entry.Runs : static_cast<int>(entry.Stops.size()));
    }
}

} // namespace
