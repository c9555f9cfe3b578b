// Runs in the window: what starts one, the picture it leaves, and a start
// while a run is in progress.

#include "WindowTestSupport.h"

#include "Controls.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

using namespace windowtest;

namespace {

// Ways of starting a run; the list triggers pick what the run reads.
enum class TTrigger {
    MouseClick,
    ReturnKey,
    EnterKey,
    SpaceKey,
    DownOnPresetList,
    PickFromPresetList,
    TypeIntoPresetList,
};

// Ways of asking for a run while one is in progress.
enum class TInterruption {
    PostedMouseClick, // press and release queued for the Run button
    PostedReturnKey,  // a key press queued for the Run button
    PostedDownKey,    // a Down arrow queued for the preset list
    DirectClick,      // the Run button clicked from the event processing
};

bool Start(TTrigger trigger)
{
    QWidget* button = Form1->ButtonRun->Widget();
    switch (trigger) {
    case TTrigger::MouseClick:
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    case TTrigger::ReturnKey:
    case TTrigger::EnterKey:
    case TTrigger::SpaceKey:
        if (!FocusOn(button))
            return false;
        if (trigger == TTrigger::ReturnKey)
            PressKey(Qt::Key_Return);
        else if (trigger == TTrigger::EnterKey)
            PressKey(Qt::Key_Enter, Qt::KeypadModifier);
        else
            PressKey(Qt::Key_Space);
        return true;
    case TTrigger::DownOnPresetList:
        PressKey(Qt::Key_Down);
        return true;
    case TTrigger::PickFromPresetList:
        return PickFromPresetList(10);
    case TTrigger::TypeIntoPresetList:
        PressKey(Qt::Key_End);
        TypeText(QStringLiteral("x"));
        return true;
    }
    return false;
}

void Interrupt(TInterruption interruption)
{
    QWidget* button = Form1->ButtonRun->Widget();
    const QPointF centre = QRectF(button->rect()).center();
    switch (interruption) {
    case TInterruption::PostedMouseClick:
        QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, centre,
                                                            button->mapToGlobal(centre), Qt::LeftButton,
                                                            Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, centre,
                                                            button->mapToGlobal(centre), Qt::LeftButton,
                                                            Qt::NoButton, Qt::NoModifier));
        return;
    case TInterruption::PostedReturnKey:
        QCoreApplication::postEvent(
            button, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")));
        return;
    case TInterruption::PostedDownKey:
        QCoreApplication::postEvent(PresetList(),
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
        return;
    case TInterruption::DirectClick:
        Form1->ButtonRun->Click();
        return;
    }
}

} // namespace

Q_DECLARE_METATYPE(TTrigger)
Q_DECLARE_METATYPE(TInterruption)

class WindowRunTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QCOMPARE(RunDepth, 0); }

    // Each way of starting a run starts exactly one, which paints the engine's
    // picture for the clock reading and the preset it reads.
    void startsOneRun_data()
    {
        QTest::addColumn<TTrigger>("trigger");
        QTest::addColumn<std::int32_t>("clock");
        QTest::addColumn<std::int32_t>("preset");    // PresetIndex before the start
        QTest::addColumn<int>("listIndex");          // the preset list's item before the start
        QTest::addColumn<std::int32_t>("runPreset"); // what the run reads
        QTest::newRow("mouse click") << TTrigger::MouseClick << 1'000 << 0 << 0 << 0;
        QTest::newRow("Return") << TTrigger::ReturnKey << 22'222 << 5 << 0 << 5;
        QTest::newRow("Enter") << TTrigger::EnterKey << 3'333'333 << 9 << 0 << 9;
        QTest::newRow("Space") << TTrigger::SpaceKey << 86'399'999 << 12 << 0 << 12;
        QTest::newRow("mouse click, no preset") << TTrigger::MouseClick << 4'444 << -1 << 0 << -1;
        QTest::newRow("Down on the preset list") << TTrigger::DownOnPresetList << 5'555 << 0 << 3 << 4;
        QTest::newRow("pick from the preset list") << TTrigger::PickFromPresetList << 6'666 << 0 << 0 << 10;
        QTest::newRow("type into the preset list") << TTrigger::TypeIntoPresetList << 7'777 << 2 << 2 << -1;
    }

    void startsOneRun()
    {
        QFETCH(TTrigger, trigger);
        QFETCH(std::int32_t, clock);
        QFETCH(std::int32_t, preset);
        QFETCH(int, listIndex);
        QFETCH(std::int32_t, runPreset);

        const TPicture expected = EnginePicture(clock, runPreset);
        QVERIFY(PreparePresetList(listIndex));
        ResetEngine(preset);
        TestClock::Set({Reading(clock)});
        PoisonCanvas();

        QVERIFY(Start(trigger));

        QCOMPARE(TestClock::StartedPresets(), QList<std::int32_t>{runPreset});
        QCOMPARE(RunDepth, 0);
        QCOMPARE(Form1->EditGeneration->Text(), FinalGenerationText.toStdString());
        CHECK_WINDOW_PICTURE(expected);
    }

    // A start while a run is in progress runs to its end inside it; the
    // interrupted run then paints nothing more, and the window ends with the
    // newer run's whole picture.
    void newerRunSupersedes_data()
    {
        QTest::addColumn<TInterruption>("interruption");
        QTest::addColumn<std::int32_t>("atGeneration");
        QTest::addColumn<std::int32_t>("newerPreset");
        QTest::newRow("posted click, first generation") << TInterruption::PostedMouseClick << 0 << 7;
        QTest::newRow("posted click, midway") << TInterruption::PostedMouseClick << 250 << 7;
        QTest::newRow("posted Return, midway") << TInterruption::PostedReturnKey << 250 << 7;
        QTest::newRow("posted Down, midway") << TInterruption::PostedDownKey << 250 << 8;
        QTest::newRow("click, last generation") << TInterruption::DirectClick << 500 << 7;
    }

    void newerRunSupersedes()
    {
        QFETCH(TInterruption, interruption);
        QFETCH(std::int32_t, atGeneration);
        QFETCH(std::int32_t, newerPreset);
        constexpr std::int32_t OlderClock = 11'000;
        constexpr std::int32_t NewerClock = 12'000;
        constexpr std::int32_t OlderPreset = 7;

        const TPicture older = EnginePicture(OlderClock, OlderPreset);
        const TPicture newer = EnginePicture(NewerClock, newerPreset);
        QVERIFY(older.Pixels != newer.Pixels);
        QVERIFY(PreparePresetList(OlderPreset));
        ResetEngine(OlderPreset);
        TestClock::Set({Reading(OlderClock), Reading(NewerClock)});
        PoisonCanvas();

        const TDuringRun during(atGeneration, [interruption] { Interrupt(interruption); });
        QTest::mouseClick(Form1->ButtonRun->Widget(), Qt::LeftButton);

        QVERIFY(during.Done());
        const std::vector<TRunStart>& starts = TestClock::Starts();
        QCOMPARE(starts.size(), std::size_t{2});
        QCOMPARE(starts[0].Preset, OlderPreset);
        QCOMPARE(starts[0].Depth, 1);
        QCOMPARE(starts[1].Preset, newerPreset);
        QCOMPARE(starts[1].Depth, 2);
        QCOMPARE(starts[1].Generation, atGeneration);
        QCOMPARE(RunDepth, 0);
        QCOMPARE(Form1->EditGeneration->Text(), FinalGenerationText.toStdString());
        CHECK_WINDOW_PICTURE(newer);
    }
};

CA3_WINDOW_TEST_MAIN(WindowRunTest)

#include "WindowRunTest.moc"
