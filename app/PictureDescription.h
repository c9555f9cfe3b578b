#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What the description of the picture says, for assistive technology: the
// preset it was drawn under (its name as the preset list shows it), how
// many generations it shows, and the share of each state among its cells.
struct TPictureSummary {
    std::string_view Preset;  // empty when no preset was selected
    std::int32_t Generations; // rows drawn
    std::int64_t Cells[3];    // cells in state 0 (black), 1 (yellow), 2 (red)
    bool Drawing;             // a run is drawing it still
};

std::string PictureDescription(const TPictureSummary& summary);

// What a screen reader is told when a run has ended: the preset and the
// shares, such as "Shrubs: 45% black, 44% yellow, 11% red"; how many
// generations too, when fewer than rows were drawn.
std::string RunNotice(const TPictureSummary& summary, std::int32_t rows);
