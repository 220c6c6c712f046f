#include "LauncherEntry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

void TLauncherEntry::SetProgress(double progress) {
    progress = std::clamp(progress, 0.0, 1.0);
    const int percent = static_cast<int>(std::floor(progress * 100));
    if (FVisible && percent == FPercent) return;
    FVisible = true;
    FPercent = percent;
    Send(progress, true);
}

void TLauncherEntry::Hide() {
    if (!FVisible) return;
    FVisible = false;
    FPercent = -1;
    Send(0, false);
}

void TLauncherEntry::Send(double progress, bool visible) {
    // Without an address or the user's bus socket there is no session; the bus library would
    // otherwise try to start one through X11.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
        !QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus")))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/com/canonical/unity/launcherentry/0"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), progress);
    properties.insert(QStringLiteral("progress-visible"), visible);
    signal << FAppUri << properties;
    bus.send(signal);  // a signal has no answer; a bus that is gone only loses the display
}
