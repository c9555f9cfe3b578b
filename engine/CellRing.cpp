#include "CellRing.h"

#include <algorithm>
#include <iterator>

std::int32_t CurrentRow[CellCount] = {};
std::int32_t NextRow[CellCount] = {};
std::int32_t PresetIndex = 0;

void CommitRow()
{
    std::copy(std::begin(NextRow), std::end(NextRow), std::begin(CurrentRow));
}

void FillRandomRow()
{
    for (std::int32_t& cell : CurrentRow)
        cell = RandomBelow(3);
}
