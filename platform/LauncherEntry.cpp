/*
 * Turns progress and count changes into D-Bus signals for the task-bar entry. SetProgress, Hide
 * and SetCount compare each request with the state kept from the last one and stay silent when
 * nothing changed. The rest goes through SendProperties, which gives up quietly without a
 * connected session bus.
 */
#include "LauncherEntry.h"
#include "SessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

void TLauncherEntry::SetProgress(double progress) {
    progress = std::clamp(progress, 0.0, 1.0);
    // Rounded down, so 0.456 gives 45 and a following 0.459 sends nothing, though the signal
    // itself carries the unrounded fraction.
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

void TLauncherEntry::SetCount(int count) {
    if (count < 0) count = 0;
    // FCount starts at 0, so a first count of 0, or a negative one raised to 0, sends nothing.
    if (count == FCount) return;
    FCount = count;
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), static_cast<qint64>(count));
    properties.insert(QStringLiteral("count-visible"), count > 0);
    SendProperties(properties);
}

void TLauncherEntry::Send(double progress, bool visible) {
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), progress);
    properties.insert(QStringLiteral("progress-visible"), visible);
    SendProperties(properties);
}

void TLauncherEntry::SendProperties(const QVariantMap& properties) {
    if (!SessionBusExists()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/com/canonical/unity/launcherentry/0"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    signal << FAppUri << properties;
    bus.send(signal);  // a signal has no answer; a bus that is gone only loses the display
}
