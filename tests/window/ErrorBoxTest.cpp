// An error raised in an event handler: the error box that reports it, and
// the window and event loop going on afterwards.

#include "WindowTestSupport.h"

#include "Canvas.h"
#include "Controls.h"
#include "Exception.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTest>

#include <stdexcept>

using namespace windowtest;

namespace {

// The tests script TestClock so that a chosen run throws as it starts, and a TModalWatcher records
// the error box that follows. Each then checks that the box shows the right message and that runs
// still work, by comparing the window with a picture computed by EnginePicture. The failing run is
// in turn a single one, one nested in another run, and one inside the application's own event
// loop. That last test ends the application, so it has to stay the last slot: Qt Test calls them
// in the order of declaration.
enum class TThrown { Exception, StdException, Other };

void Throw(TThrown thrown, const QString& message)
{
    // The three cases differ in what a handler can catch: the int of the last one has no message
    // and is no std::exception, so only a catch of everything, or of int, stops it. The message is
    // not used there.
    switch (thrown) {
    case TThrown::Exception:
        throw Exception(message.toStdString());
    case TThrown::StdException:
        throw std::runtime_error(message.toStdString());
    case TThrown::Other:
        throw 42;
    }
}

// The error box as it must look for a message.
#define CHECK_ERROR_BOX(seen, message)                                                                       \
    do {                                                                                                     \
        QCOMPARE((seen).ClassName, QStringLiteral("QMessageBox"));                                           \
        QCOMPARE((seen).Text, message);                                                                      \
        QCOMPARE((seen).TextFormat, int{Qt::PlainText});                                                     \
        QCOMPARE((seen).Icon, int{QMessageBox::Critical});                                                   \
        QCOMPARE((seen).ButtonCount, 1);                                                                     \
        QVERIFY((seen).HasOkButton);                                                                         \
        QCOMPARE((seen).Title, QCoreApplication::applicationName());                                         \
        QCOMPARE((seen).Parent, static_cast<QObject*>(Form1->Widget()));                                     \
        QVERIFY((seen).Modal);                                                                               \
    } while (false)

} // namespace

Q_DECLARE_METATYPE(TThrown)

class ErrorBoxTest : public QObject {
    Q_OBJECT

private slots:
    // A run still open from the test before would shift the depths checked here; a failure in init
    // keeps the test function from being called.
    void init() { QCOMPARE(RunDepth, 0); }

    // The run fails as it starts; the box shows the message as it is, markup
    // included, and the window then runs as before.
    void failingHandlerShowsErrorBox_data()
    {
        QTest::addColumn<bool>("fromPresetList");
        QTest::addColumn<TThrown>("thrown");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        const QString markup = QStringLiteral("boom <b>not bold</b>");
        QTest::newRow("Exception, Run button") << false << TThrown::Exception << markup << markup;
        QTest::newRow("std::exception, Run button")
            << false << TThrown::StdException << QStringLiteral("no <i>memory</i> & more")
            << QStringLiteral("no <i>memory</i> & more");
        QTest::newRow("anything else, Run button") << false << TThrown::Other << QString() << QString();
        QTest::newRow("Exception, preset list") << true << TThrown::Exception << markup << markup;
    }

    void failingHandlerShowsErrorBox()
    {
        QFETCH(bool, fromPresetList);
        QFETCH(TThrown, thrown);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        constexpr std::int32_t Preset = 4;

        // The list starts one entry before the wanted one, so that Down moves it from 3 to 4 and
        // the preset list row expects the same preset as the button rows.
        QVERIFY(PreparePresetList(Preset - 1));
        ResetEngine(Preset);
        // A text that no run writes, so that finding it again after the failure shows the run
        // never got to the box.
        Form1->EditGeneration->SetText("before");
        PoisonCanvas();
        // Copied after PoisonCanvas and before the run, row by row from the top, so any pixel the
        // failing run painted shows up as a difference.
        const TPicture untouched = [] {
            TPicture picture;
            picture.Width = RunColumns;
            picture.Height = RunRows;
            for (int y = 0; y < RunRows; ++y)
                for (int x = 0; x < RunColumns; ++x)
                    picture.Pixels.push_back(Form1->Canvas()->Pixel(x, y));
            return picture;
        }();
        // The function is kept and called when the run starts, so it holds its own copies of the
        // values.
        TestClock::Set({Failure([thrown, message] { Throw(thrown, message); })});
        {
            // The box opens while the key press or click is being handled, so the watcher has to
            // exist before the input is given.
            const TModalWatcher watcher;
            if (fromPresetList)
                PressKey(Qt::Key_Down);
            else
                QTest::mouseClick(Form1->ButtonRun->Widget(), Qt::LeftButton);

            // The count comes first because a failed QCOMPARE leaves the function, which keeps
            // front() from being called on an empty record.
            QCOMPARE(watcher.Seen().size(), std::size_t{1});
            CHECK_ERROR_BOX(watcher.Seen().front(), shown);
        }
        // The run failed before it painted anything.
        QCOMPARE(TestClock::StartedPresets(), QList<std::int32_t>{Preset});
        QCOMPARE(RunDepth, 0);
        QCOMPARE(Form1->EditGeneration->Text(), "before");
        // CompareCanvas gives an empty text when the pictures agree, and otherwise the text that
        // the failure reports.
        const QString painted = CompareCanvas(untouched);
        QVERIFY2(painted.isEmpty(), qPrintable(painted));

        // The window goes on and runs again from the keyboard. (Giving the
        // keyboard back to the window after the box is the window system's
        // part, which the offscreen platform leaves out; FocusOn does it.)
        constexpr std::int32_t Clock = 7'654'321;
        // The expected picture is computed before the reset, so that the window's run begins from
        // the reset engine whatever the computation did to it.
        const TPicture expected = EnginePicture(Clock, Preset);
        ResetEngine(Preset);
        // Replaces the failing script with a working reading; the check below expects a single
        // start again, without the failed one.
        TestClock::Set({Reading(Clock)});
        QVERIFY(Form1->Widget()->isVisible());
        QVERIFY(FocusOn(Form1->ButtonRun->Widget()));
        PressKey(Qt::Key_Space);
        QCOMPARE(TestClock::StartedPresets(), QList<std::int32_t>{Preset});
        QCOMPARE(Form1->EditGeneration->Text(), FinalGenerationText.toStdString());
        CHECK_WINDOW_PICTURE(expected);
    }

