#include "ComboBox.h"

#include "AccessibleNotices.h"
#include "ComboBoxWidget.h"
#include "Form.h"
#include "QtConversions.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace {

bool IsTypedText(const QKeyEvent* event)
{
    if ((event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != Qt::NoModifier)
        return false;
    const QString text = event->text();
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

class TSelectionState {
public:
    explicit TSelectionState(const QLineEdit* edit)
        : FText(edit->text()), FCursor(edit->cursorPosition()), FStart(edit->selectionStart()),
          FLength(static_cast<int>(edit->selectedText().size()))
    {
    }

    void Restore(QLineEdit* edit) const
    {
        if (edit->text() == FText)
            return;
        edit->setText(FText);
        if (FLength == 0)
            edit->setCursorPosition(FCursor);
        else if (FCursor == FStart)
            edit->setSelection(FStart + FLength, -FLength);
        else
            edit->setSelection(FStart, FLength);
    }

private:
    QString FText;
    int FCursor;
    int FStart;
    int FLength;
};

// What a key does in the dropped-down list.
enum class TListKey {
    Step,   // moves to another item and picks it
    Close,  // closes the list, picking the item under the highlight
    Cancel, // closes the list
    Other,  // left to the list
};

TListKey ListKeyOf(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (modifiers == Qt::AltModifier)
            return TListKey::Close;
        [[fallthrough]];
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return modifiers == Qt::NoModifier ? TListKey::Step : TListKey::Other;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return TListKey::Close;
    case Qt::Key_F4:
        return modifiers == Qt::NoModifier ? TListKey::Close : TListKey::Other;
    default:
        return event->matches(QKeySequence::Cancel) ? TListKey::Cancel : TListKey::Other;
    }
}

} // namespace

TComboBox::TComboBox(TForm* Parent, const TComboBoxDescription& description)
    : TControl(new TComboBoxWidget(HooksOf(this), Parent->Widget()), description.Bounds, description.Font,
               description.TabOrder),
      FComboBox(static_cast<TComboBoxWidget*>(Widget()))
{
    FComboBox->setEditable(true);
    FComboBox->setInsertPolicy(QComboBox::NoInsert);
    FComboBox->setCompleter(nullptr);
    FComboBox->setFocusPolicy(Qt::StrongFocus);
    FComboBox->setMaxVisibleItems(description.DropDownCount);
    FComboBox->SetItemHeight(description.ItemHeight);
    for (const std::string_view item : description.Items)
        FComboBox->addItem(ToQString(item));
    FComboBox->setCurrentIndex(description.ItemIndex);
    FEdit = FComboBox->lineEdit();
    FEdit->setText(ToQString(description.Text));
    ApplyBaseColor(FComboBox, description.Color);
    FComboBox->setAccessibleDescription(ToQString(description.Description));
    // An editable list's name is the text it shows; what it is, a label
    // tells, which need not be shown to be its label.
    auto* label = new QLabel(ToQString(description.Label), Parent->Widget());
    label->setBuddy(FComboBox);
    label->hide();

    QObject::connect(FComboBox, &QComboBox::activated, FComboBox, [this] { TellPickAndChange(); });
    QObject::connect(FComboBox, &QComboBox::currentIndexChanged, FComboBox,
                     [this] { FState.ItemIndexChanged = true; });
    QObject::connect(FEdit, &QLineEdit::textEdited, FComboBox, [this] { TextEdited(); });
    QObject::connect(FEdit, &QLineEdit::textChanged, FComboBox, [this] { TextChanged(); });
    FComboBox->WatchList();
}

// Called before the control is built: the hooks only keep the pointer.
TComboBoxWidgetHooks TComboBox::HooksOf(TComboBox* control)
{
    return {
        .KeyPress =
            [control](const QKeyEvent* event, const std::function<void()>& defaultHandling) {
                control->KeyPressed(event, defaultHandling);
            },
        .ListKey =
            [control](QEvent* event, const std::function<void()>& defaultHandling) {
                return control->ListKeyPressed(event, defaultHandling);
            },
        .ListShowOrHide =
            [control](const std::function<void()>& showOrHide) { control->ShowOrHideList(showOrHide); },
        .ListHidden = [control] { control->ClearListSelection(); },
        .ListSelection =
            [control](const QItemSelection& selected) { control->ListSelectionChanged(selected); },
        .PostedPick = [control] { control->MakeWaitingPick(); },
    };
}

