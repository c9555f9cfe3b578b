#include "Controls.h"

#include "Application.h"
#include "Form.h"
#include "QtConversions.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

namespace {

// A push button that, having the focus, is also pressed by Enter, once for
// every key press including the repeats of a held key.
class TPushButton : public QPushButton {
    Q_OBJECT

public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

} // namespace

TControl::TControl(QWidget* widget, const TBounds& bounds, const TFontDescription& font, int tabOrder)
    : FWidget(widget), FTabOrder(tabOrder)
{
    FWidget->setGeometry(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
    FWidget->setFont(ToQFont(font));
}

void ApplyBaseColor(QWidget* widget, TColor color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, ToQColor(color));
    widget->setPalette(palette);
}

void TControl::DoEvent(const TNotifyEvent& handler)
{
    if (handler)
        Application->Dispatch([&] { handler(this); });
}

TButton::TButton(TForm* Parent, const TButtonDescription& description)
    : TControl(new TPushButton(ToQString(description.Caption), Parent->Widget()), description.Bounds,
               description.Font, description.TabOrder),
      FButton(static_cast<QPushButton*>(Widget()))
{
    FButton->setAccessibleDescription(ToQString(description.Description));
    // Its own shortcut, not a mnemonic in the caption, which would underline
    // a letter; Qt tells assistive technology of it as the key of its action.
    if (!description.Shortcut.empty())
        FButton->setShortcut(QKeySequence(ToQString(description.Shortcut), QKeySequence::PortableText));
    QObject::connect(FButton, &QPushButton::clicked, FButton, [this] { DoEvent(OnClick); });
}

void TButton::Click()
{
    FButton->click();
}

TEdit::TEdit(TForm* Parent, const TEditDescription& description)
    : TControl(new QLineEdit(ToQString(description.Text), Parent->Widget()), description.Bounds,
               description.Font, description.TabOrder),
      FEdit(static_cast<QLineEdit*>(Widget())), FToldText(FEdit)
{
    ApplyBaseColor(FEdit, description.Color);
    FEdit->setAccessibleName(ToQString(description.AccessibleName));
    FEdit->setAccessibleDescription(ToQString(description.Description));
}

std::string TEdit::Text() const
{
    return FEdit->text().toStdString();
}

// A screen reader takes a change of the focused field's text for the user's
// edit ("selection deleted", when its text was selected): a text set while
// the field has the focus goes untold, and is told with the next text that
// is, as part of that change.
void TEdit::SetText(std::string_view text, bool told)
{
    FToldText.SetText(ToQString(text), told && !FEdit->hasFocus());
}

void TEdit::TellText()
{
    if (!FEdit->hasFocus())
        FToldText.Tell();
}

#include "Controls.moc"
