/*
 * Builds a fixed-layout window from the form description and draws a picture into it row by row on
 * the GUI thread. FPicture holds the pixels: Draw writes them and marks the changed row, and
 * paintEvent copies the exposed part to the screen when Qt delivers the paint. A click on Run
 * leads to Draw.
 */
#include "PlainWindow.h"

#include "CellRing.h"
#include "QtConversions.h"
#include "RunSequence.h"
#include "Unit1Form.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr const TFormDescription& Form = Form1Description.Form1;

void Place(QWidget* control, const TBounds& bounds, const TFontDescription& font)
{
    control->setGeometry(ToQRect(bounds));
    control->setFont(ToQFont(font));
}

void Fill(QWidget* control, TColor color)
{
    // Starts from the control's own palette so that its other colours stay; Base is the background
    // behind entered text.
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, ToQColor(color));
    control->setPalette(palette);
}

} // namespace

PlainWindow::PlainWindow()
    : FPicture(Form.ClientWidth, Form.ClientHeight, QImage::Format_RGB32),
      FRun(new QPushButton(ToQString(Form1Description.ButtonRun.Caption), this)),
      FText(new QLineEdit(ToQString(Form1Description.EditGeneration.Text), this))
{
    setWindowTitle(ToQString(Form.Caption));
    move(Form.Bounds.Left, Form.Bounds.Top);
    resize(Form.ClientWidth, Form.ClientHeight);
    // Qt no longer erases the background before a paint, so paintEvent must cover the exposed area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A new QImage has undefined pixels, so this must come before the first paint.
    FPicture.fill(ToQColor(Form.Color));

    Place(FRun, Form1Description.ButtonRun.Bounds, Form1Description.ButtonRun.Font);
    Place(FText, Form1Description.EditGeneration.Bounds, Form1Description.EditGeneration.Font);
    Fill(FText, Form1Description.EditGeneration.Color);
    auto* presets = new QComboBox(this);
    presets->setEditable(true);
    for (const std::string_view item : Form1Description.ComboBox1.Items)
        presets->addItem(ToQString(item));
    Place(presets, Form1Description.ComboBox1.Bounds, Form1Description.ComboBox1.Font);
    Fill(presets, Form1Description.ComboBox1.Color);
    FRun->setFocus();
    connect(FRun, &QPushButton::clicked, this, [this] { Draw(); });
}

void PlainWindow::Draw()
{
    FPicture.fill(ToQColor(Form.Color));
    // Paints at once, so the last run's picture is gone before row 0 is drawn.
    repaint();
    FText->setText(QStringLiteral("0"));
    for (int y = 0; y <= LastGeneration; ++y) {
        FText->setText(QStringLiteral("          %1").arg(y));
        auto* row = reinterpret_cast<QRgb*>(FPicture.scanLine(y));
        for (int x = 0; x < CellCount; ++x)
            row[x] = ToQRgb(StateColour[x % 3]);
        // update just queues this strip, one pixel high; processEvents then delivers the paint, so
        // row y is painted before the next one is computed.
        update(0, y, CellCount, 1);
        QCoreApplication::processEvents();
    }
}

void PlainWindow::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawImage(event->rect().topLeft(), FPicture, event->rect());
}
