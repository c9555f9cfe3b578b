/*
 * Builds, loads, saves and compares pixel pictures, and records what the engine paints in a run.
 * RecordRun puts a fixed reading in place of the engine's clock, runs the automaton into a
 * RecordingWindow and puts the old clock back; FirstRunPicture clears the engine's state first, so
 * its result depends only on the reading and the preset. The engine's state and the clock are
 * globals, so two recordings must not overlap.
 */
#include "Picture.h"

#include "QtConversions.h"
#include "RandomSource.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <stdexcept>

namespace ca3test {

namespace {

// ReadTimeOfDay takes a plain function, which can carry no value of its own, so RecordRun leaves
// the reading here for ReadFixed.
std::int32_t FixedReading = 0;

std::int32_t ReadFixed()
{
    return FixedReading;
}

} // namespace

bool Picture::RowDrawn(int y, int first, int last) const
{
    // An empty range, such as columns 0..-1, counts as drawn.
    for (int x = first; x <= last; ++x)
        if (!IsStateColour(At(x, y)))
            return false;
    return true;
}

std::optional<int> Picture::FirstRowNotDrawn(int first, int last) const
{
    for (int y = 0; y < Height; ++y)
        if (!RowDrawn(y, first, last))
            return y;
    return std::nullopt;
}

Picture Picture::Load(const std::string& file)
{
    QImage image;
    if (!image.load(QString::fromStdString(file)))
        throw std::runtime_error("cannot read " + file);
    image = image.convertToFormat(QImage::Format_RGB32);
    Picture picture = FilledPicture(image.width(), image.height(), 0);
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x)
            picture.Set(x, y, ToTColor(image.pixel(x, y)));
    return picture;
}

bool Picture::Save(const std::string& file) const
{
    QImage image(Width, Height, QImage::Format_RGB32);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            image.setPixel(x, y, ToQRgb(At(x, y)));
    return image.save(QString::fromStdString(file), "PNG");
}

Picture FilledPicture(int width, int height, TColor colour)
{
    // The cast makes the product a std::size_t before it can overflow an int.
    return {width, height, std::vector<TColor>(static_cast<std::size_t>(width) * height, colour)};
}

bool IsStateColour(TColor colour)
{
    return std::find(std::begin(StateColour), std::end(StateColour), colour) != std::end(StateColour);
}

std::string Hex(TColor colour)
{
    char text[16];
    // Padded to six digits: 0xFF becomes 0x0000FF.
    std::snprintf(text, sizeof text, "0x%06X", colour);
    return text;
}

std::optional<std::string> Differences(const Picture& actual, const Picture& expected)
{
    if (actual.Width != expected.Width || actual.Height != expected.Height)
        return "the picture is " + std::to_string(actual.Width) + " x " + std::to_string(actual.Height) +
               ", not " + std::to_string(expected.Width) + " x " + std::to_string(expected.Height);
    std::size_t count = 0;
    std::string first;
    int rows = 0;
    for (int y = 0; y < expected.Height; ++y) {
        bool rowDiffers = false;
        for (int x = 0; x < expected.Width; ++x) {
            if (actual.At(x, y) == expected.At(x, y))
                continue;
            rowDiffers = true;
            // Only the first 8 differences are spelled out; the count goes on past them.
            if (++count <= 8)
                first += "  at " + std::to_string(x) + "," + std::to_string(y) + ": " + Hex(actual.At(x, y)) +
                         " instead of " + Hex(expected.At(x, y)) + "\n";
        }
        rows += rowDiffers ? 1 : 0;
    }
    if (count == 0)
        return std::nullopt;
    return std::to_string(count) + " of " + std::to_string(expected.Pixels.size()) + " pixels differ, in " +
           std::to_string(rows) + " rows; the first:\n" + first;
}

void RecordingWindow::RepaintWindow()
{
    std::fill(Recorded.Pixels.begin(), Recorded.Pixels.end(), Background);
}

void RecordingWindow::PaintPixel(std::int32_t x, std::int32_t y, std::uint32_t colour)
{
    // A run may paint beyond a window smaller than the picture; those pixels are dropped, since
    // Set checks no bounds.
    if (Recorded.Contains(x, y))
        Recorded.Set(x, y, colour);
}

RecordingWindow RecordRun(std::int32_t millisecondsSinceMidnight, int width, int height)
{
    const TimeOfDayClock previous = ReadTimeOfDay;
    // The reading is set before the run starts, and the previous clock comes back only after the
    // run has returned.
    FixedReading = millisecondsSinceMidnight;
    ReadTimeOfDay = ReadFixed;
    RecordingWindow window(width, height);
    RunAutomaton(window);
    ReadTimeOfDay = previous;
    return window;
}

Picture FirstRunPicture(std::int32_t millisecondsSinceMidnight, std::int32_t preset)
{
    // RecordRun starts from whatever an earlier run left, so rows, preset and generation are all
    // set here first.
    std::fill(std::begin(CurrentRow), std::end(CurrentRow), 0);
    std::fill(std::begin(NextRow), std::end(NextRow), 0);
    PresetIndex = preset;
    Generation = 0;
    return RecordRun(millisecondsSinceMidnight).Recorded;
}

} // namespace ca3test
