/*
 * Drives the real main window with synthetic input and compares what it shows with a picture the
 * engine computes without that window. StartWindow has to succeed before anything here touches
 * Form1. A test then usually takes its expected picture, prepares the list, resets the engine,
 * scripts the clock and poisons the canvas before it starts a run. EnginePicture uses the same
 * engine globals as the window's runs, so ResetEngine must follow it. Each run reads the clock
 * through TestClock, which is how starts are counted, while TDuringRun and TModalWatcher act from
 * timers inside a run or a modal box.
 */
#include "WindowTestSupport.h"

#include "Canvas.h"
#include "QtConversions.h"
#include "RandomSource.h"
#include "WindowServices.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace windowtest {

// The number follows ten spaces, which count in every comparison with the field's text.
const QString FinalGenerationText = QStringLiteral("          %1").arg(LastGeneration);

namespace {

constexpr int ClientWidth = Form1Description.Form1.ClientWidth;
constexpr int ClientHeight = Form1Description.Form1.ClientHeight;
// The controls' column starts here.
constexpr int ControlsLeft =
    std::min({Form1Description.ButtonRun.Bounds.Left, Form1Description.EditGeneration.Bounds.Left,
              Form1Description.ComboBox1.Bounds.Left});
// EnginePicture accepts only black, yellow and red in the run's area, so a pixel still in this
// colour after a run shows up as a difference.
constexpr TColor Poison = 0xFF00FF;

// One script and one record serve the whole process. NextReading counts the readings taken and may
// run past the end of the script.
std::vector<TClockEntry> ClockScript;
std::size_t NextReading = 0;
std::vector<TRunStart> RecordedStarts;

// Pads to six digits, so 255 becomes 0x0000ff and colours in a message line up.
QString Hex(TColor colour)
{
    return QStringLiteral("0x%1").arg(colour, 6, 16, QLatin1Char('0'));
}

// Sees whether Qt delivers a move of the pointer to a place on the screen.
class TPointerMoveWatch : public QObject {
public:
    // A filter on the application object sees events for every widget, so the watch need not know
    // which one receives the move.
    explicit TPointerMoveWatch(QPoint global) : FGlobal(global) { qApp->installEventFilter(this); }
    ~TPointerMoveWatch() override { qApp->removeEventFilter(this); }
    TPointerMoveWatch(const TPointerMoveWatch&) = delete;
    TPointerMoveWatch& operator=(const TPointerMoveWatch&) = delete;

    bool Seen() const { return FSeen; }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove &&
            static_cast<const QMouseEvent*>(event)->globalPosition().toPoint() == FGlobal)
            FSeen = true;
        // False lets the event go on to its receiver; the watch must not swallow the move it waits
        // for.
        return false;
    }

private:
    QPoint FGlobal;
    bool FSeen = false;
};

// Moves the pointer (with no button held, QTest moves the window system's
// own) and waits until Qt has delivered the move, so that the next one is
// a move of its own. On Qt 6.4.2's X11 platform a move to a row's edge and
// one at once back to its centre, where an earlier pick had left the
// pointer, reached no widget at all, and the row stayed not current. To
// check again on a newer Qt, leave the wait out and run twenty
// ca3_window_preset_edit_during_run_test_x11 at once: some rows "during a
// run started by mouse pick, depth 2" fail.
bool MovePointer(QWidget* widget, QPoint position)
{
    const QPoint global = widget->mapToGlobal(position);
    if (QCursor::pos() == global)
        return true; // no move, so nothing to deliver
    // The watch has to be in place before the move, or a move delivered at once would be missed
    // and the wait would time out.
    const TPointerMoveWatch watch(global);
    QTest::mouseMove(widget, position);
    return QTest::qWaitFor([&] { return watch.Seen(); });
}

// Compares the top left width by height pixels and returns an empty string when they all match.
// Otherwise it counts every difference but describes the first in row order: with differences at
// (2, 1) and (5, 0) it names (5, 0).
template <class TPixelOf> QString Compare(int width, int height, const TPicture& expected, TPixelOf pixelOf)
{
    int differences = 0;
    QString first;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const TColor actual = pixelOf(x, y);
            if (actual == expected.At(x, y))
                continue;
            if (differences == 0)
                first = QStringLiteral("first difference at (%1, %2): window %3, engine %4")
                            .arg(x)
                            .arg(y)
                            .arg(Hex(actual), Hex(expected.At(x, y)));
            ++differences;
        }
    }
    if (differences == 0)
        return {};
    return QStringLiteral("%1 differing pixels, %2").arg(differences).arg(first);
}

} // namespace

