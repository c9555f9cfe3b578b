// An edit of the preset field while a run is drawing starts its own run at
// once, inside the one drawing, whatever started that one: the newer run is
// the one left on screen.

#include "WindowTestSupport.h"

#include "ComboBox.h"
#include "Controls.h"
#include "InputTables.h"

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QSpontaneKeyEvent>
#include <QTest>

#include <optional>

using namespace windowtest;
using inputtables::TFieldEdit;

namespace {

// Ways of starting the run that the edit comes during.
enum class TTrigger { RunButton, Down, Up, MousePick, TypedCharacter };

QWindow* MainWindow()
{
    return Form1->Widget()->windowHandle();
}

// Keys for the control with the keyboard focus, whichever window the window
// system thinks is active while a list closes.
void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(MainWindow(), key, modifiers);
}

QLineEdit* Field()
{
    return PresetList()->lineEdit();
}

// An item of the field's context menu, chosen by mouse: no key press of the
// field's own is under way while it edits.
bool FromMenu(const char* item)
{
    QMenu* menu = OpenContextMenu(Field());
    return menu != nullptr && ChooseFromMenu(menu, QString::fromLatin1(item), TChoice::ByMouse);
}

bool Start(TTrigger trigger)
{
    switch (trigger) {
    case TTrigger::RunButton:
        QTest::mouseClick(Form1->ButtonRun->Widget(), Qt::LeftButton);
        return true;
    case TTrigger::Down:
        Key(Qt::Key_Down);
        return true;
    case TTrigger::Up:
        Key(Qt::Key_Up);
        return true;
    case TTrigger::MousePick:
        return PickFromPresetList(6);
    case TTrigger::TypedCharacter:
        Key(Qt::Key_Space); // completes to " Shrubs"
        return true;
    }
    return false;
}

// The preset the run an edit starts reads.
std::int32_t Edit(TFieldEdit edit)
{
    QGuiApplication::clipboard()->setText(QStringLiteral(" Roots"));
    Field()->setFocus();
    switch (edit) {
    case TFieldEdit::Typing:
        Key(Qt::Key_End);
        Key(Qt::Key_X);
        return -1;
    case TFieldEdit::Backspace:
        Key(Qt::Key_Backspace);
        return -1;
    case TFieldEdit::Delete:
        Key(Qt::Key_Home);
        Key(Qt::Key_Delete);
        return -1;
    case TFieldEdit::PasteKey:
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_V, Qt::ControlModifier);
        return 4;
    case TFieldEdit::PasteMenu:
        return FromMenu("Select All") && FromMenu("Paste") ? 4 : -2;
    case TFieldEdit::MiddleClick: {
        QGuiApplication::clipboard()->setText(QStringLiteral("Roots"), QClipboard::Selection);
        const QPoint centre = Field()->mapTo(Form1->Widget(), Field()->rect().center());
        QTest::mouseClick(MainWindow(), Qt::MiddleButton, Qt::NoModifier, centre);
        return -1;
    }
    case TFieldEdit::Drop: {
        QMimeData data;
        data.setText(QStringLiteral("Roots"));
        const QPointF end(Field()->width() - 2, Field()->height() / 2.0);
        QDragEnterEvent enter(end.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Field(), &enter);
        QDropEvent drop(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Field(), &drop);
        return -1;
    }
    }
    return -2;
}

} // namespace

Q_DECLARE_METATYPE(TTrigger)
Q_DECLARE_METATYPE(TFieldEdit)

class PresetEditDuringRunTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QCOMPARE(RunDepth, 0);
        TestClock::Set({Reading(11'000), Reading(12'000), Reading(13'000)});
    }

    void editStartsItsRunAtOnce_data()
    {
        QTest::addColumn<TTrigger>("trigger");
        QTest::addColumn<std::int32_t>("triggerPreset"); // what the first run reads
        QTest::addColumn<TFieldEdit>("edit");
        QTest::addColumn<int>("depth"); // of the run the edit comes during

        const bool selection = QGuiApplication::clipboard()->supportsSelection();
        const std::pair<TTrigger, std::int32_t> triggers[] = {
            {TTrigger::RunButton, 3}, {TTrigger::Down, 4},           {TTrigger::Up, 2},
            {TTrigger::MousePick, 6}, {TTrigger::TypedCharacter, 0},
        };
        const char* triggerNames[] = {"Run", "Down", "Up", "mouse pick", "typed character"};
        for (const auto& [trigger, preset] : triggers) {
            for (const inputtables::TFieldEditRow& edit : inputtables::FieldEditRows()) {
                if (edit.Edit == TFieldEdit::MiddleClick && !selection)
                    continue; // the platform has no primary selection
                for (const int depth : {1, 2})
                    QTest::addRow("%s during a run started by %s, depth %d", edit.Name,
                                  triggerNames[static_cast<int>(trigger)], depth)
                        << trigger << preset << edit.Edit << depth;
            }
        }
    }

    void editStartsItsRunAtOnce()
    {
        QFETCH(TTrigger, trigger);
        QFETCH(std::int32_t, triggerPreset);
        QFETCH(TFieldEdit, edit);
        QFETCH(int, depth);
        constexpr std::int32_t AtGeneration = 100;

        QVERIFY(PreparePresetList(3));
        ResetEngine(3);
        PoisonCanvas();

        // At depth 2 the edit comes during a run that a paste during the
        // first one started.
        std::optional<TDuringRun> first;
        if (depth == 2)
            first.emplace(AtGeneration, [] {
                QGuiApplication::clipboard()->setText(QStringLiteral(" Fields"));
                Field()->setFocus();
                if (!FromMenu("Select All") || !FromMenu("Paste"))
                    QTest::qFail("the context menu's Paste could not be chosen", __FILE__, __LINE__);
            });
        std::int32_t editPreset = -2;
        const TDuringRun during(
            AtGeneration, [&] { editPreset = Edit(edit); }, depth);
        QVERIFY(Start(trigger));

        QVERIFY(during.Done());
        const std::vector<TRunStart>& starts = TestClock::Starts();
        QCOMPARE(starts.size(), std::size_t(depth + 1));
        QCOMPARE(starts[0].Preset, triggerPreset);
        QCOMPARE(starts[0].Depth, 1);
        if (depth == 2) {
            QCOMPARE(starts[1].Preset, 7);
            QCOMPARE(starts[1].Depth, 2);
        }
        const TRunStart& last = starts.back();
        QCOMPARE(last.Preset, editPreset);
        QCOMPARE(last.Depth, depth + 1);
        QCOMPARE(last.Generation, AtGeneration);
        QCOMPARE(RunDepth, 0);
        QCOMPARE(Form1->EditGeneration->Text(), FinalGenerationText.toStdString());
        // A run under no preset repeats what the run it interrupted computed last.
        if (editPreset >= 0)
            CHECK_WINDOW_PICTURE(EnginePicture(depth == 1 ? 12'000 : 13'000, editPreset));
    }
};

CA3_WINDOW_TEST_MAIN(PresetEditDuringRunTest)

#include "PresetEditDuringRunTest.moc"
