#pragma once

// Programs a driver starts (the X server, the viewer, helpers). Each one is
// told of the driver's death by the kernel (PR_SET_PDEATHSIG) and ends with
// it, however the driver dies, SIGKILL included; the signal is sent when the
// thread that started it ends, so drivers start them from their main thread.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace xdriver {

using Environment = std::vector<std::string>; // NAME=value entries

Environment CurrentEnvironment();
// Sets NAME to value, in place of an earlier entry for it.
void SetVariable(Environment& environment, const std::string& name, const std::string& value);
void UnsetVariable(Environment& environment, const std::string& name);
// The value of NAME, or fallback when it is not set.
std::string Variable(const std::string& name, const std::string& fallback = "");
// Where a program of that name is found on PATH, or empty.
std::string FindOnPath(const std::string& name);
// Whether the process of that id has ended, reaped or not.
bool Ended(pid_t pid);
// Whether it is stopped by a signal (SIGSTOP) and has not been continued.
bool Stopped(pid_t pid);

struct ProcessSpec {
    std::string Program; // a path
    std::vector<std::string> Arguments;
    Environment Variables = CurrentEnvironment();
    std::string Output;        // a file for stdout, or empty to share the driver's
    std::string Errors;        // the same for stderr
    int DeathSignal = SIGKILL; // what it gets when the driver dies
    // It tells a line on descriptor 3 once it is ready (Xvfb its display
    // number, dbus-daemon its address), which ToldLine reads.
    bool TellsOnDescriptor3 = false;
    bool Pipes = false; // its stdin and stdout are pipes to the driver
    // It leads a process group of its own, which the programs it starts
    // join, so that they can be told apart and ended together.
    bool OwnProcessGroup = false;
};

class Process {
public:
    // Throws Failure when the program cannot be started.
    explicit Process(const ProcessSpec& spec);
    ~Process(); // kills it if it still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const { return FPid; }
    // The moment, on steady_clock, just before it executed its program.
    std::chrono::steady_clock::time_point Started() const { return FStarted; }

    bool Running(); // reaps it once it has ended
    // Waits for its end; false when it still runs after the bound.
    bool WaitForEnd(double seconds);
    void Signal(int signal) const;
    void Kill(); // SIGKILL, then reaps it

    // Once it has ended: how, and what it used.
    int ExitCode() const; // -1 when a signal ended it
    std::string Describe() const;
    const rusage& Usage() const { return FUsage; }

    // With ProcessSpec::Pipes: a line to its stdin, a line from its stdout.
    void WriteLine(const std::string& line) const;
    std::optional<std::string> ReadLine(double seconds);
    // With ProcessSpec::TellsOnDescriptor3: the line it tells there; nullopt
    // when it has told none within the bound, or ended first.
    std::optional<std::string> ToldLine(double seconds);

private:
    pid_t FPid = -1;
    bool FEnded = false;
    int FStatus = 0;
    rusage FUsage{};
    std::chrono::steady_clock::time_point FStarted;
    int FInput = -1, FOutput = -1, FTold = -1;
    std::string FPending, FToldPending;
};

} // namespace xdriver
