/*
 * Reads a square grid of digit rows and works out how it fits an icon of a given size. The first
 * row that is neither blank nor a comment sets the side, and each later row must match it. A
 * failure fills error and returns nothing, so a returned grid has a side of at least 1, which the
 * division in IconCellPixels relies on.
 */
#include "IconCells.h"

#include "RunSequence.h"

#include <QFile>

#include <iterator>

std::optional<TIconCells> ReadIconCells(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    TIconCells cells;
    int rows = 0;
    int lineNumber = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        ++lineNumber;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (rows == 0)
            cells.Side = static_cast<int>(line.size());
        if (line.size() != cells.Side) {
            error = QStringLiteral("%1:%2: a row of %3 cells, not %4")
                        .arg(path)
                        .arg(lineNumber)
                        .arg(line.size())
                        .arg(cells.Side);
            return std::nullopt;
        }
        for (const char cell : line) {
            // A character below '0' gives a negative number, so both ends are tested.
            const int state = cell - '0';
            if (state < 0 || state >= static_cast<int>(std::size(StateColour))) {
                error = QStringLiteral("%1:%2: '%3' is not a cell state").arg(path).arg(lineNumber).arg(cell);
                return std::nullopt;
            }
            cells.States.push_back(state);
        }
        ++rows;
    }
    if (rows == 0 || rows != cells.Side) {
        error = QStringLiteral("%1: %2 rows of %3 cells, not a square").arg(path).arg(rows).arg(cells.Side);
        return std::nullopt;
    }
    return cells;
}

int IconCellPixels(const TIconCells& cells, int size)
{
    return size / cells.Side;
}

int IconMargin(const TIconCells& cells, int size)
{
    // At size 48 and side 20, cells of 2 pixels cover 40 and leave 4 on each side; an odd
    // remainder puts its extra pixel at the right and bottom.
    return (size - IconCellPixels(cells, size) * cells.Side) / 2;
}
