// Where a window goes on a screen, for screens and places of every kind.

#include "ScreenPlacement.h"

#include <QTest>

// Feeds PlaceWithinScreen a window, a screen and the available part of that screen, and compares
// the returned rectangle with one worked out by hand. The rows go from windows that may stay,
// through ones that are moved, to ones that must shrink, and end with a second screen whose origin
// is not zero.
class ScreenPlacementTest : public QObject {
    Q_OBJECT

private slots:
    void placement_data()
    {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("placed");

        const QRect large(0, 0, 1280, 1024);
        const QRect medium(0, 0, 800, 600);
        const QRect window(218, 156, 667, 532);
        QTest::newRow("fits: kept") << window << large << large << window;
        // The bottom edge, 156 + 532 = 688, is below the available 600 but within the screen's
        // 1024: the screen decides whether a window is moved at all.
        QTest::newRow("fits the screen, under a panel: kept")
            << window << large << QRect(0, 0, 1280, 600) << window;
        QTest::newRow("past the right and bottom edges: moved back")
            << window << medium << medium << QRect(133, 68, 667, 532);
        // Only the right edge is out, 218 + 667 = 885 against 800, yet both axes are then fitted
        // to the available area: x becomes 800 - 667 = 133 and y goes from 0 to 40.
        QTest::newRow("past the edges, panel on top: moved below it")
            << QRect(218, 0, 667, 532) << medium << QRect(0, 40, 800, 560) << QRect(133, 40, 667, 532);
        QTest::newRow("off the top left: moved on")
            << QRect(-50, -20, 667, 532) << large << large << QRect(0, 0, 667, 532);
        QTest::newRow("too wide: at the left edge, narrowed")
            << window << QRect(0, 0, 640, 1024) << QRect(0, 0, 640, 1024) << QRect(0, 156, 640, 532);
        QTest::newRow("too large: the whole available area")
            << window << QRect(0, 0, 640, 512) << QRect(0, 24, 640, 488) << QRect(0, 24, 640, 488);
        QTest::newRow("second screen to the right")
            << QRect(1400, 100, 667, 532) << QRect(1280, 0, 1024, 768) << QRect(1280, 0, 1024, 768)
            << QRect(1400, 100, 667, 532);
        // The limit counts from the screen's own left edge: 1280 + 1024 - 667 = 1637.
        QTest::newRow("second screen, past its right edge")
            << QRect(1900, 100, 667, 532) << QRect(1280, 0, 1024, 768) << QRect(1280, 0, 1024, 768)
            << QRect(1637, 100, 667, 532);
    }

    void placement()
    {
        QFETCH(QRect, window);
        QFETCH(QRect, screen);
        QFETCH(QRect, available);
        QFETCH(QRect, placed);
        QCOMPARE(PlaceWithinScreen(window, screen, available), placed);
    }
};

QTEST_GUILESS_MAIN(ScreenPlacementTest)

#include "ScreenPlacementTest.moc"
