/*
 * Sets a line edit's text under TQuietNotices, then tells the change itself or keeps the text last
 * told for Tell.
 */
#include "ToldText.h"

#include "AccessibleNotices.h"

#include <QLineEdit>

TToldText::TToldText(QLineEdit* edit) : FEdit(edit)
{
    // Qt tells assistive technology of the user's edits, from the text as it is.
    QObject::connect(FEdit, &QLineEdit::textEdited, FEdit, [this] { FUntold = false; });
}

void TToldText::SetText(const QString& text, bool tell)
{
    const QString heard = FUntold ? FTold : FEdit->text();
    {
        const TQuietNotices quiet(FEdit);
        FEdit->setText(text);
    }
    if (tell) {
        TellTextChanged(FEdit, heard, FEdit->text(), FEdit->cursorPosition());
        FUntold = false;
    } else if (!FUntold) {
        // Only the first untold text stores this: with "1" told, silently setting "2" then "3"
        // keeps "1", and Tell reports "1" to "3".
        FTold = heard;
        FUntold = true;
    }
}

void TToldText::Tell()
{
    if (!FUntold)
        return;
    TellTextChanged(FEdit, FTold, FEdit->text(), FEdit->cursorPosition());
    FUntold = false;
}
