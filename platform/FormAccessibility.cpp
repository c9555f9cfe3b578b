/*
 * Gives Qt's accessibility layer its own interfaces for form windows and their image areas. Once
 * the factory is installed, Qt calls it for an object and gets an interface for a form window or
 * an image area, and null for others. The window's interface numbers image areas first and leaves
 * the remaining indexes to QAccessibleWidget, shifted by the number of areas. The areas are
 * gathered afresh from the window's children at each call, so no list has to be kept in step.
 */
#include "FormAccessibility.h"

#include "FormWindow.h"
#include "ImageArea.h"
#include "QtConversions.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QWidget>

#include <vector>

namespace {

// QObject lists children in the order they were added, which gives the areas a steady index. The
// cast passes over the controls and other children.
std::vector<TImageAreaObject*> ImageAreasOf(const QWidget* window)
{
    std::vector<TImageAreaObject*> areas;
    for (QObject* child : window->children())
        if (auto* area = dynamic_cast<TImageAreaObject*>(child))
            areas.push_back(area);
    return areas;
}

// An image area: an image of the window's picture, at its place on the screen.
class TAccessibleImageArea : public QAccessibleObject {
public:
    explicit TAccessibleImageArea(TImageAreaObject* area) : QAccessibleObject(area) {}

    QWindow* window() const override { return Area()->Window()->windowHandle(); }
    QAccessibleInterface* parent() const override
    {
        // Asks Qt for the window's registered interface instead of making another, so parent and
        // child refer to the same objects.
        return QAccessible::queryAccessibleInterface(Area()->Window());
    }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
    QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }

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
        // Accessibility rectangles are in screen coordinates, so only the corner is mapped and the
        // size stays.
        return {Area()->Window()->mapToGlobal(bounds.topLeft()), bounds.size()};
    }

    QAccessible::Role role() const override { return QAccessible::Graphic; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!Area()->Window()->isVisible()) {
            state.invisible = true;
            state.offscreen = true;
        }
        return state;
    }

private:
    // The constructor accepts nothing but a TImageAreaObject, which makes the static cast valid.
    TImageAreaObject* Area() const { return static_cast<TImageAreaObject*>(object()); }
};

// A form's window as Qt shows any widget, with its image areas before its
// controls.
class TAccessibleFormWindow : public QAccessibleWidget {
public:
    explicit TAccessibleFormWindow(QWidget* window) : QAccessibleWidget(window) {}

    int childCount() const override
    {
        return static_cast<int>(ImageAreasOf(widget()).size()) + QAccessibleWidget::childCount();
    }

    QAccessibleInterface* child(int index) const override
    {
        const std::vector<TImageAreaObject*> areas = ImageAreasOf(widget());
        const int count = static_cast<int>(areas.size());
        if (index < 0)
            return nullptr;
        if (index < count)
            return QAccessible::queryAccessibleInterface(areas[static_cast<std::size_t>(index)]);
        // With two areas, index 2 is the base class's child 0. An index past the end is left to
        // the base class to answer.
        return QAccessibleWidget::child(index - count);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const std::vector<TImageAreaObject*> areas = ImageAreasOf(widget());
        const int count = static_cast<int>(areas.size());
        for (int index = 0; index < count; ++index)
            if (child != nullptr && child->object() == areas[static_cast<std::size_t>(index)])
                return index;
        const int index = QAccessibleWidget::indexOfChild(child);
        // The reverse of child: with two areas, the base class's child 0 becomes 2. Its -1 for not
        // found must stay unshifted, or it would name an area.
        return index < 0 ? -1 : index + count;
    }
};

// Asked for every class an object's class derives from, most derived first;
// the form's window and its image areas declare no class of their own.
QAccessibleInterface* FormInterface(const QString& className, QObject* object)
{
    // Plain widgets arrive under this name as well, so the cast decides. Null lets Qt go on to its
    // other factories.
    if (className == QLatin1String("QWidget")) {
        if (auto* window = dynamic_cast<TFormWindow*>(object))
            return new TAccessibleFormWindow(window);
    } else if (className == QLatin1String("QObject")) {
        if (auto* area = dynamic_cast<TImageAreaObject*>(object))
            return new TAccessibleImageArea(area);
    }
    return nullptr;
}

} // namespace

void InstallFormAccessibility()
{
    QAccessible::installFactory(FormInterface);
}
