#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The icon's design: a square of cells, each an automaton state, read from
// a text file of digit rows ('#' starts a comment line).
struct TIconCells {
    int Side = 0;                     // cells on each side
    std::vector<std::int32_t> States; // row by row, top row first

    std::int32_t At(int column, int row) const
    {
        return States[static_cast<std::size_t>(row) * Side + column];
    }
};

// The cells of a file, or nothing with the reason in error.
std::optional<TIconCells> ReadIconCells(const QString& path, QString& error);

// Whole pixels a cell at an icon size, and the empty margin around the cells.
int IconCellPixels(const TIconCells& cells, int size);
int IconMargin(const TIconCells& cells, int size);
