// What Qt itself does with input to the preset field and the generation box,
// and the runs it starts: the right-click menus (every item, chosen by key
// and by mouse; a menu whose item started a run outlives that run), the
// editing shortcuts of a line edit, text dropped on a field and the middle
// click that pastes the primary selection.

#include "WindowTestSupport.h"

#include "ComboBox.h"
#include "Controls.h"
#include "InputTables.h"

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QTest>

using namespace windowtest;
using namespace inputtables;

namespace {

QLineEdit* FieldOf(TField field)
{
    if (field == TField::PresetList)
        return PresetList()->lineEdit();
    return qobject_cast<QLineEdit*>(Form1->EditGeneration->Widget());
}

void Give(const TKeystrokes& keystrokes)
{
    for (const TKeystroke& keystroke : keystrokes) {
        if (keystroke.Typed.isEmpty())
            PressKey(keystroke.Key.key(), keystroke.Key.keyboardModifiers());
        else
            TypeText(keystroke.Typed);
    }
}

// Puts the field into a known state with the focus on it, then gives the
// keystrokes; the runs they start are not counted.
bool PrepareField(TField field, const TKeystrokes& before)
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
    Give(before);
    TestClock::ForgetStarts();
    return true;
}

// Text dropped at the right end of a field from another program: the drag
// enters, and the text is dropped.
void Drop(TField field, const QString& text)
{
    QLineEdit* target = FieldOf(field);
    QMimeData data;
    data.setText(text);
    const QPointF end(target->width() - 2, target->height() / 2.0);
    QDragEnterEvent enter(end.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

void MiddleClick(TField field, const QString& selection)
{
    QGuiApplication::clipboard()->setText(selection, QClipboard::Selection);
    QLineEdit* target = FieldOf(field);
    const QPoint end = target->mapTo(Form1->Widget(), QPoint(target->width() - 2, target->height() / 2));
    QTest::mouseClick(Form1->Widget()->windowHandle(), Qt::MiddleButton, Qt::NoModifier, end);
}

void Give(TField field, const TEditInput& input)
{
    switch (input.Kind) {
    case TEditInput::TKind::Keys:
        Give(input.Keys);
        break;
    case TEditInput::TKind::Drop:
        Drop(field, input.Text);
        break;
    case TEditInput::TKind::MiddleClick:
        MiddleClick(field, input.Text);
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(inputtables::TMenuRow)
Q_DECLARE_METATYPE(inputtables::TEditRow)
Q_DECLARE_METATYPE(TChoice)

class FieldInputTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        TestClock::Set({Reading(42'000)});
        QGuiApplication::clipboard()->setText(QString::fromLatin1(MenuClipboard));
    }

    void everyItem_data()
    {
        QTest::addColumn<TMenuRow>("row");
        QTest::addColumn<TChoice>("choice");
        for (const TChoice choice : {TChoice::ByKey, TChoice::ByMouse})
            for (const TMenuRow& row : ContextMenuRows())
                QTest::addRow("%s, %s", qPrintable(NameOf(row)), choice == TChoice::ByKey ? "key" : "mouse")
                    << row << choice;
    }

    void everyItem()
    {
        QFETCH(TMenuRow, row);
        QFETCH(TChoice, choice);

        QVERIFY(PrepareField(row.Field, row.Before));
        QPointer<QMenu> menu = OpenContextMenu(FieldOf(row.Field));
        QVERIFY(menu);
        // Until the runs the item starts have all ended, the menu's own
        // handler, which started them, is still on the stack.
        const qsizetype runs = row.Runs.size();
        connect(menu, &QObject::destroyed, this, [runs] {
            if (RunDepth != 0 || TestClock::Starts().size() < static_cast<std::size_t>(runs))
                QTest::qFail("the menu was destroyed before the runs its item started had ended", __FILE__,
                             __LINE__);
        });

        QVERIFY(ChooseFromMenu(menu, row.Item, choice));

        QCOMPARE(TestClock::StartedPresets(), row.Runs);
        QCOMPARE(FieldOf(row.Field)->text(), row.Text);
        if (row.Item == QLatin1String("Select All"))
            QCOMPARE(FieldOf(row.Field)->selectedText(), row.Text);
        if (row.Item == QLatin1String("Copy"))
            QCOMPARE(QGuiApplication::clipboard()->text(), row.Text);
        QTRY_VERIFY(menu.isNull());
        QCOMPARE(RunDepth, 0);
        if (!row.Runs.isEmpty())
            QCOMPARE(Form1->EditGeneration->Text(), FinalGenerationText.toStdString());
    }

    void shortcutsDropsAndMiddleClick_data()
    {
        QTest::addColumn<TEditRow>("row");
        for (const TEditRow& row : ShortcutDropAndMiddleClickRows())
            QTest::newRow(qPrintable(row.Name)) << row;
    }

    void shortcutsDropsAndMiddleClick()
    {
        QFETCH(TEditRow, row);

        QVERIFY(PrepareField(row.Field, row.Before));
        Give(row.Field, row.Input);

        QCOMPARE(TestClock::StartedPresets(), row.Runs);
        QCOMPARE(FieldOf(row.Field)->text(), row.Text);
        QCOMPARE(RunDepth, 0);
        if (!row.Runs.isEmpty())
            QCOMPARE(Form1->EditGeneration->Text(), FinalGenerationText.toStdString());
    }
};

CA3_WINDOW_TEST_MAIN(FieldInputTest)

#include "FieldInputTest.moc"
