/*
 * On the platform named "wayland", blocks the calling thread for one round trip on the connection
 * Qt itself uses.
 */
#include "WaylandShutdown.h"

#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

void FinishWaylandReadsBeforeShutdown()
{
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        return;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    // Qt owns this display, so it is not disconnected here.
    auto* display = native != nullptr
                        ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"))
                        : nullptr;
    if (display != nullptr)
        wl_display_roundtrip(display);
}
