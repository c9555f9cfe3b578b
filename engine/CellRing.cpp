/*
 * Holds the ring's two rows and the chance-driven part of its rule; cells are computed into
 * NextRow from an unchanged CurrentRow, then CommitRow makes them current.
 */
#include "CellRing.h"

#include <algorithm>
#include <iterator>

std::int32_t CurrentRow[CellCount] = {};
std::int32_t NextRow[CellCount] = {};
std::int32_t PresetIndex = 0;

namespace {

template <std::int32_t Chance> void DecayByChance(std::int32_t i)
{
    if (RandomBelow(Chance) == 0)
        NextRow[i] = 0;
}

} // namespace

void CellRule::ApplyChanceRule(std::int32_t preset, std::int32_t i)
{
    if (preset == CountPreset) {
        NextRow[i] = CountOfOnes(i) >= 1 && CountOfTwos(i) >= 1 ? 1 + RandomBelow(2) : 0;
        return;
    }
    // The table's state is stored first, since decay may then overwrite it with 0, about one time
    // in 30 for preset 9.
    NextRow[i] = Table[preset][NeighbourSum(i)];
    if (preset == RedIcePreset)
        DecayByChance<RedIceDecayChance>(i);
    else
        DecayByChance<ElevatorsDecayChance>(i);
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
