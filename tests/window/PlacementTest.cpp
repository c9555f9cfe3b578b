// The main window on a screen too small for its stored place (the test's
// environment picks the offscreen screen and the scale factor): the whole
// window lies within the screen's available area, moved no further than it
// had to be, shrunk only where the area is smaller than the window, and the
// controls are on the screen.

#include "WindowTestSupport.h"

#include "Controls.h"
#include "QtConversions.h"
#include "Unit1Form.h"

#include <QScreen>
#include <QTest>

#include <algorithm>

using namespace windowtest;

namespace {

const TBounds& Stored()
{
    return Form1Description.Form1.Bounds;
}

QRect Available()
{
    return Form1->Widget()->screen()->availableGeometry();
}

} // namespace

class PlacementTest : public QObject {
    Q_OBJECT

private slots:
    void storedPlaceDoesNotFit()
    {
        const QRect stored = ToQRect(Stored());
        QVERIFY2(!Form1->Widget()->screen()->geometry().contains(stored),
                 "the test's screen is not small enough");
    }

    void windowLiesWithinTheAvailableArea()
    {
        const QRect frame = Form1->Widget()->frameGeometry();
        QVERIFY2(Available().contains(frame),
                 qPrintable(QStringLiteral("window %1,%2 %3 x %4 on an area of %5 x %6")
                                .arg(frame.x())
                                .arg(frame.y())
                                .arg(frame.width())
                                .arg(frame.height())
                                .arg(Available().width())
                                .arg(Available().height())));
    }

    // Each way, a window that fits the area keeps its size and moves to the
    // area's far edge; one that does not fit starts at the near edge and
    // loses what it must of its client area.
    void movedJustEnoughAndShrunkOnlyWhereNeeded()
    {
        const QRect area = Available();
        const QWidget* window = Form1->Widget();
        const QPoint place = window->pos();
        const auto expectedStart = [](int stored, int length, int first, int room) {
            return length > room ? first : std::min(stored, first + room - length);
        };
        QCOMPARE(place.x(), expectedStart(Stored().Left, Stored().Width, area.x(), area.width()));
        QCOMPARE(place.y(), expectedStart(Stored().Top, Stored().Height, area.y(), area.height()));
        const int frameWidth = Stored().Width - Form1Description.Form1.ClientWidth;
        const int frameHeight = Stored().Height - Form1Description.Form1.ClientHeight;
        QCOMPARE(window->width(), std::min(Stored().Width, area.width()) - frameWidth);
        QCOMPARE(window->height(), std::min(Stored().Height, area.height()) - frameHeight);
    }

    void controlsAreOnTheScreen()
    {
        for (const TControl* control :
             {static_cast<TControl*>(Form1->ButtonRun), static_cast<TControl*>(Form1->EditGeneration),
              static_cast<TControl*>(Form1->ComboBox1)}) {
            QWidget* widget = control->Widget();
            const QRect onScreen(widget->mapToGlobal(QPoint(0, 0)), widget->size());
            QVERIFY2(Available().contains(onScreen), qPrintable(widget->metaObject()->className()));
        }
    }
};

CA3_WINDOW_TEST_MAIN(PlacementTest)

#include "PlacementTest.moc"
