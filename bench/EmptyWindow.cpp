// The start-up floor: a plain Qt Widgets program that shows one empty
// top-level widget with the viewer's client size, position and background
// colour, taken from its form description, and runs the event loop until
// the window is closed. The colour only lets ca3_startup_bench see the first
// frame of both programs the same way; a top-level widget fills its
// background either way.
//
//   ca3_empty_window

#include "QtConversions.h"
#include "Unit1Form.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

int main(int argc, char* argv[])
{
    const TFormDescription& form = Form1Description.Form1;
    QApplication application(argc, argv);
    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, ToQColor(form.Color));
    window.setPalette(palette);
    window.move(form.Bounds.Left, form.Bounds.Top);
    window.resize(form.ClientWidth, form.ClientHeight);
    window.show();
    return QApplication::exec();
}
