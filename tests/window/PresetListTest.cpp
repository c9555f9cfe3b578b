// The preset list: which keystrokes and picks report a change, so start a
// run, and which preset each of those runs reads; what the field then shows.

#include "WindowTestSupport.h"

#include "ComboBox.h"
#include "InputTables.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include <optional>

using namespace windowtest;

namespace {

// Drives the preset list with synthetic keys, pastes, mouse and wheel input and compares the runs
// that start, the field's text and the selected item with tables. Rows for the closed list pair a
// closure with the state expected after it; rows for the open list and the wheel come from
// inputtables and are carried out by Act and TurnWheel. Steps of a row build on one another, so
// their order matters and the first failure ends the row. Runs are seen through TestClock, whose
// recorded starts are forgotten before the input under test, so earlier runs do not count.
struct TAction {
    QString Description;
    std::function<bool()> Act; // false when the action could not be carried out
};

struct TStep {
    TAction Action;
    // One entry per run, in order; -1 is a run under no item and an empty list means no run may
    // start. One step can start several: typing " sexx" gives {5, -1}, as the text names " Sex" on
    // the way and nothing at the end.
    QList<std::int32_t> Runs;                       // the PresetIndex each run started by the step reads
    QString Text;                                   // the field's text afterwards
    int ItemIndex;                                  // and the selected item
    // nullopt skips the check, while an empty string demands that nothing is selected.
    std::optional<QString> Selected = std::nullopt; // and its selected text, where it matters
    bool KeepsFocus = true;
};

using TSteps = QList<TStep>;

// The closure holds its own copy of the text, because it is called in changes(), after the row's
// data has been built.
TAction Typing(const QString& text)
{
    return {QStringLiteral("type \"%1\"").arg(text), [text] {
                TypeText(text);
                return true;
            }};
}

TAction Pressing(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return {QStringLiteral("press %1").arg(QKeySequence(key | modifiers).toString()), [key, modifiers] {
                PressKey(key, modifiers);
                return true;
            }};
}

// A paste replaces only what is selected, so the rows press Ctrl+A before pasting over an earlier
// text.
TAction Pasting(const QString& text)
{
    return {QStringLiteral("paste \"%1\"").arg(text), [text] {
                PasteText(text);
                return true;
            }};
}

// Unlike the key actions, a pick can fail; its result reaches changes(), which then stops the row.
TAction Picking(int row)
{
    return {QStringLiteral("pick row %1 with the mouse").arg(row), [row] { return PickFromPresetList(row); }};
}

const QList<std::int32_t> NoRun;

QAbstractItemView* ListView()
{
    return PresetList()->view();
}

// The open list is a window of its own. Being visible is not enough: until that window has the
// focus, keys would go elsewhere.
bool ListHasKeyboard()
{
    return ListView()->isVisible() && QGuiApplication::focusWindow() == ListView()->window()->windowHandle();
}

// Waits for the focus, which may reach the list some time after the key press; false if it does
// not come before the wait times out.
bool OpenWith(QKeyCombination key)
{
    PressKey(key.key(), key.keyboardModifiers());
    return QTest::qWaitFor(ListHasKeyboard);
}

// Moves the pointer onto a row of the open list, from the row's edge.
bool PointAt(int row, QPoint* centre = nullptr)
{
    const QRect rect = ListView()->visualRect(PresetList()->model()->index(row, 0));
    // Going to the row's top edge first makes the next line a real movement inside the row, even
    // if the pointer already rested at its centre.
    QTest::mouseMove(ListView()->viewport(), QPoint(rect.center().x(), rect.top()));
    QTest::mouseMove(ListView()->viewport(), rect.center());
    if (centre != nullptr)
        *centre = rect.center();
    // The list makes the row under the pointer current; waiting for that tells the caller that the
    // movement has taken effect.
    return QTest::qWaitFor([row] { return ListView()->currentIndex().row() == row; });
}

// Points at the row first, as a hand would, and clicks the very spot the pointer was left on. No
// click is sent if the row did not become current.
bool Click(int row)
{
    QPoint centre;
    if (!PointAt(row, &centre))
        return false;
    QTest::mouseClick(ListView()->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    return true;
}

// Qt's accessibility bridge, while an assistive client listens, takes every
// key press from the window system, asks the client about it and then posts
// a copy; the copy, not being spontaneous, is preceded by a second shortcut
// override. This does the same without a client.
class TKeyRelay : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The posted copy is not spontaneous, so it passes this test and is delivered; without the
        // condition each copy would be swallowed and posted again without end.
        if (event->spontaneous() &&
            (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            // The event queue takes ownership of the copy, so it has to be on the heap. The
            // original belongs to its sender and cannot be posted itself.
            QCoreApplication::postEvent(watched, new QKeyEvent(key->type(), key->key(), key->modifiers(),
                                                               key->text(), key->isAutoRepeat()));
            return true;
        }
        return false;
    }
};

void PressThroughRelay(QKeyCombination key)
{
    TKeyRelay relay;
    qApp->installEventFilter(&relay);
    PressKey(key.key(), key.keyboardModifiers());
    qApp->removeEventFilter(&relay);
    // Delivers copies still in the queue, so that what they cause has happened before the caller
    // checks the step.
    QCoreApplication::sendPostedEvents();
}

// The key press as the window system delivers it, then the same key press
// once more as a posted copy.
void PressTwice(QKeyCombination key)
{
    // Taken before the press, because the press may close the list and move the focus; the copy
    // goes to the object that had the focus when the key went down.
    QObject* receiver = QGuiApplication::focusObject();
    PressKey(key.key(), key.keyboardModifiers());
    if (receiver != nullptr)
        QCoreApplication::postEvent(receiver,
                                    new QKeyEvent(QEvent::KeyPress, key.key(), key.keyboardModifiers()));
    QCoreApplication::sendPostedEvents();
}

// Turns a table action into input. Open waits for the list to get the keyboard; the other key
// kinds return true without looking at their effect, which droppedDownList() checks.
bool Act(const inputtables::TListAction& action)
{
    using TKind = inputtables::TListAction::TKind;
    switch (action.Kind) {
    case TKind::Open:
        return OpenWith(action.Key);
    case TKind::Press:
        PressKey(action.Key.key(), action.Key.keyboardModifiers());
        return true;
    case TKind::PointAt:
        return PointAt(action.Row);
    case TKind::Click:
        return Click(action.Row);
    case TKind::PressThroughRelay:
        PressThroughRelay(action.Key);
        return true;
    case TKind::PressTwice:
        PressTwice(action.Key);
        return true;
    }
    return false;
}

// One notch of the wheel over a control, delivered to the widget under the
// pointer as the window system delivers it.
void TurnWheel(QWidget* over, int notches)
{
    const QPoint local = over->rect().center();
    // childAt() gives null where no child covers the centre; the control then gets the event
    // itself.
    QWidget* target = over->childAt(local) != nullptr ? over->childAt(local) : over;
    const QPoint position = target->mapFrom(over, local);
    // Qt counts 120 units of angle to a notch, so -1 notch gives -120. The sign carries the
    // direction.
    QWheelEvent event(position, target->mapToGlobal(position), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // An event built by hand is not spontaneous, and must be marked to pass for one from the
    // window system.
    QSpontaneKeyEvent::setSpontaneous(&event);
    // Calls notify() directly because sendEvent() would clear the spontaneous mark again.
    QApplication::instance()->notify(target, &event);
}

} // namespace

Q_DECLARE_METATYPE(TSteps)
Q_DECLARE_METATYPE(inputtables::TListRow)
Q_DECLARE_METATYPE(inputtables::TWheelRow)

class PresetListTest : public QObject {
    Q_OBJECT

private slots:
    void init() { TestClock::Set({Reading(123'456)}); }

    // A failed row may leave the list dropped down.
    void cleanup()
    {
        if (PresetList()->view()->isVisible())
            PresetList()->hidePopup();
        QTRY_VERIFY(!PresetList()->view()->isVisible());
    }

    // Each row starts from " Shrubs" selected, the whole text selected and
    // the focus on the list.
    void changes_data()
    {
        QTest::addColumn<TSteps>("steps");
        // clang-format off
        QTest::newRow("pick from the dropped-down list") << TSteps{
            {Picking(2), {2}, " Gravel", 2},
            {Picking(11), {11}, " Red Yellow", 11},
            {Picking(0), {0}, " Shrubs", 0},
            {Pressing(Qt::Key_A, Qt::ControlModifier), NoRun, " Shrubs", 0, " Shrubs"},
            {Typing(" x"), {-1}, " x", -1},
            {Picking(3), {3}, " Tinsel", 3},
        };
        QTest::newRow("arrow keys on the closed list") << TSteps{
            {Pressing(Qt::Key_Down), {1}, " Triblobs", 1},
            {Pressing(Qt::Key_Down), {2}, " Gravel", 2},
            {Pressing(Qt::Key_Up), {1}, " Triblobs", 1},
        };
        QTest::newRow("Up at the first item") << TSteps{
            {Pressing(Qt::Key_Up), NoRun, " Shrubs", 0},
        };
        // The list has 13 items, so 12 is the last index. A key that cannot move the selection
        // starts no run.
        QTest::newRow("Down at the last item") << TSteps{
            {Picking(12), {12}, " Elevators", 12},
            {Pressing(Qt::Key_Down), NoRun, " Elevators", 12},
        };
        // The space alone completes to " Shrubs", already selected, so no run starts. The
        // completed rest stays selected and the next character replaces it: " g" gives " Gravel"
        // with "ravel" selected, and " gr" still names item 2, so no second run.
        QTest::newRow("typing completes to another item") << TSteps{
            {Typing(" "), NoRun, " Shrubs", 0, "Shrubs"},
            {Typing("g"), {2}, " Gravel", 2, "ravel"},
            {Typing("r"), NoRun, " Gravel", 2, "avel"},
        };
        QTest::newRow("completion ignores case and shows the item's") << TSteps{
            {Typing(" T"), {1}, " Triblobs", 1, "riblobs"},
            {Typing("i"), {3}, " Tinsel", 3, "nsel"},
            {Typing("N"), NoRun, " Tinsel", 3, "sel"},
        };
        // The item is -1 both before and after the "y", yet a run starts: under no item, each edit
        // of the text counts as a change.
        QTest::newRow("typing that completes to nothing") << TSteps{
            {Typing(" "), NoRun, " Shrubs", 0, "Shrubs"},
            {Typing("x"), {-1}, " x", -1, ""},
            {Typing("y"), {-1}, " xy", -1, ""},
        };
        // Deleting the last "x" of " Sexx" leaves " Sex", the exact text of item 5, but the
        // selection stays at -1.
        QTest::newRow("Backspace names no item, whatever the text") << TSteps{
            {Typing(" se"), {5}, " Sex", 5, "x"},
            {Typing("x"), NoRun, " Sex", 5, ""},
            {Typing("x"), {-1}, " Sexx", -1},
            {Pressing(Qt::Key_Backspace), {-1}, " Sex", -1},
            {Pressing(Qt::Key_Backspace), {-1}, " Se", -1},
        };
        // Home drops the selection and puts the cursor before the first character. Backspace then
        // leaves the text as it was, but still drops the item and starts a run.
        QTest::newRow("Backspace that deletes nothing") << TSteps{
            {Pressing(Qt::Key_Home), NoRun, " Shrubs", 0},
            {Pressing(Qt::Key_Backspace), {-1}, " Shrubs", -1},
        };
        QTest::newRow("Backspace in an empty field") << TSteps{
            {Pressing(Qt::Key_Backspace), {-1}, "", -1},
            {Pressing(Qt::Key_Backspace), {-1}, "", -1},
        };
        // Unlike Backspace, Delete looks the remaining text up: " Sexx" without its last letter
        // selects item 5. The leading space is part of the name, so "Sex" selects nothing.
        QTest::newRow("Delete selects what the text names") << TSteps{
            {Typing(" sexx"), {5, -1}, " Sexx", -1},
            {Pressing(Qt::Key_Left), NoRun, " Sexx", -1},
            {Pressing(Qt::Key_Delete), {5}, " Sex", 5},
            {Pressing(Qt::Key_Home), NoRun, " Sex", 5},
            {Pressing(Qt::Key_Delete), {-1}, "Sex", -1},
        };
        // A paste has to match an item exactly, case included, and is not completed: " roots" and
        // " Ro" both give -1, where typing would have found an item.
        QTest::newRow("paste selects what the text names") << TSteps{
            {Pasting(" Roots"), {4}, " Roots", 4},
            {Pressing(Qt::Key_A, Qt::ControlModifier), NoRun, " Roots", 4, " Roots"},
            {Pasting("zz"), {-1}, "zz", -1},
            {Pressing(Qt::Key_A, Qt::ControlModifier), NoRun, "zz", -1, "zz"},
            {Pasting(" roots"), {-1}, " roots", -1},
            {Pressing(Qt::Key_A, Qt::ControlModifier), NoRun, " roots", -1, " roots"},
            {Pasting(" Red Ice"), {9}, " Red Ice", 9},
            {Pressing(Qt::Key_A, Qt::ControlModifier), NoRun, " Red Ice", 9, " Red Ice"},
            {Pasting(" Ro"), {-1}, " Ro", -1, ""},
        };
        QTest::newRow("cut selects what the text names") << TSteps{
            {Typing(" sexx"), {5, -1}, " Sexx", -1},
            {Pressing(Qt::Key_Left, Qt::ShiftModifier), NoRun, " Sexx", -1, "x"},
            {Pressing(Qt::Key_X, Qt::ControlModifier), {5}, " Sex", 5, ""},
            {Pressing(Qt::Key_A, Qt::ControlModifier), NoRun, " Sex", 5, " Sex"},
            {Pressing(Qt::Key_X, Qt::ControlModifier), {-1}, "", -1},
        };
        // An editable QComboBox by default adds an entered text as a new item; the count of 13
        // checked after each step would show that.
        QTest::newRow("Enter neither picks nor adds") << TSteps{
            {Pressing(Qt::Key_Return), NoRun, " Shrubs", 0},
            {Typing(" x"), {-1}, " x", -1},
            {Pressing(Qt::Key_Return), NoRun, " x", -1},
            {Pressing(Qt::Key_Enter, Qt::KeypadModifier), NoRun, " x", -1},
            {Pressing(Qt::Key_A, Qt::ControlModifier), NoRun, " x", -1, " x"},
            {Pasting(" Sex"), {5}, " Sex", 5},
            {Pressing(Qt::Key_Backspace), {-1}, " Se", -1},
            {Typing("x"), {5}, " Sex", 5},
            {Pressing(Qt::Key_Return), NoRun, " Sex", 5},
        };
        QTest::newRow("leaving the field") << TSteps{
            {Typing(" x"), {-1}, " x", -1},
            {Pressing(Qt::Key_Tab), NoRun, " x", -1, std::nullopt, false},
        };
        // Backspace leaves a text that names item 5 while no item is selected. Losing the focus
        // must not look the text up and start a run.
        QTest::newRow("leaving the field on a text that names an item") << TSteps{
            {Typing(" sexx"), {5, -1}, " Sexx", -1},
            {Pressing(Qt::Key_Backspace), {-1}, " Sex", -1},
            {Pressing(Qt::Key_Backtab, Qt::ShiftModifier), NoRun, " Sex", -1, std::nullopt, false},
        };
        // clang-format on
    }

    void changes()
    {
        QFETCH(TSteps, steps);
        QVERIFY(PreparePresetList(0));
        QLineEdit* field = PresetList()->lineEdit();

        for (const TStep& step : steps) {
            const QByteArray context = step.Action.Description.toUtf8();
            // Leaves just this step's runs to compare with its Runs.
            TestClock::ForgetStarts();
            QVERIFY2(step.Action.Act(), context.constData());

            QCOMPARE(TestClock::StartedPresets(), step.Runs);
            QCOMPARE(QString::fromStdString(Form1->ComboBox1->Text()), step.Text);
            QCOMPARE(Form1->ComboBox1->ItemIndex(), step.ItemIndex);
            if (step.Selected.has_value())
                QCOMPARE(field->selectedText(), *step.Selected);
            QCOMPARE(PresetList()->count(), 13);
            QCOMPARE(PresetList()->hasFocus(), step.KeepsFocus);
            // Without a run the generation box is not looked at. After one it must show the final
            // text, so the run has finished by the time the step returns.
            if (!step.Runs.isEmpty())
                QCOMPARE(Form1->EditGeneration->Text(), FinalGenerationText.toStdString());
            QCOMPARE(RunDepth, 0);
        }
    }

    void droppedDownList_data()
    {
        QTest::addColumn<inputtables::TListRow>("row");
        for (const inputtables::TListRow& row : inputtables::DroppedDownListRows())
            QTest::newRow(qPrintable(row.Name)) << row;
    }

    void droppedDownList()
    {
        QFETCH(inputtables::TListRow, row);
        QVERIFY(PreparePresetList(0));

        for (const inputtables::TListStep& step : row.Steps) {
            const QString description = inputtables::Describe(step.Action);
            const QByteArray context = description.toUtf8();
            TestClock::ForgetStarts();
            QVERIFY2(Act(step.Action), context.constData());

            QVERIFY2(TestClock::StartedPresets() == step.Runs,
                     qPrintable(description + QStringLiteral(": %1 runs").arg(TestClock::Starts().size())));
            QCOMPARE(QString::fromStdString(Form1->ComboBox1->Text()), step.Text);
            QCOMPARE(Form1->ComboBox1->ItemIndex(), step.ItemIndex);
            // An open list must have the keyboard right now, whereas a closing one is given time
            // to disappear and hand the focus back to the field.
            if (step.Open)
                QVERIFY2(ListHasKeyboard(), context.constData());
            else
                QTRY_VERIFY2(!ListView()->isVisible() && PresetList()->hasFocus(), context.constData());
            if (!step.Runs.isEmpty())
                QCOMPARE(Form1->EditGeneration->Text(), FinalGenerationText.toStdString());
            QCOMPARE(RunDepth, 0);
        }
        QVERIFY(!ListView()->isVisible());
    }

    // Each notch steps the list by one item while it has the focus, and does
    // nothing, the focus included, while it has not.
    void wheel_data()
    {
        QTest::addColumn<inputtables::TWheelRow>("row");
        for (const inputtables::TWheelRow& row : inputtables::WheelRows())
            QTest::newRow(qPrintable(row.Name)) << row;
    }

    void wheel()
    {
        QFETCH(inputtables::TWheelRow, row);
        QVERIFY(PreparePresetList(row.StartIndex));
        // The cast gives both branches the same type. The button takes the focus in the rows where
        // the wheel must do nothing.
        QWidget* focus = row.Focused ? static_cast<QWidget*>(PresetList()) : Form1->ButtonRun->Widget();
        QVERIFY(FocusOn(focus));
        TestClock::ForgetStarts();

        // Each notch is an event of its own, and the checks follow the last one, so Runs lists the
        // runs of all notches in order.
        for (const int notch : row.Notches)
            TurnWheel(PresetList(), notch);

        QCOMPARE(TestClock::StartedPresets(), row.Runs);
        QCOMPARE(Form1->ComboBox1->ItemIndex(), row.ItemIndex);
        QCOMPARE(QString::fromStdString(Form1->ComboBox1->Text()), PresetList()->itemText(row.ItemIndex));
        // Holds for both kinds of row: the list keeps its focus, and a wheel turned over the
        // unfocused list does not take it from the button.
        QVERIFY(focus->hasFocus());
        QCOMPARE(RunDepth, 0);
    }
};

CA3_WINDOW_TEST_MAIN(PresetListTest)

#include "PresetListTest.moc"
