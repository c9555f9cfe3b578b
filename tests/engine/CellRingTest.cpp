/*
 * Checks the cell rules and the row handling one cell or one row at a time, against RuleTable,
 * Model or hand-placed cells. All engine state is global: a test sets CurrentRow, PresetIndex and
 * RandomState, calls NextState, and reads the outcome from NextRow. A further generation needs
 * CommitRow first, since new states are computed from CurrentRow. RandomState is compared as well
 * as the cells, because one draw too many or too few would shift every later random value.
 */
#include "EngineTestSupport.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace enginetest {
namespace {

using CellRingTest = EngineTest;

// Preset 5 is left out because its RuleTable row holds only -1 fillers.
constexpr std::int32_t TablePresets[] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12};
// Lies outside the cell states 0..2, so a cell that was never written cannot pass for one that was
// set to 0.
constexpr std::int32_t Sentinel = 7;

// Draws from a separate Model, so the engine's RandomState stays untouched and equal seeds give
// equal rows.
Row RandomRow(std::uint64_t seed)
{
    Model source;
    source.state = seed;
    Row row;
    for (auto& cell : row)
        cell = source.Below(3);
    return row;
}

Row UniformRow(std::int32_t value)
{
    Row row;
    row.fill(value);
    return row;
}

// Leaves the result in NextRow without committing it. The ascending order matters for presets that
// draw, because each cell takes the next value from the shared generator and the model steps its
// cells in the same order.
void ComputeNextRow()
{
    for (std::int32_t i = 0; i < Cells; ++i)
        NextState(i);
}

// First generator state, counting up from `from`, whose next draw below n
// satisfies `wanted`.
template <typename Predicate>
std::uint64_t StateWhoseNextDraw(std::int32_t n, Predicate wanted, std::uint64_t from = 0)
{
    // The result is the state before the draw, ready to be stored in RandomState. The search has
    // no upper limit, so the predicate must be satisfiable. For n = 30 and a wanted 0, state 0
    // fits at once: it advances to 1, whose upper word is 0.
    for (std::uint64_t state = from;; ++state) {
        if (wanted(DrawValue(NextGeneratorState(state)) % n))
            return state;
    }
}

TEST_F(CellRingTest, NeighbourSumTakesThreeCellsAroundTheRing)
{
    // A single 2 at position p is seen exactly by the cells next to it and by p.
    const std::int32_t cells[] = {0, 1, 250, 498, 499};
    for (std::int32_t p = 0; p < Cells; ++p) {
        CurrentRow[p] = 2;
        for (const std::int32_t c : cells) {
            const bool seen = p == Ring(c - 1) || p == c || p == Ring(c + 1);
            ASSERT_EQ(NeighbourSum(c), seen ? 2 : 0) << "cell " << c << ", 2 at " << p;
        }
        // Clears the mark again, so that the row holds a single 2 at the next position too.
        CurrentRow[p] = 0;
    }

    // The single marks show which cells are read; a mixed row shows that the three values are
    // really added together.
    const Row row = RandomRow(99);
    SetCurrentRow(row);
    for (std::int32_t i = 0; i < Cells; ++i)
        ASSERT_EQ(NeighbourSum(i), row[Ring(i - 1)] + row[i] + row[Ring(i + 1)]) << i;
}

