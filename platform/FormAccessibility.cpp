#include "FormAccessibility.h"

#include "FormWindow.h"
#include "ImageArea.h"
#include "Notifier.h"
#include "QtConversions.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QWidget>

#include <vector>

namespace {

// What the window has for assistive technology besides its widgets: its
// image areas and its notifier, in the order they were made.
bool IsWidgetless(const QObject* child)
{
    return qobject_cast<const TImageAreaObject*>(child) != nullptr ||
           qobject_cast<const TNotifierObject*>(child) != nullptr;
}

std::vector<QObject*> WidgetlessChildrenOf(const QWidget* window)
{
    std::vector<QObject*> children;
    for (QObject* child : window->children())
        if (IsWidgetless(child))
            children.push_back(child);
    return children;
}

// A child of a form's window with no widget: it has no children of its own,
// and is shown while the window is.
class TAccessibleWidgetless : public QAccessibleObject {
public:
    TAccessibleWidgetless(QObject* object, QWidget* window) : QAccessibleObject(object), FWindow(window) {}

    QWindow* window() const override { return FWindow->windowHandle(); }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(FWindow); }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
    QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!FWindow->isVisible()) {
            state.invisible = true;
            state.offscreen = true;
        }
        return state;
    }

protected:
    QWidget* Window() const { return FWindow; }

private:
    QWidget* FWindow;
};

// An image area: an image of the window's picture, at its place on the screen.
class TAccessibleImageArea : public TAccessibleWidgetless {
public:
    explicit TAccessibleImageArea(TImageAreaObject* area) : TAccessibleWidgetless(area, area->Window()) {}

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            return Area()->Name;
        case QAccessible::Description:
            // The object belongs to the window and can outlast its TImageArea; the description is
            // then empty, while the name, held in the object itself, remains.
            return Area()->Area != nullptr ? ToQString(Area()->Area->Description()) : QString();
        default:
            return {};
        }
    }

    QRect rect() const override
    {
        const QRect& bounds = Area()->Bounds;
        return {Window()->mapToGlobal(bounds.topLeft()), bounds.size()};
    }

    QAccessible::Role role() const override { return QAccessible::Graphic; }

private:
    // The constructor accepts nothing but a TImageAreaObject, which makes the static cast valid.
    TImageAreaObject* Area() const { return static_cast<TImageAreaObject*>(object()); }
};

// A notifier: a notification named by the notice told last.
class TAccessibleNotifier : public TAccessibleWidgetless {
public:
    explicit TAccessibleNotifier(TNotifierObject* notifier)
        : TAccessibleWidgetless(notifier, notifier->Window())
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? static_cast<TNotifierObject*>(object())->Text : QString();
    }

    QAccessible::Role role() const override { return QAccessible::Notification; }
};

// A form's window: a frame, as a screen reader expects of a top-level
// window, named by its caption, with its widgetless children before its
// controls.
class TAccessibleFormWindow : public QAccessibleWidget {
public:
    explicit TAccessibleFormWindow(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    int childCount() const override
    {
        return static_cast<int>(WidgetlessChildrenOf(widget()).size()) + QAccessibleWidget::childCount();
    }

    QAccessibleInterface* child(int index) const override
    {
        const std::vector<QObject*> widgetless = WidgetlessChildrenOf(widget());
        const int count = static_cast<int>(widgetless.size());
        if (index < 0)
            return nullptr;
        if (index < count)
            return QAccessible::queryAccessibleInterface(widgetless[static_cast<std::size_t>(index)]);
        return QAccessibleWidget::child(index - count);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const std::vector<QObject*> widgetless = WidgetlessChildrenOf(widget());
        const int count = static_cast<int>(widgetless.size());
        for (int index = 0; index < count; ++index)
            if (child != nullptr && child->object() == widgetless[static_cast<std::size_t>(index)])
                return index;
        const int index = QAccessibleWidget::indexOfChild(child);
        return index < 0 ? -1 : index + count;
    }
};

// The object as a Class, when the class asked for is Class itself.
template <typename Class> Class* AsNamedClass(const QString& className, QObject* object)
{
    return className == QLatin1String(Class::staticMetaObject.className()) ? qobject_cast<Class*>(object)
                                                                           : nullptr;
}

// Asked for every class an object's class derives from, most derived first.
QAccessibleInterface* FormInterface(const QString& className, QObject* object)
{
    if (auto* window = AsNamedClass<TFormWindow>(className, object))
        return new TAccessibleFormWindow(window);
    if (auto* area = AsNamedClass<TImageAreaObject>(className, object))
        return new TAccessibleImageArea(area);
    if (auto* notifier = AsNamedClass<TNotifierObject>(className, object))
        return new TAccessibleNotifier(notifier);
    return nullptr;
}

} // namespace

void InstallFormAccessibility()
{
    QAccessible::installFactory(FormInterface);
}