    // A run started inside a run fails; the outer run resumes where it was
    // and paints its own picture to the end.
    void nestedRunFails()
    {
        constexpr std::int32_t Clock = 9'999;
        constexpr std::int32_t Preset = 9;
        const QString message = QStringLiteral("the inner run failed");

        const TPicture expected = EnginePicture(Clock, Preset);
        ResetEngine(Preset);
        // The entries are used in the order the runs start: the outer run takes the reading, the
        // inner one the failure. The other way round the outer run would fail before generation
        // 200 and no inner run would start.
        TestClock::Set({Reading(Clock), Failure([message] { throw Exception(message.toStdString()); })});
        PoisonCanvas();
        {
            const TModalWatcher watcher;
            // At generation 200 of the outer run this clicks the button again, from inside that
            // run, which gives the second start its depth of 2.
            const TDuringRun during(200, [] { Form1->ButtonRun->Click(); });
            QTest::mouseClick(Form1->ButtonRun->Widget(), Qt::LeftButton);

            // Shows that the inner click took place at all.
            QVERIFY(during.Done());
            QCOMPARE(watcher.Seen().size(), std::size_t{1});
            CHECK_ERROR_BOX(watcher.Seen().front(), message);
        }
        const std::vector<TRunStart>& starts = TestClock::Starts();
        // Checked before starts[1] is read, which would be out of range with a single start.
        QCOMPARE(starts.size(), std::size_t{2});
        QCOMPARE(starts[1].Depth, 2);
        QCOMPARE(starts[1].Generation, 200);
        QCOMPARE(RunDepth, 0);
        QCOMPARE(Form1->EditGeneration->Text(), FinalGenerationText.toStdString());
        // The picture is that of clock 9999 alone, so the failed inner run must leave no trace in
        // the outer one.
        CHECK_WINDOW_PICTURE(expected);
    }

    // Last: the application's own event loop, which ends with a close request.
    void eventLoopGoesOnAfterError()
    {
        QVERIFY(!Application->Terminated());
        constexpr std::int32_t Clock = 31'415;
        constexpr std::int32_t Preset = 11;
        const TPicture expected = EnginePicture(Clock, Preset);
        ResetEngine(Preset);
        // The first click takes the failure and the second the reading.
        TestClock::Set({Failure([] { throw Exception("first"); }), Reading(Clock)});

        const TModalWatcher watcher;
        // Queued before Run is called, since Run returns only when the loop ends; the clicks then
        // happen inside that loop.
        QTimer::singleShot(0, [] {
            Form1->ButtonRun->Click(); // fails, reported in the box
            Form1->ButtonRun->Click(); // runs
            // Posted, not sent, so it is handled after both clicks; Qt deletes a posted event,
            // which is why it is made with new.
            QCoreApplication::postEvent(Form1->Widget(), new QCloseEvent);
        });
        Application->Run();

        QVERIFY(Application->Terminated());
        QCOMPARE(watcher.Seen().size(), std::size_t{1});
        CHECK_ERROR_BOX(watcher.Seen().front(), QStringLiteral("first"));
        // The failed start counts too, hence preset 11 twice. The outer parentheses keep the comma
        // in the braces from splitting the macro's arguments.
        QCOMPARE(TestClock::StartedPresets(), (QList<std::int32_t>{Preset, Preset}));
        QCOMPARE(Form1->EditGeneration->Text(), FinalGenerationText.toStdString());
        // The close request ends the loop but leaves the window on screen, so its picture can
        // still be checked.
        QVERIFY(Form1->Widget()->isVisible());
        CHECK_WINDOW_PICTURE(expected);
    }
};

CA3_WINDOW_TEST_MAIN(ErrorBoxTest)

#include "ErrorBoxTest.moc"