int TComboBox::ItemIndex() const
{
    return FComboBox->currentIndex();
}

std::string TComboBox::Text() const
{
    return FEdit->text().toStdString();
}

void TComboBox::KeyPressed(const QKeyEvent* event, const std::function<void()>& defaultHandling)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return; // typed text never becomes an item, nor picks one
    case Qt::Key_Backspace:
        // Clearing the selection empties the field and puts its text back;
        // a screen reader would hear that as the whole text going and
        // coming back. It hears only what Backspace deletes.
        if (!FEdit->text().isEmpty()) {
            const TQuietNotices quiet(FEdit);
            SelectItemOnly(-1);
        }
        HandleKeyByDefault(defaultHandling); // the edit it makes fires nothing of its own
        FireChange();
        return;
    default:
        if (IsTypedText(event)) {
            const TCompletion completion = CompleteTyped(event->text());
            if (completion == TCompletion::OtherItem)
                FireChange();
            if (completion != TCompletion::None)
                return;
        }
        // An edit fires OnChange once the key has been handled in full.
        if (HandleKeyByDefault(defaultHandling)) {
            SelectItemOnly(FComboBox->findText(FEdit->text()));
            FireChange();
        }
    }
}

// Keys act on the list only in their key press, and only while it is
// dropped down: a key that comes round a second time (the accessibility
// bridge sends the shortcut override of every key press again) finds the
// work done, and the override itself does nothing.
bool TComboBox::ListKeyPressed(QEvent* event, const std::function<void()>& defaultHandling)
{
    const TListKey key = ListKeyOf(static_cast<const QKeyEvent*>(event));
    if (key == TListKey::Other)
        return false;
    event->accept();
    const QAbstractItemView* view = FComboBox->view();
    if (event->type() != QEvent::KeyPress || !view->isVisible())
        return true;
    switch (key) {
    case TListKey::Step:
        defaultHandling(); // the list moves its highlight as it does for these keys
        break;
    case TListKey::Close:
    case TListKey::Cancel:
        FComboBox->hidePopup();
        break;
    case TListKey::Other:
        break;
    }
    const int row = view->currentIndex().row();
    if (key != TListKey::Cancel && row >= 0 && row != ItemIndex())
        PickItemAndChange(row);
    return true;
}

void TComboBox::ShowOrHideList(const std::function<void()>& showOrHide)
{
    const QScopedValueRollback<bool> own(FState.ListChangingItsOwn, true);
    showOrHide();
}

// The dropped-down list's selection follows its current item: as the list
// is shown, and as the pointer and the keys move over it. A selection made
// in any other way (of an item while the list is hidden, or of one that is
// not its current item) comes from outside, from assistive technology
// acting on an item (its Toggle action) or on the list (a row selection),
// and picks the item as a click on it does. The pick waits until the request
// has been answered, so that a request that first clears the selection and
// then selects picks only the item it selects.
void TComboBox::ListSelectionChanged(const QItemSelection& selected)
{
    if (FState.ListChangingItsOwn || selected.isEmpty())
        return;
    const QAbstractItemView* view = FComboBox->view();
    const QModelIndex item = selected.indexes().front();
    if (view->isVisible() && item == view->selectionModel()->currentIndex())
        return;
    const bool posted = FState.WaitingPick.has_value();
    FState.WaitingPick = item.row();
    if (!posted)
        FComboBox->PostPick();
}

// The pick made from outside the list is made now, closing the list if it
// is dropped down.
void TComboBox::MakeWaitingPick()
{
    const int row = std::exchange(FState.WaitingPick, std::nullopt).value_or(-1);
    if (row < 0 || row >= FComboBox->count())
        return;
    if (FComboBox->view()->isVisible())
        FComboBox->hidePopup();
    else
        ClearListSelection();
    PickItemAndChange(row);
}

