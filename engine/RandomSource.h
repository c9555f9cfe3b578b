#pragma once

#include <cstdint>

// The one random generator of the process: a 64-bit linear congruential
// generator, reseeded from the time of day at the start of every run.

using TimeOfDayClock = std::int32_t (*)(); // milliseconds since midnight, UTC

extern std::uint64_t RandomState;
extern TimeOfDayClock ReadTimeOfDay; // replaceable, so that a run can be replayed

std::int32_t MillisecondsSinceMidnightUtc();

void SeedFromClock();

// A value in 0..n-1, from one step of the generator; 0 without a step for n = 0.
inline std::int32_t RandomBelow(std::int32_t n)
{
    if (n == 0)
        return 0;
    constexpr std::uint64_t Multiplier = (std::uint64_t{0x15A} << 32) | 0x4E35;
    RandomState = RandomState * Multiplier + 1;
    const auto value = static_cast<std::int32_t>((RandomState >> 32) & 0x7FFFFFFF);
    return value % n;
}
