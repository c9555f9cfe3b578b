// The clock of the lifecycle variant of ca3. Linked into the real entry point,
// it replaces ReadTimeOfDay before main runs, as CA3_TEST_CLOCK says:
//
//   fixed HH:MM:SS.mmm        every reading is that time of day
//   held HH:MM:SS.mmm FILE    every reading waits until FILE exists, then is
//                             that time: the run stays in its reset meanwhile
//   throw                     every reading throws Exception, so the run fails
//                             and the error box opens
//
// Unset or empty, the real clock stays. Every reading is told on stdout with
// the depth of the run that asked for it, so that a test can see how many
// runs started, whether they nested, and when a reading is being held.

#include "Exception.h"
#include "RandomSource.h"
#include "RunSequence.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

namespace {

enum class TClockMode { Fixed, Held, Throw };

TClockMode Mode = TClockMode::Fixed;
std::int32_t Reading = 0;
std::string GateFile;

// A held reading is released at the latest after this long, so that a test
// that has gone away cannot keep the program in its reset for ever.
constexpr auto LongestHold = std::chrono::seconds(60);

void Tell(const std::string& line)
{
    std::printf("clock: %s\n", line.c_str());
    std::fflush(stdout);
}

[[noreturn]] void Refuse(const std::string& setting)
{
    std::fprintf(stderr, "CA3_TEST_CLOCK: cannot use \"%s\"\n", setting.c_str());
    std::exit(2); // NOLINT(concurrency-mt-unsafe): before main, on the only thread
}

// HH:MM:SS.mmm as milliseconds since midnight, or -1.
std::int32_t ParseTimeOfDay(const std::string& text)
{
    int hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%2d:%2d:%2d.%3d%c", &hours, &minutes, &seconds, &milliseconds, &end) !=
            4 ||
        hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 ||
        milliseconds < 0)
        return -1;
    return ((hours * 60 + minutes) * 60 + seconds) * 1000 + milliseconds;
}

std::int32_t ReadTestClock()
{
    const std::string depth = "run depth " + std::to_string(RunDepth);
    switch (Mode) {
    case TClockMode::Fixed:
        Tell("read at " + depth);
        break;
    case TClockMode::Held: {
        Tell("held at " + depth);
        const auto deadline = std::chrono::steady_clock::now() + LongestHold;
        while (!std::filesystem::exists(GateFile) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Tell("released at " + depth);
        break;
    }
    case TClockMode::Throw:
        Tell("fails at " + depth);
        throw Exception("The clock of the lifecycle test cannot be read.");
    }
    return Reading;
}

class TTestClockSetup {
public:
    // Before main: whatever goes wrong here ends the process.
    TTestClockSetup() noexcept
    {
        const char* variable = std::getenv("CA3_TEST_CLOCK"); // NOLINT(concurrency-mt-unsafe): as above
        if (variable == nullptr || *variable == '\0')
            return;
        const std::string setting = variable;
        std::istringstream words(setting);
        std::string mode, time, rest;
        words >> mode >> time;
        if (mode == "throw" && time.empty()) {
            Mode = TClockMode::Throw;
        } else if (mode == "fixed" || mode == "held") {
            Reading = ParseTimeOfDay(time);
            if (Reading < 0)
                Refuse(setting);
            if (mode == "held") {
                Mode = TClockMode::Held;
                words >> GateFile;
                if (GateFile.empty())
                    Refuse(setting);
            }
        } else {
            Refuse(setting);
        }
        if (words >> rest)
            Refuse(setting);
        ReadTimeOfDay = ReadTestClock;
    }
};

const TTestClockSetup TestClockSetup;

} // namespace
