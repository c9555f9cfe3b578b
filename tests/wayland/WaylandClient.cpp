/*
 * Starts a program under the compositor and follows it through the compositor's list of events.
 * StartClient builds the command line and environment before it creates the process; the waits
 * then poll the events and pick out the client's by its process id. A wait that fails throws with
 * the logs of both sides.
 */
#include "WaylandClient.h"

#include "Driver.h"

#include <algorithm>
#include <filesystem>

namespace xdriver {

namespace {

constexpr auto EventPoll = std::chrono::milliseconds(10);

} // namespace

std::unique_ptr<Client> StartClient(const Compositor& compositor, const ClientSpec& spec)
{
    auto client = std::make_unique<Client>();
    const std::filesystem::path work = std::filesystem::current_path();
    client->Name = spec.Name;
    client->Output = work / (spec.Name + ".out");
    client->Errors = work / (spec.Name + ".err");
    ProcessSpec process;
    process.Program = spec.Program;
    process.Arguments = spec.Arguments;
    // taskset sets the processor and then executes the program in its own process, so the pid
    // stays that of the client and still matches the compositor's events. The program's own
    // arguments must follow its path.
    if (spec.Processor) {
        process.Program = FindOnPath("taskset");
        if (process.Program.empty())
            throw Failure("taskset is not installed (util-linux)");
        process.Arguments = {"--cpu-list", std::to_string(*spec.Processor), spec.Program};
        process.Arguments.insert(process.Arguments.end(), spec.Arguments.begin(), spec.Arguments.end());
    }
    compositor.Apply(process.Variables);
    SetVariable(process.Variables, "QT_QPA_PLATFORM", "wayland");
    if (spec.Clock)
        spec.Clock->Apply(process.Variables);
    // Qt's Wayland client starts Mesa's EGL, whose DRI driver keeps a buffer
    // to process exit and is unloaded first. Only the whole stack of that
    // allocation names a library still loaded, which the leak suppressions
    // match (tests/lsan.supp); the fast unwinder stops inside the driver.
    std::string asan = Variable("ASAN_OPTIONS");
    asan += (asan.empty() ? "" : ":") + std::string("fast_unwind_on_malloc=0");
    if (!spec.Preload.empty()) {
        // With a frozen clock the library to keep is the clock's, not the one in the driver's own
        // environment. Both must stand in the one variable, joined by a colon: a.so before b.so
        // gives "a.so:b.so".
        const std::string earlier = spec.Clock ? FaketimeLibrary() : Variable("LD_PRELOAD");
        SetVariable(process.Variables, "LD_PRELOAD", spec.Preload + (earlier.empty() ? "" : ":" + earlier));
    }
    // A sanitizer build wants its runtime first; the libraries preloaded (the
    // frozen clock's among them) wrap no function the sanitizers do.
    if (!spec.Preload.empty() || spec.Clock)
        asan += ":verify_asan_link_order=0";
    SetVariable(process.Variables, "ASAN_OPTIONS", asan);
    // Splits at the first equals sign, so a value may hold more of them: "A=b=c" sets A to "b=c".
    // Each entry needs at least one.
    for (const std::string& entry : spec.Extra)
        SetVariable(process.Variables, entry.substr(0, entry.find('=')), entry.substr(entry.find('=') + 1));
    process.Output = client->Output;
    process.Errors = client->Errors;
    client->Program = std::make_unique<Process>(process);
    Say(spec.Name + ": process " + std::to_string(client->Pid()));
    return client;
}

ProbeEvent WaitForMainWindow(const Compositor& compositor, const Client& client, double seconds)
{
    std::optional<ProbeEvent> mapped;
    WaitFor(seconds, EventPoll, [&] {
        for (const ProbeEvent& event : compositor.Events())
            if (event.Kind == ProbeEvent::TKind::Mapped && event.Pid == client.Pid()) {
                // The first match ends the search, so later windows of the same client are not
                // taken for the main one.
                mapped = event;
                return true;
            }
        // The end of either process also stops the wait, as no window can come any more. That is
        // why the result is judged by mapped and not by what WaitFor returns.
        return !client.Program->Running() || !compositor.Running();
    });
    if (!mapped)
        throw Failure("the window of " + client.Name + " never came on the screen (" +
                      client.Program->Describe() + ")\n" + Logs(compositor, client));
    return *mapped;
}

// Each match overwrites the one before, so the result is the last commit in the order of the event
// list.
std::uint64_t LastCommit(const Compositor& compositor, const Client& client)
{
    std::uint64_t last = 0;
    for (const ProbeEvent& event : compositor.Events())
        if (event.Kind == ProbeEvent::TKind::Commit && event.Pid == client.Pid())
            last = event.Time;
    return last;
}

void WaitUntilQuiet(const Compositor& compositor, const Client& client, double quiet, double seconds,
                    std::uint64_t since)
{
    // Seconds to microseconds, the unit of the commit times: 0.5 becomes 500000.
    const auto quietFor = static_cast<std::uint64_t>(quiet * 1e6);
    if (!WaitFor(seconds, EventPoll, [&] {
            // The later of the two times starts the count, so a commit made before since cannot
            // shorten the quiet. Each new commit starts it again.
            return MonotonicMicroseconds() - std::max(LastCommit(compositor, client), since) >= quietFor;
        }))
        throw Failure(client.Name + " was still committing after " + std::to_string(seconds) + " s\n" +
                      Logs(compositor, client));
}

std::string Logs(const Compositor& compositor, const Client& client)
{
    return compositor.Logs() + "--- " + client.Output + ":\n" + Contents(client.Output) + "--- " +
           client.Errors + ":\n" + Contents(client.Errors);
}

} // namespace xdriver
