#pragma once

// The plainest Qt program that draws what a run draws: a window of the
// viewer's size and colour with the same three controls, its picture a
// QImage, and for each row the text box's setText, the row written into the
// image, update and processEvents, as anyone would first write it with Qt.
// The window benchmark times it beside ca3, and the start-up benchmark
// starts it as a program of its own (ca3_plain_program).

#include <QImage>
#include <QWidget>

class QLineEdit;
class QPushButton;

class PlainWindow : public QWidget {
public:
    PlainWindow();

    QLineEdit* Text() const { return FText; }
    void Draw(); // one run, with a fixed row of cells

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FPicture;
    QPushButton* FRun;
    QLineEdit* FText;
};
