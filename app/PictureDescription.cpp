/*
 * Turns a picture summary into English text, either a standing description or the notice of an
 * ended run. Both give a fixed sentence when no generation is drawn, and otherwise join preset
 * name, generation count and shares from the same helpers. Nothing is kept between calls.
 */
#include "PictureDescription.h"

namespace {

constexpr const char* StateNames[3] = {"black", "yellow", "red"};

// Strips leading spaces only; the result views the caller's characters, so it must not outlive
// them.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

// A whole percentage, rounded to the nearest.
std::int64_t Percent(std::int64_t part, std::int64_t whole)
{
    // Adding half the divisor rounds halves up: 1 of 8 gives 208 / 16 = 13. Needs whole above
    // zero.
    return (part * 200 + whole) / (2 * whole);
}

std::string PresetName(const TPictureSummary& summary, const char* none)
{
    const std::string_view preset = Trimmed(summary.Preset);
    return preset.empty() ? std::string(none) : std::string(preset);
}

std::string GenerationCount(const TPictureSummary& summary)
{
    return std::to_string(summary.Generations) + (summary.Generations == 1 ? " generation" : " generations");
}

// ": 45% black, 44% yellow, 11% red", or nothing when no cell was counted.
std::string Shares(const TPictureSummary& summary)
{
    const std::int64_t cells = summary.Cells[0] + summary.Cells[1] + summary.Cells[2];
    std::string text;
    if (cells == 0)
        return text;
    // Each share is rounded alone, so the total can miss 100: three equal counts give 33% each.
    for (int state = 0; state < 3; ++state)
        text += std::string(state == 0 ? ": " : ", ") + std::to_string(Percent(summary.Cells[state], cells)) +
                "% " + StateNames[state];
    return text;
}

} // namespace

std::string PictureDescription(const TPictureSummary& summary)
{
    if (summary.Generations == 0)
        return summary.Drawing ? "Being drawn: no generation yet" : "Empty: no run has drawn anything yet";
    const std::string text = summary.Drawing ? "Being drawn: " : "";
    return text + PresetName(summary, "no preset") + ", " + GenerationCount(summary) + Shares(summary);
}

std::string RunNotice(const TPictureSummary& summary, std::int32_t rows)
{
    if (summary.Generations == 0)
        return PictureDescription(summary);
    std::string text = PresetName(summary, "No preset");
    if (summary.Generations != rows)
        text += ", " + GenerationCount(summary);
    return text + Shares(summary);
}
