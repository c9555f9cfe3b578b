#pragma once

// What every driver of the real window shares: one exit-code convention,
// the two ways a check ends early, waiting for a condition, and telling
// what happens.

#include "Process.h"

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace xdriver {

// The exit codes of every driver, as ctest reads them.
constexpr int Passed = 0;
constexpr int Failed = 1;
constexpr int Skipped = 77; // a tool the check needs is not installed

// A check that failed, or that cannot be made.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A check that cannot run here, for want of a tool.
struct Skip : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A line on stdout, at once.
void Say(const std::string& line);

// Polls until the condition holds; false once the bound has passed.
bool WaitFor(double seconds, std::chrono::milliseconds interval, const std::function<bool()>& condition);
void Sleep(double seconds);

// A file's text; empty when it cannot be read.
std::string Contents(const std::string& file);

// The body of a driver's main: its exit code is Passed when body returns,
// Failed when it throws anything but a Skip, Skipped for a Skip; what was
// thrown is told first.
int RunDriver(const std::string& name, const std::function<void()>& body);

class Options;

// A driver of several cases: `DRIVER --list` names them, one a line, and
// `DRIVER CASE [--name value...]` runs one.
struct Case {
    std::string Name;
    std::function<void(const Options&)> Run;
};
int RunCases(const std::string& driver, int argc, char** argv, const std::vector<Case>& cases);

// What the tools share that run one command in a private server of theirs
// (`TOOL [--option value...] -- COMMAND [ARGUMENTS...]`): the command, its
// program looked up on PATH when it names no folder, in the driver's
// environment; and, once it has run, its exit code as the tool's own
// (Failed when a signal ended it).
ProcessSpec CommandOf(const Options& options);
int ExitCodeOnceEnded(Process& command);

} // namespace xdriver