TEST_F(CellRingTest, CountsCoverFiveCellWindowAroundTheRing)
{
    struct WindowCase {
        std::int32_t cell;
        std::int32_t window[5];
    };
    // Cells 0, 1, 498 and 499 have windows that cross the seam between 499 and 0; cells 2 and 250
    // do not.
    const WindowCase cases[] = {
        {0, {498, 499, 0, 1, 2}},         {1, {499, 0, 1, 2, 3}},         {2, {0, 1, 2, 3, 4}},
        {250, {248, 249, 250, 251, 252}}, {498, {496, 497, 498, 499, 0}}, {499, {497, 498, 499, 0, 1}},
    };
    for (const auto& c : cases) {
        for (std::int32_t p = 0; p < Cells; ++p) {
            const bool inside = std::find(std::begin(c.window), std::end(c.window), p) != std::end(c.window);
            CurrentRow[p] = 1;
            ASSERT_EQ(CountOfOnes(c.cell), inside ? 1 : 0) << "cell " << c.cell << ", 1 at " << p;
            // The other count must stay 0, which rules out a count of merely non-empty cells.
            ASSERT_EQ(CountOfTwos(c.cell), 0);
            CurrentRow[p] = 2;
            ASSERT_EQ(CountOfTwos(c.cell), inside ? 1 : 0) << "cell " << c.cell << ", 2 at " << p;
            ASSERT_EQ(CountOfOnes(c.cell), 0);
            CurrentRow[p] = 0;
        }
    }

    SetCurrentRow(UniformRow(1));
    CurrentRow[2] = 2;
    CurrentRow[498] = 2;
    // The window of cell 0 is 498, 499, 0, 1, 2 and holds both 2s, leaving three 1s. The window of
    // cell 499 is 497, 498, 499, 0, 1 and holds only the 2 at 498, leaving four 1s.
    EXPECT_EQ(CountOfOnes(0), 3);
    EXPECT_EQ(CountOfTwos(0), 2);
    EXPECT_EQ(CountOfOnes(499), 4);
    EXPECT_EQ(CountOfTwos(499), 1);
}

// Every preset over whole rows, with each neighbour sum 0..6 placed at both
// ends of the ring (cells 0 and 499); presets 5, 9 and 12 draw from the
// generator, so the model follows the same generator state.
TEST_F(CellRingTest, EveryPresetMatchesModelAcrossTheRing)
{
    for (std::int32_t preset = 0; preset <= 12; ++preset) {
        for (std::int32_t sum = 0; sum <= 6; ++sum) {
            SCOPED_TRACE(testing::Message() << "preset " << preset << ", sum " << sum);
            Row row = RandomRow(static_cast<std::uint64_t>(preset * 7 + sum));
            // Cell 0 sums 499, 0, 1 and cell 499 sums 498, 499, 0.
            const std::int32_t a = std::min(sum, 2);
            // Splits the sum greedily into three states of at most 2: a sum of 5 becomes a = 2, b
            // = 2, c = 1. Placing c at both 1 and 498 gives cells 0 and 499 the same sum.
            const std::int32_t b = std::min(sum - a, 2);
            const std::int32_t c = sum - a - b;
            row[499] = a;
            row[0] = b;
            row[1] = c;
            row[498] = c;

            Model model;
            model.preset = preset;
            model.row = row;
            model.state = 0xDEADBEEF00000000u + static_cast<std::uint64_t>(sum);
            // Both next rows start with the same marker, so a cell written by only one side shows
            // up as a difference.
            model.next.fill(Sentinel);

            SetCurrentRow(row);
            std::fill(std::begin(NextRow), std::end(NextRow), Sentinel);
            PresetIndex = preset;
            RandomState = model.state;
            ComputeNextRow();
            for (std::int32_t i = 0; i < Cells; ++i)
                model.StepCell(i);

            ASSERT_EQ(NextRowCopy(), model.next);
            ASSERT_EQ(RandomState, model.state);
            EXPECT_EQ(CurrentRowCopy(), row) << "computing the next row leaves the current row alone";
            // Checked directly against the table only where no draw is involved: preset 5 has no
            // table, and a decay in 9 or 12 may replace the table value with 0.
            if (preset != 5 && preset != 9 && preset != 12) {
                EXPECT_EQ(model.draws, 0);
                EXPECT_EQ(NextRow[0], RuleTable[preset][sum]);
                EXPECT_EQ(NextRow[499], RuleTable[preset][sum]);
            }
            if (preset == 9 || preset == 12) {
                EXPECT_EQ(model.draws, Cells) << "one draw per cell";
            }
        }
    }
}

