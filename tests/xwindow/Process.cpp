/*
 * Starts child programs, talks to them through pipes and reaps them, with helpers for
 * environments, PATH and /proc. The constructor forks, and the child reports back over a
 * close-on-exec pipe: first its start time, then an errno if exec fails. The constructor blocks on
 * that pipe, so an object that exists stands for a program that was executed. Running and Kill are
 * where the child is reaped; both set FEnded, on which the signalling, the exit code and the
 * description depend.
 */
#include "Process.h"

#include "Driver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <thread>

extern char** environ;

namespace xdriver {

Environment CurrentEnvironment()
{
    Environment environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back(*entry);
    return environment;
}

void SetVariable(Environment& environment, const std::string& name, const std::string& value)
{
    // The "=" is part of the match, so that setting PATH leaves an entry such as "PATHS=x" alone.
    const std::string prefix = name + "=";
    for (std::string& entry : environment)
        if (entry.rfind(prefix, 0) == 0) {
            entry = prefix + value;
            return;
        }
    environment.push_back(prefix + value);
}

void UnsetVariable(Environment& environment, const std::string& name)
{
    const std::string prefix = name + "=";
    std::erase_if(environment, [&](const std::string& entry) { return entry.rfind(prefix, 0) == 0; });
}

std::string Variable(const std::string& name, const std::string& fallback)
{
    const char* value = std::getenv(name.c_str()); // NOLINT(concurrency-mt-unsafe): one thread
    return value != nullptr ? std::string(value) : fallback;
}

std::string FindOnPath(const std::string& name)
{
    const std::string path = Variable("PATH", "/usr/bin:/bin");
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find(':', start);
        // At the last directory end is npos, and the huge length then makes substr take all that
        // remains.
        const std::string candidate = path.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            return "";
        start = end + 1;
    }
}

namespace {

// The state letter of a process in /proc (R, S, T, Z...), or nullopt when
// there is no such process any more.
std::optional<char> State(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return std::nullopt;
    // For "7 (a) b) S 1" the last ')' is at index 7, so the state is line[9], 'S'. Searching from
    // the front would stop inside the name.
    const std::size_t end = line.rfind(')'); // the state follows the name, which may hold anything
    return end != std::string::npos && end + 2 < line.size() ? line[end + 2] : '?';
}

} // namespace

bool Ended(pid_t pid)
{
    // A zombie keeps its /proc entry until its parent reaps it, so 'Z' counts as ended too.
    const std::optional<char> state = State(pid);
    return !state || *state == 'Z';
}

bool Stopped(pid_t pid)
{
    // An empty optional equals no letter, so a process that is gone is not stopped.
    return State(pid) == 'T';
}

