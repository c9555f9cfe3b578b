#pragma once

#include "FormDescription.h"
#include "Types.h"

#include <memory>
#include <vector>

class QWidget;
class TCanvas;
class TControl;
class TFramePacing;
class TImageArea;
class TNotifier;

// A top-level window built from a form description, with the picture of its
// canvas behind its controls. Closing it asks the application to terminate.
class TForm : public TObject {
public:
    explicit TForm(const TFormDescription& description);
    ~TForm() override;

    void Show();
    // Erases the picture; the window's contents go out with the next frame
    // (see TFramePacing).
    void Repaint();

    TCanvas* Canvas() const { return FCanvas.get(); }
    TColor Color() const;
    QWidget* Widget() const { return FWidget.get(); }

    // Creates a control on this form from its description; the form owns it.
    template <class TControlClass, class TDescription>
    TControlClass* CreateControl(const TDescription& description)
    {
        auto control = std::make_unique<TControlClass>(this, description);
        TControlClass* created = control.get();
        InsertControl(std::move(control));
        return created;
    }
    // Creates an image area of this form's picture; the form owns it.
    TImageArea* CreateImageArea(const TImageAreaDescription& description);
    // Creates a notifier of this form's; the form owns it.
    TNotifier* CreateNotifier();

private:
    void Place(const TFormDescription& description);
    void InsertControl(std::unique_ptr<TControl> control);

    std::unique_ptr<QWidget> FWidget;
    std::unique_ptr<TCanvas> FCanvas;
    std::unique_ptr<TFramePacing> FPacing;
    std::vector<std::unique_ptr<TControl>> FControls; // in tab order
    std::vector<std::unique_ptr<TImageArea>> FImageAreas;
    std::vector<std::unique_ptr<TNotifier>> FNotifiers;
};
