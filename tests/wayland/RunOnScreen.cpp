/*
 * Judges one run's commits in the order they come. Take sorts the picture's rows, compares their
 * count with that of the last commit taken, then checks the box against the count, and stores its
 * progress only once all of that holds. A refusal returns false with a reason and leaves the
 * counts as they were, while a contradiction inside the run throws.
 */
#include "RunOnScreen.h"

#include "Driver.h"

#include <algorithm>
#include <utility>

namespace xdriver {

namespace {

// Reads a.Width pixels from both pictures, so b must be at least as wide as a and also have a row
// y.
bool RowEquals(const ca3test::Picture& a, const ca3test::Picture& b, int y)
{
    const auto row = [y](const ca3test::Picture& p) {
        return p.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * p.Width;
    };
    return std::equal(row(a), row(a) + a.Width, row(b));
}

bool RowBlank(const ca3test::Picture& picture, int y)
{
    for (int x = 0; x < picture.Width; ++x)
        if (picture.At(x, y) != ca3test::Background)
            return false;
    return true;
}

std::string Shown(const std::optional<int> generation)
{
    if (!generation)
        return "no text of a run";
    if (*generation == PlainBoxes::FormText)
        return "the form's text";
    return "generation " + std::to_string(*generation);
}

} // namespace

// Keeps boxes by reference: it must outlive this object.
RunOnScreen::RunOnScreen(std::string name, std::optional<ca3test::Picture> expected, const PlainBoxes& boxes)
    : FName(std::move(name)), FExpected(std::move(expected)), FBoxes(boxes)
{
}

bool RunOnScreen::Take(const ca3test::Picture& picture, const ca3test::Picture& box)
{
    // Each row: this run's (drawn), the form's colour (blank), or another's.
    int rows = 0;
    std::optional<int> firstBlank;
    for (int y = 0; y < picture.Height; ++y) {
        const bool blank = RowBlank(picture, y);
        const bool drawn = FExpected && !blank && RowEquals(picture, *FExpected, y);
        if (!blank && !drawn) {
            FRefusal = "row " + std::to_string(y) + " is no row of " + FName;
            return false;
        }
        if (blank && !firstBlank)
            firstBlank = y;
        if (drawn) {
            if (firstBlank)
                throw Failure(FName + ": row " + std::to_string(y) + " is on the screen before row " +
                              std::to_string(*firstBlank));
            rows = y + 1;
        }
    }
    // After a commit with 5 rows, one with 3 is refused and FRows stays 5; an equal count is
    // taken.
    if (rows < FRows) {
        FRefusal =
            "it shows " + std::to_string(rows) + " rows of " + FName + " after " + std::to_string(FRows);
        return false;
    }
    const std::optional<int> generation = FBoxes.Generation(box);
    if (!FExpected && generation != PlainBoxes::FormText) {
        FRefusal = "the box shows " + Shown(generation);
        return false;
    }
    // With rows 0 to 2 drawn, rows is 3 and the box must show generation 2. A box that matches no
    // known text gives nullopt, which equals no number and so throws too.
    if (FExpected && rows > 0 && generation != rows - 1)
        throw Failure(FName + ": the box shows " + Shown(generation) + " while the picture shows rows 0 to " +
                      std::to_string(rows - 1) + " (it should show " + Shown(rows - 1) + ")");
    FRows = rows;
    ++FCommits;
    return true;
}

} // namespace xdriver
