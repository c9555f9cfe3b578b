// The engine allocates nothing while it runs. This executable replaces the
// global allocation functions with counting ones; counting is switched on
// only around the code under test.

#include "EngineTestSupport.h"

#include <cstdlib>
#include <new>

namespace {

// Both globals are constant-initialised, so they already hold valid values if operator new runs
// while other static objects are still being constructed.
bool Counting = false;
long Allocations = 0;

// Returns null on failure instead of throwing, so the nothrow operators can call it directly. The
// request is counted before memory is sought, so a failed one counts too.
void* Allocate(std::size_t size, std::size_t alignment)
{
    if (Counting)
        ++Allocations;
    // malloc(0) may return null, which AllocateOrThrow would take for exhaustion, while operator
    // new owes its caller a non-null pointer even for zero bytes.
    if (size == 0)
        size = 1;
    void* p = nullptr;
    // malloc already meets alignments up to that of max_align_t. Stricter ones go to
    // posix_memalign, whose memory is also released with free, so the delete operators need not
    // know which path was taken.
    if (alignment <= alignof(std::max_align_t))
        p = std::malloc(size);
    else if (posix_memalign(&p, alignment, size) != 0)
        p = nullptr;
    return p;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment)
{
    void* p = Allocate(size, alignment);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

constexpr std::size_t Plain = alignof(std::max_align_t);

} // namespace

// clang-format off
void* operator new(std::size_t n) { return AllocateOrThrow(n, Plain); }
// The array forms go straight to the helpers, not through the scalar operator, so one request adds
// exactly one to the tally.
void* operator new[](std::size_t n) { return AllocateOrThrow(n, Plain); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, Plain); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, Plain); }
void* operator new(std::size_t n, std::align_val_t a) { return AllocateOrThrow(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateOrThrow(n, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return Allocate(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return Allocate(n, static_cast<std::size_t>(a)); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
// clang-format on

namespace enginetest {
namespace {

// Scope guard for the code under test. Scopes must not be nested: an inner one would zero the
// outer tally and switch counting off when it ends.
class CountedAllocations {
public:
    CountedAllocations()
    {
        Allocations = 0;
        Counting = true;
    }
    ~CountedAllocations() { Counting = false; }
    CountedAllocations(const CountedAllocations&) = delete;
    CountedAllocations& operator=(const CountedAllocations&) = delete;
};

// Keeps only fixed-size tallies, so that it allocates nothing itself.
class TallyWindow final : public WindowServices {
public:
    long repaints = 0;
    long texts = 0;
    long pixels = 0;
    long events = 0;
    std::uint64_t colourSum = 0;

    void RepaintWindow() override { ++repaints; }
    void ShowGenerationText(std::string_view) override { ++texts; }
    void PaintPixel(std::int32_t, std::int32_t, std::uint32_t colour) override
    {
        ++pixels;
        colourSum += colour;
    }
    void ProcessPendingEvents() override { ++events; }
};

using AllocationTest = EngineTest;

// Control for the zero expectations below, which would also hold if the replaced operators were
// not in use. The operators are called directly because a compiler may elide a new-expression, but
// not these calls.
TEST_F(AllocationTest, CountingSeesAllocations)
{
    long seen = 0;
    {
        const CountedAllocations counted;
        ::operator delete(::operator new(16));
        ::operator delete[](::operator new[](16));
        ::operator delete (::operator new (64, std::align_val_t{64}), std::align_val_t{64});
        seen = Allocations;
    }
    EXPECT_EQ(seen, 3);
}

TEST_F(AllocationTest, WholeRunAllocatesNothing)
{
    // One plain table preset, the count rule (5), the two presets with a random decay (9 and 12),
    // and one out of range.
    for (const std::int32_t preset : {0, 5, 9, 12, -1}) {
        SCOPED_TRACE(preset);
        PresetIndex = preset;
        TallyWindow window;
        long seen = 0;
        {
            // The trace message and the window are set up before this scope and the expectations
            // come after it, because the test framework may allocate for itself.
            const CountedAllocations counted;
            RunAutomaton(window);
            seen = Allocations;
        }
        EXPECT_EQ(seen, 0);
        // 500 cells in each of 501 rows make 250,500 pixels, which shows that the run was complete
        // and not merely free of allocations.
        EXPECT_EQ(window.pixels, Cells * Rows);
        EXPECT_EQ(window.events, Rows);
        EXPECT_EQ(Generation, 501);
    }
}

TEST_F(AllocationTest, NextStateAllocatesNothingUnderAnyPreset)
{
    FillRandomRow();
    // Runs one past each end of the valid range 0..12, so the paths that write nothing are
    // measured as well.
    for (std::int32_t preset = -1; preset <= 13; ++preset) {
        SCOPED_TRACE(preset);
        PresetIndex = preset;
        long seen = 0;
        {
            const CountedAllocations counted;
            for (int generation = 0; generation < 20; ++generation) {
                for (std::int32_t i = 0; i < Cells; ++i)
                    NextState(i);
                CommitRow();
            }
            // Refilling is measured too, and it gives the next preset a mixed row even if this one
            // has settled into a uniform state.
            FillRandomRow();
            SeedFromClock();
            seen = Allocations;
        }
        EXPECT_EQ(seen, 0);
    }
}

} // namespace
} // namespace enginetest
