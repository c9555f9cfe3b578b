#pragma once

#include <QString>

class QLineEdit;

// What assistive technology was told of a line edit's text. A text set from
// code is told only when the caller asks for it to be; it is then told as
// one change from the text told last, and nothing of the texts in between.
// What the user types is told as Qt tells it.
class TToldText {
public:
    explicit TToldText(QLineEdit* edit);

    void SetText(const QString& text, bool tell);
    // Tells of the text untold, if any, as a change from the text told last.
    void Tell();

private:
    QLineEdit* FEdit;
    bool FUntold = false; // assistive technology last heard of FTold, not of the text now
    QString FTold;
};