void TComboBox::TextEdited()
{
    if (FState.TextChanger == TTextChanger::KeyPress) {
        FState.KeyPressEdited = true;
        return;
    }
    FState.TextChanger = TTextChanger::User; // the text change that comes next at once is the user's edit
}

// A change of the field's text that neither a key press nor the control
// itself made, and that is not the box showing the item it selected, is an
// edit: the user's (told just before by textEdited) or one made from
// outside, such as assistive technology setting the text. It selects the
// item the text names, if any, and fires OnChange.
void TComboBox::TextChanged()
{
    if (FState.TextChanger == TTextChanger::KeyPress || FState.TextChanger == TTextChanger::Control)
        return;
    const bool edited = std::exchange(FState.TextChanger, TTextChanger::Outside) == TTextChanger::User;
    const int index = ItemIndex();
    if (!edited && index >= 0 && FEdit->text() == FComboBox->itemText(index))
        return; // a pick, which fires on its own
    SelectItemOnly(FComboBox->findText(FEdit->text()));
    FireChange();
}

// Runs Qt's handling of a key press; true when it edited the text.
bool TComboBox::HandleKeyByDefault(const std::function<void()>& defaultHandling)
{
    const QScopedValueRollback<TTextChanger> changer(FState.TextChanger, TTextChanger::KeyPress);
    const QScopedValueRollback<bool> edited(FState.KeyPressEdited, false);
    defaultHandling();
    return FState.KeyPressEdited;
}

// Completes the text to the first item that starts with the text before the
// cursor and the characters typed, and selects it; the completed part is
// left selected.
TComboBox::TCompletion TComboBox::CompleteTyped(const QString& typed)
{
    const int start = FEdit->hasSelectedText() ? FEdit->selectionStart() : FEdit->cursorPosition();
    const QString prefix = FEdit->text().left(start) + typed;
    int index = 0;
    while (index < FComboBox->count() && !FComboBox->itemText(index).startsWith(prefix, Qt::CaseInsensitive))
        ++index;
    if (index == FComboBox->count())
        return TCompletion::None;

    const int previous = ItemIndex();
    const QString item = FComboBox->itemText(index);
    const QScopedValueRollback<TTextChanger> changer(FState.TextChanger, TTextChanger::Control);
    FComboBox->setCurrentIndex(index);
    if (FEdit->text() != item)
        FEdit->setText(item);
    FEdit->setSelection(static_cast<int>(prefix.size()), static_cast<int>(item.size() - prefix.size()));
    return index != previous ? TCompletion::OtherItem : TCompletion::SameItem;
}

// Selects an item, or none, leaving the text field as the user left it.
void TComboBox::SelectItemOnly(int index)
{
    if (index == ItemIndex())
        return;
    const QScopedValueRollback<TTextChanger> changer(FState.TextChanger, TTextChanger::Control);
    const TSelectionState state(FEdit);
    FComboBox->setCurrentIndex(index);
    state.Restore(FEdit);
}

// Hidden, the list has no item selected, so that any item's Toggle action
// selects it (Qt keeps the only selected item of a list from being
// unselected, so its Toggle would do nothing) and picks it.
void TComboBox::ClearListSelection()
{
    const QScopedValueRollback<bool> own(FState.ListChangingItsOwn, true);
    FComboBox->view()->clearSelection();
}

// Selects an item and shows it in the text field, as a pick from the list.
void TComboBox::PickItemAndChange(int index)
{
    FComboBox->setCurrentIndex(index);
    TellPickAndChange();
}

// Assistive technology hears of a pick as a new value of the list; Qt
// tells it when the selected item changes, so the item picked again is
// told here.
void TComboBox::TellPickAndChange()
{
    if (!FState.ItemIndexChanged && ItemIndex() >= 0)
        TellValueChanged(FComboBox, FComboBox->currentText());
    FireChange();
}

void TComboBox::FireChange()
{
    FState.ItemIndexChanged = false;
    // A key press under way is hidden from the handler.
    const QScopedValueRollback<TTextChanger> hidden(FState.TextChanger, TTextChanger::Outside);
    DoEvent(OnChange);
}
