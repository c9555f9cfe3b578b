#include "ComboBox.h"

#include "Form.h"
#include "QtConversions.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

class TItemHeightDelegate : public QStyledItemDelegate {
public:
    TItemHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), FHeight(height) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), FHeight};
    }

private:
    int FHeight;
};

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

} // namespace

// The Qt combo box, whose keys the control sees first, and which chooses no
// item behind the control's back when the focus leaves it.
class TComboBoxWidget : public QComboBox {
public:
    TComboBoxWidget(TComboBox& control, QWidget* parent) : QComboBox(parent), FControl(control) {}

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        FControl.KeyPressed(event, [&] { QComboBox::keyPressEvent(event); });
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        const QSignalBlocker blocker(lineEdit());
        QComboBox::focusOutEvent(event);
    }

private:
    TComboBox& FControl;
};

TComboBox::TComboBox(TForm* Parent, const TComboBoxDescription& description)
    : TControl(new TComboBoxWidget(*this, Parent->Widget()), description.Bounds, description.Font,
               description.TabOrder),
      FComboBox(static_cast<QComboBox*>(Widget()))
{
    FComboBox->setEditable(true);
    FComboBox->setInsertPolicy(QComboBox::NoInsert);
    FComboBox->setCompleter(nullptr);
    FComboBox->setMaxVisibleItems(description.DropDownCount);
    FComboBox->setItemDelegate(new TItemHeightDelegate(description.ItemHeight, FComboBox));
    for (const std::string_view item : description.Items)
        FComboBox->addItem(ToQString(item));
    FComboBox->setCurrentIndex(description.ItemIndex);
    FEdit = FComboBox->lineEdit();
    FEdit->setText(ToQString(description.Text));
    ApplyBaseColor(FComboBox, description.Color);

    QObject::connect(FComboBox, &QComboBox::activated, FComboBox, [this] { Change(); });
    QObject::connect(FEdit, &QLineEdit::textEdited, FComboBox, [this] {
        if (!FSettingText)
            TextEdited();
    });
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
        if (!FEdit->text().isEmpty())
            SelectItem(-1);
        FSettingText = true;
        defaultHandling();
        FSettingText = false;
        Change();
        return;
    default:
        if (IsTypedText(event) && TypeCharacters(event->text()))
            return;
        // An edit fires OnChange once the key has been handled in full.
        FInKeyPress = true;
        defaultHandling();
        FInKeyPress = false;
        if (FEditedInKeyPress) {
            FEditedInKeyPress = false;
            Change();
        }
    }
}

bool TComboBox::TypeCharacters(const QString& typed)
{
    const int start = FEdit->hasSelectedText() ? FEdit->selectionStart() : FEdit->cursorPosition();
    const QString prefix = FEdit->text().left(start) + typed;
    int index = 0;
    while (index < FComboBox->count() && !FComboBox->itemText(index).startsWith(prefix, Qt::CaseInsensitive))
        ++index;
    if (index == FComboBox->count())
        return false;

    const int previous = ItemIndex();
    const QString item = FComboBox->itemText(index);
    FSettingText = true;
    FComboBox->setCurrentIndex(index);
    if (FEdit->text() != item)
        FEdit->setText(item);
    FEdit->setSelection(static_cast<int>(prefix.size()), static_cast<int>(item.size() - prefix.size()));
    FSettingText = false;
    if (index != previous)
        Change();
    return true;
}

void TComboBox::TextEdited()
{
    SelectItem(FComboBox->findText(FEdit->text()));
    if (FInKeyPress)
        FEditedInKeyPress = true;
    else
        Change();
}

// Selects an item, or none, leaving the text field as the user left it.
void TComboBox::SelectItem(int index)
{
    if (index == ItemIndex())
        return;
    const TSelectionState state(FEdit);
    FSettingText = true;
    FComboBox->setCurrentIndex(index);
    state.Restore(FEdit);
    FSettingText = false;
}
