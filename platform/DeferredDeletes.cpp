#include "DeferredDeletes.h"

#include <QEvent>
#include <QObject>

#include <algorithm>
#include <new>
#include <utility>

namespace {

// Carries an object's delete back to the event loop: a child of the object,
// which takes the object with it when its own deferred delete arrives. The
// object's deleteLater() would not do: Qt (6.4, QCoreApplication::
// compressEvent) drops a deferred delete posted for an object that has had
// one before whenever another event of the object's is waiting, so the
// object would live until its parent dies. A relay has never had one. To
// check again on a newer Qt: the window test of deferred deletes, with
// Release() calling object->deleteLater() instead.
class TDeleteRelay : public QObject {
    Q_OBJECT

public:
    explicit TDeleteRelay(QObject* object) : QObject(object) {}

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::DeferredDelete)
            return QObject::event(event);
        delete parent(); // and this relay with it
        return true;
    }
};

} // namespace

void TDeferredDeletes::Hold(QObject* receiver)
{
    if (std::find(FHeld.begin(), FHeld.end(), receiver) == FHeld.end())
        FHeld.emplace_back(receiver);
}

void TDeferredDeletes::Release() noexcept
{
    const std::vector<QPointer<QObject>> held = std::exchange(FHeld, {});
    for (const QPointer<QObject>& object : held) {
        if (object.isNull())
            continue;
        if (qobject_cast<TDeleteRelay*>(object.data()) != nullptr) {
            object->deleteLater(); // a relay held in its turn: none of its events ever waits
            continue;
        }
        try {
            (new TDeleteRelay(object.data()))->deleteLater();
        } catch (const std::bad_alloc&) {
            object->deleteLater(); // the object's own delete, which Qt may drop, rather than none
        }
    }
}

#include "DeferredDeletes.moc"
