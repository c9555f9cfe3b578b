// A request to close the window while a run is in progress: the window
// stays, the run draws to its end, and the application is asked to
// terminate.

#include "WindowTestSupport.h"

#include "Controls.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTest>
#include <QWindow>

#include <optional>

using namespace windowtest;

namespace {

enum class TCloseRequest {
    PostedEvent,  // a close event queued for the window
    SentEvent,    // a close event delivered at once
    WidgetClose,  // QWidget::close()
    WindowSystem, // QWindow::close(), the way the window system asks
};

// Makes the request; true when it was refused, nothing when that cannot be told.
std::optional<bool> RequestClose(TCloseRequest request)
{
    QWidget* window = Form1->Widget();
    switch (request) {
    case TCloseRequest::PostedEvent:
        QCoreApplication::postEvent(window, new QCloseEvent);
        return std::nullopt;
    case TCloseRequest::SentEvent: {
        QCloseEvent event;
        QCoreApplication::sendEvent(window, &event);
        return !event.isAccepted();
    }
    case TCloseRequest::WidgetClose:
        return !window->close();
    case TCloseRequest::WindowSystem:
        return !window->windowHandle()->close();
    }
    return std::nullopt;
}

} // namespace

Q_DECLARE_METATYPE(TCloseRequest)

class WindowCloseTest : public QObject {
    Q_OBJECT

private slots:
    // Nothing can clear the request to terminate, so only the first close
    // request of the process shows it being made; every request shows the
    // rest.
    void initTestCase() { QVERIFY(!Application->Terminated()); }

    void closeDuringRun_data()
    {
        QTest::addColumn<TCloseRequest>("request");
        QTest::addColumn<std::int32_t>("atGeneration");
        QTest::newRow("posted close event") << TCloseRequest::PostedEvent << 100;
        QTest::newRow("sent close event") << TCloseRequest::SentEvent << 0;
        QTest::newRow("QWidget::close") << TCloseRequest::WidgetClose << 250;
        QTest::newRow("QWindow::close") << TCloseRequest::WindowSystem << 499;
    }

    void closeDuringRun()
    {
        QFETCH(TCloseRequest, request);
        QFETCH(std::int32_t, atGeneration);
        constexpr std::int32_t Clock = 40'000'000;
        constexpr std::int32_t Preset = 3;

        const TPicture expected = EnginePicture(Clock, Preset);
        ResetEngine(Preset);
        TestClock::Set({Reading(Clock)});
        PoisonCanvas();

        std::optional<bool> refused;
        std::int32_t closedAt = -1;
        const TDuringRun during(atGeneration, [&] {
            refused = RequestClose(request);
            closedAt = Generation;
        });
        QTest::mouseClick(Form1->ButtonRun->Widget(), Qt::LeftButton);

        QVERIFY(during.Done());
        QCOMPARE(closedAt, atGeneration);
        if (refused.has_value())
            QVERIFY(*refused);
        QVERIFY(Application->Terminated());
        QVERIFY(Form1->Widget()->isVisible());
        QVERIFY(Form1->Widget()->windowHandle()->isVisible());
        QCOMPARE(TestClock::StartedPresets(), QList<std::int32_t>{Preset});
        QCOMPARE(RunDepth, 0);
        QCOMPARE(Form1->EditGeneration->Text(), FinalGenerationText.toStdString());
        CHECK_WINDOW_PICTURE(expected);
    }

    // Between the close request and the end of the run the error box still
    // works: a nested run that fails shows it and waits for its OK, and the
    // run it interrupted then draws on to generation 500.
    void errorBoxAfterCloseRequest()
    {
        constexpr std::int32_t Clock = 12'345'678;
        ResetEngine(7);
        TestClock::Set({Reading(Clock), Failure([] { throw Exception("after the close"); })});

        const TModalWatcher watcher;
        const TDuringRun during(100, [] {
            RequestClose(TCloseRequest::SentEvent);
            Form1->ButtonRun->Click();
        });
        QTest::mouseClick(Form1->ButtonRun->Widget(), Qt::LeftButton);

        QVERIFY(during.Done());
        QVERIFY(Application->Terminated());
        QCOMPARE(watcher.Seen().size(), std::size_t{1});
        const TSeenBox& box = watcher.Seen().front();
        QCOMPARE(box.ClassName, QStringLiteral("QMessageBox"));
        QCOMPARE(box.Text, QStringLiteral("after the close"));
        QVERIFY(box.Modal);
        QCOMPARE(box.Parent, static_cast<QObject*>(Form1->Widget()));
        QCOMPARE(TestClock::Starts().size(), std::size_t{2});
        QCOMPARE(RunDepth, 0);
        QCOMPARE(Form1->EditGeneration->Text(), FinalGenerationText.toStdString());
        QVERIFY(Form1->Widget()->isVisible());
    }
};

CA3_WINDOW_TEST_MAIN(WindowCloseTest)

#include "WindowCloseTest.moc"
