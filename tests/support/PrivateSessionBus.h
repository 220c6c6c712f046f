#pragma once
// A session bus of the test's own (dbus-daemon, package dbus) with a notification daemon of the
// test's own on it: the part of org.freedesktop.Notifications a program talks to, recording each
// Notify call. The daemon is served from the test's event loop through a connection of its own,
// so the test's process keeps its session-bus connection (if any) for what it tests itself.
//
//   PrivateSessionBus bus;                 // starts dbus-daemon; Address() once Started()
//   bus.StartDaemon();                     // the notification service appears on it
//   ... a program with DBUS_SESSION_BUS_ADDRESS=bus.Address() notifies, the event loop runs ...
//   bus.Daemon().calls                     // what arrived
#include <QByteArray>
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

class FakeNotificationDaemon : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        uint replacesId;
        QString icon;
        QString summary, body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Call> calls;
    uint nextId = 41;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
};

class PrivateSessionBus {
public:
    // Starts the bus, on a socket in a folder of its own that goes with it, or on listenAddress
    // ("unix:path=..."); Started() tells whether it came up. The bus is ended with SIGTERM, so
    // that it removes its socket as it goes.
    explicit PrivateSessionBus(const QString& listenAddress = QString());
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool Started() const { return !FAddress.isEmpty(); }
    const QByteArray& Address() const { return FAddress; }
    // Registers the daemon on the bus under its well-known name; false when that failed.
    bool StartDaemon();
    FakeNotificationDaemon& Daemon() { return FDaemon; }
    // The daemon's connection (to send its signals).
    QDBusConnection DaemonConnection() const;

private:
    QTemporaryDir FSocketDir;
    QProcess FBus;
    QByteArray FAddress;
    QString FConnectionName;
    FakeNotificationDaemon FDaemon;
};
