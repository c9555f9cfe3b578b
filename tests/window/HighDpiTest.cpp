// The window at a device pixel ratio above 1 (QT_SCALE_FACTOR, set by the
// test's environment): the layout scales with it, and every cell of a run is
// a sharp block of device pixels in its state's colour.

#include "WindowTestSupport.h"

#include "Controls.h"
#include "QtConversions.h"
#include "Unit1Form.h"

#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cmath>

using namespace windowtest;

namespace {

constexpr std::int32_t Clock = 9 * 3600 * 1000 + 45 * 60 * 1000 + 7;

qreal ExpectedRatio()
{
    return qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
}

// The first device pixel that shows anything but the colour of a cell it
// covers: no blending between cells, no cell's colour where it is not.
QString FirstBlurredPixel(const QImage& image, const TPicture& expected, qreal ratio)
{
    const int width = static_cast<int>(std::floor(RunColumns * ratio));
    const int height = static_cast<int>(std::floor(RunRows * ratio));
    if (image.width() < width || image.height() < height)
        return QStringLiteral("image %1 x %2 is smaller than the picture")
            .arg(image.width())
            .arg(image.height());
    // The cells that device pixel d, spanning d .. d + 1, covers.
    const auto first = [ratio](int d) { return static_cast<int>(std::floor(d / ratio)); };
    const auto last = [ratio](int d) { return static_cast<int>(std::ceil((d + 1) / ratio)) - 1; };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb have = image.pixel(x, y) | 0xFF000000;
            bool covered = false;
            for (int row = first(y); row <= last(y) && row < RunRows && !covered; ++row)
                for (int column = first(x); column <= last(x) && column < RunColumns && !covered; ++column)
                    covered = have == ToQRgb(expected.At(column, row));
            if (!covered)
                return QStringLiteral("device pixel %1,%2 is %3, the colour of none of the cells it covers")
                    .arg(x)
                    .arg(y)
                    .arg(have, 8, 16);
        }
    }
    return {};
}

} // namespace

class HighDpiTest : public QObject {
    Q_OBJECT

private slots:
    void runsAtTheRatio()
    {
        QVERIFY(ExpectedRatio() > 1);
        QCOMPARE(Form1->Widget()->devicePixelRatioF(), ExpectedRatio());
    }

    void layoutScales()
    {
        // The logical layout is the form description's at any ratio (the
        // layout test holds the description to its numbers).
        const qreal ratio = ExpectedRatio();
        const TFormDescription& form = Form1Description.Form1;
        const TBounds& button = Form1Description.ButtonRun.Bounds;
        QCOMPARE(Form1->Widget()->size(), QSize(form.ClientWidth, form.ClientHeight));
        QCOMPARE(Form1->ButtonRun->Widget()->geometry(), ToQRect(button));
        QCOMPARE(Form1->ComboBox1->Widget()->geometry(), ToQRect(Form1Description.ComboBox1.Bounds));

        // A grab of the window at its device pixel ratio.
        const QImage screen = GrabWidget();
        QCOMPARE(screen.width(), qRound(form.ClientWidth * ratio));
        QCOMPARE(screen.height(), qRound(form.ClientHeight * ratio));
        // The button's face starts where its logical left edge lands on the
        // device, not at its logical position.
        const int buttonLeft = qRound(button.Left * ratio);
        const int buttonMiddle = qRound((button.Top + button.Height / 2) * ratio);
        const QRgb background = ToQRgb(FormBackground);
        QCOMPARE(screen.pixel(buttonLeft - 3, buttonMiddle) | 0xFF000000, background);
        QVERIFY(screen.pixel(buttonLeft + 4, buttonMiddle) != background);
    }

    void cellsAreSharpBlocks_data()
    {
        QTest::addColumn<std::int32_t>("preset");
        QTest::newRow("Shrubs") << 0;
        QTest::newRow("Red Ice") << 9;
    }

    void cellsAreSharpBlocks()
    {
        QFETCH(std::int32_t, preset);
        const TPicture expected = EnginePicture(Clock, preset);
        ResetEngine(preset);
        TestClock::Set({Reading(Clock)});
        PoisonCanvas();

        Form1->ButtonRun->Click();

        QCOMPARE(TestClock::StartedPresets(), QList<std::int32_t>{preset});
        QVERIFY2(CompareCanvas(expected).isEmpty(), qPrintable(CompareCanvas(expected)));
        const QString painted = FirstBlurredPixel(GrabWidget(), expected, ExpectedRatio());
        QVERIFY2(painted.isEmpty(), qPrintable(painted));
    }
};

CA3_WINDOW_TEST_MAIN(HighDpiTest)

#include "HighDpiTest.moc"
