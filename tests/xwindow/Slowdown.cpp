#include "Slowdown.h"

#include "Driver.h"

#include <chrono>
#include <csignal>

namespace xdriver {

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr microseconds Cycle{20000}; // a slice and the stop after it
// The second look once a stop has shown the point: what the program sent
// just before it stopped may still have been on its way through the X
// server at the first.
constexpr milliseconds SecondLook{20};
constexpr double StopBound = 10; // seconds for SIGSTOP to take

} // namespace

Slowdown::Slowdown(const Process& program, microseconds slice)
    : FPid(program.Pid()), FSlice(slice), FThread([this] { Loop(); })
{
}

Slowdown::~Slowdown()
{
    End();
    kill(FPid, SIGCONT);
}

void Slowdown::Resume()
{
    End();
    FDone = false;
    FThread = std::thread([this] { Loop(); });
}

Seen Slowdown::StopWhere(const std::function<Seen()>& seen, double seconds)
{
    End();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        Stop();
        std::this_thread::sleep_for(Cycle - FineSlice);
        Seen now = seen();
        if (now == Seen::At) {
            std::this_thread::sleep_for(SecondLook);
            now = seen();
            if (now == Seen::At)
                return now;
        }
        if (now == Seen::Over || std::chrono::steady_clock::now() >= deadline) {
            Resume();
            return now;
        }
        kill(FPid, SIGCONT);
        std::this_thread::sleep_for(FineSlice);
    }
}

void Slowdown::Stop() const
{
    kill(FPid, SIGSTOP);
    if (!WaitFor(StopBound, milliseconds(1), [&] { return Stopped(FPid) || Ended(FPid); }))
        throw Failure("the program did not stop on SIGSTOP");
    if (Ended(FPid))
        throw Failure("the program ended while it was slowed down");
}

void Slowdown::End()
{
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FDone = true;
    }
    FWake.notify_all();
    if (FThread.joinable())
        FThread.join();
}

void Slowdown::Loop()
{
    std::unique_lock<std::mutex> lock(FMutex);
    const auto done = [this] { return FDone; };
    while (!FDone) {
        kill(FPid, SIGSTOP);
        if (FWake.wait_for(lock, Cycle - FSlice, done))
            break;
        kill(FPid, SIGCONT);
        FWake.wait_for(lock, FSlice, done);
    }
}

void SendWhileStopped(const Process& program, const std::function<void()>& send)
{
    kill(program.Pid(), SIGSTOP);
    if (!WaitFor(StopBound, milliseconds(1),
                 [&] { return Stopped(program.Pid()) || Ended(program.Pid()); }) ||
        Ended(program.Pid()))
        throw Failure("the program did not stop on SIGSTOP");
    try {
        send();
    } catch (...) {
        kill(program.Pid(), SIGCONT);
        throw;
    }
    kill(program.Pid(), SIGCONT);
}

int StopInSomeRun(const std::function<Seen(int run)>& attempt, const std::string& never,
                  const std::string& over)
{
    for (int run = 1;; ++run) {
        const Seen seen = attempt(run);
        if (seen == Seen::At)
            return run;
        if (seen == Seen::Before)
            throw Failure(never);
        if (run == RunAttempts)
            throw Failure(over + ", in each of " + std::to_string(RunAttempts) + " runs");
        Say(over + ": another run (" + std::to_string(run + 1) + " of at most " +
            std::to_string(RunAttempts) + ")");
        // A little longer before each, so that a busy spell of the machine,
        // which made the stops late, can pass.
        Sleep(0.1 * run);
    }
}

} // namespace xdriver
