/*
 * Runs a check and turns the way it ended into an exit code and a line on stdout. RunCases parses
 * the command line and picks one case inside RunDriver, so a bad option, an unknown case and a
 * failing check all arrive as exceptions caught in one place. Tools that wrap a command build it
 * with CommandOf, start it as a Process and hand it to ExitCodeOnceEnded.
 */
#include "Driver.h"

#include "Options.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace xdriver {

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

bool WaitFor(double seconds, std::chrono::milliseconds interval, const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (condition())
            return true;
        // The clock is read after the condition, so a bound of 0 still makes one check, and a
        // condition that comes true during the last sleep still counts.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(interval);
    }
}

void Sleep(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

int RunDriver(const std::string& name, const std::function<void()>& body)
{
    // Skip must be caught first: it is a std::exception too and would otherwise count as a
    // failure.
    try {
        body();
        return Passed;
    } catch (const Skip& skip) {
        Say("SKIP: " + name + ": " + skip.what());
        return Skipped;
    } catch (const std::exception& error) {
        Say("FAIL: " + name + ": " + error.what());
        return Failed;
    }
}

int RunCases(const std::string& driver, int argc, char** argv, const std::vector<Case>& cases)
{
    return RunDriver(driver, [&] {
        const Options options(argc, argv);
        if (options.Has("list")) {
            for (const Case& entry : cases)
                Say(entry.Name);
            return;
        }
        const std::string name = options.Word(0, "the case");
        for (const Case& entry : cases)
            if (entry.Name == name) {
                Say("== " + name);
                entry.Run(options);
                Say("PASS: " + driver + " " + name);
                return;
            }
        throw Failure("no case named " + name + " (--list names them)");
    });
}

std::string Contents(const std::string& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ProcessSpec CommandOf(const Options& options)
{
    ProcessSpec command;
    // Needs at least one word, which the caller has to check.
    command.Program = options.Words().front();
    if (command.Program.find('/') == std::string::npos)
        command.Program = FindOnPath(command.Program);
    command.Arguments.assign(options.Words().begin() + 1, options.Words().end());
    return command;
}

int ExitCodeOnceEnded(Process& command)
{
    while (command.Running())
        Sleep(0.01);
    // ExitCode() is -1 for a command ended by a signal, which becomes 1 here.
    return command.ExitCode() < 0 ? Failed : command.ExitCode();
}

} // namespace xdriver
