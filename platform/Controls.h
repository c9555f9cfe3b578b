#pragma once

#include "FormDescription.h"
#include "ToldText.h"
#include "Types.h"

#include <string>
#include <string_view>

class QLineEdit;
class QPushButton;
class QWidget;
class TForm;

// A child control of a form. The form's window owns the control's widget.
class TControl : public TObject {
public:
    int TabOrder() const { return FTabOrder; }
    QWidget* Widget() const { return FWidget; }

protected:
    TControl(QWidget* widget, const TBounds& bounds, const TFontDescription& font, int tabOrder);

    // Calls an event handler through the application's dispatch.
    void DoEvent(const TNotifyEvent& handler);

private:
    QWidget* FWidget;
    int FTabOrder;
};

class TButton : public TControl {
public:
    TButton(TForm* Parent, const TButtonDescription& description);

    void Click(); // as if the user clicked it

    TNotifyEvent OnClick;

private:
    QPushButton* FButton;
};

class TEdit : public TControl {
public:
    TEdit(TForm* Parent, const TEditDescription& description);

    std::string Text() const;
    // Assistive technology hears of the text only when told is true and the
    // field has not the focus; it then hears of the change since the last
    // text it was told of.
    void SetText(std::string_view text, bool told = true);
    // Tells assistive technology of the text set last, as that change,
    // unless it was told already or the field has the focus.
    void TellText();

private:
    QLineEdit* FEdit;
    TToldText FToldText;
};

// The colour a control's text field is filled with.
void ApplyBaseColor(QWidget* widget, TColor color);
