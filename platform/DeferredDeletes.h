#pragma once

#include <QPointer>

#include <vector>

class QObject;

// Deferred deletes that arrive while a handler of ours, or a run's event
// processing, is on the stack. Qt delivers a deferred delete only once the
// event loop it was posted in has returned, but the event processing of a
// run is no event loop of Qt's: without holding them, it would delete a menu
// from under the very key press whose item started the run. Each held
// delete is asked for again once the handlers have returned, and then
// delivered by the event loop after the Qt handler that led to ours.
class TDeferredDeletes {
public:
    void Hold(QObject* receiver);
    void Release() noexcept;

private:
    std::vector<QPointer<QObject>> FHeld;
};
