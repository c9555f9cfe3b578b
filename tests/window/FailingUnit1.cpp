// Stands in for the main window unit in a copy of the program whose main
// window cannot be built: its constructor throws, an Exception or, with
// CA3_FAILURE=other in the environment, something that is no exception.
//
// Nobody can answer the error box of another process, so this unit answers
// it: it reports every window shown and, once the box has the keyboard, what
// the box shows, on standard output, and then clicks OK.

#include "Unit1.h"

#include "Application.h"
#include "Exception.h"
#include "Unit1Form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <cstdio>

TForm1* Form1 = nullptr;

namespace {

void Report(const QString& line)
{
    std::fputs(line.toUtf8().append('\n').constData(), stdout);
    std::fflush(stdout);
}

class TShownWindows : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && widget != nullptr && widget->isWindow())
            Report(QStringLiteral("shown: %1").arg(QString::fromLatin1(widget->metaObject()->className())));
        return false;
    }
};

QString IconName(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::NoIcon:
        return QStringLiteral("none");
    case QMessageBox::Information:
        return QStringLiteral("information");
    case QMessageBox::Warning:
        return QStringLiteral("warning");
    case QMessageBox::Critical:
        return QStringLiteral("critical");
    case QMessageBox::Question:
        return QStringLiteral("question");
    }
    return QStringLiteral("unknown");
}

void AnswerErrorBox(QTimer* timer)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || QGuiApplication::focusWindow() != modal->windowHandle())
        return;
    timer->stop();
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) {
        Report(QStringLiteral("box: %1").arg(QString::fromLatin1(modal->metaObject()->className())));
        modal->close();
        return;
    }
    Report(QStringLiteral("box: QMessageBox"));
    Report(QStringLiteral("title: ") + box->windowTitle());
    Report(QStringLiteral("text: ") + box->text());
    Report(box->textFormat() == Qt::PlainText ? QStringLiteral("plain text: yes")
                                              : QStringLiteral("plain text: no"));
    Report(QStringLiteral("icon: ") + IconName(box->icon()));
    Report(QStringLiteral("buttons: %1").arg(box->buttons().size()));
    Report(box->parentWidget() == nullptr ? QStringLiteral("parent: none") : QStringLiteral("parent: some"));
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
        Report(QStringLiteral("clicking OK"));
        ok->click();
    } else {
        box->reject();
    }
}

void WatchForErrorBox()
{
    qApp->installEventFilter(new TShownWindows(qApp));
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] { AnswerErrorBox(timer); });
    timer->start(10);
}

} // namespace

TForm1::TForm1()
    : TForm(Form1Description.Form1), ButtonRun(nullptr), EditGeneration(nullptr), ComboBox1(nullptr)
{
    WatchForErrorBox();
    if (qgetenv("CA3_FAILURE") == "other")
        throw 42;
    throw Exception("cannot build the window: <b>no presets</b>");
}

void TForm1::ButtonRunClick(TObject* /*Sender*/) {}

void TForm1::ComboBox1Change(TObject* /*Sender*/) {}
