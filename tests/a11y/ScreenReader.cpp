#include "ScreenReader.h"

#include "Driver.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace xdriver {

namespace {

using SystemClock = std::chrono::system_clock;

constexpr double StartBound = 60; // seconds; Orca takes a few on a busy machine
constexpr double StopGrace = 3;   // seconds Orca is given to end on SIGTERM, which it may ignore
constexpr const char* DummyModule = "/usr/lib/speech-dispatcher-modules/sd_dummy";
constexpr const char* LibaoPlugin = "/usr/lib/x86_64-linux-gnu/speech-dispatcher/spd_libao.so";

std::string Required(const std::string& program, const std::string& package)
{
    const std::string found = program.find('/') == std::string::npos ? FindOnPath(program) : program;
    if (found.empty() || access(found.c_str(), R_OK) != 0)
        throw Skip(program + " is not installed: the screen reader's tests need " + package +
                   " (scripts/install-deps installs it)");
    return found;
}

void Write(const std::string& file, const std::string& text)
{
    std::ofstream out(file);
    out << text;
    if (!out)
        throw Failure("cannot write " + file);
}

// Ends a process group that Orca or speech-dispatcher leads: SIGTERM, then
// SIGKILL to whatever of it is left after the grace period.
void EndGroup(std::unique_ptr<Process>& leader, double grace) noexcept
{
    if (leader == nullptr)
        return;
    const pid_t group = leader->Pid();
    kill(-group, SIGTERM);
    if (!WaitFor(grace, std::chrono::milliseconds(20), [&] { return ProcessGroupMembers(group).empty(); }))
        kill(-group, SIGKILL);
    leader->WaitForEnd(5);
    leader.reset();
}

// "HH:MM:SS.ffffff - SPEECH OUTPUT: 'text'" and then the voice Orca spoke it
// in, a dictionary or a list of them, perhaps after " voice=NAME". Orca
// writes the time of day of its own clock, in UTC here.
const std::regex& SpeechLine()
{
    static const std::regex line(
        R"(^(\d\d):(\d\d):(\d\d)\.(\d{6}) - SPEECH OUTPUT: '(.*)'(?: voice=\w+)? ?[\[{].*$)");
    return line;
}

// Orca's customizations: its debug log opened, with everything Orca logs at
// the level of its speech output, or its speech output alone with the few
// lines of its start and end ("ORCA: ..."). Everything costs Orca time: for
// each event it asks the application a dozen things about the event's
// source, only to log them.
std::string Customizations(const std::string& debugLog, ScreenReaderLog log)
{
    std::string text = "# Written by the tests' screen reader driver: what Orca speaks goes to\n"
                       "# its debug log, as SPEECH OUTPUT lines with the time of day.\n"
                       "import orca.debug\n"
                       "orca.debug.debugFile = open(r'" +
                       debugLog + "', 'w', buffering=1)\n";
    if (log == ScreenReaderLog::Everything)
        return text + "orca.debug.debugLevel = orca.debug.LEVEL_INFO\n";
    return text + "orca.debug.debugLevel = orca.debug.LEVEL_SEVERE\n"
                  "_println = orca.debug.println\n"
                  "def _speech_output_too(level, text='', timestamp=False):\n"
                  "    if text.startswith(('SPEECH OUTPUT:', 'ORCA: ')):\n"
                  "        level, timestamp = orca.debug.LEVEL_SEVERE, True\n"
                  "    _println(level, text, timestamp)\n"
                  "orca.debug.println = _speech_output_too\n";
}

SystemClock::time_point AtTimeOfDay(int hours, int minutes, int seconds, int microseconds)
{
    using namespace std::chrono;
    const SystemClock::time_point now = SystemClock::now();
    const auto day = floor<days>(now);
    auto at = day + hours * 1h + minutes * 1min + seconds * 1s + microseconds * 1us;
    if (at > now + 1h) // written just before midnight, read just after
        at -= days(1);
    return time_point_cast<SystemClock::duration>(at);
}

} // namespace

