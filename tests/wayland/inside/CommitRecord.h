#pragma once

// What the compositor probe writes of each commit of a window it records,
// and the driver reads back: a header, then the rows of the recorded area
// that differ from what the window's previous commit showed there (all of
// them in the first record). Each row is its number in the area and the
// area's width in pixels, 0x00RRGGBB. Pixels are taken at the window's
// surface coordinates: of a buffer drawn at scale S, every S-th pixel of
// every S-th row.

#include <cstdint>

namespace commitrecord {

constexpr std::uint32_t Magic = 0x63613363; // "c3ac"

enum TFlags : std::uint32_t {
    NewBuffer = 1,       // the commit attached a buffer; without one the window shows what it showed
    DamageMeetsArea = 2, // the damage the commit declared touches the recorded area
    Unreadable = 4,      // the buffer is no shared-memory buffer of a 32-bit format
    AtStart = 8,         // not a commit: the window's contents when the recording began
};

struct THeader {
    std::uint32_t Magic;
    std::uint32_t Number;       // the commit's number since the recording began, from 1
    std::uint64_t Microseconds; // when the compositor took it, CLOCK_MONOTONIC
    std::int32_t Width;         // the surface's size, the buffer's divided by its scale
    std::int32_t Height;
    std::int32_t Scale;
    std::uint32_t Flags;
    // The bounding box of the damage, in surface coordinates.
    std::int32_t DamageX, DamageY, DamageWidth, DamageHeight;
    // The recorded area, in surface coordinates, within the surface.
    std::int32_t AreaX, AreaY, AreaWidth, AreaHeight;
    std::uint32_t Rows; // rows that follow, each a std::uint32_t row number and AreaWidth pixels
};

} // namespace commitrecord
