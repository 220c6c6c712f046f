// Desktop notifications, sent to a notification daemon of the test's own on a private session
// bus: what arrives, that a second one replaces the first, that a click comes back, and that a
// missing daemon or bus is an answer, not a wait.
#include "DesktopNotification.h"
#include "LauncherEntry.h"
#include "PrivateSessionBus.h"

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

class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.Started()) << "dbus-daemon (package dbus) is needed";
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().constData(), 1);
    }
    void TearDown() override { ::unsetenv("DBUS_SESSION_BUS_ADDRESS"); }
    PrivateSessionBus bus;
};

}  // namespace

// Qt makes a process's session-bus connection once, at its first use: the steps that need the
// private bus share one case.
TEST_F(PrivateBus, ANotificationArrivesIsReplacedAndItsClickComesBack) {
    TDesktopNotification notification(QStringLiteral("Hrefscout"), QStringLiteral("org.example.Hrefscout"));
    // No daemon yet: the bus says so at once.
    EXPECT_FALSE(notification.Show(QStringLiteral("x"), QString(), QString()));
    EXPECT_FALSE(notification.Error().isEmpty());

    ASSERT_TRUE(bus.StartDaemon());
    FakeNotificationDaemon& daemon = bus.Daemon();
    QDBusConnection daemonBus = bus.DaemonConnection();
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