TClockEntry Reading(std::int32_t value)
{
    return {value, {}};
}

// The 0 is returned only if the thrower comes back without throwing.
TClockEntry Failure(std::function<void()> thrower)
{
    return {0, std::move(thrower)};
}

void TestClock::Set(std::vector<TClockEntry> script)
{
    ClockScript = std::move(script);
    NextReading = 0;
    RecordedStarts.clear();
    // Installing the clock is part of Set(), and nothing here puts the earlier source back, so
    // later runs go on reading the script.
    ReadTimeOfDay = &TestClock::Read;
}

// Keeps the script and the place in it, unlike Set().
void TestClock::ForgetStarts()
{
    RecordedStarts.clear();
}

// The reference is to the live record: later starts extend it and Set() empties it.
const std::vector<TRunStart>& TestClock::Starts()
{
    return RecordedStarts;
}

QList<std::int32_t> TestClock::StartedPresets()
{
    QList<std::int32_t> presets;
    for (const TRunStart& start : RecordedStarts)
        presets.append(start.Preset);
    return presets;
}

std::int32_t TestClock::Read()
{
    // Recorded before the entry is used, so a start whose reading fails is counted too. Generation
    // still holds the interrupted run's number at this point, which lets tests see where a nested
    // run began.
    RecordedStarts.push_back({PresetIndex, RunDepth, Generation});
    if (ClockScript.empty())
        return 0;
    // The last entry repeats once the script is used up: with three entries, the fourth reading
    // takes index min(3, 2) = 2.
    const TClockEntry& entry = ClockScript[std::min(NextReading, ClockScript.size() - 1)];
    // Counted before the entry can throw, so a failure is used up and the next reading gets the
    // entry after it, if there is one.
    ++NextReading;
    if (entry.Fail)
        entry.Fail();
    return entry.Value;
}

void ResetEngine(std::int32_t preset)
{
    for (std::int32_t i = 0; i < CellCount; ++i) {
        CurrentRow[i] = 0;
        // Gives bands of seven cells: 0 to 6 hold 0, 7 to 13 hold 1, 14 to 20 hold 2, and 21
        // starts again at 0. A run under no preset shows what was computed last, so the rows must
        // be alike before the expected run and the window's run.
        NextRow[i] = (i / 7) % 3;
    }
    PresetIndex = preset;
    Generation = 0;
}

// Leaves the engine's globals as its run ended them. qFail() marks the test as failed but does not
// leave this function, so a picture is returned in either case.
TPicture EnginePicture(std::int32_t clock, std::int32_t preset)
{
    ResetEngine(preset);
    const ca3test::RecordingWindow window = ca3test::RecordRun(clock, ClientWidth, ClientHeight);

    if (window.Text != FinalGenerationText.toStdString())
        QTest::qFail(
            qPrintable(
                QStringLiteral("the engine's run ended on \"%1\"").arg(QString::fromStdString(window.Text))),
            __FILE__, __LINE__);
    for (int y = 0; y < RunRows; ++y) {
        for (int x = 0; x < RunColumns; ++x) {
            const TColor colour = window.Recorded.At(x, y);
            if (colour != Black && colour != Yellow && colour != Red) {
                QTest::qFail(
                    qPrintable(
                        QStringLiteral("the engine's run left (%1, %2) %3").arg(x).arg(y).arg(Hex(colour))),
                    __FILE__, __LINE__);
                // One stray pixel is enough; going on could report a failure for each of the
                // remaining ones.
                return window.Recorded;
            }
        }
    }
    return window.Recorded;
}

QString CompareCanvas(const TPicture& expected)
{
    const TCanvas* canvas = Form1->Canvas();
    return Compare(expected.Width, expected.Height, expected,
                   [canvas](int x, int y) { return canvas->Pixel(x, y); });
}

QString CompareImage(const QImage& image, const TPicture& expected)
{
    // The image may be narrower than the expected picture as long as it reaches the controls'
    // column. This check keeps the pixel reads below within the image.
    if (image.width() < ControlsLeft || image.height() < expected.Height)
        return QStringLiteral("the image is %1 x %2").arg(image.width()).arg(image.height());
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    return Compare(ControlsLeft, expected.Height, expected,
                   [&rgb](int x, int y) { return ToTColor(rgb.pixel(x, y)); });
}

QImage GrabWidget()
{
    return Form1->Widget()->grab().toImage();
}

