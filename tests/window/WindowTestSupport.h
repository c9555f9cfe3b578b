#pragma once

// Shared by the window tests: a clock that records every start of a run, a
// known engine state to start from, the picture the engine computes for a
// clock reading and preset, and comparisons of that picture with what the
// window holds and shows.

#include "Application.h"
#include "CellRing.h"
#include "Picture.h"
#include "RunSequence.h"
#include "Unit1.h"
#include "Unit1Form.h"

#include <QComboBox>
#include <QImage>
#include <QList>
#include <QMenu>
#include <QString>
#include <QTest>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace windowtest {

constexpr int RunColumns = ca3test::PictureWidth;
constexpr int RunRows = ca3test::PictureHeight;
constexpr TColor Black = StateColour[0];
constexpr TColor Yellow = StateColour[1];
constexpr TColor Red = StateColour[2];
constexpr TColor FormBackground = Form1Description.Form1.Color;
extern const QString FinalGenerationText; // ten spaces and "500"

// ---------------------------------------------------------------------------
// The test clock. Every start of a run reads it once; each reading is taken
// from a script, the last entry repeating, and the reading records what the
// engine looked like when the run started.

struct TClockEntry {
    std::int32_t Value = 0;
    std::function<void()> Fail; // when set, the reading throws instead
};

TClockEntry Reading(std::int32_t value);
TClockEntry Failure(std::function<void()> thrower);

struct TRunStart {
    std::int32_t Preset;     // PresetIndex when the run started
    std::int32_t Depth;      // RunDepth, the starting run included
    std::int32_t Generation; // Generation of the run it interrupts, if any
};

class TestClock {
public:
    // Installs the clock with a script of readings and forgets earlier starts.
    static void Set(std::vector<TClockEntry> script);
    static void ForgetStarts();

    static const std::vector<TRunStart>& Starts();
    static QList<std::int32_t> StartedPresets(); // PresetIndex of each start, in order

private:
    static std::int32_t Read();
};

// ---------------------------------------------------------------------------
// Engine state and the engine's own picture.

// Puts the engine globals a run depends on into one known state: both rows
// filled with a fixed pattern, the preset, generation 0.
void ResetEngine(std::int32_t preset);

// A picture of the form's client area.
using TPicture = ca3test::Picture;

// What a run paints, computed by the engine with a recording window of its
// own, from the state ResetEngine(preset) leaves and one clock reading.
// Checks that the run painted every pixel of its area in a state colour and
// ended on generation 500.
TPicture EnginePicture(std::int32_t clock, std::int32_t preset);

// Empty when the window's canvas equals the picture pixel for pixel, else the
// first difference and the number of differences.
QString CompareCanvas(const TPicture& expected);
// The same for an image of the window, over the columns left of the controls.
QString CompareImage(const QImage& image, const TPicture& expected);
// A grab of the form's widget (the paint path) and of its window on the
// screen (what has been flushed to the window system).
QImage GrabWidget();
QImage GrabScreen();

// Fills the run area of the canvas with a colour no run paints, so that a
// run that did not happen, or missed pixels, cannot pass for one that did.
void PoisonCanvas();

// ---------------------------------------------------------------------------
// Input, delivered like the window system does: keys to the window that has
// the keyboard, mouse clicks to the widget under the pointer.

void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void TypeText(const QString& text);
void PasteText(const QString& text); // through the clipboard and Ctrl+V

QComboBox* PresetList();
// Selects an item without choosing it (no change is reported), gives the list
// the focus and selects the whole of its text.
bool PreparePresetList(int index);
// Drops the list down with a mouse press on its arrow, moves the pointer to a
// row and clicks it; true once the list has closed again and the window has
// the keyboard back.
bool PickFromPresetList(int row);
// Gives a control the focus and waits until it has it.
bool FocusOn(QWidget* widget);

// A right click on a control through its window, as the window system
// delivers it; the context menu it opened, or null.
QMenu* OpenContextMenu(QWidget* widget);
// Chooses the menu item whose text starts with the given one, by arrow keys
// and Return or by a mouse click on it; false when it cannot be reached.
enum class TChoice { ByKey, ByMouse };
bool ChooseFromMenu(QMenu* menu, const QString& item, TChoice choice);

// ---------------------------------------------------------------------------
// Acting while a run is in progress.

// Calls an action once, from the event processing of the run at the given
// depth (the outermost run by default), as soon as that run has painted a
// generation. Nothing is left pending that would keep the run's event
// processing busy.
class TDuringRun {
public:
    TDuringRun(std::int32_t generation, std::function<void()> action, std::int32_t depth = 1);
    ~TDuringRun();
    TDuringRun(const TDuringRun&) = delete;
    TDuringRun& operator=(const TDuringRun&) = delete;

    bool Done() const { return FDone; }

private:
    std::unique_ptr<QObject> FContext;
    bool FArmed = false;
    bool FDone = false;
};

// What an error box looked like, recorded by the watcher that closed it.
struct TSeenBox {
    QString ClassName;
    QString Title;
    QString Text;
    int TextFormat = -1;
    int Icon = -1;
    int ButtonCount = -1;
    bool HasOkButton = false;
    QObject* Parent = nullptr;
    bool Modal = false;
};

// Watches for modal windows while it lives; records each and closes it, a
// message box by clicking its OK button, anything else by rejecting it.
class TModalWatcher {
public:
    TModalWatcher();
    ~TModalWatcher();
    TModalWatcher(const TModalWatcher&) = delete;
    TModalWatcher& operator=(const TModalWatcher&) = delete;

    const std::vector<TSeenBox>& Seen() const { return FSeen; }

private:
    void Poll();

    std::unique_ptr<QTimer> FTimer;
    std::vector<TSeenBox> FSeen;
};

// Creates the application and its main window, shows the window and waits
// until it is exposed and active; null when it never becomes active.
std::unique_ptr<TApplication> StartWindow(int& argc, char** argv);

} // namespace windowtest

// The window holds exactly the engine's picture, paints it, and shows it on
// the screen once pending painting is done.
#define CHECK_WINDOW_PICTURE(expected)                                                                       \
    do {                                                                                                     \
        const QString canvas = windowtest::CompareCanvas(expected);                                          \
        QVERIFY2(canvas.isEmpty(), qPrintable(QStringLiteral("canvas: ") + canvas));                         \
        const QString widget = windowtest::CompareImage(windowtest::GrabWidget(), expected);                 \
        QVERIFY2(widget.isEmpty(), qPrintable(QStringLiteral("painted: ") + widget));                        \
        QTRY_VERIFY2(windowtest::CompareImage(windowtest::GrabScreen(), expected).isEmpty(),                 \
                     qPrintable(QStringLiteral("on screen: ") +                                              \
                                windowtest::CompareImage(windowtest::GrabScreen(), expected)));              \
    } while (false)

// The entry point of a window test: the test object runs on the shown window.
#define CA3_WINDOW_TEST_MAIN(TestClass)                                                                      \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        const auto application = windowtest::StartWindow(argc, argv);                                        \
        if (!application)                                                                                    \
            return 1;                                                                                        \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
