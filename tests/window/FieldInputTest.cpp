// What Qt itself does with input to the preset field and the generation box,
// and the runs it starts: the right-click menus (every item, chosen by key
// and by mouse; a menu whose item started a run outlives that run), the
// editing shortcuts of a line edit, text dropped on a field and the middle
// click that pastes the primary selection.

#include "WindowTestSupport.h"

#include "ComboBox.h"
#include "Controls.h"

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QTest>

using namespace windowtest;

namespace {

enum class TField { PresetList, GenerationBox };

QLineEdit* FieldOf(TField field)
{
    if (field == TField::PresetList)
        return PresetList()->lineEdit();
    return qobject_cast<QLineEdit*>(Form1->EditGeneration->Widget());
}

// Puts the field into a known state with the focus on it, then types the
// given keys; the runs typing starts are not counted.
bool PrepareField(TField field, const std::function<void()>& typing)
{
    if (field == TField::PresetList) {
        if (!PreparePresetList(0))
            return false;
    } else {
        Form1->EditGeneration->SetText("    Generation");
        if (!FocusOn(FieldOf(field)))
            return false;
        FieldOf(field)->selectAll();
    }
    if (typing)
        typing();
    TestClock::ForgetStarts();
    return true;
}

using TInput = std::function<void()>;

// Whether the platform's key bindings give a line edit's action this key.
bool Binds(QKeySequence::StandardKey action, QKeyCombination key)
{
    return QKeySequence::keyBindings(action).contains(QKeySequence(key));
}

TInput Keys(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return [key, modifiers] { PressKey(key, modifiers); };
}

TInput Then(TInput first, TInput second)
{
    return [first, second] {
        first();
        second();
    };
}

// Text dropped at the right end of a field from another program: the drag
// enters, and the text is dropped.
TInput Dropping(TField field, const QString& text)
{
    return [field, text] {
        QLineEdit* target = FieldOf(field);
        QMimeData data;
        data.setText(text);
        const QPointF end(target->width() - 2, target->height() / 2.0);
        QDragEnterEvent enter(end.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent drop(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
    };
}

TInput MiddleClicking(TField field, const QString& selection)
{
    return [field, selection] {
        QGuiApplication::clipboard()->setText(selection, QClipboard::Selection);
        QLineEdit* target = FieldOf(field);
        const QPoint end = target->mapTo(Form1->Widget(), QPoint(target->width() - 2, target->height() / 2));
        QTest::mouseClick(Form1->Widget()->windowHandle(), Qt::MiddleButton, Qt::NoModifier, end);
    };
}

} // namespace

Q_DECLARE_METATYPE(TField)
Q_DECLARE_METATYPE(TChoice)
Q_DECLARE_METATYPE(TInput)

class FieldInputTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        TestClock::Set({Reading(42'000)});
        QGuiApplication::clipboard()->setText(QStringLiteral(" Gravel"));
    }

    void everyItem_data()
    {
        QTest::addColumn<TField>("field");
        QTest::addColumn<std::function<void()>>("typing"); // before the menu opens
        QTest::addColumn<QString>("item");
        QTest::addColumn<QList<std::int32_t>>("runs"); // the preset each run reads
        QTest::addColumn<QString>("text");             // the field's text afterwards

        const auto type = [](const QString& text) {
            return std::function<void()>([text] { TypeText(text); });
        };
        const auto typeThenUndo = [](const QString& text) {
            return std::function<void()>([text] {
                TypeText(text);
                PressKey(Qt::Key_Z, Qt::ControlModifier);
            });
        };
        const auto selectLast = [](const QString& text) {
            return std::function<void()>([text] {
                TypeText(text);
                PressKey(Qt::Key_Left, Qt::ShiftModifier);
            });
        };
        const auto home = std::function<void()>([] { PressKey(Qt::Key_Home); });
        const std::function<void()> nothing;
        const QList<std::int32_t> none;

        for (const TChoice choice : {TChoice::ByKey, TChoice::ByMouse}) {
            const char* by = choice == TChoice::ByKey ? "key" : "mouse";
            // clang-format off
            QTest::addRow("preset list, Undo, %s", by) << TField::PresetList << type(" xy") << "Undo" << QList<std::int32_t>{-1} << " x";
            QTest::addRow("preset list, Redo, %s", by) << TField::PresetList << typeThenUndo(" xy") << "Redo" << QList<std::int32_t>{-1} << " xy";
            QTest::addRow("preset list, Cut, %s", by) << TField::PresetList << selectLast(" sexx") << "Cut" << QList<std::int32_t>{5} << " Sex";
            QTest::addRow("preset list, Copy, %s", by) << TField::PresetList << nothing << "Copy" << none << " Shrubs";
            QTest::addRow("preset list, Paste, %s", by) << TField::PresetList << nothing << "Paste" << QList<std::int32_t>{2} << " Gravel";
            QTest::addRow("preset list, Delete, %s", by) << TField::PresetList << nothing << "Delete" << QList<std::int32_t>{-1} << "";
            QTest::addRow("preset list, Select All, %s", by) << TField::PresetList << home << "Select All" << none << " Shrubs";
            QTest::addRow("generation box, Undo, %s", by) << TField::GenerationBox << type("ab") << "Undo" << none << "    Generation";
            QTest::addRow("generation box, Redo, %s", by) << TField::GenerationBox << typeThenUndo("ab") << "Redo" << none << "ab";
            QTest::addRow("generation box, Cut, %s", by) << TField::GenerationBox << nothing << "Cut" << none << "";
            QTest::addRow("generation box, Copy, %s", by) << TField::GenerationBox << nothing << "Copy" << none << "    Generation";
            QTest::addRow("generation box, Paste, %s", by) << TField::GenerationBox << nothing << "Paste" << none << " Gravel";
            QTest::addRow("generation box, Delete, %s", by) << TField::GenerationBox << nothing << "Delete" << none << "";
            QTest::addRow("generation box, Select All, %s", by) << TField::GenerationBox << home << "Select All" << none << "    Generation";
            // clang-format on
        }
    }

    void everyItem()
    {
        QFETCH(TField, field);
        QFETCH(std::function<void()>, typing);
        QFETCH(QString, item);
        QFETCH(QList<std::int32_t>, runs);
        QFETCH(QString, text);
        const QString choice = QString::fromLatin1(QTest::currentDataTag()).section(QStringLiteral(", "), -1);

        QVERIFY(PrepareField(field, typing));
        QPointer<QMenu> menu = OpenContextMenu(FieldOf(field));
        QVERIFY(menu);
        // Until the runs the item starts have all ended, the menu's own
        // handler, which started them, is still on the stack.
        connect(menu, &QObject::destroyed, this, [&runs] {
            if (RunDepth != 0 || TestClock::Starts().size() < static_cast<std::size_t>(runs.size()))
                QTest::qFail("the menu was destroyed before the runs its item started had ended", __FILE__,
                             __LINE__);
        });

        QVERIFY(
            ChooseFromMenu(menu, item, choice == QLatin1String("key") ? TChoice::ByKey : TChoice::ByMouse));

        QCOMPARE(TestClock::StartedPresets(), runs);
        QCOMPARE(FieldOf(field)->text(), text);
        if (item == QLatin1String("Select All"))
            QCOMPARE(FieldOf(field)->selectedText(), text);
        if (item == QLatin1String("Copy"))
            QCOMPARE(QGuiApplication::clipboard()->text(), text);
        QTRY_VERIFY(menu.isNull());
        QCOMPARE(RunDepth, 0);
        if (!runs.isEmpty())
            QCOMPARE(Form1->EditGeneration->Text(), FinalGenerationText.toStdString());
    }

    // Each row starts from the field's text wholly selected; the clipboard
    // holds " Gravel".
    void shortcutsDropsAndMiddleClick_data()
    {
        QTest::addColumn<TField>("field");
        QTest::addColumn<TInput>("before"); // its runs are not counted
        QTest::addColumn<TInput>("input");
        QTest::addColumn<QList<std::int32_t>>("runs");
        QTest::addColumn<QString>("text");

        const TInput nothing = [] {};
        const TInput typeXy = [] { TypeText(QStringLiteral(" xy")); };
        const TInput typeAb = [] { TypeText(QStringLiteral("ab")); };
        const TInput home = Keys(Qt::Key_Home);
        const TInput end = Keys(Qt::Key_End);
        const TInput clear = Keys(Qt::Key_Delete);
        const TInput undo = Keys(Qt::Key_Z, Qt::ControlModifier);
        const QList<std::int32_t> none;
        const QList<std::int32_t> noPreset{-1};
        const TField list = TField::PresetList;
        const TField box = TField::GenerationBox;
        // Where the platform binds no action to a key, the key does nothing.
        const bool redoShiftZ =
            Binds(QKeySequence::Redo, Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z);
        const bool redoY = Binds(QKeySequence::Redo, Qt::ControlModifier | Qt::Key_Y);
        const bool deleteK = Binds(QKeySequence::DeleteEndOfLine, Qt::ControlModifier | Qt::Key_K);
        const bool deleteU = Binds(QKeySequence::DeleteCompleteLine, Qt::ControlModifier | Qt::Key_U);
        // clang-format off
        QTest::newRow("preset list, Ctrl+Z") << list << typeXy << undo << noPreset << " x";
        QTest::newRow("preset list, Ctrl+Z, nothing to undo") << list << nothing << undo << none << " Shrubs";
        QTest::newRow("preset list, Ctrl+Shift+Z") << list << Then(typeXy, undo) << Keys(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier) << (redoShiftZ ? noPreset : none) << (redoShiftZ ? " xy" : " x");
        QTest::newRow("preset list, Ctrl+Y") << list << Then(typeXy, undo) << Keys(Qt::Key_Y, Qt::ControlModifier) << (redoY ? noPreset : none) << (redoY ? " xy" : " x");
        QTest::newRow("preset list, Ctrl+V") << list << nothing << Keys(Qt::Key_V, Qt::ControlModifier) << QList<std::int32_t>{2} << " Gravel";
        QTest::newRow("preset list, Shift+Insert") << list << nothing << Keys(Qt::Key_Insert, Qt::ShiftModifier) << QList<std::int32_t>{2} << " Gravel";
        QTest::newRow("preset list, Ctrl+X") << list << nothing << Keys(Qt::Key_X, Qt::ControlModifier) << noPreset << "";
        QTest::newRow("preset list, Shift+Delete") << list << nothing << Keys(Qt::Key_Delete, Qt::ShiftModifier) << noPreset << "";
        QTest::newRow("preset list, Ctrl+C") << list << nothing << Keys(Qt::Key_C, Qt::ControlModifier) << none << " Shrubs";
        QTest::newRow("preset list, Ctrl+Insert") << list << nothing << Keys(Qt::Key_Insert, Qt::ControlModifier) << none << " Shrubs";
        QTest::newRow("preset list, Ctrl+A") << list << home << Keys(Qt::Key_A, Qt::ControlModifier) << none << " Shrubs";
        QTest::newRow("preset list, Ctrl+K") << list << home << Keys(Qt::Key_K, Qt::ControlModifier) << (deleteK ? noPreset : none) << (deleteK ? "" : " Shrubs");
        QTest::newRow("preset list, Ctrl+U") << list << end << Keys(Qt::Key_U, Qt::ControlModifier) << (deleteU ? noPreset : none) << (deleteU ? "" : " Shrubs");
        QTest::newRow("preset list, Ctrl+Backspace") << list << end << Keys(Qt::Key_Backspace, Qt::ControlModifier) << noPreset << " ";
        QTest::newRow("preset list, Ctrl+Delete") << list << home << Keys(Qt::Key_Delete, Qt::ControlModifier) << noPreset << "Shrubs";
        QTest::newRow("preset list, drop") << list << end << Dropping(list, "x") << noPreset << " Shrubsx";
        QTest::newRow("preset list, drop naming an item") << list << clear << Dropping(list, " Roots") << QList<std::int32_t>{4} << " Roots";
        QTest::newRow("generation box, Ctrl+Z") << box << typeAb << undo << none << "    Generation";
        QTest::newRow("generation box, Ctrl+Shift+Z") << box << Then(typeAb, undo) << Keys(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier) << none << (redoShiftZ ? "ab" : "    Generation");
        QTest::newRow("generation box, Ctrl+Y") << box << Then(typeAb, undo) << Keys(Qt::Key_Y, Qt::ControlModifier) << none << (redoY ? "ab" : "    Generation");
        QTest::newRow("generation box, Ctrl+V") << box << nothing << Keys(Qt::Key_V, Qt::ControlModifier) << none << " Gravel";
        QTest::newRow("generation box, Shift+Insert") << box << nothing << Keys(Qt::Key_Insert, Qt::ShiftModifier) << none << " Gravel";
        QTest::newRow("generation box, Ctrl+X") << box << nothing << Keys(Qt::Key_X, Qt::ControlModifier) << none << "";
        QTest::newRow("generation box, Shift+Delete") << box << nothing << Keys(Qt::Key_Delete, Qt::ShiftModifier) << none << "";
        QTest::newRow("generation box, Ctrl+K") << box << home << Keys(Qt::Key_K, Qt::ControlModifier) << none << (deleteK ? "" : "    Generation");
        QTest::newRow("generation box, Ctrl+U") << box << end << Keys(Qt::Key_U, Qt::ControlModifier) << none << (deleteU ? "" : "    Generation");
        QTest::newRow("generation box, Ctrl+Backspace") << box << end << Keys(Qt::Key_Backspace, Qt::ControlModifier) << none << "    ";
        QTest::newRow("generation box, drop") << box << end << Dropping(box, "x") << none << "    Generationx";
        if (QGuiApplication::clipboard()->supportsSelection()) {
            QTest::newRow("preset list, middle click") << list << clear << MiddleClicking(list, " Roots") << QList<std::int32_t>{4} << " Roots";
            QTest::newRow("preset list, middle click, no item") << list << end << MiddleClicking(list, "x") << noPreset << " Shrubsx";
            QTest::newRow("generation box, middle click") << box << end << MiddleClicking(box, "x") << none << "    Generationx";
        }
        // clang-format on
    }

    void shortcutsDropsAndMiddleClick()
    {
        QFETCH(TField, field);
        QFETCH(TInput, before);
        QFETCH(TInput, input);
        QFETCH(QList<std::int32_t>, runs);
        QFETCH(QString, text);

        QVERIFY(PrepareField(field, before));
        input();

        QCOMPARE(TestClock::StartedPresets(), runs);
        QCOMPARE(FieldOf(field)->text(), text);
        QCOMPARE(RunDepth, 0);
        if (!runs.isEmpty())
            QCOMPARE(Form1->EditGeneration->Text(), FinalGenerationText.toStdString());
    }
};

CA3_WINDOW_TEST_MAIN(FieldInputTest)

#include "FieldInputTest.moc"
