// What the input storm needs beyond xdotool and the e2e probe:
//
//   clipboard
//       Owns the X clipboard for as long as its standard input is open. Each
//       line read becomes the clipboard's text (\n in the line stands for a
//       line break, \\ for a backslash); "set" is printed once it is owned.
//   quiet --window-id W [--x X --y Y --w W --h H] [--for S] [--timeout S]
//       Waits until a rectangle of a window (the picture, by default) has
//       shown the same pixels for S seconds on end (1.5 by default), as it
//       does once no run is drawing any more. Exit code 1 when that does not
//       happen within the timeout (60 s by default).
//
// A failed command says why on standard error.

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QString>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

constexpr int PictureWidth = 500;
constexpr int PictureHeight = 501;

QString DecodeLine(const std::string& line)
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

int Clipboard(QGuiApplication& application)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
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
            clipboard->setText(DecodeLine(pending.substr(0, end)), QClipboard::Clipboard);
            pending.erase(0, end + 1);
            std::printf("set\n");
            std::fflush(stdout);
        }
    });
    return QGuiApplication::exec();
}

struct Options {
    std::map<std::string, std::string> Values;

    double Number(const std::string& key, double fallback) const
    {
        const auto found = Values.find(key);
        return found == Values.end() ? fallback : std::stod(found->second);
    }
};

std::optional<QImage> GrabRectangle(QScreen* screen, WId window, int x, int y, int width, int height)
{
    const QPixmap pixmap = screen->grabWindow(window, x, y, width, height);
    if (pixmap.isNull())
        return std::nullopt;
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}

int Quiet(const Options& options)
{
    const auto windowFound = options.Values.find("window-id");
    if (windowFound == options.Values.end()) {
        std::fprintf(stderr, "storm helper: quiet needs --window-id\n");
        return 2;
    }
    const auto window = static_cast<WId>(std::stoul(windowFound->second, nullptr, 0));
    const int x = static_cast<int>(options.Number("x", 0));
    const int y = static_cast<int>(options.Number("y", 0));
    const int width = static_cast<int>(options.Number("w", PictureWidth));
    const int height = static_cast<int>(options.Number("h", PictureHeight));
    const auto span = std::chrono::duration<double>(options.Number("for", 1.5));
    const auto bound = std::chrono::duration<double>(options.Number("timeout", 60));

    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        std::fprintf(stderr, "storm helper: no screen\n");
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::optional<QImage> last;
    auto lastChange = Clock::now();
    for (;;) {
        std::optional<QImage> now = GrabRectangle(screen, window, x, y, width, height);
        if (!now || !last || *now != *last)
            lastChange = Clock::now();
        last = std::move(now);
        if (last && Clock::now() - lastChange >= span)
            return 0;
        if (Clock::now() - start >= bound) {
            std::fprintf(stderr, "storm helper: the window never stayed unchanged for %.1f s in %.0f s%s\n",
                         span.count(), bound.count(), last ? "" : " (it cannot be read)");
            return 1;
        }
        QThread::msleep(50);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Always on the X server under test, whatever platform the caller's
    // environment asks for.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString command = arguments.size() > 1 ? arguments[1] : QString();
    Options options;
    for (qsizetype i = 2; i + 1 < arguments.size(); i += 2) {
        if (!arguments[i].startsWith("--")) {
            std::fprintf(stderr, "storm helper: expected --option value, got %s\n", qPrintable(arguments[i]));
            return 2;
        }
        options.Values[arguments[i].mid(2).toStdString()] = arguments[i + 1].toStdString();
    }
    if (command == "clipboard")
        return Clipboard(application);
    if (command == "quiet")
        return Quiet(options);
    std::fprintf(stderr, "usage: ca3_storm_helper clipboard | quiet --window-id W [--for S] [--timeout S]\n");
    return 2;
}
