#include "AccessibleNotices.h"

#include <QAccessible>
#include <QObject>

namespace {

const QObject* Quiet = nullptr;               // the object whose notices are dropped
QAccessible::UpdateHandler Outside = nullptr; // the handler installed before, if any

// Qt's updateAccessibility hands a notice to the installed handler instead
// of the bridge; one that is not dropped is handed to the bridge by calling
// it again with no handler. Only a quiet object's own changes (a text set
// on a line edit) happen while this is installed, so no table notice, whose
// model change Qt applies before the handler, comes here twice.
void HoldBack(QAccessibleEvent* event)
{
    if (event->object() == Quiet)
        return;
    if (Outside != nullptr) {
        Outside(event);
        return;
    }
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

} // namespace

TQuietNotices::TQuietNotices(const QObject* object) : FOuter(Quiet)
{
    Quiet = object;
    if (FOuter == nullptr)
        Outside = QAccessible::installUpdateHandler(HoldBack);
}

TQuietNotices::~TQuietNotices()
{
    Quiet = FOuter;
    if (FOuter == nullptr)
        QAccessible::installUpdateHandler(Outside);
}

bool AssistiveTechnologyActive()
{
    return QAccessible::isActive();
}

void TellTextChanged(QObject* object, const QString& from, const QString& to, int cursor)
{
    if (!QAccessible::isActive() || from == to)
        return;
    QAccessibleTextUpdateEvent event(object, 0, from, to);
    event.setCursorPosition(cursor);
    QAccessible::updateAccessibility(&event);
}

void TellDescriptionChanged(QObject* object)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(object, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void TellValueChanged(QObject* object, const QString& value)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(object, value);
    QAccessible::updateAccessibility(&event);
}

void TellShown(QObject* object)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(object, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&event);
}
