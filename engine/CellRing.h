#pragma once

#include <cstdint>

// Two rows of three-state cells closed into a ring, the selected preset,
// and the rule that computes the next row cell by cell.

constexpr std::int32_t CellCount = 500;
constexpr std::int32_t PresetCount = 13;
constexpr std::int32_t ChancePreset = 5;  // five-cell count rule instead of a table

extern std::int32_t CurrentRow[CellCount];
extern std::int32_t NextRow[CellCount];
extern std::int32_t PresetIndex;  // any value outside 0..12 selects no rule

std::int32_t NeighbourSum(std::int32_t i);
std::int32_t CountOfOnes(std::int32_t i);
std::int32_t CountOfTwos(std::int32_t i);

void NextState(std::int32_t i);
void CommitRow();
void FillRandomRow();
