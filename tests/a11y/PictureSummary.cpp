/*
 * Tallies a picture's drawn rows and their cells by state colour, then passes that one summary on
 * to be worded as description or notice.
 */
#include "PictureSummary.h"

#include "Unit1Form.h"

#include <iterator>

namespace xdriver {

TPictureSummary SummaryOf(const Picture& picture, std::int32_t preset)
{
    TPictureSummary summary{};
    for (int y = 0; y < picture.Height; ++y) {
        if (!picture.RowDrawn(y))
            continue;
        ++summary.Generations;
        // A cell matching no state colour is counted under none.
        for (int x = 0; x < picture.Width; ++x)
            for (int state = 0; state < 3; ++state)
                summary.Cells[state] += picture.At(x, y) == StateColour[state] ? 1 : 0;
    }
    // Any index outside the table, such as -1, leaves the name unset.
    if (preset >= 0 && preset < static_cast<std::int32_t>(std::size(PresetItems)))
        summary.Preset = PresetItems[preset];
    return summary;
}

std::string DescriptionOf(const Picture& picture, std::int32_t preset)
{
    return PictureDescription(SummaryOf(picture, preset));
}

std::string NoticeOf(const Picture& picture, std::int32_t preset)
{
    // With fewer drawn rows than Height, say 40 of 501, the notice also gives the generations.
    return RunNotice(SummaryOf(picture, preset), picture.Height);
}

} // namespace xdriver
