#include "Application.h"

#include "Canvas.h"
#include "CloseRequests.h"
#include "Form.h"
#include "FormAccessibility.h"
#include "QtConversions.h"
#include "ToolkitTranslation.h"
#include "WaylandShutdown.h"
#include "WindowIcon.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

TApplication* Application = nullptr;

namespace {

// Qt reports a window system it cannot open (no display, no such platform
// plugin, a compositor that is not there) as a fatal error and aborts. While
// the toolkit starts, its messages are held back; a fatal one ends the process
// with exit code 1 instead: one line of ours saying what failed, then the
// toolkit's own lines as it gave them.
class TStartupMessages {
public:
    explicit TStartupMessages(const char* program)
    {
        Program = QFileInfo(QString::fromLocal8Bit(program)).fileName().toLocal8Bit();
        Previous = qInstallMessageHandler(Hold);
    }

    ~TStartupMessages()
    {
        qInstallMessageHandler(Previous);
        PassOn();
    }

    TStartupMessages(const TStartupMessages&) = delete;
    TStartupMessages& operator=(const TStartupMessages&) = delete;

private:
    struct TMessage {
        QtMsgType Type;
        QByteArray File;
        int Line;
        QByteArray Function;
        QByteArray Category;
        QString Text;
    };

    static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        Held.push_back({type, context.file, context.line, context.function, context.category, message});
        if (type != QtFatalMsg)
            return;
        std::fprintf(stderr, "%s: cannot open the window: the toolkit could not start a window system\n",
                     Program.constData());
        PassOn();
        std::fflush(stderr);
        std::_Exit(1);
    }

    // Hands the held messages to the handler that was there before, which
    // prints them; printing a fatal one does not abort, only Qt's caller does.
    static void PassOn()
    {
        for (const TMessage& message : Held) {
            const QMessageLogContext context(message.File.constData(), message.Line,
                                             message.Function.constData(), message.Category.constData());
            Previous(message.Type, context, message.Text);
        }
        Held.clear();
    }

    static inline QByteArray Program;
    static inline QtMessageHandler Previous = nullptr;
    static inline std::vector<TMessage> Held;
};

// The last line of defence: nothing thrown while Qt delivers an event may
// unwind through the event loop.
class TQtApplication : public QApplication {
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
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // What that processing posted in turn, such as the paint of an update.
    QCoreApplication::sendPostedEvents();
}

// Qt delivers a deferred delete only once the event loop it was posted in
// has returned, but the event processing of a run is no event loop of Qt's:
// without this, it would delete a menu from under the very key press whose
// item started the run.
bool TApplication::HoldDeferredDelete(QObject* receiver)
{
    if (FHandlerDepth == 0)
        return false;
    if (std::find(FHeldDeletes.begin(), FHeldDeletes.end(), receiver) == FHeldDeletes.end())
        FHeldDeletes.emplace_back(receiver);
    return true;
}

void TApplication::ReleaseDeferredDeletes() noexcept
{
    const std::vector<QPointer<QObject>> held = std::exchange(FHeldDeletes, {});
    for (const QPointer<QObject>& object : held)
        if (!object.isNull())
            object->deleteLater();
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
