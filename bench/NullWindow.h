#pragma once

#include "WindowServices.h"

#include <cstdint>
#include <string_view>

// Window services that draw nothing. They live in their own translation unit
// and are never inlined, so a run pays for every call it makes through
// WindowServices, as it does with a real window; each call folds its
// arguments into a checksum so that no call can be dropped as useless.
class NullWindow final : public WindowServices {
public:
    [[gnu::noinline]] void RepaintWindow() override;
    [[gnu::noinline]] void ShowGenerationText(std::string_view text) override;
    [[gnu::noinline]] void PaintPixel(std::int32_t x, std::int32_t y, std::uint32_t colour) override;
    [[gnu::noinline]] void ProcessPendingEvents() override;

    std::uint64_t Checksum = 0;
    std::int64_t PixelsPainted = 0;
};
