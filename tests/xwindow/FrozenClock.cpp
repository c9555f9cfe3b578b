#include "FrozenClock.h"

#include "Driver.h"

#include <unistd.h>

#include <cstdio>
#include <glob.h>

namespace xdriver {

FrozenClock::FrozenClock(const std::string& instant) : FInstant(instant)
{
    int year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
    char dot = 0;
    const int fields = std::sscanf(instant.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c%3d", &year, &month, &day,
                                   &hours, &minutes, &seconds, &dot, &milliseconds);
    const bool wellFormed =
        (instant.size() == 19 && fields == 6) || (instant.size() == 23 && fields == 8 && dot == '.');
    if (!wellFormed || hours > 23 || minutes > 59 || seconds > 59)
        throw Failure("not an instant: \"" + instant + "\"");
    FMilliseconds = ((hours * 60 + minutes) * 60 + seconds) * 1000 + milliseconds;
}

void FrozenClock::Apply(Environment& environment) const
{
    // An absolute FAKETIME freezes the clock at that time; the monotonic
    // clock is left alone so that the toolkit's timers still run. The
    // library is preloaded by hand: the faketime command keeps a semaphore
    // named after its process id, which a killed run leaves behind for a
    // later process of the same id to trip over.
    SetVariable(environment, "LD_PRELOAD", FaketimeLibrary());
    SetVariable(environment, "FAKETIME", FInstant);
    SetVariable(environment, "FAKETIME_DONT_FAKE_MONOTONIC", "1");
    SetVariable(environment, "TZ", "UTC");
    // Faked file times take a lock that a sanitizer's leak check at exit
    // cannot take from its own thread: with them, a leak ends the program
    // with "The futex facility returned an unexpected error code" instead
    // of a report. The viewer needs no faked file times.
    SetVariable(environment, "NO_FAKE_STAT", "1");
    // Loaded before a sanitizer's runtime, which then must not insist on
    // coming first.
    const std::string asan = Variable("ASAN_OPTIONS");
    SetVariable(environment, "ASAN_OPTIONS", (asan.empty() ? "" : asan + ":") + "verify_asan_link_order=0");
}

const std::string& FaketimeLibrary()
{
    static const std::string found = [] {
        for (const char* pattern :
             {"/usr/lib/*/faketime/libfaketime.so.1", "/usr/lib/faketime/libfaketime.so.1",
              "/usr/local/lib/faketime/libfaketime.so.1"}) {
            glob_t matches{};
            std::string first;
            if (glob(pattern, 0, nullptr, &matches) == 0 && matches.gl_pathc > 0)
                first = matches.gl_pathv[0];
            globfree(&matches);
            if (!first.empty())
                return first;
        }
        return std::string();
    }();
    if (found.empty())
        throw Skip("libfaketime is not installed (scripts/install-deps installs faketime)");
    return found;
}

} // namespace xdriver
