#pragma once

// A program's clock frozen at one instant of a UTC day, by preloading
// libfaketime into it.

#include "Process.h"

#include <cstdint>
#include <string>

namespace xdriver {

class FrozenClock {
public:
    // "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DD HH:MM:SS.mmm"; throws Failure otherwise.
    explicit FrozenClock(const std::string& instant);

    const std::string& Instant() const { return FInstant; }
    std::string TimeOfDay() const { return FInstant.substr(11); }
    std::int32_t MillisecondsSinceMidnight() const { return FMilliseconds; }

    // Freezes the clock of a program started with these variables. Throws
    // Skip when libfaketime is not installed.
    void Apply(Environment& environment) const;

private:
    std::string FInstant;
    std::int32_t FMilliseconds = 0;
};

// Where libfaketime is, looked for once; throws Skip when it is not installed.
const std::string& FaketimeLibrary();

} // namespace xdriver
