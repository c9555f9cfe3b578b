#pragma once

#include "Controls.h"

#include <functional>

class QComboBox;
class QKeyEvent;
class QLineEdit;
class QString;

// A drop-down list with an editable text field that completes typed text to
// the first item it is a prefix of. OnChange fires when an item is picked
// from the list, when a typed character selects another item, on Backspace,
// and on any other edit of the text.
class TComboBox : public TControl {
public:
    TComboBox(TForm* Parent, const TComboBoxDescription& description);

    int ItemIndex() const; // -1 when no item is selected
    std::string Text() const;

    TNotifyEvent OnChange;

private:
    friend class TComboBoxWidget;

    void KeyPressed(const QKeyEvent* event, const std::function<void()>& defaultHandling);
    bool TypeCharacters(const QString& typed);
    void TextEdited();
    void SelectItem(int index);
    void Change() { DoEvent(OnChange); }

    QComboBox* FComboBox;
    QLineEdit* FEdit;
    bool FSettingText = false; // the text is changed by this control, not by the user
    bool FInKeyPress = false;
    bool FEditedInKeyPress = false;
};
