#pragma once

#include <QWidget>

class TCanvas;

// The native window of a form: paints the canvas's picture and turns a close
// request into a request to terminate, leaving the window on screen.
class TFormWindow : public QWidget {
    Q_OBJECT

public:
    TCanvas* Canvas = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};