TEST_F(CellRingTest, ChancePresetsDrawOncePerCellAndDecayOnZero)
{
    struct DecayCase {
        std::int32_t preset;
        std::int32_t chance;
        std::int32_t centre; // state of cell 0 in an otherwise empty row
    };
    // Red Ice turns sum 1 into 2; Elevators turns sum 2 into 2; sum 0 gives 0.
    const DecayCase cases[] = {{9, 30, 1}, {12, 500, 2}, {9, 30, 0}, {12, 500, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "preset " << c.preset << ", centre " << c.centre);
        PresetIndex = c.preset;
        CurrentRow[0] = c.centre;
        // The centre doubles as the neighbour sum here, because cells 499 and 1 are empty.
        const std::int32_t ruled = RuleTable[c.preset][c.centre];

        // With these bounds the search finds state 0 for a decay. For survival it finds state 1,
        // whose next draw is 346: 346 % 30 is 16 and 346 % 500 is 346.
        const std::uint64_t decays = StateWhoseNextDraw(c.chance, [](std::int32_t d) { return d == 0; });
        NextRow[0] = Sentinel;
        RandomState = decays;
        NextState(0);
        EXPECT_EQ(NextRow[0], 0);
        EXPECT_EQ(RandomState, NextGeneratorState(decays));

        const std::uint64_t survives = StateWhoseNextDraw(c.chance, [](std::int32_t d) { return d != 0; });
        NextRow[0] = Sentinel;
        RandomState = survives;
        NextState(0);
        EXPECT_EQ(NextRow[0], ruled);
        // Matching the state after one step proves a single draw, also for centre 0, where the
        // cell ends as 0 either way.
        EXPECT_EQ(RandomState, NextGeneratorState(survives));
    }
}

TEST_F(CellRingTest, CountRuleUsesFiveCellWindowAndDrawsOnlyWhenBothStatesSeen)
{
    PresetIndex = 5;
    struct CountCase {
        std::int32_t cell;
        std::int32_t onePosition;
        std::int32_t twoPosition;
        bool draws;
    };
    // Pairs that draw have both marks inside the window, some at its very edge; the others move
    // one mark just outside. For cell 0 the window ends at 498 and 2, so a mark at 497 or 3 must
    // not count.
    const CountCase cases[] = {
        {0, 498, 2, true},    {0, 497, 2, false},   {0, 498, 3, false},  {0, 0, 499, true},
        {1, 499, 3, true},    {1, 498, 3, false},   {1, 499, 4, false},  {498, 496, 0, true},
        {498, 495, 0, false}, {498, 496, 1, false}, {499, 497, 1, true}, {499, 496, 1, false},
        {499, 497, 2, false}, {499, 1, 499, true},
    };
    const std::uint64_t even = StateWhoseNextDraw(
        2, [](std::int32_t d) { return d == 0; }, 1000);
    // The multiplier's upper word, 346, is even, so from small states an odd draw needs a carry
    // out of the low 32 bits. That first happens at state 214524, while 1000 already serves as the
    // even one.
    const std::uint64_t odd = StateWhoseNextDraw(
        2, [](std::int32_t d) { return d == 1; }, 1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "cell " << c.cell << ", 1 at " << c.onePosition << ", 2 at " << c.twoPosition);
        SetCurrentRow(Row{});
        CurrentRow[c.onePosition] = 1;
        CurrentRow[c.twoPosition] = 2;
        for (const std::uint64_t state : {even, odd}) {
            NextRow[c.cell] = Sentinel;
            RandomState = state;
            NextState(c.cell);
            if (c.draws) {
                // The new state is 1 plus a draw below 2, so an even draw gives 1 and an odd one
                // gives 2.
                EXPECT_EQ(NextRow[c.cell], state == even ? 1 : 2);
                EXPECT_EQ(RandomState, NextGeneratorState(state));
            } else {
                EXPECT_EQ(NextRow[c.cell], 0);
                EXPECT_EQ(RandomState, state);
            }
        }
    }
}

TEST_F(CellRingTest, CountRuleClearsRowsLackingOnesOrTwos)
{
    PresetIndex = 5;
    std::vector<Row> rows = {UniformRow(0), UniformRow(1), UniformRow(2)};
    // Removing every 1, or every 2, from a mixed row leaves no window with both states, so no cell
    // may draw.
    for (const std::int32_t missing : {1, 2}) {
        Row row = RandomRow(static_cast<std::uint64_t>(missing));
        std::replace(row.begin(), row.end(), missing, 0);
        rows.push_back(row);
    }
    for (const Row& row : rows) {
        SetCurrentRow(row);
        std::fill(std::begin(NextRow), std::end(NextRow), Sentinel);
        RandomState = 12345;
        ComputeNextRow();
        EXPECT_EQ(NextRowCopy(), Row{});
        EXPECT_EQ(RandomState, 12345u);
    }
}

