#pragma once

#include <cstdint>

// The one random generator of the process: a 64-bit linear congruential
// generator, reseeded from the time of day at the start of every run.

using TimeOfDayClock = std::int32_t (*)();  // milliseconds since midnight, UTC

extern std::uint64_t RandomState;
extern TimeOfDayClock ReadTimeOfDay;  // replaceable, so that a run can be replayed

std::int32_t MillisecondsSinceMidnightUtc();

void SeedFromClock();
std::int32_t RandomBelow(std::int32_t n);
