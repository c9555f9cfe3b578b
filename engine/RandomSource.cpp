#include "RandomSource.h"

#include <chrono>

namespace {

constexpr std::uint64_t Multiplier = (std::uint64_t{0x15A} << 32) | 0x4E35;
constexpr std::uint32_t SeedMultiplier = 0x015A4E35;

}  // namespace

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
    RandomState = static_cast<std::uint32_t>(t * SeedMultiplier + 1);
}

std::int32_t RandomBelow(std::int32_t n)
{
    if (n == 0)
        return 0;
    RandomState = RandomState * Multiplier + 1;
    const auto value = static_cast<std::int32_t>((RandomState >> 32) & 0x7FFFFFFF);
    return value % n;
}
