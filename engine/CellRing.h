#pragma once

#include "RandomSource.h"

#include <cstdint>

// Two rows of three-state cells closed into a ring, the selected preset,
// and the rule that computes the next row cell by cell.

constexpr std::int32_t CellCount = 500;
constexpr std::int32_t PresetCount = 13;

extern std::int32_t CurrentRow[CellCount];
extern std::int32_t NextRow[CellCount];
extern std::int32_t PresetIndex; // any value outside 0..12 selects no rule

void CommitRow();
void FillRandomRow();

// The step of a cell runs 250 500 times a run, so it is defined here, where
// every caller can inline it.

namespace CellRule {

constexpr std::int32_t CountPreset = 5; // five-cell count rule instead of a table
constexpr std::int32_t RedIcePreset = 9;
constexpr std::int32_t RedIceDecayChance = 30;
constexpr std::int32_t ElevatorsDecayChance = 500; // preset 12

// Next state for each neighbour sum 0..6, in rows of eight for quick
// indexing; the count rule has no table.
constexpr std::int32_t Table[PresetCount][8] = {
    {2, 0, 1, 0, 1, 0, 1}, // Shrubs
    {0, 2, 2, 1, 1, 0, 0}, // Triblobs
    {0, 2, 1, 2, 0, 1, 0}, // Gravel
    {0, 2, 1, 1, 0, 1, 0}, // Tinsel
    {0, 2, 2, 1, 0, 1, 0}, // Roots
    {},                    // Sex
    {2, 1, 0, 0, 0, 1, 1}, // Faults
    {2, 0, 1, 0, 2, 1, 1}, // Fields
    {0, 2, 0, 1, 1, 0, 2}, // Thorns
    {0, 2, 0, 1, 1, 2, 2}, // Red Ice
    {2, 0, 0, 1, 1, 2, 0}, // Chondrules
    {2, 0, 0, 1, 1, 0, 2}, // Red Yellow
    {0, 0, 2, 1, 1, 0, 2}, // Elevators
};

// Bit p is set for each preset p whose table alone gives the next state,
// with no chance involved.
constexpr std::uint32_t TableOnlyPresets = 0b0'1101'1101'1111;

// Cell i plus offset on the ring, for offsets of at most a ring's length.
constexpr std::int32_t RingIndex(std::int32_t i, std::int32_t offset)
{
    return (i + offset + CellCount) % CellCount;
}

// Whether cells i - reach .. i + reach lie in the row without wrapping.
constexpr bool AwayFromEnds(std::int32_t i, std::int32_t reach)
{
    return static_cast<std::uint32_t>(i - reach) < static_cast<std::uint32_t>(CellCount - 2 * reach);
}

inline std::int32_t CountOfState(std::int32_t i, std::int32_t state)
{
    std::int32_t count = 0;
    if (AwayFromEnds(i, 2)) [[likely]] {
        for (std::int32_t j = i - 2; j <= i + 2; ++j)
            count += CurrentRow[j] == state ? 1 : 0;
    } else {
        for (std::int32_t offset = -2; offset <= 2; ++offset)
            count += CurrentRow[RingIndex(i, offset)] == state ? 1 : 0;
    }
    return count;
}

} // namespace CellRule

inline std::int32_t NeighbourSum(std::int32_t i)
{
    using CellRule::RingIndex;
    if (CellRule::AwayFromEnds(i, 1)) [[likely]]
        return CurrentRow[i - 1] + CurrentRow[i] + CurrentRow[i + 1];
    return CurrentRow[RingIndex(i, -1)] + CurrentRow[i] + CurrentRow[RingIndex(i, 1)];
}

inline std::int32_t CountOfOnes(std::int32_t i)
{
    return CellRule::CountOfState(i, 1);
}

inline std::int32_t CountOfTwos(std::int32_t i)
{
    return CellRule::CountOfState(i, 2);
}

namespace CellRule {

// The count rule, and the tables that a chance of decay follows: out of
// line, so that the table presets' loop stays small.
void ApplyChanceRule(std::int32_t preset, std::int32_t i);

} // namespace CellRule

// Computes cell i of NextRow from CurrentRow under PresetIndex; under no
// preset it leaves the cell as it was.
inline void NextState(std::int32_t i)
{
    const std::int32_t preset = PresetIndex;
    const auto bit = static_cast<std::uint32_t>(preset);
    if (bit >= PresetCount)
        return;
    if (((CellRule::TableOnlyPresets >> bit) & 1) != 0) [[likely]]
        NextRow[i] = CellRule::Table[preset][NeighbourSum(i)];
    else
        CellRule::ApplyChanceRule(preset, i);
}
