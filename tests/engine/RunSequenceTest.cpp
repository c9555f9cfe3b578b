/*
 * Runs the automaton against a window that records the calls made to it, then compares the log,
 * the painted picture and the leftover engine state with a separately stepped model. The engine
 * state is global (PresetIndex, FixedTime, Generation, RandomState, RunDepth and the two rows), so
 * a test sets it before a run and a hook may change it in the middle of one. Hooks are how runs
 * get nested, postponed or broken off by an exception. ExpectedRunCalls writes out the calls of
 * one whole run, and tests cut or join such lists to describe interrupted ones.
 */
#include "EngineTestSupport.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace enginetest {
namespace {

// The order matters: operator<< uses the value as an index into its array of names.
enum class CallKind { Repaint, Text, Pixel, Events };

// One call into the window, with the engine state seen at that moment.
struct Call {
    CallKind kind = CallKind::Repaint;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t colour = 0;
    std::string text = {};
    std::uint64_t randomState = 0;
    std::int32_t generation = 0;
    std::int32_t depth = 0;
    std::uint64_t rowDigest = 0; // current row; not taken for pixels

    // Compares every member, so an expected call must also state the generator state, generation,
    // depth and digest.
    bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Call& c)
{
    const char* names[] = {"Repaint", "Text", "Pixel", "Events"};
    return out << names[static_cast<int>(c.kind)] << " x=" << c.x << " y=" << c.y << " colour=" << c.colour
               << " text='" << c.text << "' state=" << c.randomState << " generation=" << c.generation
               << " depth=" << c.depth << " row=" << c.rowDigest;
}

template <typename Cells> std::uint64_t Digest(const Cells& row)
{
    std::uint64_t hash = 14695981039346656037u;
    // The xor comes before the multiply, so the position of a cell counts and not just its value.
    // The product wraps, which is well defined for unsigned numbers.
    for (const auto cell : row)
        hash = (hash ^ static_cast<std::uint64_t>(cell)) * 1099511628211u;
    return hash;
}

std::string GenerationText(std::int32_t g)
{
    // The ten spaces do not shrink for longer numbers: generation 7 gives 11 characters,
    // generation 300 gives 13.
    return std::string(10, ' ') + std::to_string(g);
}

// The resumed-run test reads this value as a pixel that must not have been painted, so it has to
// differ from every entry of Colour.
constexpr std::uint32_t Unpainted = 0xFFFFFFFF;

// Records every call and keeps the picture; RepaintWindow erases it. The hook
// runs after each call is recorded and may throw or start another run.
class RecordingWindow final : public WindowServices {
public:
    bool keepLog = true;
    std::vector<Call> log;
    std::vector<std::uint32_t> picture = std::vector<std::uint32_t>(Cells * Rows, Unpainted);
    // Counts paints since the last repaint, because the picture alone would not show a pixel
    // painted twice in the same colour.
    std::vector<std::int32_t> paints = std::vector<std::int32_t>(Cells * Rows, 0);
    std::int32_t repaints = 0;
    std::int32_t maxDepth = 0;
    std::function<void(RecordingWindow&, const Call&)> hook;

    void RepaintWindow() override
    {
        std::fill(picture.begin(), picture.end(), Unpainted);
        std::fill(paints.begin(), paints.end(), 0);
        ++repaints;
        Record({.kind = CallKind::Repaint, .rowDigest = Digest(CurrentRow)});
    }

    void ShowGenerationText(std::string_view text) override
    {
        Record({.kind = CallKind::Text, .text = std::string(text), .rowDigest = Digest(CurrentRow)});
    }

    void PaintPixel(std::int32_t x, std::int32_t y, std::uint32_t colour) override
    {
        // ADD_FAILURE does not end the test, so such a pixel must be kept away from the vectors.
        // The call is still recorded.
        if (x < 0 || x >= Cells || y < 0 || y >= Rows) {
            ADD_FAILURE() << "pixel outside the picture: " << x << ", " << y;
        } else {
            // Painting precedes Record, so a pixel whose hook throws still counts as painted. The
            // resumed-run test relies on this for its failing pixel.
            picture[static_cast<std::size_t>(y * Cells + x)] = colour;
            ++paints[static_cast<std::size_t>(y * Cells + x)];
        }
        Record({.kind = CallKind::Pixel, .x = x, .y = y, .colour = colour});
    }

