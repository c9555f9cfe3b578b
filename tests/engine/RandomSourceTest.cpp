/*
 * Checks the engine's random generator and its clock seeding against hand-worked values and the
 * 128-bit model. A test fixes the clock or sets RandomState directly, then advances engine and
 * model in step, comparing both the returned value and the full 64-bit state. Comparing the state
 * matters because a small bound hides most of a draw. The last test leaves the fixture aside and
 * compares the default clock with system time.
 */
#include "EngineTestSupport.h"

#include <climits>
#include <ctime>
#include <vector>

namespace enginetest {
namespace {

using RandomSourceTest = EngineTest;

// The draws follow from the seed: midnight gives state 1, which advances to 0x15A00004E36, and its
// upper word 0x15A is the first draw, 346.
struct SeedCase {
    std::int32_t ms;
    std::uint64_t seed;
    std::int32_t firstDraws[6]; // raw draw values (top bit cleared)
};

// Worked out by hand from the generator definition.
constexpr SeedCase SeedCases[] = {
    {Midnight, 0x1, {346, 13854878, 1621890440, 816282396, 1778554774, 821126358}},
    {Noon, 0x8C7C8601, {1615677509, 1793949513, 1298357537, 1279677729, 1407042825, 785896998}},
    {LastMillisecond, 0x179EBDCC, {1821150447, 366990334, 600969403, 790024537, 1000493237, 420929791}},
};

TEST_F(RandomSourceTest, SeedFromClockSetsLowWordOnly)
{
    for (const auto& c : SeedCases) {
        SCOPED_TRACE(c.ms);
        FixedTime = c.ms;
        // Starts with all bits set, so that upper bits left over from the old state would show in
        // the comparison.
        RandomState = ~std::uint64_t{0};
        SeedFromClock();
        EXPECT_EQ(RandomState, c.seed);
        EXPECT_EQ(RandomState, SeedFor(c.ms));
    }
}

TEST_F(RandomSourceTest, FirstDrawsAfterEachSeedMatchWorkedValues)
{
    for (const auto& c : SeedCases) {
        SCOPED_TRACE(c.ms);
        FixedTime = c.ms;
        SeedFromClock();
        std::uint64_t model = SeedFor(c.ms);
        for (const std::int32_t expected : c.firstDraws) {
            // value % INT32_MAX is the value itself for every value below 2^31 - 1
            EXPECT_EQ(RandomBelow(INT32_MAX), expected);
            model = NextGeneratorState(model);
            EXPECT_EQ(RandomState, model);
        }
    }
}

TEST_F(RandomSourceTest, DrawIsReducedModuloN)
{
    const std::int32_t bounds[] = {1, 2, 3, 30, 500, 1'000'003, INT32_MAX};
    for (const std::int32_t n : bounds) {
        SCOPED_TRACE(n);
        // Reseeding for each bound puts engine and model back at the same starting point.
        FixedTime = Noon;
        SeedFromClock();
        std::uint64_t model = SeedFor(Noon);
        for (int k = 0; k < 50; ++k) {
            model = NextGeneratorState(model);
            ASSERT_EQ(RandomBelow(n), DrawValue(model) % n);
            ASSERT_EQ(RandomState, model);
        }
    }
}

TEST_F(RandomSourceTest, TopBitOfDrawIsCleared)
{
    // Next state 0xFFFFFEA5'FFFFB1CC: its upper word has the top bit set.
    RandomState = ~std::uint64_t{0};
    // Kept as a signed 32-bit value, the upper word 0xFFFFFEA5 would be -347; clearing the top bit
    // gives 0x7FFFFEA5.
    EXPECT_EQ(RandomBelow(INT32_MAX), 0x7FFFFEA5);
    EXPECT_EQ(RandomState, 0xFFFFFEA5FFFFB1CCu);

    // Walk a long stretch and check every draw against the model.
    std::uint64_t model = RandomState;
    for (int k = 0; k < 10'000; ++k) {
        model = NextGeneratorState(model);
        const std::int32_t value = RandomBelow(INT32_MAX);
        ASSERT_GE(value, 0);
        ASSERT_EQ(value, DrawValue(model) % INT32_MAX);
    }
    EXPECT_EQ(RandomState, model);
}

TEST_F(RandomSourceTest, ZeroBoundDrawsNothingButOneStillDraws)
{
    RandomState = 0x0123456789ABCDEFu;
    // A bound of 0 has no valid remainder, so the answer is 0 and the state stays put. A bound of
    // 1 also answers 0 but uses up a draw, so the two are not interchangeable.
    EXPECT_EQ(RandomBelow(0), 0);
    EXPECT_EQ(RandomState, 0x0123456789ABCDEFu);

    EXPECT_EQ(RandomBelow(1), 0);
    EXPECT_EQ(RandomState, NextGeneratorState(0x0123456789ABCDEFu));
}

TEST_F(RandomSourceTest, SameSeedGivesSameSequence)
{
    const auto sequence = [] {
        SeedFromClock();
        std::vector<std::int32_t> values;
        for (int k = 0; k < 1000; ++k)
            values.push_back(RandomBelow(1000));
        return values;
    };
    FixedTime = LastMillisecond;
    const auto first = sequence();
    (void)RandomBelow(7);
    // The extra draw just before moves the generator on, so equality here depends on the lambda's
    // reseeding and not on leftover state.
    EXPECT_EQ(sequence(), first);
    FixedTime = LastMillisecond - 1;
    EXPECT_NE(sequence(), first);
}

// Uses a plain TEST because the fixture would install FixedClock; its TearDown restores the
// default, so the first assertion holds in either test order.
TEST(DefaultClock, MillisecondsSinceMidnightAgreesWithSystemTime)
{
    ASSERT_EQ(ReadTimeOfDay, &MillisecondsSinceMidnightUtc);
    const auto secondsOfDay = [] {
        const std::time_t now = std::time(nullptr);
        std::tm parts{};
        gmtime_r(&now, &parts);
        return parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec;
    };
    constexpr int Day = 86'400;
    const int before = secondsOfDay();
    const std::int32_t ms = MillisecondsSinceMidnightUtc();
    const int after = secondsOfDay();

    EXPECT_GE(ms, 0);
    EXPECT_LE(ms, LastMillisecond);
    // The reading lies between the two system readings, one second of slack
    // either side, measured around the day so that midnight wraps correctly.
    const int offset = ((ms / 1000 - before + 1) % Day + Day) % Day;
    // Across midnight, with before = 86399, ms = 500 and after = 0, the offset is 0 - 86399 + 1
    // wrapped to 2, and the span is 1 + 2 = 3, so the reading is accepted.
    const int span = ((after - before) % Day + Day) % Day + 2;
    EXPECT_LE(offset, span) << "ms=" << ms << " before=" << before << " after=" << after;
}

} // namespace
} // namespace enginetest
