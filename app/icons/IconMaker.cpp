// Draws the application's icon from its cells, into the layout of an icon
// theme: OUTPUT/<size>x<size>/apps/NAME.png for each size, every cell a
// square of whole pixels centred on a transparent ground, and
// OUTPUT/scalable/apps/NAME.svg.
//
//   ca3_icon_maker CELLS NAME OUTPUT SIZE...

#include "IconCells.h"
#include "RunSequence.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

// Unpacks a state's colour, red in the lowest byte, into Qt's order of red, green, blue. The state
// indexes the table unchecked, as ReadIconCells has already refused digits outside it.
QColor StateQColor(std::int32_t state)
{
    const std::uint32_t colour = StateColour[state]; // 0x00BBGGRR
    return {static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
            static_cast<int>((colour >> 16) & 0xFF)};
}

// Says what went wrong; false, for returning at once.
bool Fail(const QString& message)
{
    std::fprintf(stderr, "ca3_icon_maker: %s\n", qPrintable(message));
    return false;
}

// Makes the folder before returning the path, since neither QImage nor QFile creates missing
// directories. A folder that cannot be made shows up as a failed write in the caller.
QString OutputFile(const QString& output, const QString& folder, const QString& name)
{
    const QString directory = output + QLatin1Char('/') + folder + QStringLiteral("/apps");
    QDir().mkpath(directory);
    return directory + QLatin1Char('/') + name;
}

bool WritePng(const TIconCells& cells, int size, const QString& file)
{
    const int cell = IconCellPixels(cells, size);
    // Whole division gives 0 when the icon has fewer pixels a side than the grid has cells, as
    // with 16 pixels for 20 cells.
    if (cell < 1)
        return Fail(QStringLiteral("%1 px is too small for %2 cells").arg(size).arg(cells.Side));
    const int margin = IconMargin(cells, size);
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Each cell fills a block of cell by cell pixels. At size 48 and side 20, column 3 starts at 4
    // + 3 * 2 = 10 and covers pixels 10 and 11.
    for (int row = 0; row < cells.Side; ++row)
        for (int column = 0; column < cells.Side; ++column)
            for (int y = 0; y < cell; ++y)
                for (int x = 0; x < cell; ++x)
                    image.setPixelColor(margin + column * cell + x, margin + row * cell + y,
                                        StateQColor(cells.At(column, row)));
    if (!image.save(file, "PNG"))
        return Fail(QStringLiteral("cannot write %1").arg(file));
    return true;
}

// One user unit stands for one cell, so no pixel size or margin is needed and the viewBox scales
// the grid. The crispEdges hint asks for no smoothing, which could show seams between neighbouring
// squares.
bool WriteSvg(const TIconCells& cells, const QString& file)
{
    QFile svg(file);
    if (!svg.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return Fail(QStringLiteral("cannot write %1: %2").arg(file, svg.errorString()));
    QTextStream out(&svg);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << cells.Side << "\" height=\"" << cells.Side
        << "\" viewBox=\"0 0 " << cells.Side << ' ' << cells.Side << "\" shape-rendering=\"crispEdges\">\n";
    for (int row = 0; row < cells.Side; ++row)
        for (int column = 0; column < cells.Side; ++column)
            out << "  <rect x=\"" << column << "\" y=\"" << row << "\" width=\"1\" height=\"1\" fill=\""
                << StateQColor(cells.At(column, row)).name() << "\"/>\n";
    out << "</svg>\n";
    // The stream buffers its text, so a write error may show only once the text has gone from the
    // stream to the file and from there to the system; both steps are checked.
    out.flush();
    if (out.status() != QTextStream::Ok || !svg.flush())
        return Fail(QStringLiteral("cannot write %1").arg(file));
    return true;
}

} // namespace

// Exit code 2 means wrong usage, 1 a failed read, size or write. The first failure ends the work,
// and icons already written stay.
int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fputs("usage: ca3_icon_maker CELLS NAME OUTPUT SIZE...\n", stderr);
        return 2;
    }
    QString error;
    const auto cells = ReadIconCells(QString::fromLocal8Bit(argv[1]), error);
    if (!cells) {
        Fail(error);
        return 1;
    }
    const QString name = QString::fromLocal8Bit(argv[2]);
    const QString output = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        bool isNumber = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&isNumber);
        if (!isNumber || size <= 0) {
            Fail(QStringLiteral("'%1' is not a size").arg(QString::fromLocal8Bit(argv[i])));
            return 1;
        }
        // Both places take the one argument: 48 gives 48x48.
        const QString folder = QStringLiteral("%1x%1").arg(size);
        if (!WritePng(*cells, size, OutputFile(output, folder, name + QStringLiteral(".png"))))
            return 1;
    }
    return WriteSvg(*cells, OutputFile(output, QStringLiteral("scalable"), name + QStringLiteral(".svg")))
               ? 0
               : 1;
}
