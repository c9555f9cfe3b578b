#pragma once

// One run of the viewer as its window's commits show it, each commit
// checked as it comes: every row of the picture is this run's row of that
// generation (the engine's, for the frozen clock and the preset) or still
// the form's colour; the rows drawn are rows 0..K-1, and K never goes down;
// once a row is drawn, the generation box shows generation K-1, as a plain
// QLineEdit shows it (PlainBoxes), so its number never goes back and never
// lags behind the picture.

#include "Picture.h"
#include "PlainBoxes.h"

#include <optional>
#include <string>

namespace xdriver {

class RunOnScreen {
public:
    // A run that draws expected; with nullopt, the window before any run:
    // no row drawn, the box showing the form's text.
    RunOnScreen(std::string name, std::optional<ca3test::Picture> expected, const PlainBoxes& boxes);

    // Whether a commit's picture and box are of this run; Failure when the
    // picture is, but its rows are out of order or the box tells another
    // generation. A picture with fewer rows than the last one taken is of
    // another run, one that erased this one's; with no row drawn yet, the
    // box may show anything.
    bool Take(const ca3test::Picture& picture, const ca3test::Picture& box);
    // Why the last picture refused was not of this run.
    const std::string& Refusal() const { return FRefusal; }

    const std::string& Name() const { return FName; }
    int Rows() const { return FRows; } // drawn in the last commit taken
    bool Finished() const { return FRows == ca3test::PictureHeight; }
    int Commits() const { return FCommits; } // taken

private:
    std::string FName;
    std::optional<ca3test::Picture> FExpected;
    const PlainBoxes& FBoxes;
    int FRows = 0;
    int FCommits = 0;
    std::string FRefusal;
};

} // namespace xdriver
