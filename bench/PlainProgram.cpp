// The plainest Qt program that draws what a run draws (see PlainWindow.h),
// as a program of its own, for the start-up benchmark: it shows its window
// and draws a run whenever Run is clicked.
//
//   ca3_plain_program

#include "PlainWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    PlainWindow window;
    window.show();
    return QApplication::exec();
}
