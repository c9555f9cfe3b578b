#pragma once

#include <QComboBox>

#include <functional>

class QItemSelection;

// What the widget hands to the control it serves before Qt handles it;
// where Qt's own handling is to run, the control is given it to run.
struct TComboBoxWidgetHooks {
    // A key press in the text field.
    std::function<void(const QKeyEvent* event, const std::function<void()>& defaultHandling)> KeyPress;
    // A key press, or its shortcut override, in the dropped-down list;
    // true when the control took it.
    std::function<bool(QEvent* event, const std::function<void()>& defaultHandling)> ListKey;
    // The list is being shown or hidden; whatever its selection does
    // meanwhile is the list's own doing.
    std::function<void(const std::function<void()>& showOrHide)> ListShowOrHide;
    // The dropped-down list has gone.
    std::function<void()> ListHidden;
    // The list's selection changed; selected holds the items newly selected.
    std::function<void(const QItemSelection& selected)> ListSelection;
    // The event PostPick posted has come.
    std::function<void()> PostedPick;
};

// The Qt combo box of a TComboBox, whose keys, and those of its
// dropped-down list, the control sees first; which chooses no item behind
// the control's back when the focus leaves it; and which takes the wheel
// only while it has the focus.
class TComboBoxWidget : public QComboBox {
    Q_OBJECT

public:
    TComboBoxWidget(TComboBoxWidgetHooks hooks, QWidget* parent);
    ~TComboBoxWidget() override;

    // Every item is drawn this many pixels high in the list.
    void SetItemHeight(int height);
    // From now on the list's keys, its hiding and its selection reach the
    // hooks.
    void WatchList();
    // Posts an event that reaches PostedPick once events are processed.
    void PostPick();

    void showPopup() override;
    void hidePopup() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    TComboBoxWidgetHooks FHooks;
};
