#include "PrivateSessionBus.h"

#include <QTest>

#include <atomic>

uint FakeNotificationDaemon::Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                                    const QString& body, const QStringList& actions, const QVariantMap& hints,
                                    int /*timeout*/) {
    calls.append({appName, replacesId, icon, summary, body, actions, hints});
    // A replaced notification keeps its id; new ones count up from 41, so the first gets 42.
    return replacesId ? replacesId : ++nextId;
}

PrivateSessionBus::PrivateSessionBus(const QString& listenAddress) {
    static std::atomic<int> serial{0};
    FConnectionName = QStringLiteral("private-session-bus-%1").arg(++serial);
    QStringList args = {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                        QStringLiteral("--print-address")};
    // The session configuration's own address puts the socket in /tmp, where a bus that does not
    // end cleanly leaves it behind.
    if (!listenAddress.isEmpty())
        args << QStringLiteral("--address=") + listenAddress;
    else if (FSocketDir.isValid())
        args << QStringLiteral("--address=unix:dir=") + FSocketDir.path();
    else
        return;
    FBus.start(QStringLiteral("dbus-daemon"), args);
    if (!FBus.waitForStarted(10000)) return;
    if (!QTest::qWaitFor([&] { return FBus.canReadLine(); }, 10000)) return;
    FAddress = FBus.readLine().trimmed();
}

PrivateSessionBus::~PrivateSessionBus() {
    QDBusConnection::disconnectFromBus(FConnectionName);
    if (FBus.state() != QProcess::NotRunning) {
        FBus.terminate();
        if (!FBus.waitForFinished(10000)) {
            FBus.kill();
            FBus.waitForFinished(10000);
        }
    }
}

bool PrivateSessionBus::StartDaemon() {
    QDBusConnection c = QDBusConnection::connectToBus(QString::fromUtf8(FAddress), FConnectionName);
    // The object is registered before the service name, so a client that sees the name finds the
    // object ready.
    return c.isConnected() &&
           c.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &FDaemon, QDBusConnection::ExportAllSlots) &&
           c.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

QDBusConnection PrivateSessionBus::DaemonConnection() const { return QDBusConnection(FConnectionName); }
