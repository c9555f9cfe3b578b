#pragma once

#include "Types.h"

#include <span>
#include <string_view>

// What a form description records of a form and its controls. Positions and
// sizes are in pixels; a negative font height is the character height. The
// names, labels and descriptions are for assistive technology only: nothing
// on the screen shows them.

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
    std::string_view Description;
    std::string_view Shortcut; // a key that presses it, such as "Alt+R", beside its caption
};

struct TEditDescription {
    TBounds Bounds;
    std::string_view Text;
    TColor Color;
    TFontDescription Font;
    int TabOrder;
    std::string_view AccessibleName;
    std::string_view Description;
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
    std::string_view Label; // what it is labelled with: its name is the text it shows
    std::string_view Description;
};

// A part of the form's picture that assistive technology sees as an image.
struct TImageAreaDescription {
    TBounds Bounds; // in the client area
    std::string_view Name;
};
