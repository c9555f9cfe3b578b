// The start-up floor: a plain Qt Widgets program that shows one empty
// top-level widget with the viewer's client size (651 x 501), position and
// background colour, and runs the event loop until the window is closed.
// The colour only lets ca3_startup_bench see the first frame of both
// programs the same way; a top-level widget fills its background either way.
//
//   ca3_empty_window

#include <QApplication>
#include <QPalette>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(193, 182, 134));
    window.setPalette(palette);
    window.move(218, 156);
    window.resize(651, 501);
    window.show();
    return QApplication::exec();
}
