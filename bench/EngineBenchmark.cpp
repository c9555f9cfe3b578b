// Speed of the automaton engine: one generation under each preset, and a
// whole run drawn into a window that does nothing.
//
// Both report "per_cell", the CPU time per cell computed. It is a rate
// counter inverted, so the console shows it with its unit ("1.2ns", "850ps")
// and JSON output holds it in seconds.

#include "CellRing.h"
#include "NullWindow.h"
#include "RandomSource.h"
#include "RunSequence.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr std::uint64_t FixedSeed = 0x2545F4914F6CDD1D;
constexpr std::int32_t FixedTimeOfDay = 12 * 3600 * 1000; // noon: every run is the same run
constexpr std::int64_t GenerationsPerRun = LastGeneration + 1;

// For labels only; the order is that of the engine's preset table.
constexpr const char* PresetName[PresetCount] = {
    "Shrubs", "Triblobs", "Gravel",  "Tinsel",     "Roots",      "Sex",       "Faults",
    "Fields", "Thorns",   "Red Ice", "Chondrules", "Red Yellow", "Elevators",
};

std::int32_t NoonClock()
{
    return FixedTimeOfDay;
}

benchmark::Counter TimePerCell(std::int64_t cellsPerIteration)
{
    return benchmark::Counter(static_cast<double>(cellsPerIteration),
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void StartFromRandomRow()
{
    RandomState = FixedSeed;
    FillRandomRow();
}

// One generation: every cell's next state, then the new row replaces the old.
//
// The row evolves from one iteration to the next, as in a run. Left alone for
// millions of iterations it would settle into whatever a preset tends to in
// the long term, a state a run never reaches in its 501 generations: Sex and
// Red Ice die out to a row of 0s, and a dead row spares the five-cell count
// rule its second count and its random draw. So every 501 generations,
// outside the timed region, the row starts over from the same random row with
// the same seed: the timed work is exactly the generations of one run, over
// and over, random draws included.
void OneGeneration(benchmark::State& state)
{
    PresetIndex = static_cast<std::int32_t>(state.range(0));
    StartFromRandomRow();
    std::int64_t generationsSinceStart = 0;
    for (auto _ : state) {
        if (generationsSinceStart == GenerationsPerRun) {
            state.PauseTiming();
            StartFromRandomRow();
            generationsSinceStart = 0;
            state.ResumeTiming();
        }
        for (std::int32_t i = 0; i < CellCount; ++i)
            NextState(i);
        CommitRow();
        benchmark::ClobberMemory();
        ++generationsSinceStart;
    }
    state.SetLabel(PresetName[PresetIndex]);
    state.counters["per_cell"] = TimePerCell(CellCount);
}
BENCHMARK(OneGeneration)->ArgName("preset")->DenseRange(0, PresetCount - 1);

// A whole run, 501 generations of 500 cells, each cell painted through the
// window services; the clock is fixed so that every run starts from the same row.
void WholeRun(benchmark::State& state)
{
    PresetIndex = static_cast<std::int32_t>(state.range(0));
    const TimeOfDayClock savedClock = ReadTimeOfDay;
    ReadTimeOfDay = NoonClock;
    NullWindow window;
    for (auto _ : state) {
        RunAutomaton(window);
        benchmark::DoNotOptimize(window.Checksum);
    }
    ReadTimeOfDay = savedClock;

    constexpr std::int64_t CellsPerRun = GenerationsPerRun * CellCount;
    if (window.PixelsPainted != state.iterations() * CellsPerRun) {
        state.SkipWithError("a run painted a number of pixels other than 501 x 500");
        return;
    }
    state.SetLabel(PresetName[PresetIndex]);
    state.counters["per_cell"] = TimePerCell(CellsPerRun);
}
BENCHMARK(WholeRun)->ArgName("preset")->DenseRange(0, PresetCount - 1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