namespace {

// The array execve expects, ended by a null pointer. The pointers borrow from the strings, which
// must outlive it unchanged. It is built before the fork because allocating memory is not
// async-signal-safe.
std::vector<char*> Pointers(const std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (const std::string& text : strings)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

void MakePipe(int ends[2])
{
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw Failure(std::string("pipe: ") + std::strerror(errno));
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(const ProcessSpec& spec, char** arguments, char** variables, pid_t parent,
                            int report, int input, int output, int told)
{
    // The death signal covers only a parent that dies after prctl. One that died earlier shows as
    // a changed parent id, since the child has been handed to another process by then.
    if (prctl(PR_SET_PDEATHSIG, spec.DeathSignal) != 0 || getppid() != parent)
        _exit(127); // the driver is already gone
    if (spec.OwnProcessGroup)
        setpgid(0, 0);
    // The pipe may have been given number 3 itself, and the dup2 onto 3 below would then close it.
    // The copy stays close-on-exec, so a successful exec closes it and the parent reads end of
    // file.
    report = fcntl(report, F_DUPFD_CLOEXEC, 10); // clear of the descriptors given below
    if (input >= 0)
        dup2(input, STDIN_FILENO);
    if (output >= 0)
        dup2(output, STDOUT_FILENO);
    if (!spec.Output.empty()) {
        const int file = open(spec.Output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (file >= 0)
            dup2(file, STDOUT_FILENO);
    }
    if (!spec.Errors.empty()) {
        const int file = open(spec.Errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (file >= 0)
            dup2(file, STDERR_FILENO);
    }
    // When the pipe's end already is descriptor 3, dup2(3, 3) would do nothing and leave
    // close-on-exec set, so the flag is cleared directly.
    if (told == 3)
        fcntl(3, F_SETFD, 0);
    else if (told >= 0)
        dup2(told, 3); // dup2 leaves close-on-exec off
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (write(report, &now, sizeof now) != static_cast<ssize_t>(sizeof now))
        _exit(127);
    execve(spec.Program.c_str(), arguments, variables);
    // Saved first, as the write below may change errno.
    const int error = errno;
    if (write(report, &error, sizeof error) != static_cast<ssize_t>(sizeof error))
        _exit(127);
    _exit(127);
}

// A line from a descriptor, with what came after the last one kept in pending.
std::optional<std::string> ReadLineFrom(int descriptor, std::string& pending, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // Text kept from an earlier read is searched before the time is checked. Reading "5\nab"
        // returns "5" and keeps "ab" for the next call.
        const std::size_t end = pending.find('\n');
        if (end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (descriptor < 0 || left.count() <= 0)
            return std::nullopt;
        pollfd readable{descriptor, POLLIN, 0};
        // A timeout or an interrupting signal goes round again, where the time left is worked out
        // anew.
        if (poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t count = read(descriptor, buffer, sizeof buffer);
        // At end of file an unfinished line is not returned; it stays in pending.
        if (count <= 0)
            return std::nullopt;
        pending.append(buffer, static_cast<std::size_t>(count));
    }
}

} // namespace

Process::Process(const ProcessSpec& spec)
{
    // By convention the first argument is the program itself.
    std::vector<std::string> argumentTexts{spec.Program};
    argumentTexts.insert(argumentTexts.end(), spec.Arguments.begin(), spec.Arguments.end());
    std::vector<char*> arguments = Pointers(argumentTexts);
    std::vector<char*> variables = Pointers(spec.Variables);

    int report[2];
    MakePipe(report);
    int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1};
    if (spec.Pipes) {
        MakePipe(toChild);
        MakePipe(fromChild);
    }
    int told[2] = {-1, -1};
    if (spec.TellsOnDescriptor3)
        MakePipe(told);
    // Taken before the fork, so that the child can tell whether its parent is still the same.
    const pid_t parent = getpid();
    FPid = fork();
    if (FPid < 0)
        throw Failure(std::string("fork: ") + std::strerror(errno));
    if (FPid == 0)
        ExecChild(spec, arguments.data(), variables.data(), parent, report[1], toChild[0], fromChild[1],
                  told[1]);

    // The parent must drop its own copy of the write end, or the second read below would never
    // meet end of file after a successful exec.
    close(report[1]);
    if (spec.Pipes) {
        close(toChild[0]);
        close(fromChild[1]);
        FInput = toChild[1];
        FOutput = fromChild[0];
    }
    if (spec.TellsOnDescriptor3) {
        close(told[1]);
        FTold = told[0];
    }
    timespec started{};
    int error = 0;
    // A time and then end of file means the program runs; a time and then an errno means exec
    // failed; no full time means the child gave up earlier.
    const bool reported = read(report[0], &started, sizeof started) == static_cast<ssize_t>(sizeof started);
    const bool failed =
        reported && read(report[0], &error, sizeof error) == static_cast<ssize_t>(sizeof error);
    close(report[0]);
    if (!reported || failed) {
        // A constructor that throws runs no destructor for its object, so the child is reaped
        // here.
        Kill();
        throw Failure("cannot start " + spec.Program +
                      (failed ? ": " + std::string(std::strerror(error)) : ""));
    }
    // steady_clock is CLOCK_MONOTONIC on Linux.
    FStarted =
        std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::seconds(started.tv_sec) + std::chrono::nanoseconds(started.tv_nsec)));
}

Process::~Process()
{
    if (FInput >= 0)
        close(FInput);
    if (FOutput >= 0)
        close(FOutput);
    if (FTold >= 0)
        close(FTold);
    Kill();
}

bool Process::Running()
{
    if (FEnded || FPid <= 0)
        return false;
    // With WNOHANG this returns 0 while the child runs. It gives the child's id just once, when it
    // reaps it and fills in the status and usage, so FEnded must remember that.
    if (wait4(FPid, &FStatus, WNOHANG, &FUsage) == FPid)
        FEnded = true;
    return !FEnded;
}

bool Process::WaitForEnd(double seconds)
{
    return WaitFor(seconds, std::chrono::milliseconds(1), [this] { return !Running(); });
}

void Process::Signal(int signal) const
{
    // An ended child keeps its id until it is reaped. After that the id may pass to another
    // process, hence the check of FEnded.
    if (!FEnded && FPid > 0)
        kill(FPid, signal);
}

void Process::Kill()
{
    // Running reaps a child that has already ended, which keeps its real status. Otherwise the
    // wait below blocks until SIGKILL has taken effect, which it also does on a stopped process.
    if (Running()) {
        kill(FPid, SIGKILL);
        if (wait4(FPid, &FStatus, 0, &FUsage) == FPid)
            FEnded = true;
    }
}

int Process::ExitCode() const
{
    // Also -1 until Running, WaitForEnd or Kill has noticed the end. An exit with 3 gives 3, a
    // death by SIGKILL -1.
    return FEnded && WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : -1;
}

std::string Process::Describe() const
{
    if (!FEnded)
        return "still running";
    if (WIFEXITED(FStatus))
        return "exit code " + std::to_string(WEXITSTATUS(FStatus));
    if (WIFSIGNALED(FStatus))
        return std::string("signal ") + std::to_string(WTERMSIG(FStatus)) + " (" +
               strsignal(WTERMSIG(FStatus)) + ")";
    return "status " + std::to_string(FStatus);
}

void Process::WriteLine(const std::string& line) const
{
    const std::string text = line + "\n";
    // A partial write counts as a failure too.
    if (FInput < 0 || write(FInput, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw Failure("cannot write to process " + std::to_string(FPid));
}

std::optional<std::string> Process::ReadLine(double seconds)
{
    return ReadLineFrom(FOutput, FPending, seconds);
}

std::optional<std::string> Process::ToldLine(double seconds)
{
    // This stream has a pending buffer of its own, so its text never mixes with stdout's.
    return ReadLineFrom(FTold, FToldPending, seconds);
}

} // namespace xdriver
