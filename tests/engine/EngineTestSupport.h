#pragma once

// Shared by the engine tests: a fixture that puts every engine global into a
// known state, and an independent model of the automaton (its own generator,
// its own copy of the rule table) to compute what the engine should produce.

#include "CellRing.h"
#include "RandomSource.h"
#include "RunSequence.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace enginetest {

constexpr std::int32_t Cells = 500;
constexpr std::int32_t Rows = 501;
constexpr std::int32_t Midnight = 0;
constexpr std::int32_t Noon = 43'200'000;
constexpr std::int32_t LastMillisecond = 86'399'999;

using Row = std::array<std::int32_t, Cells>;

// Next state for neighbour sums 0..6, written out independently of the engine.
// Preset 5 has no table; its row is never used.
constexpr std::int32_t RuleTable[13][7] = {
    {2, 0, 1, 0, 1, 0, 1},        // 0 Shrubs
    {0, 2, 2, 1, 1, 0, 0},        // 1 Triblobs
    {0, 2, 1, 2, 0, 1, 0},        // 2 Gravel
    {0, 2, 1, 1, 0, 1, 0},        // 3 Tinsel
    {0, 2, 2, 1, 0, 1, 0},        // 4 Roots
    {-1, -1, -1, -1, -1, -1, -1}, // 5 count rule
    {2, 1, 0, 0, 0, 1, 1},        // 6 Faults
    {2, 0, 1, 0, 2, 1, 1},        // 7 Fields
    {0, 2, 0, 1, 1, 0, 2},        // 8 Thorns
    {0, 2, 0, 1, 1, 2, 2},        // 9 Red Ice
    {2, 0, 0, 1, 1, 2, 0},        // 10 Chondrules
    {2, 0, 0, 1, 1, 0, 2},        // 11 Red Yellow
    {0, 0, 2, 1, 1, 0, 2},        // 12 Elevators
};

constexpr std::uint32_t Black = 0;
constexpr std::uint32_t Yellow = 65535;
constexpr std::uint32_t Red = 255;
constexpr std::uint32_t Colour[3] = {Black, Yellow, Red};

inline std::int32_t Ring(std::int32_t i)
{
    return ((i % Cells) + Cells) % Cells;
}

// Generator model: 128-bit arithmetic reduced mod 2^64 by hand.
__extension__ typedef unsigned __int128 Wide;

inline std::uint64_t NextGeneratorState(std::uint64_t state)
{
    const Wide multiplier = (Wide{0x15A} << 32) + 0x4E35;
    const Wide product = Wide{state} * multiplier + 1;
    return static_cast<std::uint64_t>(product % (Wide{1} << 64));
}

inline std::int32_t DrawValue(std::uint64_t state)
{
    return static_cast<std::int32_t>((state >> 32) % (std::uint64_t{1} << 31));
}

inline std::uint64_t SeedFor(std::int32_t ms)
{
    const Wide low = (Wide{static_cast<std::uint32_t>(ms)} * 0x015A4E35 + 1) % (Wide{1} << 32);
    return static_cast<std::uint64_t>(low);
}

class Model {
public:
    std::uint64_t state = 0;
    std::int32_t preset = 0;
    Row row{};
    Row next{};
    std::int32_t draws = 0;

    std::int32_t Below(std::int32_t n)
    {
        if (n == 0)
            return 0;
        ++draws;
        state = NextGeneratorState(state);
        return DrawValue(state) % n;
    }

    void Reset(std::int32_t ms)
    {
        state = SeedFor(ms);
        for (auto& cell : row)
            cell = Below(3);
    }

    void StepCell(std::int32_t i)
    {
        if (preset < 0 || preset > 12)
            return;
        if (preset == 5) {
            std::int32_t ones = 0;
            std::int32_t twos = 0;
            for (std::int32_t d = -2; d <= 2; ++d) {
                ones += row[Ring(i + d)] == 1;
                twos += row[Ring(i + d)] == 2;
            }
            next[i] = ones >= 1 && twos >= 1 ? 1 + Below(2) : 0;
            return;
        }
        next[i] = RuleTable[preset][row[Ring(i - 1)] + row[i] + row[Ring(i + 1)]];
        if ((preset == 9 && Below(30) == 0) || (preset == 12 && Below(500) == 0))
            next[i] = 0;
    }

    void Step()
    {
        for (std::int32_t i = 0; i < Cells; ++i)
            StepCell(i);
        row = next;
    }
};

// The picture a complete run paints, row y = generation y.
struct ModelPicture {
    std::array<Row, Rows> rows;
};

// A whole run under `preset` from the clock reading `ms`; `leftNext` is the
// next row left in place before the run (it matters only for presets that
// write nothing).
inline ModelPicture ModelRun(std::int32_t preset, std::int32_t ms, const Row& leftNext = Row{})
{
    Model model;
    model.preset = preset;
    model.next = leftNext;
    model.Reset(ms);
    ModelPicture picture;
    for (auto& r : picture.rows) {
        model.Step();
        r = model.row;
    }
    return picture;
}

inline std::int32_t FixedTime = Noon;

inline std::int32_t FixedClock()
{
    return FixedTime;
}

inline void SetCurrentRow(const Row& row)
{
    for (std::int32_t i = 0; i < Cells; ++i)
        CurrentRow[i] = row[i];
}

inline Row CurrentRowCopy()
{
    Row row;
    for (std::int32_t i = 0; i < Cells; ++i)
        row[i] = CurrentRow[i];
    return row;
}

inline Row NextRowCopy()
{
    Row row;
    for (std::int32_t i = 0; i < Cells; ++i)
        row[i] = NextRow[i];
    return row;
}

// Every engine global in a known state; the default clock restored afterwards.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FixedTime = Noon;
        ReadTimeOfDay = FixedClock;
        RandomState = 0;
        for (std::int32_t i = 0; i < Cells; ++i) {
            CurrentRow[i] = 0;
            NextRow[i] = 0;
        }
        PresetIndex = 0;
        Generation = 0;
        RunDepth = 0;
    }

    void TearDown() override { ReadTimeOfDay = MillisecondsSinceMidnightUtc; }
};

} // namespace enginetest
