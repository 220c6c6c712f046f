#include "fxCommRX.h"

#include "CommSocket.h"

#include <QByteArray>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QVariant>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char* const BufferProperty = "fxCommRXBuffer";
const char* const BusyProperty = "fxCommRXBusy";
const char* const IdleTimerName = "fxCommRXIdle";

// The message being handled and whether it has been answered (nested handlers stack up).
struct PendingReply {
    QPointer<QLocalSocket> socket;
    bool replied = false;
};
PendingReply* CurrentReply = nullptr;

void WriteReply(QLocalSocket* socket, int32_t result) {
    const auto u = static_cast<uint32_t>(result);
    const char bytes[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                           static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
    socket->write(bytes, 4);
    socket->flush();
}

uint32_t ReadLE32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}

// A folder that only this user can enter: made 0700 if missing; an existing one must be a real
// folder (not a link) owned by this user, and loses any access for others.
bool EnsurePrivateFolder(const QByteArray& path) {
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) return false;
    return true;
}

// Whether a program answers at path already.
bool SomeoneListens(const QByteArray& path) {
    sockaddr_un addr;
    if (!CommSocketAddress(path, addr)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

QByteArray& SharedTempFolder() {
    static QByteArray folder("/tmp");
    return folder;
}

bool HasRuntimeDir() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    return xdg && *xdg;
}

// The user's cache folder: $XDG_CACHE_HOME, else ~/.cache.
QByteArray CacheHome() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && *cache == '/') return QByteArray(cache);
    const char* home = std::getenv("HOME");
    return QByteArray(home && *home ? home : "") + "/.cache";
}

QByteArray RuntimeFolder() {
    if (HasRuntimeDir()) return QByteArray(std::getenv("XDG_RUNTIME_DIR"));
    const QByteArray uid = QByteArray::number(static_cast<qulonglong>(::geteuid()));
    const QByteArray shared = SharedTempFolder() + "/hrefscout-" + uid;
    // Anyone can make that name first. A name taken by something that is not a folder of ours
    // is no receiver of ours, and must not keep this user from a window of their own: the
    // socket then lives in a folder of the user's own.
    struct stat st {};
    if (::lstat(shared.constData(), &st) != 0) return shared;  // free: ours to make
    if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) return shared;
    return CacheHome() + "/hrefscout-" + uid;
}

}  // namespace

bool ReplyMessage(int32_t result) {
    if (!CurrentReply || CurrentReply->replied) return false;
    CurrentReply->replied = true;
    if (CurrentReply->socket) WriteReply(CurrentReply->socket, result);
    return true;
}

void TfxCommRX::SetSharedTempFolder(const QByteArray& folder) { SharedTempFolder() = folder.isEmpty() ? "/tmp" : folder; }

QString TfxCommRX::SocketPath() { return QFile::decodeName(RuntimeFolder() + "/hrefscout/commands"); }

TfxCommRX::TfxCommRX(QObject* owner) : QObject(owner) { Listen(); }

TfxCommRX::~TfxCommRX() {
    if (FListenFd < 0) return;
    delete FNotifier;
    ::close(FListenFd);
    // The next program can own the socket then; a file that is no longer ours stays.
    struct stat st {};
    if (::lstat(FPath.constData(), &st) == 0 && st.st_ino == FInode) ::unlink(FPath.constData());
}

bool TfxCommRX::Listening() const { return FListenFd >= 0; }

