#include "TinyProxy.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <unistd.h>

namespace {
// A loopback port that nothing listens on at this moment.
quint16 FreePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// The inodes of the sockets that process pid holds open.
QSet<QString> SocketInodesOf(qint64 pid) {
    QSet<QString> inodes;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    // A socket's descriptor links to "socket:[inode]", which names no file.
    for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
        const QByteArray raw = QFile::encodeName(fds + QLatin1Char('/') + fd);
        char buffer[64];
        const ssize_t n = ::readlink(raw.constData(), buffer, sizeof buffer - 1);
        if (n <= 0) continue;
        const QString link = QString::fromLatin1(buffer, static_cast<qsizetype>(n));
        if (link.startsWith(QLatin1String("socket:[")) && link.endsWith(QLatin1Char(']')))
            inodes.insert(link.mid(8, link.size() - 9));
    }
    return inodes;
}

// Whether process pid listens on 127.0.0.1:port: the listening socket of that address in the
// system's table is one of the process's own.
bool Listens(qint64 pid, quint16 port) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly)) return false;
    const QString local = QStringLiteral("0100007F:%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    const QSet<QString> own = SocketInodesOf(pid);
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {  // after the heading
        const QByteArray& line = lines[i];
        const QStringList f = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
        if (f.size() > 9 && f[1] == local && f[3] == QLatin1String("0A") && own.contains(f[9])) return true;
    }
    return false;
}
}  // namespace

bool TinyProxy::Installed() { return QFile::exists(QString::fromLatin1(Program)); }

bool TinyProxy::Start() {
    if (!FDir.isValid()) return false;
    FLog = FDir.filePath(QStringLiteral("tinyproxy.log"));
    // tinyproxy takes its port from the configuration, so the port is chosen before it binds:
    // another program may take it in between. Then tinyproxy ends, and it starts again on
    // another port; a listener that is not its own is never taken for it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(3000);
        }
        FPort = FreePort();
        if (FPort == 0) return false;
        const QString conf = FDir.filePath(QStringLiteral("tinyproxy.conf"));
        QFile f(conf);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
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
        const qint64 pid = FProcess.processId();
        (void)QTest::qWaitFor([&] { return FProcess.state() == QProcess::NotRunning || Listens(pid, FPort); }, 5000);
        if (FProcess.state() != QProcess::NotRunning && Listens(pid, FPort)) return true;
    }
    return false;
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
