// The window as an assistive tool reads it: the program started on an X server of the test's own
// (Xvfb) with the desktop's accessibility bus (at-spi2-core) on a session bus of its own, and its
// tree read over AT-SPI by pyatspi, as a screen reader reads it, in both languages.
#include "PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const QString BusLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
const QString Python = QStringLiteral("/usr/bin/python3");

// Prints "role|name|description" for each accessible object of the running program named
// hrefscout, once it is on the bus (waiting up to 20 s).
const char* const DumpScript = R"(
import sys, time
import pyatspi
def walk(acc, depth):
    print(acc.getRoleName() + "|" + (acc.name or "") + "|" + (acc.description or ""))
    if depth < 12:
        for i in range(acc.childCount):
            child = acc.getChildAtIndex(i)
            if child is not None:
                walk(child, depth + 1)
for attempt in range(100):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "hrefscout" and app.childCount > 0:
            walk(app, 0)
            sys.exit(0)
    time.sleep(0.2)
sys.exit(3)
)";

bool Usable() {
    QProcess probe;
    probe.start(Python, {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() && QFileInfo(BusLauncher).isExecutable() &&
           probe.waitForFinished(20000) && probe.exitCode() == 0;
}

void Stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// An X server with a display of its own choosing.
class TXServer {
public:
    TXServer() {
        FProcess.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1280x800x24")});
        for (int i = 0; i < 100 && FDisplay.isEmpty() && FProcess.state() != QProcess::NotRunning; ++i) {
            FProcess.waitForReadyRead(100);
            FOutput += FProcess.readAllStandardOutput();
            if (FOutput.endsWith('\n')) FDisplay = QStringLiteral(":") + QString::fromLatin1(FOutput.trimmed());
        }
    }
    ~TXServer() { Stop(FProcess); }
    const QString& Display() const { return FDisplay; }

private:
    QProcess FProcess;
    QByteArray FOutput;
    QString FDisplay;
};

// The program's accessible objects in one language: "role|name" to the description.
std::multimap<std::string, std::string> ReadWindow(const char* lang) {
    std::multimap<std::string, std::string> objects;
    TXServer x;
    PrivateSessionBus bus;
    if (x.Display().isEmpty() || !bus.Started()) {
        ADD_FAILURE() << "no X server or session bus";
        return objects;
    }
    QTemporaryDir home, runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.Display());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(bus.Address()));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("LANG"), QString::fromLatin1(lang));
    env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(lang));
    env.insert(QStringLiteral("LANGUAGE"), QString());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.remove(QStringLiteral("QT_ACCESSIBILITY"));
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));

    QProcess launcher;
    launcher.setProcessEnvironment(env);
    launcher.setStandardOutputFile(QProcess::nullDevice());
    launcher.setStandardErrorFile(QProcess::nullDevice());
    launcher.start(BusLauncher, {QStringLiteral("--launch-immediately")});
    launcher.waitForStarted(5000);
    QThread::msleep(500);

    QProcess program;
    program.setProcessEnvironment(env);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start(QStringLiteral(HREFSCOUT_EXE), {});
    program.waitForStarted(10000);

    QProcess reader;
    reader.setProcessEnvironment(env);
    reader.start(Python, {QStringLiteral("-c"), QString::fromUtf8(DumpScript)});
    reader.waitForFinished(60000);
    const QString output = QString::fromUtf8(reader.readAllStandardOutput());
    EXPECT_EQ(reader.exitCode(), 0) << QString::fromUtf8(reader.readAllStandardError()).toStdString();
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char('|'));
        if (parts.size() != 3) continue;
        objects.emplace((parts[0] + QLatin1Char('|') + parts[1]).toStdString(), parts[2].toStdString());
    }
    Stop(program);
    Stop(launcher);
    return objects;
}

TEST(Accessibility, TheListTheProgressBarAndTheStatusPartsAreNamedOverAtSpi) {
    if (!Usable()) GTEST_SKIP() << "needs Xvfb, at-spi2-core and python3-pyatspi";
    const struct {
        const char* lang;
        std::vector<std::string> named;  // "role|name" of objects that have a description too
    } cases[] = {
        {"ja_JP.UTF-8",
         {"tree|リンクの一覧", "progress bar|進行状況", "status bar|ステータスバー", "label|状態", "label|チェックの集計",
          "push button|Open"}},
        {"en_US.UTF-8",
         {"tree|Links", "progress bar|Progress", "status bar|Status bar", "label|Status", "label|Check summary",
          "push button|Open"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        const auto objects = ReadWindow(c.lang);
        std::string all;
        for (const auto& [key, description] : objects) all += key + " (" + description + ")\n";
        for (const std::string& key : c.named) {
            const auto found = objects.find(key);
            ASSERT_NE(found, objects.end()) << key << " among\n" << all;
            EXPECT_FALSE(found->second.empty()) << key;
        }
    }
}

}  // namespace