TEST_F(CellRingTest, PresetsOutsideRangeWriteNothingAndDrawNothing)
{
    const std::int32_t presets[] = {-1, -2, 13, 14, 1000, INT_MIN, INT_MAX};
    // Two different random rows, so that clearing NextRow or copying CurrentRow into it would be
    // noticed.
    const Row current = RandomRow(1);
    const Row next = RandomRow(2);
    for (const std::int32_t preset : presets) {
        SCOPED_TRACE(preset);
        PresetIndex = preset;
        SetCurrentRow(current);
        for (std::int32_t i = 0; i < Cells; ++i)
            NextRow[i] = next[i];
        RandomState = 0x5555AAAA5555AAAAu;
        ComputeNextRow();
        EXPECT_EQ(NextRowCopy(), next);
        EXPECT_EQ(CurrentRowCopy(), current);
        EXPECT_EQ(RandomState, 0x5555AAAA5555AAAAu);
    }
}

TEST_F(CellRingTest, UniformRowsStayUniformUnderTablePresets)
{
    for (const std::int32_t preset : TablePresets) {
        // A random decay can put zeros into a uniform row.
        if (preset == 9 || preset == 12)
            continue;
        for (std::int32_t value = 0; value <= 2; ++value) {
            SCOPED_TRACE(testing::Message() << "preset " << preset << ", start " << value);
            PresetIndex = preset;
            SetCurrentRow(UniformRow(value));
            std::int32_t expected = value;
            for (int generation = 0; generation < 12; ++generation) {
                // Three equal neighbours sum to 3 times their state, so only the table columns 0,
                // 3 and 6 are used.
                expected = RuleTable[preset][3 * expected];
                ComputeNextRow();
                CommitRow();
                ASSERT_EQ(CurrentRowCopy(), UniformRow(expected)) << "generation " << generation;
            }
            EXPECT_EQ(RandomState, 0u);
        }
    }
}

TEST_F(CellRingTest, ShrubsCycleUniformRowsThroughAllThreeStates)
{
    PresetIndex = 0;
    // From the fixture's empty row the sums run 0, 6, 3, 0, which the table maps to 2, 1, 0, 2.
    for (const std::int32_t expected : {2, 1, 0, 2}) {
        ComputeNextRow();
        CommitRow();
        ASSERT_EQ(CurrentRowCopy(), UniformRow(expected));
    }
}

TEST_F(CellRingTest, CommitRowCopiesNextRowIntoCurrentRow)
{
    const Row next = RandomRow(5);
    SetCurrentRow(RandomRow(6));
    for (std::int32_t i = 0; i < Cells; ++i)
        NextRow[i] = next[i];
    CommitRow();
    EXPECT_EQ(CurrentRowCopy(), next);
    // The commit is a copy, not a swap: NextRow keeps its contents, which a preset that writes
    // nothing would commit again.
    EXPECT_EQ(NextRowCopy(), next);
}

TEST_F(CellRingTest, FillRandomRowDrawsEachCellInOrder)
{
    for (const std::int32_t ms : {Midnight, Noon, LastMillisecond}) {
        SCOPED_TRACE(ms);
        Model model;
        model.Reset(ms);
        FixedTime = ms;
        // Seeding must come before filling, since the row is drawn from whatever state the
        // generator holds.
        SeedFromClock();
        FillRandomRow();
        EXPECT_EQ(CurrentRowCopy(), model.row);
        EXPECT_EQ(RandomState, model.state);
        EXPECT_EQ(model.draws, Cells);
    }
    // Worked by hand from the midnight seed: draws 346, 13854878, 1621890440, 816282396.
    FixedTime = Midnight;
    SeedFromClock();
    FillRandomRow();
    // Each cell is its draw modulo 3: 346 leaves 1, 13854878 and 1621890440 leave 2, and 816282396
    // leaves 0.
    EXPECT_EQ(CurrentRow[0], 1);
    EXPECT_EQ(CurrentRow[1], 2);
    EXPECT_EQ(CurrentRow[2], 2);
    EXPECT_EQ(CurrentRow[3], 0);
}

} // namespace
} // namespace enginetest
