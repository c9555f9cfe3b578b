// Whole runs in the real window, timed from the start request to the last
// row on screen, side by side with a floor: the toolkit's share of the same
// work (the erase, then 501 rounds of a one-row update, the text update and
// event processing) with no automaton and no layer in between.
//
// Runs under whatever platform Qt is given: QT_QPA_PLATFORM=offscreen, or an
// X server (scripts/run-benchmarks starts Xvfb for it).
//
//   ca3_gui_bench [ROUNDS]     rounds of one run and one floor, default 30

#include "Application.h"
#include "Canvas.h"
#include "CellRing.h"
#include "QtConversions.h"
#include "RandomSource.h"
#include "RunSequence.h"
#include "Unit1.h"
#include "Unit1Form.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int PictureWidth = CellCount;
constexpr int PictureRows = LastGeneration + 1;
const QRgb Background = ToQRgb(Form1Description.Form1.Color);

std::int32_t Noon()
{
    return 12 * 3600 * 1000;
}

double Microseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The floor: a window that shows an image of its own, painted a row at a time.
class FloorWindow : public QWidget {
public:
    FloorWindow()
        : Picture(Form1Description.Form1.ClientWidth, Form1Description.Form1.ClientHeight,
                  QImage::Format_RGB32),
          Text(new QLineEdit(this))
    {
        const TBounds& form = Form1Description.Form1.Bounds;
        const TBounds& text = Form1Description.EditGeneration.Bounds;
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(Picture.size());
        move(form.Left, form.Top);
        Text->setGeometry(text.Left, text.Top, text.Width, text.Height);
        Text->setFocusPolicy(Qt::NoFocus); // as in the window, where the Run button has the focus
        for (int x = 0; x < PictureWidth; ++x)
            Row[x] = ToQRgb(StateColour[x % 3]);
    }

    void Draw()
    {
        Picture.fill(Background);
        repaint();
        Text->setText(QStringLiteral("0"));
        for (int y = 0; y < PictureRows; ++y) {
            Text->setText(QStringLiteral("          %1").arg(y));
            std::copy(std::begin(Row), std::end(Row), reinterpret_cast<QRgb*>(Picture.scanLine(y)));
            update(0, y, PictureWidth, 1);
            QCoreApplication::processEvents();
        }
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), Background);
        painter.drawImage(0, 0, Picture);
    }

private:
    QImage Picture;
    QLineEdit* Text;
    QRgb Row[PictureWidth];
};

// Form1's own services, with the time between event-processing rounds noted.
class LatencyProbe final : public WindowServices {
public:
    explicit LatencyProbe(WindowServices& window) : Window(window) {}

    void RepaintWindow() override { Window.RepaintWindow(); }
    void ShowGenerationText(std::string_view text) override { Window.ShowGenerationText(text); }
    void PaintPixel(std::int32_t x, std::int32_t y, std::uint32_t colour) override
    {
        Window.PaintPixel(x, y, colour);
    }
    void ProcessPendingEvents() override
    {
        const auto start = Clock::now();
        if (Rounds++ == 0)
            ToFirstRound = start - LastRoundEnd;
        else
            Stretches.push_back(Microseconds(start - LastRoundEnd));
        Window.ProcessPendingEvents();
        LastRoundEnd = Clock::now();
    }

    void Start() { LastRoundEnd = Clock::now(); }

    int Rounds = 0;
    Clock::duration ToFirstRound{}; // the reset and generation 0
    std::vector<double> Stretches;  // between two rounds: one generation each

private:
    WindowServices& Window;
    Clock::time_point LastRoundEnd;
};

template <class TWork> double TimeOf(TWork&& work)
{
    const auto start = Clock::now();
    work();
    return Microseconds(Clock::now() - start);
}

void WaitUntilExposed(QWidget* widget)
{
    while (widget->windowHandle() == nullptr || !widget->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

} // namespace

int main(int argc, char* argv[])
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

    TApplication application(argc, argv);
    Application->CreateForm(Form1);
    Form1->Show();
    WaitUntilExposed(Form1->Widget());
    FloorWindow floor;
    floor.show();
    WaitUntilExposed(&floor);
    ReadTimeOfDay = Noon;

    std::vector<double> runs, floors;
    for (int round = 0; round < rounds; ++round) {
        runs.push_back(TimeOf([] { Form1->ButtonRun->Click(); }));
        floors.push_back(TimeOf([&] { floor.Draw(); }));
    }

    std::vector<double> longest, typical, toFirstRound;
    for (int round = 0; round < rounds; ++round) {
        LatencyProbe probe(Form1Services());
        probe.Start();
        RunAutomaton(probe);
        longest.push_back(*std::max_element(probe.Stretches.begin(), probe.Stretches.end()));
        typical.push_back(Median(probe.Stretches));
        toFirstRound.push_back(Microseconds(probe.ToFirstRound));
    }

    const double run = Median(runs);
    const double floorTime = Median(floors);
    std::printf("platform            %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("rounds              %d\n", rounds);
    std::printf("run (median)        %10.1f us   %6.2f us a row\n", run, run / PictureRows);
    std::printf("floor (median)      %10.1f us   %6.2f us a row\n", floorTime, floorTime / PictureRows);
    std::printf("run / floor         %10.3f\n", run / floorTime);
    std::printf("stretch between two event rounds:         median %7.1f us\n", Median(typical));
    std::printf("longest stretch between two event rounds: median %7.1f us, worst %7.1f us\n",
                Median(longest), *std::max_element(longest.begin(), longest.end()));
    std::printf("start request to the first event round:   median %7.1f us, worst %7.1f us\n",
                Median(toFirstRound), *std::max_element(toFirstRound.begin(), toFirstRound.end()));
    return 0;
}
