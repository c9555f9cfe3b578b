#pragma once

#include "Controls.h"

#include <functional>
#include <optional>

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
    // Who is changing the field's text, and so what a change of it is.
    enum class TTextChanger {
        // No one the control knows of: the box showing the item picked, or
        // an edit from outside, such as assistive technology setting the text.
        Outside,
        User,     // the user, as Qt has just told; the change of the text comes next
        Control,  // the control itself
        KeyPress, // Qt's handling of a key press; an edit fires once the key is done
    };

    // What typed characters complete the text to.
    enum class TCompletion {
        None,      // no item
        SameItem,  // the item selected already
        OtherItem, // another item, which is now selected
    };

    // Everything the control keeps between Qt's notices.
    struct TState {
        // While OnChange fires, the text changer is Outside: what the handler
        // runs (a run processes events) is no part of a key press under way.
        TTextChanger TextChanger = TTextChanger::Outside;
        bool KeyPressEdited = false;   // what the key press under way has done: edited the text
        bool ItemIndexChanged = false; // the selected item changed since OnChange last fired
        // The list changes its own selection as it is shown and hidden, and
        // as the control clears it; other changes of it come from outside.
        bool ListChangingItsOwn = false;
        // The item picked from outside the list, to be picked once events
        // are processed; while there is one, the event that picks it is
        // posted.
        std::optional<int> WaitingPick;
    };

    static TComboBoxWidgetHooks HooksOf(TComboBox* control);

    // What Qt and the widget tell the control; each decides what the change
    // is, and whether it fires OnChange.
    void KeyPressed(const QKeyEvent* event, const std::function<void()>& defaultHandling);
    bool ListKeyPressed(QEvent* event, const std::function<void()>& defaultHandling);
    void ShowOrHideList(const std::function<void()>& showOrHide);
    void ListSelectionChanged(const QItemSelection& selected);
    void MakeWaitingPick();
    void TextEdited();
    void TextChanged();

    // The steps they take. FireChange fires OnChange, those whose names end
    // in AndChange end with it, and the others fire nothing of their own
    // (Qt's handling of a key may pick an item, which does).
    bool HandleKeyByDefault(const std::function<void()>& defaultHandling);
    TCompletion CompleteTyped(const QString& typed);
    void SelectItemOnly(int index);
    void ClearListSelection();
    void PickItemAndChange(int index);
    void TellPickAndChange();
    void FireChange();

    TComboBoxWidget* FComboBox;
    QLineEdit* FEdit;
    TState FState;
};