    void ProcessPendingEvents() override
    {
        Record({.kind = CallKind::Events, .rowDigest = Digest(CurrentRow)});
    }

private:
    void Record(Call call)
    {
        call.randomState = RandomState;
        call.generation = Generation;
        call.depth = RunDepth;
        maxDepth = std::max(maxDepth, RunDepth);
        if (keepLog)
            log.push_back(call);
        // The hook gets the local copy and not log.back(), because a nested run appends to the log
        // and may move its elements while the hook still reads the call.
        if (hook)
            hook(*this, call);
    }
};

// The calls a run should make, computed with the model.
struct RunExpectation {
    std::int32_t preset = 0;
    std::int32_t ms = Noon;
    Row leftNext{};
    // The repaint comes before the generation is set to 0, so that call still carries this older
    // value.
    std::int32_t generationBefore = 0;
    std::int32_t depth = 1;
    std::uint64_t rowBeforeDigest = Digest(Row{}); // current row when the run starts
};

// Steps a model through a whole run and notes the calls in order: repaint, the text "0", then for
// each generation one text, Cells pixels and one event call. That makes 2 + Rows * (Cells + 2)
// entries, a layout the nested-run test uses to cut the list.
std::vector<Call> ExpectedRunCalls(const RunExpectation& e)
{
    Model model;
    model.preset = e.preset;
    model.next = e.leftNext;
    std::vector<Call> calls;
    // Stamps the model's present state on the call, so each add must stand at the right place
    // between the model's steps. Pixels pass false because their digest must stay 0.
    const auto add = [&](Call call, bool withRow = true) {
        call.randomState = model.state;
        call.depth = e.depth;
        if (withRow)
            call.rowDigest = Digest(model.row);
        calls.push_back(call);
    };
    // Seeding comes before the first call: both opening calls are expected to show the fresh seed
    // together with the old row.
    model.state = SeedFor(e.ms);
    add({.kind = CallKind::Repaint, .generation = e.generationBefore, .rowDigest = e.rowBeforeDigest}, false);
    add({.kind = CallKind::Text, .text = "0", .generation = 0, .rowDigest = e.rowBeforeDigest}, false);
    model.Reset(e.ms);
    for (std::int32_t g = 0; g < Rows; ++g) {
        add({.kind = CallKind::Text, .text = GenerationText(g), .generation = g});
        for (std::int32_t i = 0; i < Cells; ++i) {
            // The cell is computed just before its pixel, so the recorded generator state includes
            // what cell i drew but nothing of cell i + 1.
            model.StepCell(i);
            add({.kind = CallKind::Pixel, .x = i, .y = g, .colour = Colour[model.next[i]], .generation = g},
                false);
        }
        // The new row takes over before the event call, so a run started from there finds row g as
        // the current row.
        model.row = model.next;
        add({.kind = CallKind::Events, .generation = g});
    }
    return calls;
}

void ExpectSameCalls(const std::vector<Call>& actual, const std::vector<Call>& expected)
{
    // Only the first difference is reported. The sizes are compared last, which catches a list
    // that is a mere prefix of the other.
    const auto size = std::min(actual.size(), expected.size());
    for (std::size_t k = 0; k < size; ++k) {
        if (!(actual[k] == expected[k])) {
            ADD_FAILURE() << "call " << k << " differs\n  actual:   " << actual[k]
                          << "\n  expected: " << expected[k];
            return;
        }
    }
    EXPECT_EQ(actual.size(), expected.size());
}

// The picture painted since the last repaint is `expected`, every pixel once.
void ExpectCompletePicture(const RecordingWindow& window, const ModelPicture& expected)
{
    for (std::int32_t y = 0; y < Rows; ++y) {
        for (std::int32_t x = 0; x < Cells; ++x) {
            const auto k = static_cast<std::size_t>(y * Cells + x);
            // A failed ASSERT leaves only this helper; the calling test goes on. A count of 0 is a
            // gap, 2 or more a pixel painted again without a repaint.
            ASSERT_EQ(window.paints[k], 1) << "pixel " << x << ", " << y;
            ASSERT_EQ(window.picture[k], Colour[expected.rows[y][x]]) << "pixel " << x << ", " << y;
        }
    }
}

struct ServiceFailure : std::runtime_error {
    ServiceFailure() : std::runtime_error("window service failed") {}
};

using RunSequenceTest = EngineTest;

TEST_F(RunSequenceTest, ResetRunSeedsRepaintsShowsZeroThenFillsRow)
{
    Generation = 77;
    SetCurrentRow(Row{});
    // One non-zero cell makes the digest differ from that of an empty row, and 77 differs from 0,
    // so the log shows which values change before each of the two calls.
    CurrentRow[3] = 2;
    const std::uint64_t before = Digest(CurrentRow);
    RecordingWindow window;
    ResetRun(window);

    const std::vector<Call> expected = {
        {.kind = CallKind::Repaint, .randomState = SeedFor(Noon), .generation = 77, .rowDigest = before},
        {.kind = CallKind::Text,
         .text = "0",
         .randomState = SeedFor(Noon),
         .generation = 0,
         .rowDigest = before},
    };
    ExpectSameCalls(window.log, expected);
    Model model;
    model.Reset(Noon);
    EXPECT_EQ(CurrentRowCopy(), model.row);
    EXPECT_EQ(RandomState, model.state);
    EXPECT_EQ(Generation, 0);
}

struct RunCase {
    std::int32_t preset;
    std::int32_t ms;
    bool patternedNextRow; // leave a random pattern in the next row before the run
};

void PrintTo(const RunCase& c, std::ostream* out)
{
    *out << "preset " << c.preset << " at " << c.ms << " ms"
         << (c.patternedNextRow ? ", patterned next row" : "");
}

// Google Test accepts only letters, digits and underscores here, so a minus sign is spelled out:
// preset -1 starts with "PresetMinus1At". The suffix keeps the two preset -1 cases at Noon from
// sharing a name, which would be rejected.
std::string RunCaseName(const ::testing::TestParamInfo<RunCase>& info)
{
    const RunCase& c = info.param;
    return "Preset" + std::string(c.preset < 0 ? "Minus" : "") +
           std::to_string(c.preset < 0 ? -c.preset : c.preset) + "At" + std::to_string(c.ms) +
           (c.patternedNextRow ? "PatternedNextRow" : "");
}

class CompleteRunTest : public EngineTest, public ::testing::WithParamInterface<RunCase> {};

// The random start row is never painted: row 0 is the first computed generation.
TEST_P(CompleteRunTest, PaintsEveryGenerationInOrder)
{
    const RunCase c = GetParam();
    PresetIndex = c.preset;
    FixedTime = c.ms;
    Row leftNext{};
    if (c.patternedNextRow) {
        // The pattern comes from Midnight while the preset -1 cases run at Noon, so a picture
        // showing the run's own start row would not pass for it.
        Model source;
        source.Reset(Midnight);
        leftNext = source.row;
        for (std::int32_t i = 0; i < Cells; ++i)
            NextRow[i] = leftNext[i];
    }
    RecordingWindow window;
    RunAutomaton(window);

    ExpectSameCalls(window.log, ExpectedRunCalls({.preset = c.preset, .ms = c.ms, .leftNext = leftNext}));
    ExpectCompletePicture(window, ModelRun(c.preset, c.ms, leftNext));
    EXPECT_EQ(Generation, 501);
    EXPECT_EQ(RunDepth, 0);
    EXPECT_EQ(window.maxDepth, 1);
    if (c.preset == -1) {
        // Nothing is computed: every row repeats the next row left before the run.
        for (std::size_t k = 0; k < window.picture.size(); ++k)
            ASSERT_EQ(window.picture[k], Colour[leftNext[k % Cells]]) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Presets, CompleteRunTest,
                         ::testing::Values(RunCase{0, Midnight, false}, RunCase{3, Noon, false},
                                           RunCase{5, Noon, false}, RunCase{5, LastMillisecond, false},
                                           RunCase{9, LastMillisecond, false}, RunCase{12, Midnight, false},
                                           RunCase{-1, Noon, false}, RunCase{-1, Noon, true}),
                         RunCaseName);

TEST_F(RunSequenceTest, StartRequestDuringEventsReplacesTheRun)
{
    PresetIndex = 2;
    RecordingWindow window;
    window.hook = [](RecordingWindow& w, const Call& call) {
        // The depth test stops the nested run from starting a third one when it reaches generation
        // 10 itself.
        if (call.kind == CallKind::Events && call.depth == 1 && call.generation == 10) {
            PresetIndex = 9;
            FixedTime = LastMillisecond;
            RunAutomaton(w);
        }
    };
    RunAutomaton(window);

    // The outer run up to its event processing at generation 10, then the
    // nested run complete, then nothing more.
    std::vector<Call> expected = ExpectedRunCalls({.preset = 2, .ms = Noon});
    // Two opening calls, then generations 0 to 10, which are 11 rows of one text, Cells pixels and
    // one event call. The last entry kept is thus the event call of generation 10, and its digest
    // is the current row the nested run starts from.
    expected.resize(2 + 11 * (Cells + 2));
    const auto nested = ExpectedRunCalls({.preset = 9,
                                          .ms = LastMillisecond,
                                          .generationBefore = 10,
                                          .depth = 2,
                                          .rowBeforeDigest = expected.back().rowDigest});
    expected.insert(expected.end(), nested.begin(), nested.end());
    ExpectSameCalls(window.log, expected);

    ExpectCompletePicture(window, ModelRun(9, LastMillisecond));
    EXPECT_EQ(window.repaints, 2);
    EXPECT_EQ(RunDepth, 0);
}

TEST_F(RunSequenceTest, StartRequestsBeyondDepthBoundRestartInnermostRun)
{
    constexpr std::int32_t Requests = 10'000;
    std::int32_t requested = 0;
    RecordingWindow window;
    window.keepLog = false;
    window.hook = [&requested](RecordingWindow& w, const Call& call) {
        // The cap ends the chain: until then each event call asks for another run, so no run gets
        // past row 0. After it the last run can complete undisturbed.
        if (call.kind != CallKind::Events || requested == Requests)
            return;
        ++requested;
        PresetIndex = requested % 13;
        FixedTime = static_cast<std::int32_t>((requested * 7919LL) % 86'400'000);
        RunAutomaton(w);
    };
    RunAutomaton(window);

    EXPECT_EQ(requested, Requests);
    EXPECT_EQ(window.maxDepth, MaxRunDepth);
    EXPECT_EQ(RunDepth, 0);
    EXPECT_EQ(window.repaints, Requests + 1) << "every request resets a run exactly once";
    // The last request decides the picture: preset 10,000 % 13 = 3 at 79,190,000 ms, which is
    // below 86,400,000 and so unchanged by the remainder.
    ExpectCompletePicture(
        window, ModelRun(Requests % 13, static_cast<std::int32_t>((Requests * 7919LL) % 86'400'000)));
}

struct FailureCase {
    const char* name;
    CallKind kind = CallKind::Repaint;
    std::int32_t generation; // of the failing call
    std::int32_t x;          // pixel calls only
    const char* text;        // text calls only
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class FailingServiceTest : public EngineTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailingServiceTest, FailureEndsRunAtOnceAndPropagates)
{
    const FailureCase c = GetParam();
    PresetIndex = 9;
    RecordingWindow window;
    window.hook = [&c](RecordingWindow&, const Call& call) {
        // The text is compared only for text cases, since c.text is null in the others and a
        // string must not be compared with a null pointer.
        const bool matches = call.kind == c.kind && call.generation == c.generation &&
                             (c.kind != CallKind::Pixel || call.x == c.x) &&
                             (c.kind != CallKind::Text || call.text == c.text);
        if (matches)
            throw ServiceFailure();
    };
    EXPECT_THROW(RunAutomaton(window), ServiceFailure);
    EXPECT_EQ(RunDepth, 0);

    // Exactly the calls up to the failing one were made.
    const std::vector<Call> full = ExpectedRunCalls({.preset = 9, .ms = Noon});
    ASSERT_FALSE(window.log.empty());
    const Call& last = window.log.back();
    EXPECT_EQ(last.kind, c.kind);
    EXPECT_EQ(last.generation, c.generation);
    const auto made = static_cast<long>(std::min(window.log.size(), full.size()));
    ExpectSameCalls(window.log, std::vector<Call>(full.begin(), full.begin() + made));

    // The engine is ready for a normal run afterwards.
    window.hook = nullptr;
    window.log.clear();
    RunAutomaton(window);
    // Only the number of calls is compared, since this run's repaint shows the generation and row
    // left by the failed one and not the values in full.
    EXPECT_EQ(window.log.size(), full.size());
    ExpectCompletePicture(window, ModelRun(9, Noon));
    EXPECT_EQ(RunDepth, 0);
}

INSTANTIATE_TEST_SUITE_P(Services, FailingServiceTest,
                         ::testing::Values(FailureCase{"Repaint", CallKind::Repaint, 0, 0, nullptr},
                                           FailureCase{"ZeroText", CallKind::Text, 0, 0, "0"},
                                           FailureCase{"GenerationText300", CallKind::Text, 300, 0,
                                                       "          300"},
                                           FailureCase{"FirstPixel", CallKind::Pixel, 0, 0, nullptr},
                                           FailureCase{"PixelAtRow250", CallKind::Pixel, 250, 499, nullptr},
                                           FailureCase{"PixelAtLastRow", CallKind::Pixel, 500, 250, nullptr},
                                           FailureCase{"FirstEvents", CallKind::Events, 0, 0, nullptr},
                                           FailureCase{"LastEvents", CallKind::Events, 500, 0, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunSequenceTest, PostponedRequestDoesNotOutliveFailedRun)
{
    RecordingWindow window;
    window.hook = [](RecordingWindow& w, const Call& call) {
        if (call.kind != CallKind::Events)
            return;
        RunAutomaton(w); // nests to the bound, then is postponed
        // An exception from a deeper run passes straight through the call above, so this throw
        // happens only at the bound, right after a request was postponed there.
        if (call.depth >= MaxRunDepth)
            throw ServiceFailure();
    };
    window.keepLog = false;
    EXPECT_THROW(RunAutomaton(window), ServiceFailure);
    EXPECT_EQ(RunDepth, 0);
    EXPECT_EQ(window.maxDepth, MaxRunDepth);

    window.hook = nullptr;
    window.repaints = 0;
    window.keepLog = true;
    // Read before the run starts, because the failed runs left a generation and a row of their
    // own. A leftover request would show as a second repaint.
    const RunExpectation next = {.generationBefore = Generation, .rowBeforeDigest = Digest(CurrentRow)};
    RunAutomaton(window);
    EXPECT_EQ(window.repaints, 1);
    ExpectSameCalls(window.log, ExpectedRunCalls(next));
}

TEST_F(RunSequenceTest, OuterRunResumesAfterCaughtNestedFailure)
{
    constexpr std::int32_t OuterGeneration = 10;
    constexpr std::int32_t FailedGeneration = 20;
    constexpr std::int32_t FailedPixel = 123;
    PresetIndex = 4;
    bool caught = false;
    std::int32_t depthAfterCatch = -1;
    RecordingWindow window;
    window.keepLog = false;
    window.hook = [&](RecordingWindow& w, const Call& call) {
        if (call.kind == CallKind::Events && call.depth == 1 && call.generation == OuterGeneration) {
            PresetIndex = 9;
            FixedTime = Midnight;
            try {
                RunAutomaton(w);
            } catch (const ServiceFailure&) {
                caught = true;
                depthAfterCatch = RunDepth;
            }
        }
        if (call.kind == CallKind::Pixel && call.depth == 2 && call.generation == FailedGeneration &&
            call.x == FailedPixel)
            throw ServiceFailure();
    };
    RunAutomaton(window);
    EXPECT_TRUE(caught);
    EXPECT_EQ(depthAfterCatch, 1);
    EXPECT_EQ(RunDepth, 0);
    EXPECT_EQ(Generation, 501);

    // The nested run paints rows 0..19 and row 20 up to the failing pixel; the
    // outer run carries on from the rows and generator state left behind.
    Model model;
    // Preset 9 holds to the end, because the hook changed the global PresetIndex and the resumed
    // outer run does not go back to 4.
    model.preset = 9;
    model.Reset(Midnight);
    std::vector<std::uint32_t> expected(Cells * Rows, Unpainted);
    const auto paintRow = [&](std::int32_t y, std::int32_t upTo) {
        for (std::int32_t x = 0; x <= upTo; ++x)
            expected[static_cast<std::size_t>(y * Cells + x)] = Colour[model.next[x]];
    };
    for (std::int32_t y = 0; y < FailedGeneration; ++y) {
        model.Step();
        paintRow(y, Cells - 1);
    }
    // Row 20 breaks off after cell 123, with no copy of next to row, so the following Step works
    // from row 19 again. Pixels 124 onwards stay unpainted in that row.
    for (std::int32_t i = 0; i <= FailedPixel; ++i)
        model.StepCell(i);
    paintRow(FailedGeneration, FailedPixel);
    for (std::int32_t y = FailedGeneration + 1; y < Rows; ++y) {
        model.Step();
        paintRow(y, Cells - 1);
    }
    for (std::size_t k = 0; k < expected.size(); ++k) {
        ASSERT_EQ(window.picture[k], expected[k]) << "pixel " << k % Cells << ", " << k / Cells;
        ASSERT_EQ(window.paints[k], expected[k] == Unpainted ? 0 : 1)
            << "pixel " << k % Cells << ", " << k / Cells;
    }
    EXPECT_EQ(RandomState, model.state);
}

} // namespace
} // namespace enginetest
