#include "CellRing.h"

#include "RandomSource.h"

#include <algorithm>
#include <iterator>

std::int32_t CurrentRow[CellCount] = {};
std::int32_t NextRow[CellCount] = {};
std::int32_t PresetIndex = 0;

namespace {

// Next state for each neighbour sum 0..6; unused for the count rule.
constexpr std::int32_t PresetTable[PresetCount][7] = {
    {2, 0, 1, 0, 1, 0, 1},  // Shrubs
    {0, 2, 2, 1, 1, 0, 0},  // Triblobs
    {0, 2, 1, 2, 0, 1, 0},  // Gravel
    {0, 2, 1, 1, 0, 1, 0},  // Tinsel
    {0, 2, 2, 1, 0, 1, 0},  // Roots
    {0, 0, 0, 0, 0, 0, 0},  // Sex
    {2, 1, 0, 0, 0, 1, 1},  // Faults
    {2, 0, 1, 0, 2, 1, 1},  // Fields
    {0, 2, 0, 1, 1, 0, 2},  // Thorns
    {0, 2, 0, 1, 1, 2, 2},  // Red Ice
    {2, 0, 0, 1, 1, 2, 0},  // Chondrules
    {2, 0, 0, 1, 1, 0, 2},  // Red Yellow
    {0, 0, 2, 1, 1, 0, 2},  // Elevators
};

constexpr std::int32_t RedIcePreset = 9;
constexpr std::int32_t RedIceDecayChance = 30;
constexpr std::int32_t ElevatorsPreset = 12;
constexpr std::int32_t ElevatorsDecayChance = 500;

// Index of the cell `offset` places from cell i on the ring; |offset| <= 2.
std::int32_t RingIndex(std::int32_t i, std::int32_t offset)
{
    const std::int32_t j = i + offset;
    if (j < 0)
        return j + CellCount;
    if (j >= CellCount)
        return j - CellCount;
    return j;
}

std::int32_t CountOfState(std::int32_t i, std::int32_t state)
{
    std::int32_t count = 0;
    for (std::int32_t offset = -2; offset <= 2; ++offset)
        count += CurrentRow[RingIndex(i, offset)] == state ? 1 : 0;
    return count;
}

void DecayByChance(std::int32_t i, std::int32_t chance)
{
    if (RandomBelow(chance) == 0)
        NextRow[i] = 0;
}

}  // namespace

std::int32_t NeighbourSum(std::int32_t i)
{
    return CurrentRow[RingIndex(i, -1)] + CurrentRow[i] + CurrentRow[RingIndex(i, 1)];
}

std::int32_t CountOfOnes(std::int32_t i)
{
    return CountOfState(i, 1);
}

std::int32_t CountOfTwos(std::int32_t i)
{
    return CountOfState(i, 2);
}

void NextState(std::int32_t i)
{
    const std::int32_t preset = PresetIndex;
    if (static_cast<std::uint32_t>(preset) >= PresetCount)
        return;

    if (preset == ChancePreset) {
        NextRow[i] = CountOfOnes(i) >= 1 && CountOfTwos(i) >= 1 ? 1 + RandomBelow(2) : 0;
        return;
    }

    NextRow[i] = PresetTable[preset][NeighbourSum(i)];
    if (preset == RedIcePreset)
        DecayByChance(i, RedIceDecayChance);
    else if (preset == ElevatorsPreset)
        DecayByChance(i, ElevatorsDecayChance);
}

void CommitRow()
{
    std::copy(std::begin(NextRow), std::end(NextRow), std::begin(CurrentRow));
}

void FillRandomRow()
{
    for (std::int32_t& cell : CurrentRow)
        cell = RandomBelow(3);
}
