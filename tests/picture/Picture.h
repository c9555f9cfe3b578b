#pragma once

// The one picture type of the tests and drivers: a rectangle of pixels, row
// by row, each a colour as the platform and the engine give it (TColor,
// 0x00BBGGRR), and the engine's own picture of a run, recorded through the
// window services.

#include "CellRing.h"
#include "RunSequence.h"
#include "Types.h"
#include "Unit1Form.h"
#include "WindowServices.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ca3test {

constexpr int PictureWidth = CellCount;           // a run paints columns 0..CellCount-1
constexpr int PictureHeight = LastGeneration + 1; // and rows 0..LastGeneration
constexpr TColor Background = Form1Description.Form1.Color;

struct Picture {
    int Width = 0;
    int Height = 0;
    std::vector<TColor> Pixels;

    TColor At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
    void Set(int x, int y, TColor colour) { Pixels[static_cast<std::size_t>(y) * Width + x] = colour; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < Width && y < Height; }

    // Whether every pixel of row y, in columns first..last, has a state colour.
    bool RowDrawn(int y, int first, int last) const;
    bool RowDrawn(int y) const { return RowDrawn(y, 0, Width - 1); }
    // The first row not drawn in full over columns first..last, or nullopt.
    std::optional<int> FirstRowNotDrawn(int first, int last) const;
    std::optional<int> FirstRowNotDrawn() const { return FirstRowNotDrawn(0, Width - 1); }

    // As PNG, through Qt; Load throws std::runtime_error when it cannot read.
    static Picture Load(const std::string& file);
    bool Save(const std::string& file) const;
};

Picture FilledPicture(int width, int height, TColor colour);
// The picture area of a window that has drawn nothing: the form's colour.
inline Picture BlankPicture()
{
    return FilledPicture(PictureWidth, PictureHeight, Background);
}

bool IsStateColour(TColor colour);
std::string Hex(TColor colour); // 0xBBGGRR, as the platform writes colours

// Empty when the pictures are equal, else how many pixels and rows differ
// and the first few differences.
std::optional<std::string> Differences(const Picture& actual, const Picture& expected);

// The window a run draws in, as far as the engine can tell: it keeps the
// pixels painted inside its size and the last generation text.
class RecordingWindow final : public WindowServices {
public:
    RecordingWindow(int width, int height) : Recorded(FilledPicture(width, height, Background)) {}

    void RepaintWindow() override;
    void ShowGenerationText(std::string_view text) override { Text.assign(text); }
    void PaintPixel(std::int32_t x, std::int32_t y, std::uint32_t colour) override;
    void ProcessPendingEvents() override {}

    Picture Recorded;
    std::string Text;
};

// Runs the engine once into a recording window of the given size with the
// clock reading millisecondsSinceMidnight, from whatever engine state the
// caller left; the clock the engine had before is put back.
RecordingWindow RecordRun(std::int32_t millisecondsSinceMidnight, int width = PictureWidth,
                          int height = PictureHeight);

// The picture a freshly started program paints for its first run under a
// preset with that clock reading: both rows 0, as at process start.
Picture FirstRunPicture(std::int32_t millisecondsSinceMidnight, std::int32_t preset);

} // namespace ca3test
