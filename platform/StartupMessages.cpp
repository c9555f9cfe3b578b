/*
 * While a TStartupMessages lives, Hold queues Qt's messages in Held instead of printing them. Its
 * destructor reinstalls the earlier handler and replays the queue through it; a fatal message
 * replays it at once and ends the process. The state is file-wide, so only one instance may live
 * at a time.
 */
#include "StartupMessages.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct TMessage {
    QtMsgType Type;
    QByteArray File;
    int Line;
    QByteArray Function;
    QByteArray Category;
    QString Text;
};

QByteArray Program;
QtMessageHandler Previous = nullptr;
std::vector<TMessage> Held;

// Hands the held messages to the handler that was there before, which
// prints them; printing a fatal one does not abort, only Qt's caller does.
void PassOn()
{
    for (const TMessage& message : Held) {
        const QMessageLogContext context(message.File.constData(), message.Line, message.Function.constData(),
                                         message.Category.constData());
        Previous(message.Type, context, message.Text);
    }
    Held.clear();
}

void Hold(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The context merely points at its strings, so they are copied to outlast this call.
    Held.push_back({type, context.file, context.line, context.function, context.category, message});
    if (type != QtFatalMsg)
        return;
    std::fprintf(stderr, "%s: cannot open the window: the toolkit could not start a window system\n",
                 Program.constData());
    PassOn();
    std::fflush(stderr);
    // Returning would let Qt abort. _Exit runs no destructors or exit handlers, so stderr is
    // flushed first.
    std::_Exit(1);
}

} // namespace

TStartupMessages::TStartupMessages(const char* program)
{
    Program = QFileInfo(QString::fromLocal8Bit(program)).fileName().toLocal8Bit();
    Previous = qInstallMessageHandler(Hold);
}

TStartupMessages::~TStartupMessages()
{
    qInstallMessageHandler(Previous);
    PassOn();
}
