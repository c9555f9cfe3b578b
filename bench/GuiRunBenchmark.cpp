// Whole runs in the real window, timed from the start request to the last
// row on screen, taking turns in one session with two floors:
//   - the toolkit's floor: the toolkit's share of the same work (the erase,
//     then 501 rounds of a one-row update, the text update and event
//     processing) with no automaton and no layer in between;
//   - the plainest Qt program that draws the same picture (PlainWindow.h),
//     with the viewer's window, controls, font and colours.
// Each round times one of each; the ratios are taken round by round (paired)
// and their medians shown.
//
// Runs under whatever platform Qt is given: QT_QPA_PLATFORM=offscreen, an X
// server, a Wayland compositor (scripts/run-benchmarks starts Xvfb and Weston
// for it). Under X it first checks, at every generation of three runs (one
// nested in another), that the generation text box on the screen is what a
// plain QLineEdit shows of a text of the run, never an older one than before.
//
//   ca3_gui_bench [ROUNDS]             rounds of timing, default 30
//   ca3_gui_bench --traffic [ROUNDS]   under X, through a counting proxy in
//                                      front of DISPLAY: bytes sent to the X
//                                      server, replies and Qt's waits a run

#include "Application.h"
#include "CellRing.h"
#include "Controls.h"
#include "PlainWindow.h"
#include "QtConversions.h"
#include "RandomSource.h"
#include "RunSequence.h"
#include "Unit1.h"
#include "Unit1Form.h"
#include "XTrafficProxy.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int PictureRows = LastGeneration + 1;
constexpr const TFormDescription& Form = Form1Description.Form1;
constexpr const TBounds& TextBounds = Form1Description.EditGeneration.Bounds;
constexpr int Gap = 16; // between two windows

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

// The toolkit's floor: a window that shows an image of its own, painted a row at a time.
class FloorWindow : public QWidget {
public:
    FloorWindow()
        : Picture(Form.ClientWidth, Form.ClientHeight, QImage::Format_RGB32), Text(new QLineEdit(this))
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(Picture.size());
        Text->setGeometry(ToQRect(TextBounds));
        Text->setFocusPolicy(Qt::NoFocus); // as in the window, where the Run button has the focus
        for (int x = 0; x < CellCount; ++x)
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
            update(0, y, CellCount, 1);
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
    const QRgb Background = ToQRgb(Form.Color);
    QImage Picture;
    QLineEdit* Text;
    QRgb Row[CellCount];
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

// Form1's own services, with a check after each event-processing round.
class CheckedServices final : public WindowServices {
public:
    CheckedServices(WindowServices& window, std::function<void()> check)
        : Window(window), Check(std::move(check))
    {
    }

    void RepaintWindow() override { Window.RepaintWindow(); }
    void ShowGenerationText(std::string_view text) override
    {
        Window.ShowGenerationText(text);
        if (OnText)
            OnText(text);
    }
    void PaintPixel(std::int32_t x, std::int32_t y, std::uint32_t colour) override
    {
        Window.PaintPixel(x, y, colour);
    }
    void ProcessPendingEvents() override
    {
        Window.ProcessPendingEvents();
        Check();
    }

