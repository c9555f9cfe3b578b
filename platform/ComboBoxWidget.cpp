/*
 * Routes a Qt combo box's key, popup and selection events through hooks. Most overrides pass Qt's
 * own handling along as a callable, so nothing happens until the hook runs it. A pick posted by
 * PostPick travels through Qt's event queue and returns in event(). Hooks are called without a
 * check, so each must be set.
 */
#include "ComboBoxWidget.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <utility>

namespace {

class TItemHeightDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    TItemHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), FHeight(height) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), FHeight};
    }

private:
    int FHeight;
};

// Posted to the box by PostPick.
QEvent::Type PickEvent()
{
    // Registered once: every registerEventType call yields a new number, and posting and receiving
    // must agree on it.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace

TComboBoxWidget::TComboBoxWidget(TComboBoxWidgetHooks hooks, QWidget* parent)
    : QComboBox(parent), FHooks(std::move(hooks))
{
}

TComboBoxWidget::~TComboBoxWidget()
{
    // Nothing the list tells while it goes with the box reaches the hooks.
    QObject::disconnect(view()->selectionModel(), nullptr, this, nullptr);
}

void TComboBoxWidget::SetItemHeight(int height)
{
    setItemDelegate(new TItemHeightDelegate(height, this));
}

void TComboBoxWidget::WatchList()
{
    view()->installEventFilter(this);
    // Bound to the selection model the view has now; one installed later would go unwatched.
    QObject::connect(view()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     [this](const QItemSelection& selected) { FHooks.ListSelection(selected); });
}

void TComboBoxWidget::PostPick()
{
    QCoreApplication::postEvent(this, new QEvent(PickEvent()));
}

void TComboBoxWidget::showPopup()
{
    FHooks.ListShowOrHide([this] { QComboBox::showPopup(); });
}

void TComboBoxWidget::hidePopup()
{
    FHooks.ListShowOrHide([this] { QComboBox::hidePopup(); });
}

bool TComboBoxWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The cast reaches event(), protected in the view class but public in QObject. Called
    // directly, it passes by the event filters, so this one is not entered again.
    if (watched == view() && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride))
        return FHooks.ListKey(event, [&] { static_cast<QObject*>(view())->event(event); });
    if (watched == view() && event->type() == QEvent::Hide)
        FHooks.ListHidden();
    return QComboBox::eventFilter(watched, event);
}

bool TComboBoxWidget::event(QEvent* event)
{
    if (event->type() != PickEvent())
        return QComboBox::event(event);
    FHooks.PostedPick();
    return true;
}

void TComboBoxWidget::keyPressEvent(QKeyEvent* event)
{
    FHooks.KeyPress(event, [&] { QComboBox::keyPressEvent(event); });
}

void TComboBoxWidget::focusOutEvent(QFocusEvent* event)
{
    // On losing focus the line edit signals that editing finished, and QComboBox would answer by
    // selecting an item matching the text.
    const QSignalBlocker blocker(lineEdit());
    QComboBox::focusOutEvent(event);
}

void TComboBoxWidget::wheelEvent(QWheelEvent* event)
{
    // Ignored, the event goes on to the parent widget, which may scroll instead.
    if (hasFocus())
        QComboBox::wheelEvent(event);
    else
        event->ignore();
}

#include "ComboBoxWidget.moc"