QImage GrabScreen()
{
    QWidget* window = Form1->Widget();
    // Reads what the window system shows, which can lag behind the widget's painting, so callers
    // may need to retry. GrabWidget paints afresh instead.
    return window->screen()->grabWindow(window->winId()).toImage();
}

// Covers the area a run paints and leaves the rest of the canvas alone, so the surroundings can
// still be compared.
void PoisonCanvas()
{
    for (int y = 0; y < RunRows; ++y)
        for (int x = 0; x < RunColumns; ++x)
            Form1->Canvas()->SetPixel(x, y, Poison);
}

void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // The key goes to whichever window has the focus, an open list or menu included.
    // ChooseFromMenu relies on this, and a caller aiming at the form has to give it the focus
    // first.
    QTest::keyClick(QGuiApplication::focusWindow(), key, modifiers);
}

void TypeText(const QString& text)
{
    // A character outside Latin-1 would turn into 0 here, so the text has to stay within that
    // range.
    for (const QChar c : text)
        QTest::keyClick(QGuiApplication::focusWindow(), c.toLatin1());
}

void PasteText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    PressKey(Qt::Key_V, Qt::ControlModifier);
}

QComboBox* PresetList()
{
    return qobject_cast<QComboBox*>(Form1->ComboBox1->Widget());
}

bool FocusOn(QWidget* widget)
{
    // Both views of activity are checked, as PressKey follows the focus window and not the active
    // widget.
    if (!Form1->Widget()->isActiveWindow() ||
        QGuiApplication::focusWindow() != Form1->Widget()->windowHandle()) {
        Form1->Widget()->activateWindow();
        if (!QTest::qWaitForWindowActive(Form1->Widget()))
            return false;
    }
    widget->setFocus(Qt::OtherFocusReason);
    return QTest::qWaitFor([widget] { return widget->hasFocus(); });
}

// PresetIndex is not set here: tests call ResetEngine afterwards and can give it a value that
// differs from the list's item. The whole text ends up selected, so the next typed or pasted text
// replaces it.
bool PreparePresetList(int index)
{
    QComboBox* list = PresetList();
    list->setCurrentIndex(index);
    list->lineEdit()->setText(list->itemText(index));
    if (!FocusOn(list))
        return false;
    list->lineEdit()->selectAll();
    // An index outside the list fails here, because the current index cannot then equal it.
    return list->currentIndex() == index && list->lineEdit()->selectedText() == list->itemText(index);
}

bool PickFromPresetList(int row)
{
    QComboBox* list = PresetList();
    QStyleOptionComboBox option;
    option.initFrom(list);
    // initFrom() fills in the general widget state only. The style needs to know that the list is
    // editable to place the arrow, and a press on the text part would not open the list.
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect arrow =
        list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, list);
    QTest::mousePress(list, Qt::LeftButton, Qt::NoModifier, arrow.center());
    QAbstractItemView* view = list->view();
    // Read after the press, since the popup has no native window before it is first shown.
    QWindow* popup = view->window()->windowHandle();
    if (!QTest::qWaitFor([&] { return view->isVisible() && QGuiApplication::focusWindow() == popup; }))
        return false;
    QTest::mouseRelease(list, Qt::LeftButton, Qt::NoModifier, arrow.center());

    // Moving the pointer onto the row makes it current and ends the grace
    // period in which the list ignores a release of the opening click. The
    // pointer may already rest there from an earlier pick: it comes in from
    // the row's edge.
    const QRect rowRect = view->visualRect(list->model()->index(row, 0));
    const QPoint target = rowRect.center();
    if (!MovePointer(view->viewport(), QPoint(target.x(), rowRect.top())))
        return false;
    QTest::mouseMove(view->viewport(), target);
    // The click has to wait until the view has taken the move and made the row current.
    if (!QTest::qWaitFor([&] { return view->currentIndex().row() == row; }))
        return false;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, target);
    // Waiting for the form to be active again lets the caller's next key reach it and not the
    // closing list.
    return QTest::qWaitFor([&] { return !view->isVisible() && Form1->Widget()->isActiveWindow(); });
}

QMenu* OpenContextMenu(QWidget* widget)
{
    QWindow* window = widget->window()->windowHandle();
    const QPoint centre = widget->mapTo(widget->window(), widget->rect().center());
    // Sent to the native window and not to the widget: Qt derives the context menu request from a
    // right click arriving there.
    QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, centre);
    QMenu* menu = nullptr;
    const bool opened = QTest::qWaitFor([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu != nullptr && menu->isVisible();
    });
    return opened ? menu : nullptr;
}

