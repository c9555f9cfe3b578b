/*
 * Seeds the shared generator from a replaceable clock; equal readings give equal random sequences.
 */
#include "RandomSource.h"

#include <chrono>

namespace {

constexpr std::uint32_t SeedMultiplier = 0x015A4E35;

} // namespace

std::uint64_t RandomState = 0;
TimeOfDayClock ReadTimeOfDay = MillisecondsSinceMidnightUtc;

std::int32_t MillisecondsSinceMidnightUtc()
{
    using namespace std::chrono;
    const auto now = floor<milliseconds>(system_clock::now());
    return static_cast<std::int32_t>((now - floor<days>(now)).count());
}

void SeedFromClock()
{
    const auto t = static_cast<std::uint32_t>(ReadTimeOfDay());
    // Arithmetic wraps at 32 bits, so the state's upper half starts at zero.
    RandomState = static_cast<std::uint32_t>(t * SeedMultiplier + 1);
}
