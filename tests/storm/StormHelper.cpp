// The storm's other application: it owns the clipboard, the primary
// selection and a small window that text is dragged out of, as a person's
// other programs would. It takes one command a line on stdin and answers
// each on stdout once done:
//
//   clipboard TEXT   the clipboard holds TEXT                      -> "set"
//   primary TEXT     the primary selection (middle click) holds it -> "set"
//   drag TEXT        the next press on its window drags TEXT out;
//                    the window is raised                          -> "ready X Y", its middle on the screen
//   drag-telling TEXT  the same, and during that drag "accepted" each time
//                    the window under the pointer comes to accept the drop;
//                    once the drag is over "dropped", when the X server has
//                    taken the drop message sent to the window under the
//                    pointer, so that a stopped target finds it waiting
//
// In TEXT, \n stands for a line break and \\ for a backslash. It ends when
// stdin closes.
//
//   ca3_storm_helper --x X --y Y    where its window stands on the screen

#include <QBackingStore>
#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QSocketNotifier>
#include <QString>

#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

QString DecodeText(const std::string& line)
{
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == 'n' || line[i + 1] == '\\')) {
            text += line[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            text += line[i];
        }
    }
    return QString::fromStdString(text);
}

void Answer(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The window that text is dragged out of.
class DragSource : public QRasterWindow {
public:
    QString Text;
    bool Telling = false;

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(), size()), QColor(40, 120, 200));
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setText(Text);
        drag->setMimeData(data);
        if (Telling)
            QObject::connect(drag, &QDrag::actionChanged, drag, [](Qt::DropAction action) {
                if (action != Qt::IgnoreAction)
                    Answer("accepted");
            });
        drag->exec(Qt::CopyAction | Qt::MoveAction);
        if (Telling) {
            // A round trip: the server answers a request only once it has
            // taken every one sent before, the drop message among them.
            QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1, 1);
            Answer("dropped");
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Always on the X server under test, whatever the caller's environment asks for.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype x = arguments.indexOf(QStringLiteral("--x")),
                    y = arguments.indexOf(QStringLiteral("--y"));
    if (x < 0 || y < 0 || x + 1 >= arguments.size() || y + 1 >= arguments.size()) {
        std::fprintf(stderr, "usage: ca3_storm_helper --x X --y Y\n");
        return 1;
    }

    DragSource source;
    source.setFlags(Qt::Window | Qt::FramelessWindowHint);
    source.setGeometry(arguments[x + 1].toInt(), arguments[y + 1].toInt(), 120, 50);
    source.show();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char buffer[4096];
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(count));
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            const std::size_t space = line.find(' ');
            const std::string command = line.substr(0, space);
            const QString text = space == std::string::npos ? QString() : DecodeText(line.substr(space + 1));
            if (command == "clipboard") {
                QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
                Answer("set");
            } else if (command == "primary") {
                QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
                Answer("set");
            } else if (command == "drag" || command == "drag-telling") {
                source.Text = text;
                source.Telling = command == "drag-telling";
                source.raise();
                const QPoint middle = source.geometry().center();
                Answer("ready " + std::to_string(middle.x()) + " " + std::to_string(middle.y()));
            } else {
                Answer("unknown command " + command);
            }
        }
    });
    return QGuiApplication::exec();
}
