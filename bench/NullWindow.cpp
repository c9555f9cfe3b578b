#include "NullWindow.h"

namespace {

constexpr std::uint64_t Mix = 0x9E3779B97F4A7C15;

} // namespace

void NullWindow::RepaintWindow()
{
    Checksum = Checksum * Mix + 1;
}

void NullWindow::ShowGenerationText(std::string_view text)
{
    Checksum = Checksum * Mix + text.size();
}

void NullWindow::PaintPixel(std::int32_t x, std::int32_t y, std::uint32_t colour)
{
    // x and y are small, so they fit side by side in one word with the colour.
    Checksum += (static_cast<std::uint64_t>(colour) << 20) ^ (static_cast<std::uint64_t>(y) << 10) ^
                static_cast<std::uint64_t>(x);
    ++PixelsPainted;
}

void NullWindow::ProcessPendingEvents()
{
    Checksum ^= Checksum >> 29;
}
