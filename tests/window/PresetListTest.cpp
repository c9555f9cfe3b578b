// The preset list: which keystrokes and picks report a change, so start a
// run, and which preset each of those runs reads; what the field then shows.

#include "WindowTestSupport.h"

#include "ComboBox.h"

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

struct TAction {
    QString Description;
    std::function<bool()> Act; // false when the action could not be carried out
};

struct TStep {
    TAction Action;
    QList<std::int32_t> Runs;                       // the PresetIndex each run started by the step reads
    QString Text;                                   // the field's text afterwards
    int ItemIndex;                                  // and the selected item
    std::optional<QString> Selected = std::nullopt; // and its selected text, where it matters
    bool KeepsFocus = true;
};

using TSteps = QList<TStep>;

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

TAction Pasting(const QString& text)
{
    return {QStringLiteral("paste \"%1\"").arg(text), [text] {
                PasteText(text);
                return true;
            }};
}

TAction Picking(int row)
{
    return {QStringLiteral("pick row %1 with the mouse").arg(row), [row] { return PickFromPresetList(row); }};
}

const QList<std::int32_t> NoRun;

// The dropped-down list: a step in it and what follows.
struct TListStep {
    TAction Action;
    QList<std::int32_t> Runs;
    QString Text;
    int ItemIndex;
    bool Open; // the list is dropped down afterwards
};

using TListSteps = QList<TListStep>;

QAbstractItemView* ListView()
{
    return PresetList()->view();
}

bool ListHasKeyboard()
{
    return ListView()->isVisible() && QGuiApplication::focusWindow() == ListView()->window()->windowHandle();
}

TAction Opening(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return {QStringLiteral("open with %1").arg(QKeySequence(key | modifiers).toString()), [key, modifiers] {
                PressKey(key, modifiers);
                return QTest::qWaitFor(ListHasKeyboard);
            }};
}

// Moves the pointer onto a row of the open list, from the row's edge.
bool PointAt(int row, QPoint* centre = nullptr)
{
    const QRect rect = ListView()->visualRect(PresetList()->model()->index(row, 0));
    QTest::mouseMove(ListView()->viewport(), QPoint(rect.center().x(), rect.top()));
    QTest::mouseMove(ListView()->viewport(), rect.center());
    if (centre != nullptr)
        *centre = rect.center();
    return QTest::qWaitFor([row] { return ListView()->currentIndex().row() == row; });
}

TAction Highlighting(int row)
{
    return {QStringLiteral("point at row %1").arg(row), [row] { return PointAt(row); }};
}

TAction Clicking(int row)
{
    return {QStringLiteral("click row %1").arg(row), [row] {
                QPoint centre;
                if (!PointAt(row, &centre))
                    return false;
                QTest::mouseClick(ListView()->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
                return true;
            }};
}

// Qt's accessibility bridge, while an assistive client listens, takes every
// key press from the window system, asks the client about it and then posts
// a copy; the copy, not being spontaneous, is preceded by a second shortcut
// override. This does the same without a client.
class TKeyRelay : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->spontaneous() &&
            (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            QCoreApplication::postEvent(watched, new QKeyEvent(key->type(), key->key(), key->modifiers(),
                                                               key->text(), key->isAutoRepeat()));
            return true;
        }
        return false;
    }
};

TAction PressingThroughRelay(Qt::Key key)
{
    return {QStringLiteral("press %1 through the accessibility relay").arg(QKeySequence(key).toString()),
            [key] {
                TKeyRelay relay;
                qApp->installEventFilter(&relay);
                PressKey(key);
                qApp->removeEventFilter(&relay);
                QCoreApplication::sendPostedEvents();
                return true;
            }};
}

