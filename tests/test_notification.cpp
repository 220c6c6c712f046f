// Desktop notifications, sent to a notification daemon of the test's own on a private session
// bus: what arrives, that a second one replaces the first, that a click comes back, and that a
// missing daemon or bus is an answer, not a wait.
#include "DesktopNotification.h"
#include "LauncherEntry.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QVariantMap>

#include <cstdlib>

namespace {

// The part of a notification daemon the program talks to.
class FakeDaemon : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        uint replacesId;
        QString summary, body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Call> calls;
    uint nextId = 41;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& /*icon*/, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int /*timeout*/) {
        calls.append({appName, replacesId, summary, body, actions, hints});
        return replacesId ? replacesId : ++nextId;
    }
};

class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override {
        bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
        ASSERT_TRUE(bus.waitForStarted(10000)) << "dbus-daemon (package dbus) is needed";
        ASSERT_TRUE(QTest::qWaitFor([&] { return bus.canReadLine(); }, 10000));
        address = bus.readLine().trimmed();
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("daemon"));
        bus.kill();
        bus.waitForFinished(10000);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    QDBusConnection StartDaemon(FakeDaemon& daemon) {
        QDBusConnection c = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("daemon"));
        EXPECT_TRUE(c.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &daemon,
                                     QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(c.registerService(QStringLiteral("org.freedesktop.Notifications")));
        return c;
    }
    QProcess bus;
    QByteArray address;
};

}  // namespace

// Qt makes a process's session-bus connection once, at its first use: the steps that need the
// private bus share one case.
TEST_F(PrivateBus, ANotificationArrivesIsReplacedAndItsClickComesBack) {
    TDesktopNotification notification(QStringLiteral("Hrefscout"), QStringLiteral("org.example.Hrefscout"));
    // No daemon yet: the bus says so at once.
    EXPECT_FALSE(notification.Show(QStringLiteral("x"), QString(), QString()));
    EXPECT_FALSE(notification.Error().isEmpty());

    FakeDaemon daemon;
    QDBusConnection daemonBus = StartDaemon(daemon);
    // The daemon is served from this thread's event loop while the sender blocks: a helper
    // thread sends.
    bool first = false, second = false;
    QThread* sender = QThread::create([&] {
        first = notification.Show(QStringLiteral("3 pages changed"), QStringLiteral("News\nBlog"), QStringLiteral("Show"));
        second = notification.Show(QStringLiteral("1 link broken"), QStringLiteral("Old page"), QStringLiteral("Show"));
    });
    sender->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sender->isFinished(); }, 20000));
    delete sender;
    ASSERT_TRUE(first) << notification.Error().toStdString();
    ASSERT_TRUE(second) << notification.Error().toStdString();
    ASSERT_EQ(daemon.calls.size(), 2);
    EXPECT_EQ(daemon.calls[0].appName, QStringLiteral("Hrefscout"));
    EXPECT_EQ(daemon.calls[0].summary, QStringLiteral("3 pages changed"));
    EXPECT_EQ(daemon.calls[0].body, QStringLiteral("News\nBlog"));
    EXPECT_EQ(daemon.calls[0].actions, (QStringList{QStringLiteral("default"), QStringLiteral("Show")}));
    EXPECT_EQ(daemon.calls[0].hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("org.example.Hrefscout"));
    EXPECT_EQ(daemon.calls[0].replacesId, 0u);
    EXPECT_EQ(daemon.calls[1].replacesId, 42u);  // the second replaces the first

    QSignalSpy activated(&notification, &TDesktopNotification::Activated);
    const auto invoke = [&](uint id, const char* key) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << QString::fromLatin1(key);
        daemonBus.send(signal);
    };
    invoke(7, "default");   // another program's notification
    invoke(42, "other");    // another action
    invoke(42, "default");
    ASSERT_TRUE(QTest::qWaitFor([&] { return activated.size() > 0; }, 10000));
    QTest::qWait(0);
    EXPECT_EQ(activated.size(), 1);
}

TEST(DesktopNotification, WithoutASessionBusNothingIsTried) {
    ASSERT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    TDesktopNotification notification(QStringLiteral("Hrefscout"), QString());
    EXPECT_FALSE(notification.Show(QStringLiteral("x"), QString(), QString()));
    EXPECT_EQ(notification.Error(), QStringLiteral("no session bus"));
}

#include "test_notification.moc"
