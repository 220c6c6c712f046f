#include "TinyProxy.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {
// A loopback port that nothing listens on at this moment.
quint16 FreePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
}  // namespace

bool TinyProxy::Installed() { return QFile::exists(QString::fromLatin1(Program)); }

bool TinyProxy::Start() {
    if (!FDir.isValid()) return false;
    FPort = FreePort();
    if (FPort == 0) return false;
    FLog = FDir.filePath(QStringLiteral("tinyproxy.log"));
    const QString conf = FDir.filePath(QStringLiteral("tinyproxy.conf"));
    QFile f(conf);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QStringLiteral("Port %1\nListen 127.0.0.1\nBind 127.0.0.1\nTimeout 10\nMaxClients 50\n"
                           "Allow 127.0.0.1\nBasicAuth user pass\nDisableViaHeader Yes\n"
                           "LogLevel Info\nLogFile \"%2\"\n")
                .arg(FPort)
                .arg(FLog)
                .toUtf8());
    f.close();
    FProcess.setProgram(QString::fromLatin1(Program));
    FProcess.setArguments({QStringLiteral("-d"), QStringLiteral("-c"), conf});
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start();
    if (!FProcess.waitForStarted(5000)) return false;
    return QTest::qWaitFor(
        [&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, FPort);
            return probe.waitForConnected(200);
        },
        5000);
}

TinyProxy::~TinyProxy() {
    if (FProcess.state() == QProcess::NotRunning) return;
    FProcess.terminate();
    if (!FProcess.waitForFinished(3000)) {
        FProcess.kill();
        FProcess.waitForFinished(3000);
    }
}

std::string TinyProxy::Log() const {
    QFile f(FLog);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}