ScreenReader::ScreenReader(const AccessibilityStack& stack, ScreenReaderLog log, const std::string& folder)
    : FFolder(std::filesystem::absolute(folder) / "screen-reader"), FDebugLog(FFolder + "/orca-debug.log")
{
    const std::string orca = Required("orca", "orca");
    const std::string dispatcher = Required("speech-dispatcher", "speech-dispatcher");
    Required(DummyModule, "speech-dispatcher");
    Required(LibaoPlugin, "speech-dispatcher-audio-plugins");
    const std::string unshare = Required("unshare", "util-linux");

    const std::string home = FFolder + "/home";
    const std::string preferences = FFolder + "/orca";
    const std::string configuration = FFolder + "/speech-dispatcher";
    const std::string runtime = stack.SocketFolder() + "/screen-reader";
    // A user who has set nothing, each time; and no debug log of an earlier
    // start, which would be read as this one's until Orca opens it anew.
    std::filesystem::remove_all(FFolder);
    for (const std::string& made : {home, preferences, configuration, runtime})
        std::filesystem::create_directories(made);
    chmod(runtime.c_str(), 0700);
    const std::string socket = stack.SocketFolder() + "/speechd.sock";

    Environment environment = CurrentEnvironment();
    stack.Apply(environment);
    SetVariable(environment, "HOME", home);
    SetVariable(environment, "XDG_CONFIG_HOME", home + "/.config");
    SetVariable(environment, "XDG_DATA_HOME", home + "/.local/share");
    SetVariable(environment, "XDG_CACHE_HOME", home + "/.cache");
    SetVariable(environment, "XDG_RUNTIME_DIR", runtime);
    SetVariable(environment, "GSETTINGS_BACKEND", "memory"); // no dconf on a private bus
    SetVariable(environment, "TZ", "UTC");                   // the debug log's times
    SetVariable(environment, "SPEECHD_ADDRESS", "unix_socket:" + socket);
    UnsetVariable(environment, "SPEECHD_HOST");
    UnsetVariable(environment, "SPEECHD_PORT");

    try {
        // 1. speech-dispatcher, opening its sound output only if its
        //    configuration names the dummy module and libao, which plays into
        //    the null driver of the user's ~/.libao.
        Write(home + "/.libao", "default_driver=null\n");
        Write(configuration + "/speechd.conf", "AddModule \"dummy\" \"sd_dummy\" \"\"\n"
                                               "DefaultModule dummy\n"
                                               "AudioOutputMethod \"libao\"\n"
                                               "LogLevel 3\n");
        ProcessSpec speech;
        speech.Program = dispatcher;
        speech.Arguments = {"--run-single", "--timeout",     "0",    "--communication-method",
                            "unix_socket",  "--socket-path", socket, "--config-dir",
                            configuration,  "--log-dir",     FFolder};
        speech.Variables = environment;
        speech.Output = FFolder + "/speech-dispatcher.log";
        speech.Errors = speech.Output;
        speech.DeathSignal = SIGTERM;
        speech.OwnProcessGroup = true; // with its output module
        FSpeechDispatcher = std::make_unique<Process>(speech);
        if (!WaitFor(StartBound, std::chrono::milliseconds(20), [&] {
                if (!FSpeechDispatcher->Running())
                    throw Failure("speech-dispatcher ended (" + FSpeechDispatcher->Describe() +
                                  "): " + Contents(speech.Output));
                return std::filesystem::exists(socket);
            }))
            throw Failure("speech-dispatcher made no socket: " + Contents(speech.Output));

        // 2. Orca, its debug log opened by its customizations.
        Write(preferences + "/orca-customizations.py", Customizations(FDebugLog, log));
        ProcessSpec reader;
        reader.Program = unshare;
        reader.Arguments = {"--pid", "--fork", "--mount-proc", "--kill-child=SIGKILL"};
        if (geteuid() != 0)
            reader.Arguments.insert(reader.Arguments.begin(), "--map-current-user");
        reader.Arguments.insert(reader.Arguments.end(), {orca, "-u", preferences});
        reader.Variables = environment;
        reader.Output = FFolder + "/orca.log";
        reader.Errors = reader.Output;
        reader.OwnProcessGroup = true; // with Orca and what it starts
        FOrca = std::make_unique<Process>(reader);
        if (!WaitFor(StartBound, std::chrono::milliseconds(50), [&] {
                if (!FOrca->Running())
                    throw Failure("Orca ended (" + FOrca->Describe() + "): " + Contents(reader.Output));
                return Contents(FDebugLog).find("ORCA: Starting ATSPI registry.") != std::string::npos;
            }))
            throw Failure("Orca did not start its event loop within " + std::to_string(StartBound) +
                          " s; see " + FDebugLog + " and " + reader.Output);
    } catch (...) {
        Stop();
        throw;
    }
}

