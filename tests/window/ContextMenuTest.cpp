// The right-click menus of the preset field and the generation box: every
// item, chosen by key and by mouse, starts the runs the field's edits start,
// and a menu whose item started a run outlives that run.

#include "WindowTestSupport.h"

#include "ComboBox.h"
#include "Controls.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

using namespace windowtest;

namespace {

// Each data row names a field, the keys given before its menu opens, the item to choose, and what
// must follow: the presets of the runs started and the field's text. PrepareField sets the field
// up and drops the starts that the typing caused, so that everyItem counts those of the item
// alone. everyItem then opens the menu, watches for its destruction, chooses the item and compares
// the results. FieldOf turns the row's field into the line edit that the setup, the menu and the
// checks work on.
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
    // Both branches leave the focus on the field with its text selected, so the first key typed, a
    // paste or a cut acts on the whole text.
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
    // This has to follow the typing: edits to the preset list start runs of their own, and these
    // would otherwise be compared with the item's.
    TestClock::ForgetStarts();
    return true;
}

} // namespace

Q_DECLARE_METATYPE(TField)
Q_DECLARE_METATYPE(TChoice)

class ContextMenuTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        TestClock::Set({Reading(42'000)});
        // Set again for each row, because Cut and Copy overwrite the clipboard: after the row that
        // copies " Shrubs", the Paste row would find that instead of " Gravel".
        QGuiApplication::clipboard()->setText(QStringLiteral(" Gravel"));
    }

    void everyItem_data()
    {
        QTest::addColumn<TField>("field");
        QTest::addColumn<std::function<void()>>("typing"); // before the menu opens
        QTest::addColumn<QString>("item");
        QTest::addColumn<QList<std::int32_t>>("runs"); // the preset each run reads
        QTest::addColumn<QString>("text");             // the field's text afterwards

        // The text is captured by value, since the function is stored in the row and called only
        // after this data function has returned.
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
        // Home drops the selection made by PrepareField, so that Select All has something to
        // change.
        const auto home = std::function<void()>([] { PressKey(Qt::Key_Home); });
        const std::function<void()> nothing;
        const QList<std::int32_t> none;

        for (const TChoice choice : {TChoice::ByKey, TChoice::ByMouse}) {
            const char* by = choice == TChoice::ByKey ? "key" : "mouse";
            // clang-format off
            QTest::addRow("preset list, Undo, %s", by) << TField::PresetList << type(" xy") << "Undo" << QList<std::int32_t>{-1} << " x";
            QTest::addRow("preset list, Redo, %s", by) << TField::PresetList << typeThenUndo(" xy") << "Redo" << QList<std::int32_t>{-1} << " xy";
            // Shift+Left selects the last x of " sexx"; cutting it leaves " sex", which starts
            // preset 5 and ends up in the field with the list's own spelling, " Sex".
            QTest::addRow("preset list, Cut, %s", by) << TField::PresetList << selectLast(" sexx") << "Cut" << QList<std::int32_t>{5} << " Sex";
            QTest::addRow("preset list, Copy, %s", by) << TField::PresetList << nothing << "Copy" << none << " Shrubs";
            QTest::addRow("preset list, Paste, %s", by) << TField::PresetList << nothing << "Paste" << QList<std::int32_t>{2} << " Gravel";
            QTest::addRow("preset list, Delete, %s", by) << TField::PresetList << nothing << "Delete" << QList<std::int32_t>{-1} << "";
            QTest::addRow("preset list, Select All, %s", by) << TField::PresetList << home << "Select All" << none << " Shrubs";
            // One Undo here takes back both letters and restores the text they replaced, while in
            // the preset list it takes back only the y of " xy".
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
        // The last part of the row's name tells how to choose: "preset list, Undo, key" gives
        // "key".
        const QString choice = QString::fromLatin1(QTest::currentDataTag()).section(QStringLiteral(", "), -1);

        QVERIFY(PrepareField(field, typing));
        // The menu is deleted during the test, so it is held by a QPointer, which turns null when
        // that happens.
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

        // Compares number and order, so a run too many fails as well as a missing one.
        QCOMPARE(TestClock::StartedPresets(), runs);
        QCOMPARE(FieldOf(field)->text(), text);
        // Text and runs are the same whether or not Select All worked; only the selection shows
        // it.
        if (item == QLatin1String("Select All"))
            QCOMPARE(FieldOf(field)->selectedText(), text);
        if (item == QLatin1String("Copy"))
            QCOMPARE(QGuiApplication::clipboard()->text(), text);
        // The menu may still exist when the choice returns, so events are processed until it is
        // gone or the time allowed runs out.
        QTRY_VERIFY(menu.isNull());
        QCOMPARE(RunDepth, 0);
        // Rows without runs are left out, since no run has then written the final text to the
        // generation box.
        if (!runs.isEmpty())
            QCOMPARE(Form1->EditGeneration->Text(), FinalGenerationText.toStdString());
    }
};

CA3_WINDOW_TEST_MAIN(ContextMenuTest)

#include "ContextMenuTest.moc"
