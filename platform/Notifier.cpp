/*
 * Keeps the latest notice as an uncalled function behind a single-shot timer, so its text is made
 * only when told.
 */
#include "Notifier.h"

#include "AccessibleNotices.h"
#include "Form.h"
#include "QtConversions.h"

#include <utility>

TNotifier::TNotifier(TForm* Parent) : FObject(new TNotifierObject(Parent->Widget())) {}

TNotifier::~TNotifier()
{
    // ~TForm deletes the window, and this child object with it, before its notifiers.
    if (!FObject.isNull())
        FObject->Withdraw();
}

void TNotifier::Notify(std::function<std::string()> notice)
{
    if (!FObject.isNull())
        FObject->Hold(std::move(notice));
}

void TNotifier::Withdraw()
{
    if (!FObject.isNull())
        FObject->Withdraw();
}

TNotifierObject::TNotifierObject(QWidget* window) : QObject(window)
{
    FHold.setSingleShot(true);
    FHold.setInterval(TNotifier::HoldMs);
    connect(&FHold, &QTimer::timeout, this, [this] { Tell(); });
}

void TNotifierObject::Hold(std::function<std::string()> notice)
{
    if (!AssistiveTechnologyActive()) {
        Withdraw();
        return;
    }
    FNotice = std::move(notice);
    // Restarts a running wait: notices at 0 and 150 ms give one telling, at about 350 ms.
    FHold.start();
}

void TNotifierObject::Withdraw()
{
    FHold.stop();
    FNotice = nullptr;
}

void TNotifierObject::Tell()
{
    // Moved out first, so a notice may hold another while it runs.
    const std::function<std::string()> notice = std::exchange(FNotice, nullptr);
    if (!notice)
        return;
    Text = ToQString(notice());
    TellShown(this);
}