bool ChooseFromMenu(QMenu* menu, const QString& item, TChoice choice)
{
    const QList<QAction*> actions = menu->actions();
    const auto found = std::find_if(actions.begin(), actions.end(), [&](const QAction* action) {
        // An action's text can hold a mnemonic mark and a shortcut: "&Paste" followed by a tab and
        // "Ctrl+V" still matches "Paste" once the mark is gone and only the start is compared.
        return !action->isSeparator() && action->text().remove(QLatin1Char('&')).startsWith(item);
    });
    if (found == actions.end() || !(*found)->isEnabled())
        return false;
    QAction* action = *found;
    if (choice == TChoice::ByMouse) {
        const QPoint target = menu->actionGeometry(action).center();
        QTest::mouseMove(menu->windowHandle(), target);
        if (!QTest::qWaitFor([&] { return menu->activeAction() == action; }))
            return false;
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, target);
        return true;
    }
    // The number of actions bounds the presses, so an item that Down does not reach ends in false
    // and not in an endless loop.
    for (qsizetype step = 0; step < actions.size() && menu->activeAction() != action; ++step)
        PressKey(Qt::Key_Down);
    if (menu->activeAction() != action)
        return false;
    PressKey(Qt::Key_Return);
    return true;
}

// FContext is the context of both the connection and the timer, so destroying this object cancels
// whatever has not fired yet, and no callback can reach a dead object.
TDuringRun::TDuringRun(std::int32_t generation, std::function<void()> action, std::int32_t depth)
    : FContext(std::make_unique<QObject>())
{
    // Every generation of a run shows its number first; that is the moment
    // to arm a one-shot timer, which fires in the event processing that
    // follows the generation's painting.
    auto* edit = qobject_cast<QLineEdit*>(Form1->EditGeneration->Widget());
    QObject::connect(edit, &QLineEdit::textChanged, FContext.get(),
                     [this, generation, depth, action = std::move(action)] {
                         // With generation 100 and depth 2, changes made by the outer run are
                         // passed over because RunDepth is 1, as are the nested run's first
                         // hundred generations. FArmed limits the action to one use.
                         if (FArmed || RunDepth != depth || Generation < generation)
                             return;
                         FArmed = true;
                         QTimer::singleShot(0, FContext.get(), [this, action] {
                             // Set before the action, which may itself carry a whole nested run,
                             // so Done() means that the action was begun.
                             FDone = true;
                             action();
                         });
                     });
}

TDuringRun::~TDuringRun() = default;

// A modal box holds the test inside its own event loop, where timers still fire. The watcher
// therefore has to exist before the box opens.
TModalWatcher::TModalWatcher() : FTimer(std::make_unique<QTimer>())
{
    FTimer->setInterval(10);
    QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] { Poll(); });
    FTimer->start();
}

TModalWatcher::~TModalWatcher() = default;

void TModalWatcher::Poll()
{
    // Like a user, it answers a box once the box has the keyboard.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || QGuiApplication::focusWindow() != modal->windowHandle())
        return;
    // Everything is copied before the box is answered, since the box may be gone afterwards. For a
    // dialog that is not a message box, the text, icon and button fields keep their defaults.
    TSeenBox seen;
    seen.ClassName = QString::fromLatin1(modal->metaObject()->className());
    seen.Title = modal->windowTitle();
    seen.Parent = modal->parentWidget();
    seen.Modal = modal->windowModality() == Qt::ApplicationModal;
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box != nullptr) {
        seen.Text = box->text();
        seen.TextFormat = box->textFormat();
        seen.Icon = box->icon();
        seen.ButtonCount = static_cast<int>(box->buttons().size());
        seen.HasOkButton = box->button(QMessageBox::Ok) != nullptr;
    }
    FSeen.push_back(seen);

    // Some answer is given to every kind of modal widget, because one left open would block the
    // test.
    if (box != nullptr && seen.HasOkButton)
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    else if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

std::unique_ptr<TApplication> StartWindow(int& argc, char** argv)
{
    // The application object has to exist before the form is created, and the caller must keep the
    // returned pointer for as long as it uses the window.
    auto application = std::make_unique<TApplication>(argc, argv);
    Application->CreateForm(Form1);
    Form1->Show();
    Form1->Widget()->activateWindow(); // an X server without a window manager activates nothing itself
    // The input helpers depend on an active window, so giving up here yields one clear message and
    // a null result instead of many failed tests.
    if (!QTest::qWaitForWindowActive(Form1->Widget())) {
        std::fputs("the main window did not become active\n", stderr);
        return nullptr;
    }
    return application;
}

} // namespace windowtest
