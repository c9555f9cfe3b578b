/*
 * Computes, paints and commits one row per generation, then lets the window process events. Those
 * events may start a nested run, which shares Generation and the cell rows. At the depth bound, a
 * flag restarts the innermost run instead.
 */
#include "RunSequence.h"

#include "CellRing.h"
#include "RandomSource.h"

#include <cassert>
#include <charconv>
#include <cstring>
#include <iterator>

std::int32_t Generation = 0;
std::int32_t RunDepth = 0;

namespace {

bool RestartRequested = false;

class RunDepthScope {
public:
    RunDepthScope()
    {
        ++RunDepth;
        assert(RunDepth <= MaxRunDepth);
    }
    ~RunDepthScope()
    {
        // If an exception ends the run at depth 16 with a request pending, no outer run may act on
        // it.
        if (RunDepth == MaxRunDepth)
            RestartRequested = false;
        --RunDepth;
    }
    RunDepthScope(const RunDepthScope&) = delete;
    RunDepthScope& operator=(const RunDepthScope&) = delete;
};

void ShowGenerationNumber(WindowServices& window, std::int32_t generation)
{
    constexpr char Indent[] = "          ";
    // Ten spaces leave 12 characters; the longest 32-bit value, -2147483648, takes 11.
    char text[sizeof Indent + 11];
    std::memcpy(text, Indent, sizeof Indent - 1);
    const auto end = std::to_chars(text + sizeof Indent - 1, std::end(text), generation).ptr;
    window.ShowGenerationText({text, static_cast<std::size_t>(end - text)});
}

void DrawGeneration(WindowServices& window)
{
    for (std::int32_t i = 0; i < CellCount; ++i) {
        NextState(i);
        window.PaintPixel(i, Generation, StateColour[NextRow[i]]);
    }
}

} // namespace

void ResetRun(WindowServices& window)
{
    SeedFromClock();
    window.RepaintWindow();
    Generation = 0;
    window.ShowGenerationText("0");
    FillRandomRow();
}

void RunAutomaton(WindowServices& window)
{
    if (RunDepth >= MaxRunDepth) {
        RestartRequested = true;
        return;
    }
    const RunDepthScope scope;

    ResetRun(window);
    Generation = 0;
    while (Generation <= LastGeneration) {
        ShowGenerationNumber(window, Generation);
        DrawGeneration(window);
        CommitRow();
        window.ProcessPendingEvents();
        if (RestartRequested) {
            RestartRequested = false;
            ResetRun(window);
            Generation = 0;
            continue;
        }
        // A nested run that finished during the events leaves Generation at 501, so this makes it
        // 502 and the outer loop ends too.
        ++Generation;
    }
}
