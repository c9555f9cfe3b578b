#include "Form.h"

#include "Canvas.h"
#include "Controls.h"
#include "FormWindow.h"
#include "FramePacing.h"
#include "ImageArea.h"
#include "Notifier.h"
#include "QtConversions.h"
#include "ScreenPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

TForm::TForm(const TFormDescription& description) : FWidget(std::make_unique<TFormWindow>())
{
    auto* window = static_cast<TFormWindow*>(FWidget.get());
    FCanvas = std::make_unique<TCanvas>(window, description.ClientWidth, description.ClientHeight,
                                        description.Color);
    window->Canvas = FCanvas.get();
    window->setAttribute(Qt::WA_OpaquePaintEvent);
    window->setWindowTitle(ToQString(description.Caption));
    window->setFont(ToQFont(description.Font));
    Place(description);
    window->winId(); // the native window exists from creation on
    FPacing = std::make_unique<TFramePacing>(window);
}

// The stored position and size, kept where the whole window fits on its
// screen; otherwise the window is moved onto the screen's available area, and
// its client area shrinks by what the outer size had to lose.
void TForm::Place(const TFormDescription& description)
{
    const QRect stored = ToQRect(description.Bounds);
    QRect placed = stored;
    if (const QScreen* screen = ScreenFor(stored))
        placed = PlaceWithinScreen(stored, screen->geometry(), screen->availableGeometry());
    FWidget->move(placed.topLeft());
    FWidget->resize(description.ClientWidth - (stored.width() - placed.width()),
                    description.ClientHeight - (stored.height() - placed.height()));
}

TForm::~TForm()
{
    FPacing.reset(); // what it holds goes out first
    FWidget.reset();
}

TColor TForm::Color() const
{
    return FCanvas->Background();
}

TImageArea* TForm::CreateImageArea(const TImageAreaDescription& description)
{
    FImageAreas.push_back(std::make_unique<TImageArea>(this, description));
    return FImageAreas.back().get();
}

TNotifier* TForm::CreateNotifier()
{
    FNotifiers.push_back(std::make_unique<TNotifier>(this));
    return FNotifiers.back().get();
}

void TForm::InsertControl(std::unique_ptr<TControl> control)
{
    const auto position = std::upper_bound(
        FControls.begin(), FControls.end(), control->TabOrder(),
        [](int tabOrder, const std::unique_ptr<TControl>& other) { return tabOrder < other->TabOrder(); });
    FControls.insert(position, std::move(control));
    for (std::size_t i = 1; i < FControls.size(); ++i)
        QWidget::setTabOrder(FControls[i - 1]->Widget(), FControls[i]->Widget());
}

void TForm::Show()
{
    if (!FControls.empty())
        FControls.front()->Widget()->setFocus();
    FWidget->show();
}

void TForm::Repaint()
{
    FCanvas->Clear();
    FWidget->repaint();
}