void TfxCommRX::Listen() {
    const QByteArray base = RuntimeFolder();
    const QByteArray folder = base + "/hrefscout";
    const QByteArray path = folder + "/commands";
    // The fallback in /tmp is shared with everyone: it must be ours and private as well (as
    // must the one in the cache folder, made with its parents when missing).
    if (!HasRuntimeDir()) {
        const qsizetype slash = base.lastIndexOf('/');
        if (slash > 0 && !base.startsWith(SharedTempFolder() + "/")) {
            const QByteArray parent = base.left(slash);
            for (qsizetype i = 1; i <= parent.size(); ++i)
                if (i == parent.size() || parent[i] == '/') ::mkdir(parent.left(i).constData(), 0700);
        }
        if (!EnsurePrivateFolder(base)) return;
    }
    if (!EnsurePrivateFolder(folder)) return;

    struct stat st {};
    if (::lstat(path.constData(), &st) == 0) {
        if (SomeoneListens(path)) return;  // the first program owns the socket
        ::unlink(path.constData());        // left behind by a program that ended
    }

    // Our own listening socket rather than QLocalServer: that one closes itself and removes the
    // socket file on the first failed accept, and no descriptor left is such a failure.
    sockaddr_un addr;
    if (!CommSocketAddress(path, addr)) return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return;
    }
    if (::chmod(path.constData(), 0600) != 0 || ::lstat(path.constData(), &st) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        ::unlink(path.constData());
        return;
    }
    FListenFd = fd;
    FPath = path;
    FInode = st.st_ino;
    FNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { Accept(); });
    FRetryTimer = new QTimer(this);
    FRetryTimer->setSingleShot(true);
    connect(FRetryTimer, &QTimer::timeout, this, [this] {
        FNotifier->setEnabled(true);
        Accept();
    });
}

void TfxCommRX::Accept() {
    for (;;) {
        const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            Adopt(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        // Out of descriptors or memory: the connection waits in the queue. The notifier would
        // report it again at once, so it rests until the timer tries again.
        FNotifier->setEnabled(false);
        FRetryTimer->start(AcceptRetryMs);
        return;
    }
}

void TfxCommRX::Adopt(int fd) {
    if (!PeerIsThisUser(fd)) {
        ::close(fd);
        return;
    }
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(fd)) {
        ::close(fd);
        delete socket;
        return;
    }
    auto* idle = new QTimer(socket);
    idle->setObjectName(QString::fromLatin1(IdleTimerName));
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, socket, [socket] {
        if (socket->property(BusyProperty).toBool()) return;
        socket->abort();
        socket->deleteLater();
    });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadMessages(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [socket] {
        // A socket whose message is being handled is freed when the handler returns.
        if (!socket->property(BusyProperty).toBool()) socket->deleteLater();
    });
    RestartIdleTimer(socket);
    if (socket->bytesAvailable() > 0) ReadMessages(socket);
}

void TfxCommRX::RestartIdleTimer(QLocalSocket* socket) {
    if (auto* idle = socket->findChild<QTimer*>(QString::fromLatin1(IdleTimerName), Qt::FindDirectChildrenOnly))
        idle->start(IdleTimeoutMs);
}

void TfxCommRX::ReadMessages(QLocalSocket* socket) {
    // One message of a connection at a time; what comes meanwhile waits in its buffer.
    if (socket->property(BusyProperty).toBool()) return;
    QPointer<QLocalSocket> guard(socket);
    RestartIdleTimer(socket);
    for (;;) {
        QByteArray buffer = socket->property(BufferProperty).toByteArray() + socket->readAll();
        if (buffer.size() < 8) {
            socket->setProperty(BufferProperty, buffer);
            return;
        }
        const uint32_t cbData = ReadLE32(buffer.constData() + 4);
        if (cbData > MaxDataSize) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        if (static_cast<uint32_t>(buffer.size()) - 8 < cbData) {
            socket->setProperty(BufferProperty, buffer);
            return;
        }
        const char* data = buffer.constData() + 8;
        const void* zero = std::memchr(data, 0, cbData);
        const std::string text(data, zero ? static_cast<size_t>(static_cast<const char*>(zero) - data) : cbData);
        socket->setProperty(BufferProperty, buffer.mid(8 + static_cast<int>(cbData)));

        PendingReply reply;
        reply.socket = socket;
        PendingReply* outer = CurrentReply;
        CurrentReply = &reply;
        socket->setProperty(BusyProperty, true);
        auto finish = [&] {
            CurrentReply = outer;
            if (!guard) return;
            guard->setProperty(BusyProperty, false);
            if (!reply.replied) WriteReply(guard, 0);
        };
        try {
            if (OnCommReceived) OnCommReceived(this, text);
        } catch (...) {
            finish();
            throw;
        }
        finish();
        if (!guard) return;
        if (guard->state() != QLocalSocket::ConnectedState) {
            guard->deleteLater();
            return;
        }
        // A long handler is no silence of the peer.
        RestartIdleTimer(guard);
    }
}
