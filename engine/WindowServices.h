#pragma once

#include <cstdint>
#include <string_view>

// What a run needs of the window it draws in.
class WindowServices {
public:
    virtual void RepaintWindow() = 0; // erase the picture, painted before returning
    virtual void ShowGenerationText(std::string_view text) = 0;
    virtual void PaintPixel(std::int32_t x, std::int32_t y, std::uint32_t colour) = 0; // 0x00BBGGRR
    virtual void ProcessPendingEvents() = 0; // handle what is waiting, never wait

protected:
    ~WindowServices() = default;
};