// The key press as the window system delivers it, then the same key press
// once more as a posted copy.
TAction PressingTwice(Qt::Key key)
{
    return {QStringLiteral("press %1, then deliver it again").arg(QKeySequence(key).toString()), [key] {
                QObject* receiver = QGuiApplication::focusObject();
                PressKey(key);
                if (receiver != nullptr)
                    QCoreApplication::postEvent(receiver,
                                                new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
                QCoreApplication::sendPostedEvents();
                return true;
            }};
}

// One notch of the wheel over a control, delivered to the widget under the
// pointer as the window system delivers it.
void TurnWheel(QWidget* over, int notches)
{
    const QPoint local = over->rect().center();
    QWidget* target = over->childAt(local) != nullptr ? over->childAt(local) : over;
    const QPoint position = target->mapFrom(over, local);
    QWheelEvent event(position, target->mapToGlobal(position), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(target, &event);
}

} // namespace

Q_DECLARE_METATYPE(TSteps)
Q_DECLARE_METATYPE(TListSteps)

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
        QTest::newRow("Down at the last item") << TSteps{
            {Picking(12), {12}, " Elevators", 12},
            {Pressing(Qt::Key_Down), NoRun, " Elevators", 12},
        };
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
        QTest::newRow("typing that completes to nothing") << TSteps{
            {Typing(" "), NoRun, " Shrubs", 0, "Shrubs"},
            {Typing("x"), {-1}, " x", -1, ""},
            {Typing("y"), {-1}, " xy", -1, ""},
        };
        QTest::newRow("Backspace names no item, whatever the text") << TSteps{
            {Typing(" se"), {5}, " Sex", 5, "x"},
            {Typing("x"), NoRun, " Sex", 5, ""},
            {Typing("x"), {-1}, " Sexx", -1},
            {Pressing(Qt::Key_Backspace), {-1}, " Sex", -1},
            {Pressing(Qt::Key_Backspace), {-1}, " Se", -1},
        };
        QTest::newRow("Backspace that deletes nothing") << TSteps{
            {Pressing(Qt::Key_Home), NoRun, " Shrubs", 0},
            {Pressing(Qt::Key_Backspace), {-1}, " Shrubs", -1},
        };
        QTest::newRow("Backspace in an empty field") << TSteps{
            {Pressing(Qt::Key_Backspace), {-1}, "", -1},
            {Pressing(Qt::Key_Backspace), {-1}, "", -1},
        };
        QTest::newRow("Delete selects what the text names") << TSteps{
            {Typing(" sexx"), {5, -1}, " Sexx", -1},
            {Pressing(Qt::Key_Left), NoRun, " Sexx", -1},
            {Pressing(Qt::Key_Delete), {5}, " Sex", 5},
            {Pressing(Qt::Key_Home), NoRun, " Sex", 5},
            {Pressing(Qt::Key_Delete), {-1}, "Sex", -1},
        };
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
            TestClock::ForgetStarts();
            QVERIFY2(step.Action.Act(), context.constData());

            QCOMPARE(TestClock::StartedPresets(), step.Runs);
            QCOMPARE(QString::fromStdString(Form1->ComboBox1->Text()), step.Text);
            QCOMPARE(Form1->ComboBox1->ItemIndex(), step.ItemIndex);
            if (step.Selected.has_value())
                QCOMPARE(field->selectedText(), *step.Selected);
            QCOMPARE(PresetList()->count(), 13);
            QCOMPARE(PresetList()->hasFocus(), step.KeepsFocus);
            if (!step.Runs.isEmpty())
                QCOMPARE(Form1->EditGeneration->Text(), FinalGenerationText.toStdString());
            QCOMPARE(RunDepth, 0);
        }
    }

    // Each row starts from " Shrubs" selected and the focus on the closed list.
    void droppedDownList_data()
    {
        QTest::addColumn<TListSteps>("steps");
        const TAction open = Opening(Qt::Key_F4);
        // clang-format off
        QTest::newRow("each arrow step picks its item; Return then closes") << TListSteps{
            {open, NoRun, " Shrubs", 0, true},
            {Pressing(Qt::Key_Down), {1}, " Triblobs", 1, true},
            {Pressing(Qt::Key_Down), {2}, " Gravel", 2, true},
            {Pressing(Qt::Key_Up), {1}, " Triblobs", 1, true},
            {Pressing(Qt::Key_Return), NoRun, " Triblobs", 1, false},
        };
        QTest::newRow("Home, End and the page keys step") << TListSteps{
            {open, NoRun, " Shrubs", 0, true},
            {Pressing(Qt::Key_End), {12}, " Elevators", 12, true},
            {Pressing(Qt::Key_Home), {0}, " Shrubs", 0, true},
            {Pressing(Qt::Key_PageDown), {12}, " Elevators", 12, true},
            {Pressing(Qt::Key_PageUp), {0}, " Shrubs", 0, true},
            {Pressing(Qt::Key_Enter, Qt::KeypadModifier), NoRun, " Shrubs", 0, false},
        };
        QTest::newRow("no step beyond either end") << TListSteps{
            {open, NoRun, " Shrubs", 0, true},
            {Pressing(Qt::Key_Up), NoRun, " Shrubs", 0, true},
            {Pressing(Qt::Key_Home), NoRun, " Shrubs", 0, true},
            {Pressing(Qt::Key_End), {12}, " Elevators", 12, true},
            {Pressing(Qt::Key_Down), NoRun, " Elevators", 12, true},
            {Pressing(Qt::Key_PageDown), NoRun, " Elevators", 12, true},
            {Pressing(Qt::Key_Escape), NoRun, " Elevators", 12, false},
        };
        QTest::newRow("Escape keeps the last stepped item") << TListSteps{
            {open, NoRun, " Shrubs", 0, true},
            {Pressing(Qt::Key_Down), {1}, " Triblobs", 1, true},
            {Pressing(Qt::Key_Down), {2}, " Gravel", 2, true},
            {Pressing(Qt::Key_Escape), NoRun, " Gravel", 2, false},
        };
        QTest::newRow("Return without a step picks nothing") << TListSteps{
            {open, NoRun, " Shrubs", 0, true},
            {Pressing(Qt::Key_Return), NoRun, " Shrubs", 0, false},
        };
        QTest::newRow("Return picks the item under the pointer") << TListSteps{
            {open, NoRun, " Shrubs", 0, true},
            {Highlighting(5), NoRun, " Shrubs", 0, true},
            {Pressing(Qt::Key_Return), {5}, " Sex", 5, false},
        };
        QTest::newRow("a click picks, also the stepped item") << TListSteps{
            {open, NoRun, " Shrubs", 0, true},
            {Pressing(Qt::Key_Down), {1}, " Triblobs", 1, true},
            {Clicking(4), {4}, " Roots", 4, false},
            {open, NoRun, " Roots", 4, true},
            {Pressing(Qt::Key_Down), {5}, " Sex", 5, true},
            {Clicking(5), {5}, " Sex", 5, false},
        };
        QTest::newRow("F4, Alt+Down and Alt+Up close as Return does") << TListSteps{
            {open, NoRun, " Shrubs", 0, true},
            {Pressing(Qt::Key_Down), {1}, " Triblobs", 1, true},
            {Pressing(Qt::Key_F4), NoRun, " Triblobs", 1, false},
            {Opening(Qt::Key_Down, Qt::AltModifier), NoRun, " Triblobs", 1, true},
            {Highlighting(3), NoRun, " Triblobs", 1, true},
            {Pressing(Qt::Key_Up, Qt::AltModifier), {3}, " Tinsel", 3, false},
            {Opening(Qt::Key_Down, Qt::AltModifier), NoRun, " Tinsel", 3, true},
            {Pressing(Qt::Key_Down, Qt::AltModifier), NoRun, " Tinsel", 3, false},
        };
        QTest::newRow("Return through the accessibility relay picks once") << TListSteps{
            {open, NoRun, " Shrubs", 0, true},
            {Highlighting(6), NoRun, " Shrubs", 0, true},
            {PressingThroughRelay(Qt::Key_Return), {6}, " Faults", 6, false},
        };
        QTest::newRow("keys through the accessibility relay act once") << TListSteps{
            {open, NoRun, " Shrubs", 0, true},
            {PressingThroughRelay(Qt::Key_Down), {1}, " Triblobs", 1, true},
            {PressingThroughRelay(Qt::Key_Return), NoRun, " Triblobs", 1, false},
            {open, NoRun, " Triblobs", 1, true},
            {PressingThroughRelay(Qt::Key_Down), {2}, " Gravel", 2, true},
            {PressingThroughRelay(Qt::Key_Escape), NoRun, " Gravel", 2, false},
        };
        QTest::newRow("Return delivered twice picks once") << TListSteps{
            {open, NoRun, " Shrubs", 0, true},
            {Highlighting(8), NoRun, " Shrubs", 0, true},
            {PressingTwice(Qt::Key_Return), {8}, " Thorns", 8, false},
        };
        // clang-format on
    }

    void droppedDownList()
    {
        QFETCH(TListSteps, steps);
        QVERIFY(PreparePresetList(0));

        for (const TListStep& step : steps) {
            const QByteArray context = step.Action.Description.toUtf8();
            TestClock::ForgetStarts();
            QVERIFY2(step.Action.Act(), context.constData());

            QVERIFY2(TestClock::StartedPresets() == step.Runs,
                     qPrintable(step.Action.Description +
                                QStringLiteral(": %1 runs").arg(TestClock::Starts().size())));
            QCOMPARE(QString::fromStdString(Form1->ComboBox1->Text()), step.Text);
            QCOMPARE(Form1->ComboBox1->ItemIndex(), step.ItemIndex);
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
        QTest::addColumn<bool>("focused");
        QTest::addColumn<int>("startIndex");
        QTest::addColumn<QList<int>>("notches");       // down is negative
        QTest::addColumn<QList<std::int32_t>>("runs"); // one list for all the notches
        QTest::addColumn<int>("itemIndex");
        QTest::newRow("focused, down three notches")
            << true << 0 << QList<int>{-1, -1, -1} << QList<std::int32_t>{1, 2, 3} << 3;
        QTest::newRow("focused, up and down")
            << true << 5 << QList<int>{1, 1, -1} << QList<std::int32_t>{4, 3, 4} << 4;
        QTest::newRow("focused, beyond the ends")
            << true << 12 << QList<int>{-1, 1} << QList<std::int32_t>{11} << 11;
        QTest::newRow("focused, up at the first") << true << 0 << QList<int>{1} << NoRun << 0;
        QTest::newRow("unfocused, down") << false << 0 << QList<int>{-1, -1} << NoRun << 0;
        QTest::newRow("unfocused, up") << false << 7 << QList<int>{1} << NoRun << 7;
    }

    void wheel()
    {
        QFETCH(bool, focused);
        QFETCH(int, startIndex);
        QFETCH(QList<int>, notches);
        QFETCH(QList<std::int32_t>, runs);
        QFETCH(int, itemIndex);
        QVERIFY(PreparePresetList(startIndex));
        QWidget* focus = focused ? static_cast<QWidget*>(PresetList()) : Form1->ButtonRun->Widget();
        QVERIFY(FocusOn(focus));
        TestClock::ForgetStarts();

        for (const int notch : notches)
            TurnWheel(PresetList(), notch);

        QCOMPARE(TestClock::StartedPresets(), runs);
        QCOMPARE(Form1->ComboBox1->ItemIndex(), itemIndex);
        QCOMPARE(QString::fromStdString(Form1->ComboBox1->Text()), PresetList()->itemText(itemIndex));
        QVERIFY(focus->hasFocus());
        QCOMPARE(RunDepth, 0);
    }
};

CA3_WINDOW_TEST_MAIN(PresetListTest)

#include "PresetListTest.moc"
