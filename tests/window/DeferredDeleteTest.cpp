// An object whose deferred delete arrives while a handler of ours, or a
// run's event processing, is on the stack is deleted once they have all
// returned: never earlier, when the Qt handler that led to ours may still be
// using it, and never not at all, whatever else is waiting for it.

#include "WindowTestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTest>

#include <functional>

using namespace windowtest;

namespace {

// An object that counts the events it is given that are not deletes.
class TTarget : public QObject {
public:
    int Delivered = 0;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User) {
            ++Delivered;
            return true;
        }
        return QObject::event(event);
    }
};

// Stands in for a Qt handler deeper down that asks for an object's delete,
// as a menu does for itself once its item has been chosen: a delete asked
// for there is one that Qt lets the event processing of a handler above it
// deliver.
class TDeleter : public QObject {
public:
    void DeleteLater(QObject* target)
    {
        FTarget = target;
        QEvent request(QEvent::User);
        QCoreApplication::sendEvent(this, &request);
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        FTarget->deleteLater();
        return true;
    }

private:
    QObject* FTarget = nullptr;
};

// How a handler of ours leaves the object when it returns.
enum class TWaiting {
    Nothing,     // only its delete, held
    OtherEvent,  // another event of its own is still queued
    NestedOther, // the same, from a handler inside a handler
};

// Inside a handler, as a run does: asks for the object's delete and lets the
// event processing take it (it is held), then leaves whatever the row says
// queued for the object.
void DeleteInsideHandler(TTarget* target, TWaiting waiting)
{
    Application->Dispatch([&] {
        TDeleter().DeleteLater(target);
        Application->ProcessMessages();
        switch (waiting) {
        case TWaiting::Nothing:
            break;
        case TWaiting::OtherEvent:
            QCoreApplication::postEvent(target, new QEvent(QEvent::User));
            break;
        case TWaiting::NestedOther:
            Application->Dispatch([&] {
                Application->ProcessMessages();
                QCoreApplication::postEvent(target, new QEvent(QEvent::User));
            });
            break;
        }
        QVERIFY2(target != nullptr, "the object was deleted inside the handler");
    });
}

// Whether the object is gone once the event loop has turned a few times.
template <class TWatched> bool DeletedByEventLoop(const QPointer<TWatched>& target)
{
    for (int turn = 0; turn < 20 && !target.isNull(); ++turn)
        QTest::qWait(10);
    return target.isNull();
}

// Whether the object was still there when the handler of ours that its own
// Qt handler called had returned (set by that Qt handler).
bool AliveAfterOurs = false;

// An object whose own Qt handler calls a handler of ours that asks for the
// object's delete and processes events, as a menu item that starts a run does.
class TOwnHandler : public TTarget {
protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User + 1)
            return TTarget::event(event);
        const QPointer<TOwnHandler> self(this);
        Application->Dispatch([&] {
            TDeleter().DeleteLater(this);
            Application->ProcessMessages();
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        });
        // Still in the Qt handler, which may go on using the object.
        AliveAfterOurs = !self.isNull();
        return true;
    }
};

} // namespace

Q_DECLARE_METATYPE(TWaiting)

class DeferredDeleteTest : public QObject {
    Q_OBJECT

private slots:
    void heldDeleteHappensOnceHandlersReturn_data()
    {
        QTest::addColumn<TWaiting>("waiting");
        QTest::newRow("one handler, nothing else waiting") << TWaiting::Nothing;
        QTest::newRow("one handler, another event waiting") << TWaiting::OtherEvent;
        QTest::newRow("nested handlers, other events waiting") << TWaiting::NestedOther;
    }

    void heldDeleteHappensOnceHandlersReturn()
    {
        QFETCH(TWaiting, waiting);
        auto* target = new TTarget;
        const QPointer<TTarget> watched(target);
        DeleteInsideHandler(target, waiting);
        QVERIFY2(!watched.isNull(), "the object was deleted before the handlers returned");
        QVERIFY2(DeletedByEventLoop(watched), "the held object was never deleted");
    }

    // The same held delete of a widget's child: the child goes, the parent stays.
    void heldDeleteOfAChildLeavesItsParent()
    {
        QObject parent;
        auto* child = new TTarget;
        child->setParent(&parent);
        const QPointer<TTarget> watched(child);
        DeleteInsideHandler(child, TWaiting::OtherEvent);
        QVERIFY(DeletedByEventLoop(watched));
        QVERIFY(parent.children().isEmpty());
    }

    void heldDeleteWaitsForTheQtHandlerThatLedToOurs()
    {
        AliveAfterOurs = false;
        auto* target = new TOwnHandler;
        const QPointer<TOwnHandler> watched(target);
        QEvent request(static_cast<QEvent::Type>(QEvent::User + 1));
        QCoreApplication::sendEvent(target, &request);
        QVERIFY2(AliveAfterOurs, "the object was deleted under its own Qt handler");
        QVERIFY2(DeletedByEventLoop(watched), "the held object was never deleted");
    }

    // An object that goes for another reason first leaves nothing behind.
    void objectDeletedMeanwhileIsForgotten()
    {
        auto* target = new TTarget;
        const QPointer<TTarget> watched(target);
        Application->Dispatch([&] {
            TDeleter().DeleteLater(target);
            Application->ProcessMessages();
            delete target;
        });
        QVERIFY(watched.isNull());
        QTest::qWait(20);
    }
};

CA3_WINDOW_TEST_MAIN(DeferredDeleteTest)

#include "DeferredDeleteTest.moc"