ScreenReader::~ScreenReader()
{
    Stop();
}

void ScreenReader::Stop() noexcept
{
    EndGroup(FOrca, StopGrace);
    EndGroup(FSpeechDispatcher, StopGrace);
}

void ScreenReader::Read()
{
    std::ifstream log(FDebugLog, std::ios::binary);
    if (!log)
        return;
    log.seekg(static_cast<std::streamoff>(FRead));
    std::ostringstream added;
    added << log.rdbuf();
    const std::string text = added.str();
    FRead += text.size();
    FPartial += text;
    std::size_t start = 0;
    for (std::size_t end = FPartial.find('\n'); end != std::string::npos;
         start = end + 1, end = FPartial.find('\n', start)) {
        const std::string line = FPartial.substr(start, end - start);
        std::smatch match;
        if (line.find("SPEECH OUTPUT: '") == std::string::npos ||
            !std::regex_match(line, match, SpeechLine()))
            continue;
        std::string spoken = match[5].str();
        while (!spoken.empty() && spoken.back() == ' ')
            spoken.pop_back();
        FSpeech.push_back({AtTimeOfDay(std::stoi(match[1].str()), std::stoi(match[2].str()),
                                       std::stoi(match[3].str()), std::stoi(match[4].str())),
                           spoken});
    }
    FPartial.erase(0, start);
}

const std::vector<Utterance>& ScreenReader::Speech()
{
    Read();
    return FSpeech;
}

std::vector<Utterance> ScreenReader::SpeechAfter(std::size_t from, double quiet, double seconds)
{
    const auto quietFor =
        std::chrono::duration_cast<SystemClock::duration>(std::chrono::duration<double>(quiet));
    const SystemClock::time_point asked = SystemClock::now();
    if (!WaitFor(seconds, std::chrono::milliseconds(20), [&] {
            Read();
            const SystemClock::time_point last = FSpeech.empty() ? asked : std::max(asked, FSpeech.back().At);
            return SystemClock::now() - last >= quietFor;
        }))
        throw Failure(
            "Orca was still speaking after " + std::to_string(seconds) + " s:\n" +
            Transcript({FSpeech.begin() + static_cast<std::ptrdiff_t>(std::min(from, FSpeech.size())),
                        FSpeech.end()},
                       asked));
    return {FSpeech.begin() + static_cast<std::ptrdiff_t>(std::min(from, FSpeech.size())), FSpeech.end()};
}

std::string Transcript(const std::vector<Utterance>& speech, std::chrono::system_clock::time_point since)
{
    std::string text;
    for (const Utterance& utterance : speech) {
        char at[32];
        std::snprintf(at, sizeof at, "%+8.3f s  ",
                      std::chrono::duration<double>(utterance.At - since).count());
        text += at + ("\"" + utterance.Text + "\"\n");
    }
    return text;
}

} // namespace xdriver
