// The drawn icons are their cells: at every size each cell is a square of
// whole pixels in its state's colour, centred on a transparent ground, and
// the scalable picture is one crisp unit square a cell.

#include "IconCells.h"
#include "RunSequence.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QXmlStreamReader>

#include <vector>

namespace {

// Stops the whole test program when the cell file cannot be read, as no icon can be judged without
// it.
TIconCells Cells()
{
    QString error;
    const auto cells = ReadIconCells(QStringLiteral(CA3_ICON_CELLS), error);
    if (!cells)
        qFatal("%s", qPrintable(error));
    return *cells;
}

QColor StateColor(std::int32_t state)
{
    // Red sits in the lowest byte, the reverse of the usual web order: 0x00FF8000 becomes red 0,
    // green 128, blue 255.
    const std::uint32_t colour = StateColour[state]; // 0x00BBGGRR
    return {static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
            static_cast<int>((colour >> 16) & 0xFF)};
}

QString IconFile(const QString& folder, const QString& extension)
{
    return QStringLiteral(CA3_ICON_DIR "/%1/apps/" CA3_APP_ID ".%2").arg(folder, extension);
}

} // namespace

class IconTest : public QObject {
    Q_OBJECT

private slots:
    void everySize_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : {CA3_ICON_SIZES})
            QTest::newRow(qPrintable(QStringLiteral("%1 px").arg(size))) << size;
    }

    void everySize()
    {
        QFETCH(int, size);
        const TIconCells cells = Cells();
        // A missing or unreadable file gives a null image of size 0 by 0, which the size
        // comparison below reports.
        const QImage image = QImage(IconFile(QStringLiteral("%1x%1").arg(size), QStringLiteral("png")))
                                 .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(size, size));

        // Whole division keeps the cells whole pixels and leaves the rest as margin. With 15 cells
        // a side, say, 64 pixels give cells of 4 and a margin of 2. An icon smaller than its cells
        // would give 0, so the QVERIFY must come before the divisions in the loop.
        const int cell = size / cells.Side;
        const int margin = (size - cell * cells.Side) / 2;
        QVERIFY(cell >= 1);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const int column = (x - margin) / cell;
                const int row = (y - margin) / cell;
                // The margin tests are needed because division rounds towards zero: at x = 1 with
                // margin 2 and cell 4, column is 0 and would look inside.
                const bool inside = x >= margin && y >= margin && column < cells.Side && row < cells.Side;
                const QColor expected = inside ? StateColor(cells.At(column, row)) : QColor(Qt::transparent);
                const QColor actual = image.pixelColor(x, y);
                // Ground pixels must be transparent black, as the colour channels are compared
                // along with alpha.
                if (actual.rgba() != expected.rgba())
                    QFAIL(qPrintable(QStringLiteral("(%1, %2) is %3, the cell says %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(actual.name(QColor::HexArgb), expected.name(QColor::HexArgb))));
            }
        }
    }

    void scalable()
    {
        const TIconCells cells = Cells();
        QFile file(IconFile(QStringLiteral("scalable"), QStringLiteral("svg")));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        QXmlStreamReader svg(&file);
        std::vector<QString> fills(cells.States.size());
        while (svg.readNextStartElement()) {
            if (svg.name() == QLatin1String("svg")) {
                QCOMPARE(svg.namespaceUri().toString(), QStringLiteral("http://www.w3.org/2000/svg"));
                QCOMPARE(svg.attributes().value("viewBox").toString(),
                         QStringLiteral("0 0 %1 %1").arg(cells.Side));
                QCOMPARE(svg.attributes().value("shape-rendering").toString(), QStringLiteral("crispEdges"));
                continue; // into the cells
            }
            QCOMPARE(svg.name().toString(), QStringLiteral("rect"));
            const QXmlStreamAttributes cell = svg.attributes();
            QCOMPARE(cell.value("width").toString(), QStringLiteral("1"));
            QCOMPARE(cell.value("height").toString(), QStringLiteral("1"));
            bool columnIsNumber = false;
            bool rowIsNumber = false;
            const int column = cell.value("x").toInt(&columnIsNumber);
            const int row = cell.value("y").toInt(&rowIsNumber);
            QVERIFY(columnIsNumber && rowIsNumber && column >= 0 && row >= 0 && column < cells.Side &&
                    row < cells.Side);
            QString& fill = fills[static_cast<std::size_t>(row) * cells.Side + column];
            QVERIFY2(fill.isEmpty(), "a cell drawn twice");
            fill = cell.value("fill").toString();
            // Moves past the end of this rect. Without it the next readNextStartElement would meet
            // that end, return false and finish the loop after one cell.
            svg.skipCurrentElement();
        }
        // A parse error also ends the loop, so it has to be told apart from a normal end.
        QVERIFY2(!svg.hasError(), qPrintable(svg.errorString()));
        // A cell that was never drawn still has an empty fill and fails here. name() yields
        // lower-case #rrggbb, so the file must spell its colours the same way.
        for (int row = 0; row < cells.Side; ++row)
            for (int column = 0; column < cells.Side; ++column)
                QCOMPARE(fills[static_cast<std::size_t>(row) * cells.Side + column],
                         StateColor(cells.At(column, row)).name());
    }
};

QTEST_GUILESS_MAIN(IconTest)

#include "IconTest.moc"
