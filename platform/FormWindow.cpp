/*
 * Paints just the rectangle Qt asks for, and ignores close events because an accepted one would
 * hide the window.
 */
#include "FormWindow.h"

#include "Application.h"
#include "Canvas.h"

#include <QCloseEvent>
#include <QPaintEvent>
#include <QPainter>

void TFormWindow::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    Canvas->Paint(painter, event->rect());
}

void TFormWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    Application->Terminate();
}
