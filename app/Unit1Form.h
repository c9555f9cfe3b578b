/*
 * Holds the main window's layout and texts as compile-time constants. TForm1 builds its window and
 * controls from Form1Description, and DescribePicture takes from it the area it scans. The
 * picture's size comes from CellCount and LastGeneration, so it follows the engine, while the
 * other positions are plain numbers that have to be kept clear of it by hand.
 */
#pragma once

#include "CellRing.h"
#include "FormDescription.h"
#include "RunSequence.h"

#include <string_view>

// The form description of the main window.

inline constexpr TFontDescription ControlFont{"Arial", -13, true};
// Red sits in the lowest byte: 210 * 65536 + 228 * 256 + 232 = 13821160.
inline constexpr TColor FieldColor = 13821160; // red 232, green 228, blue 210

// The position in this list becomes PresetIndex when an item is picked, so reordering the names
// changes which rule each one starts. PictureDescription drops the leading space.
inline constexpr std::string_view PresetItems[] = {
    " Shrubs", " Triblobs", " Gravel",  " Tinsel",     " Roots",      " Sex",       " Faults",
    " Fields", " Thorns",   " Red Ice", " Chondrules", " Red Yellow", " Elevators",
};

// The designated initializers below must follow the order of these fields.
struct TForm1Description {
    TFormDescription Form1;
    TButtonDescription ButtonRun;
    TEditDescription EditGeneration;
    TComboBoxDescription ComboBox1;
    TImageAreaDescription ImagePicture;
};

// ItemIndex 0 and Text name the same first preset, so they change together.
inline constexpr TForm1Description Form1Description{
    .Form1 =
        {
            .Bounds = {.Left = 218, .Top = 156, .Width = 667, .Height = 532},
            .ClientWidth = 651,
            .ClientHeight = 501,
            .Caption = " Cellular Automata - One Dimensional with 3 States",
            .Color = 8828609, // red 193, green 182, blue 134
            .Font = {"Chiller", -19, false},
            .PixelsPerInch = 96,
            .TextHeight = 23,
        },
    .ButtonRun =
        {
            .Bounds = {.Left = 528, .Top = 64, .Width = 110, .Height = 25},
            .Caption = "Run",
            .Font = ControlFont,
            .TabOrder = 0,
            .Description = "Start a new run from a new random row",
            .Shortcut = "Alt+R",
        },
    .EditGeneration =
        {
            .Bounds = {.Left = 528, .Top = 104, .Width = 110, .Height = 24},
            .Text = "    Generation",
            .Color = FieldColor,
            .Font = ControlFont,
            .TabOrder = 1,
            .AccessibleName = "Generation",
            .Description = "The number of the generation being drawn",
        },
    .ComboBox1 =
        {
            .Bounds = {.Left = 528, .Top = 184, .Width = 110, .Height = 24},
            .Items = PresetItems,
            .ItemIndex = 0,
            .Text = " Shrubs",
            .DropDownCount = 13,
            .ItemHeight = 16,
            .Color = FieldColor,
            .Font = ControlFont,
            .TabOrder = 2,
            .Label = "Preset",
            .Description = "The rule the cells follow; picking one starts a run with it",
        },
    // Where a run paints: a column for each cell, a row for each generation.
    .ImagePicture =
        {
            .Bounds = {.Left = 0, .Top = 0, .Width = CellCount, .Height = LastGeneration + 1},
            .Name = "Picture",
        },
};
