#pragma once

#include "Types.h"

#include <span>
#include <string_view>

// What a form description records of a form and its controls. Positions and
// sizes are in pixels; a negative font height is the character height.

struct TFontDescription {
    std::string_view Name;
    int Height;
    bool Bold;
};

struct TBounds {
    int Left, Top, Width, Height;
};

struct TFormDescription {
    TBounds Bounds; // outer size, frame included
    int ClientWidth, ClientHeight;
    std::string_view Caption;
    TColor Color;
    TFontDescription Font;
    int PixelsPerInch;
    int TextHeight;
};

struct TButtonDescription {
    TBounds Bounds;
    std::string_view Caption;
    TFontDescription Font;
    int TabOrder;
};

struct TEditDescription {
    TBounds Bounds;
    std::string_view Text;
    TColor Color;
    TFontDescription Font;
    int TabOrder;
};

struct TComboBoxDescription {
    TBounds Bounds;
    std::span<const std::string_view> Items;
    int ItemIndex;
    std::string_view Text;
    int DropDownCount;
    int ItemHeight;
    TColor Color;
    TFontDescription Font;
    int TabOrder;
};
