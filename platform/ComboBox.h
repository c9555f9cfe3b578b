#pragma once

#include "Controls.h"

#include <functional>

class QEvent;
class QItemSelection;
class QKeyEvent;
class QLineEdit;
class QString;
class TComboBoxWidget;
struct TComboBoxWidgetHooks;

// A drop-down list with an editable text field that completes typed text to
// the first item it is a prefix of. OnChange fires when an item is picked
// from the list (by the mouse, by each step of the arrow, Home, End and page
// keys through the dropped-down list, by an arrow step or a wheel notch on
// the closed list), when a typed character selects another item, on
// Backspace, and on any other edit of the text.
//
// Assistive technology sees it labelled by a label that is not shown, and
// can pick an item as the mouse does: by an item's action or by selecting
// it in the list. Text it sets in the field is taken as an edit of it.
// Every pick tells it the item picked, even when it was picked already.
class TComboBox : public TControl {
public:
    TComboBox(TForm* Parent, const TComboBoxDescription& description);

    int ItemIndex() const; // -1 when no item is selected
    std::string Text() const;

    TNotifyEvent OnChange;

private:
    // What one key press in the text field has done so far.
    struct TKeyPress {
        bool Edited = false;
    };

    static TComboBoxWidgetHooks HooksOf(TComboBox* control);

    void KeyPressed(const QKeyEvent* event, const std::function<void()>& defaultHandling);
    bool HandleKeyPress(const std::function<void()>& defaultHandling);
    bool ListKeyEvent(QEvent* event, const std::function<void()>& defaultHandling);
    void ShowOrHideList(const std::function<void()>& showOrHide);
    bool TypeCharacters(const QString& typed);
    void TextEdited();
    void TextChanged();
    void ListSelectionChanged(const QItemSelection& selected);
    void PickFromList();
    void ClearListSelection();
    void SelectItem(int index);
    void PickItem(int index);
    void Picked();
    void Change();

    TComboBoxWidget* FComboBox;
    QLineEdit* FEdit;
    // The key press whose default handling is under way, if any. A change
    // hides it, so that nothing the handler runs is taken for part of it.
    TKeyPress* FKeyPress = nullptr;
    bool FSettingText = false;  // the control itself changes the field's text
    bool FEditPending = false;  // the user edited the field; its text change is next
    bool FIndexChanged = false; // the selected item changed since the last change
    // The list changes its own selection as it is shown and hidden; other
    // changes of it come from outside.
    bool FListChanging = false;
    int FListPick = -1; // the item picked from outside the list, once events are processed
    bool FListPickPosted = false;
};
