#pragma once

#include "WindowServices.h"

#include <cstdint>

// A run: reset to a fresh random row, then compute and paint generations
// 0..LastGeneration, one row of pixels each, processing events in between.

constexpr std::int32_t LastGeneration = 500;

// Runs started from within a run nest up to this depth. A start request at
// the bound is postponed: the innermost run starts over once its event
// processing returns.
constexpr std::int32_t MaxRunDepth = 16;

constexpr std::uint32_t StateColour[3] = {
    0x000000, // black
    0x00FFFF, // yellow
    0x0000FF, // red
};

extern std::int32_t Generation;
extern std::int32_t RunDepth; // runs in progress, outermost included

void ResetRun(WindowServices& window);
void RunAutomaton(WindowServices& window);
