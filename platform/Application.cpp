#include "Application.h"

#include "Canvas.h"
#include "CloseRequests.h"
#include "Form.h"
#include "FormAccessibility.h"
#include "QtConversions.h"
#include "StartupMessages.h"
#include "ToolkitTranslation.h"
#include "WaylandShutdown.h"
#include "WindowIcon.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include <cstdio>
#include <utility>

TApplication* Application = nullptr;

namespace {

// The last line of defence: nothing thrown while Qt delivers an event may
// unwind through the event loop.
class TQtApplication : public QApplication {
    Q_OBJECT

public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::DeferredDelete && Application->HoldDeferredDelete(receiver))
            return true;
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            Application->HandleException(std::current_exception());
            return false;
        }
    }
};

} // namespace

TApplication::TApplication(int& argc, char** argv) : FToolkitArguments(argc > 0 ? argv[0] : nullptr)
{
    Application = this;
    // One name for the desktop entry, the icon and the Wayland app id; set
    // before the first window exists, which takes it from here.
    QGuiApplication::setDesktopFileName(QStringLiteral(CA3_APP_ID));
    const TStartupMessages startup(FToolkitArguments.Values()[0]);
    FQtApplication = std::make_unique<TQtApplication>(FToolkitArguments.Count(), FToolkitArguments.Values());
    QApplication::setQuitOnLastWindowClosed(false);
    FWakeEachRound = QGuiApplication::platformName() == QLatin1String("xcb") &&
                     QAbstractEventDispatcher::instance() != nullptr;
    InstallToolkitTranslation(*FQtApplication);
    WatchCloseRequestsOfBlockedWindows(*FQtApplication);
    InstallFormAccessibility();
    SetEmbeddedWindowIcon();
}

TApplication::~TApplication()
{
    FForms.clear();
    FinishWaylandReadsBeforeShutdown();
    FQtApplication.reset();
    Application = nullptr;
}

void TApplication::Initialize() {}

void TApplication::AddForm(std::unique_ptr<TForm> form)
{
    FForms.push_back(std::move(form));
}

void TApplication::Run()
{
    if (TForm* mainForm = MainForm())
        mainForm->Show();
    while (!FTerminated)
        HandleMessage();
}

void TApplication::HandleMessage()
{
    FlushCanvases();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TApplication::ProcessMessages()
{
    const THandlerScope scope(*this);
    FlushCanvases();
    // Qt 6.4's X11 platform on the glib event loop hands queued input on
    // (the events its reader thread took, and those waiting to be
    // delivered) only in a round whose loop was woken since posted events
    // were last sent. During a run the form's update requests are held (see
    // TFramePacing), so a round may post nothing, and input that came while
    // one run was starting would wait for the next frame or the end of the
    // run; woken, the loop hands it on in this round, as it does for every
    // round without pacing. Checked again by lifecycle.nested-clicks, whose
    // third click is taken only after the inner run without this. Elsewhere
    // the wake-up is left out: it costs a tenth of a run.
    if (FWakeEachRound)
        QAbstractEventDispatcher::instance()->wakeUp();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // What that processing posted in turn, such as the paint of an update.
    QCoreApplication::sendPostedEvents();
}

bool TApplication::HoldDeferredDelete(QObject* receiver)
{
    if (FHandlerDepth == 0)
        return false;
    FDeferredDeletes.Hold(receiver);
    return true;
}

void TApplication::FlushCanvases()
{
    for (const auto& form : FForms)
        form->Canvas()->Flush();
}

std::string TApplication::Title() const
{
    return QCoreApplication::applicationName().toStdString();
}

void TApplication::ShowException(const Exception& error)
{
    TForm* mainForm = MainForm();
    QMessageBox box(QMessageBox::Critical, ToQString(Title()), ToQString(error.Message()), QMessageBox::Ok,
                    mainForm != nullptr ? mainForm->Widget() : nullptr);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void TApplication::HandleException(std::exception_ptr error) noexcept
{
    try {
        try {
            std::rethrow_exception(std::move(error));
        } catch (const Exception& exception) {
            ShowException(exception);
        } catch (const std::exception& exception) {
            ShowException(Exception(exception.what()));
        } catch (...) {
            ShowException(Exception(""));
        }
    } catch (...) {
        // Showing the error failed as well; there is nothing left to tell it with.
    }
}

#include "Application.moc"
