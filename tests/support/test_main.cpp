// Test main: lists tests without a display (discovery at build time), otherwise runs them
// inside the application object, with a private HOME, runtime folder and Tokyo time.
#include "Application.h"
#include "HttpCli.h"
#include "CheckSettings.h"
#include "TestSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHostAddress>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

    QTemporaryDir home;
    if (!home.isValid()) return 2;
    const QByteArray homePath = QDir(home.path()).absolutePath().toUtf8();
    const QByteArray runtime = homePath + "/runtime";
    QDir().mkpath(QString::fromUtf8(runtime));
    ::chmod(runtime.constData(), 0700);
    ::setenv("HOME", homePath.constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (homePath + "/.config").constData(), 1);
    ::setenv("XDG_DATA_HOME", (homePath + "/.local/share").constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    ::setenv("TZ", "Asia/Tokyo", 1);
    // Task-bar progress goes to no one's desktop but to a bus that a test starts itself.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    TApplication app(argc, argv);
    // The program's settings file would sit beside the test binary; keep it in the private home.
    SetSettingsFileOverride(TestSettingsFile());
    // No host name ever leaves the machine in a test: only "localhost" resolves.
    THttpCli::Resolver = [](const std::string& host) {
        QList<QHostAddress> out;
        if (host == "localhost") out << QHostAddress(QHostAddress::LocalHost);
        return out;
    };
    return RUN_ALL_TESTS();
}
