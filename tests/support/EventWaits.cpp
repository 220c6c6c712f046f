#include "EventWaits.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>

#include <unistd.h>

bool QueueDrained(int rounds, int boundMs) {
    QDeadlineTimer deadline(boundMs);
    QObject marker;
    for (int round = 0; round < rounds; ++round) {
        bool delivered = false;
        // Posted events are delivered in the order they were posted: once the marker's has run,
        // so has everything posted before it.
        QMetaObject::invokeMethod(&marker, [&delivered] { delivered = true; }, Qt::QueuedConnection);
        while (!delivered) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
    return true;
}

namespace {

// The arguments of a process, or nothing once it has ended (a zombie has none either).
QList<QByteArray> ArgumentsOf(const QString& pid) {
    QFile file(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = file.readAll();
    if (bytes.endsWith('\0')) bytes.chop(1);
    return bytes.isEmpty() ? QList<QByteArray>{} : bytes.split('\0');
}

bool AnyProcessRuns(const QByteArray& path) {
    const QString self = QString::number(::getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid == self || pid.isEmpty() || !pid[0].isDigit()) continue;
        const QList<QByteArray> args = ArgumentsOf(pid);
        // "/bin/sh <path> ..." while the shell reads the script, or the path itself.
        if ((!args.isEmpty() && args[0] == path) || (args.size() > 1 && args[1] == path)) return true;
    }
    return false;
}

}  // namespace

bool NoProcessRuns(const std::string& path, int boundMs) {
    const QByteArray bytes = QByteArray::fromStdString(path);
    return QTest::qWaitFor([&] { return !AnyProcessRuns(bytes); }, boundMs);
}
