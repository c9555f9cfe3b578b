/*
 * Learns what the box looks like for each generation by running the plain program once, then
 * answers lookups both ways. The constructor feeds the box of successive commits to Keep, which
 * fills a list by generation and a map from pixels to generation. Keep refuses any picture that
 * would make either lookup ambiguous, so Generation can rely on an exact match of pixels.
 */
#include "PlainBoxes.h"

#include "Driver.h"
#include "RunSequence.h"
#include "WaylandClient.h"
#include "WindowOnScreen.h"

#include <linux/input-event-codes.h>

#include <cstring>

namespace xdriver {

namespace {

constexpr double StartBound = 30; // seconds: bounds for a hung program, not speed checks
constexpr double RunBound = 60;
constexpr double Quiet = 0.3;

} // namespace

std::string PixelsOf(const ca3test::Picture& picture)
{
    // Raw bytes of the pixels alone; width and height are not part of the key.
    std::string pixels(picture.Pixels.size() * sizeof(TColor), '\0');
    std::memcpy(pixels.data(), picture.Pixels.data(), pixels.size());
    return pixels;
}

PlainBoxes::PlainBoxes(const Compositor& compositor, const std::string& plainProgram)
    : FBoxes(LastGeneration + 2)
{
    ClientSpec spec;
    spec.Program = plainProgram;
    spec.Name = "plain";
    const auto plain = StartClient(compositor, spec);
    WindowOnScreen window(compositor, *plain, "plain.commits", Quiet, StartBound);
    // Must come before the key press, since the run replaces this text.
    Keep(FormText, window.Box());

    // Space on its Run button, which has the focus; each commit shows rows
    // 0..N and the text of generation N.
    compositor.Key(KEY_SPACE);
    // With rows 0 to 4 drawn, the first row not drawn is 5 and the box belongs to generation 4. At
    // 0 rows there is no generation to keep yet.
    if (!window.WaitFor(RunBound, [&] {
            const ca3test::Picture picture = window.PictureArea();
            const int rows = picture.FirstRowNotDrawn().value_or(picture.Height);
            if (rows > 0)
                Keep(rows - 1, window.Box());
            return rows == picture.Height;
        }))
        throw Failure("the plain Qt program's run never drew its last row\n" + Logs(compositor, *plain));
    // A commit that brought two new rows at once would leave a gap in the list, found here.
    for (int generation = 0; generation <= LastGeneration; ++generation)
        if (FBoxes[static_cast<std::size_t>(generation) + 1].Pixels.empty())
            throw Failure("the plain Qt program's run committed no frame with the text of generation " +
                          std::to_string(generation));

    // Ended, not closed: without ca3's round trip before the toolkit shuts
    // down, the plain program can hang at its exit under load.
    plain->Program->Kill();
    Say("a plain QLineEdit's pictures of the " + std::to_string(LastGeneration + 1) +
        " generation texts, from the plain Qt program");
}

void PlainBoxes::Keep(int generation, const ca3test::Picture& box)
{
    // Shifted by one so that FormText, -1, lands at index 0.
    ca3test::Picture& kept = FBoxes[static_cast<std::size_t>(generation + 1)];
    // Several commits may show the same generation; repeats are fine as long as the pixels agree.
    if (!kept.Pixels.empty()) {
        if (kept.Pixels != box.Pixels)
            throw Failure("the plain Qt program showed two pictures of the text of generation " +
                          std::to_string(generation));
        return;
    }
    // When the pixels are already known, emplace inserts nothing and shown points to the
    // generation that has them.
    const auto [shown, added] = FGenerations.emplace(PixelsOf(box), generation);
    if (!added)
        throw Failure("the plain Qt program's box looks the same for generations " +
                      std::to_string(shown->second) + " and " + std::to_string(generation));
    kept = box;
}

std::optional<int> PlainBoxes::Generation(const ca3test::Picture& box) const
{
    const auto found = FGenerations.find(PixelsOf(box));
    if (found == FGenerations.end())
        return std::nullopt;
    return found->second;
}

const ca3test::Picture& PlainBoxes::Of(int generation) const
{
    // at throws std::out_of_range for a generation outside FormText to LastGeneration.
    return FBoxes.at(static_cast<std::size_t>(generation + 1));
}

} // namespace xdriver