    std::function<void(std::string_view)> OnText;

private:
    WindowServices& Window;
    std::function<void()> Check;
};

template <class TWork> double TimeOf(TWork&& work)
{
    const auto start = Clock::now();
    work();
    return Microseconds(Clock::now() - start);
}

// Lets the event loop wait a moment, as it does between two runs a person starts.
void Idle()
{
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
}

void WaitUntilExposed(QWidget* widget)
{
    while (widget->windowHandle() == nullptr || !widget->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// The generation text box as the window system shows it, and as it paints itself.
QImage BoxOnScreen()
{
    QWidget* form = Form1->Widget();
    return form->screen()
        ->grabWindow(form->winId(), TextBounds.Left, TextBounds.Top, TextBounds.Width, TextBounds.Height)
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// A plain QLineEdit of the same font, colours and frame, showing a text.
QImage BoxAsPlainQt(PlainWindow& plain, const QString& text)
{
    plain.Text()->setText(text);
    return plain.grab(ToQRect(TextBounds)).toImage().convertToFormat(QImage::Format_RGB32);
}

// Under X: at every generation of a run that another run interrupts at
// generation 100, and of a run after them, the box on the screen is what a
// plain QLineEdit shows of a text given the box since the screen last showed
// it (the window is sent its contents once a frame), never an older one; once
// they are over, what it shows of the last text.
bool CheckBoxOnScreen(PlainWindow& plain)
{
    constexpr std::int32_t Interrupted = 100;
    int generations = 0, wrong = 0, frames = 0;
    bool nested = false;
    QStringList given{QString::fromStdString(Form1->EditGeneration->Text())};
    qsizetype lastShown = 0;
    QHash<QString, QImage> looks;
    const auto look = [&](const QString& text) -> const QImage& {
        auto known = looks.find(text);
        if (known == looks.end())
            known = looks.insert(text, BoxAsPlainQt(plain, text));
        return *known;
    };
    std::function<void()> check;
    CheckedServices probe(Form1Services(), [&] { check(); });
    probe.OnText = [&](std::string_view text) {
        given.append(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    };
    check = [&] {
        ++generations;
        const QImage seen = BoxOnScreen();
        qsizetype shown = given.size() - 1;
        while (shown > lastShown && look(given[shown]) != seen)
            --shown;
        if (look(given[shown]) != seen) {
            if (wrong++ == 0)
                std::printf("box on screen is no plain QLineEdit's look of a text given since the last one "
                            "shown, at generation %d\n",
                            Generation);
        } else if (shown > lastShown) {
            ++frames;
            lastShown = shown;
        }
        if (!nested && Generation == Interrupted) {
            nested = true;
            RunAutomaton(probe);
        }
    };
    RunAutomaton(probe);
    RunAutomaton(probe);
    Idle();
    const bool after = BoxOnScreen() == look(given.last());
    std::printf("box on screen as a plain QLineEdit shows it: %d of %d generations of three runs, one nested "
                "(%d texts shown), %s after them\n",
                generations - wrong, generations, frames, after ? "and" : "NOT");
    return wrong == 0 && after;
}

struct Program {
    const char* Name;
    std::function<void()> Run;
};

int Time(int rounds, const std::vector<Program>& programs, PlainWindow& plain)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !CheckBoxOnScreen(plain))
        return 1;

    std::vector<std::vector<double>> times(programs.size());
    std::vector<double> toFloor, toPlain;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < programs.size(); ++i) {
            times[i].push_back(TimeOf(programs[i].Run));
            Idle();
        }
        toFloor.push_back(times[0].back() / times[1].back());
        toPlain.push_back(times[0].back() / times[2].back());
    }

    std::vector<double> longest, typical, toFirstRound;
    for (int round = 0; round < rounds; ++round) {
        LatencyProbe probe(Form1Services());
        probe.Start();
        RunAutomaton(probe);
        longest.push_back(*std::max_element(probe.Stretches.begin(), probe.Stretches.end()));
        typical.push_back(Median(probe.Stretches));
        toFirstRound.push_back(Microseconds(probe.ToFirstRound));
        Idle();
    }

    std::printf("platform            %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("rounds              %d\n", rounds);
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const double median = Median(times[i]);
        std::printf("%-19s %10.1f us   %6.2f us a row\n", programs[i].Name, median, median / PictureRows);
    }
    std::printf("run / toolkit floor %10.3f   (median of the rounds' ratios; %.3f to %.3f)\n",
                Median(toFloor), *std::min_element(toFloor.begin(), toFloor.end()),
                *std::max_element(toFloor.begin(), toFloor.end()));
    std::printf("run / plain Qt      %10.3f   (median of the rounds' ratios; %.3f to %.3f)\n",
                Median(toPlain), *std::min_element(toPlain.begin(), toPlain.end()),
                *std::max_element(toPlain.begin(), toPlain.end()));
    std::printf("stretch between two event rounds:         median %7.1f us\n", Median(typical));
    std::printf("longest stretch between two event rounds: median %7.1f us, worst %7.1f us\n",
                Median(longest), *std::max_element(longest.begin(), longest.end()));
    std::printf("start request to the first event round:   median %7.1f us, worst %7.1f us\n",
                Median(toFirstRound), *std::max_element(toFirstRound.begin(), toFirstRound.end()));
    return 0;
}

// One round trip to the X server, after which the proxy has seen every request sent before it.
void WaitForServer()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

int CountTraffic(int rounds, const std::vector<Program>& programs, const XTrafficProxy& proxy)
{
    std::printf("platform            %s, through a counting proxy\n",
                qPrintable(QGuiApplication::platformName()));
    std::printf("rounds              %d\n", rounds);
    std::printf("%-19s %12s %10s %9s %9s %11s\n", "a run (median)", "to server", "requests", "replies",
                "waits", "time");
    for (const Program& program : programs) {
        std::vector<double> bytes, requests, replies, syncs, times;
        for (int round = 0; round < rounds; ++round) {
            Idle();
            WaitForServer();
            const XTrafficProxy::Counts before = proxy.Now();
            times.push_back(TimeOf(program.Run));
            // What the run leaves for the idle event loop (the repaint of a
            // field shown quickly) belongs to it too.
            Idle();
            WaitForServer();
            const XTrafficProxy::Counts run = proxy.Now() - before;
            bytes.push_back(static_cast<double>(run.BytesToServer));
            requests.push_back(static_cast<double>(run.Requests));
            replies.push_back(static_cast<double>(run.Replies) - 1); // WaitForServer's own
            syncs.push_back(static_cast<double>(run.Syncs) - 1);
        }
        std::printf("%-19s %8.2f MiB %10.0f %9.0f %9.0f %8.1f ms\n", program.Name, Median(bytes) / (1 << 20),
                    Median(requests), Median(replies), Median(syncs), Median(times) / 1000);
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    bool traffic = false;
    int rounds = 30;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--traffic") == 0)
            traffic = true;
        else
            rounds = std::max(1, std::atoi(argv[i]));
    }

    std::unique_ptr<XTrafficProxy> proxy;
    if (traffic) {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr) {
            std::fprintf(stderr, "ca3_gui_bench: --traffic needs an X server in DISPLAY\n");
            return 2;
        }
        proxy = std::make_unique<XTrafficProxy>(display);
        qputenv("DISPLAY", proxy->Display().c_str());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }

    int status = 0;
    {
        TApplication application(argc, argv);
        Application->CreateForm(Form1);
        Form1->Show();
        WaitUntilExposed(Form1->Widget());
        // Side by side, so that every window draws on the screen: the floor
        // below the viewer, the plain program to its right.
        FloorWindow floor;
        floor.move(Form.Bounds.Left, Form.Bounds.Top + Form.Bounds.Height + Gap);
        floor.show();
        WaitUntilExposed(&floor);
        PlainWindow plain;
        plain.move(Form.Bounds.Left + Form.Bounds.Width + Gap, Form.Bounds.Top);
        plain.show();
        WaitUntilExposed(&plain);
        ReadTimeOfDay = Noon;

        const std::vector<Program> programs = {
            // The click, and what the event loop does before it next waits:
            // it sends what the window holds back of the run's last frame.
            {"run",
             [] {
                 Form1->ButtonRun->Click();
                 emit QAbstractEventDispatcher::instance()->aboutToBlock();
             }},
            {"toolkit floor", [&] { floor.Draw(); }},
            {"plain Qt program", [&] { plain.Draw(); }},
        };
        status = traffic ? CountTraffic(rounds, programs, *proxy) : Time(rounds, programs, plain);
    }
    return status;
}
