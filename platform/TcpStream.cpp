#include "TcpStream.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

// The epoll set of one thread's streams. It exists while the thread has an open stream: the
// first Watch makes it, the last Forget ends it. A stream's key holds its slot and the slot's
// generation, so an event of a stream closed earlier in the same batch (its slot perhaps
// already reused) finds no stream.
class TStreamPoller {
public:
    static TStreamPoller& OfThisThread();
    // Watches the socket for the stream; the key, or 0 when epoll refused (errno set).
    uint64_t Watch(TTcpStream* stream, int fd);
    void Forget(uint64_t key);

private:
    TStreamPoller();
    ~TStreamPoller();
    void Dispatch();
    void EndIfIdle();

    static thread_local TStreamPoller* FCurrent;
    int FEpoll = -1;
    int FEpollError = 0;  // why there is no epoll set
    QSocketNotifier* FNotifier = nullptr;
    std::vector<TTcpStream*> FSlots;
    std::vector<uint32_t> FGenerations;
    std::vector<uint32_t> FFree;
    std::size_t FWatched = 0;
    int FDispatching = 0;  // depth: a listener may run a nested event loop
};

thread_local TStreamPoller* TStreamPoller::FCurrent = nullptr;

TStreamPoller& TStreamPoller::OfThisThread() {
    if (!FCurrent) FCurrent = new TStreamPoller();
    return *FCurrent;
}

TStreamPoller::TStreamPoller() {
    FEpoll = epoll_create1(EPOLL_CLOEXEC);
    if (FEpoll < 0) {
        FEpollError = errno;  // Watch reports it
        return;
    }
    FNotifier = new QSocketNotifier(FEpoll, QSocketNotifier::Read);
    QObject::connect(FNotifier, &QSocketNotifier::activated, [this] { Dispatch(); });
}

TStreamPoller::~TStreamPoller() {
    // Deleting the notifier from inside its own signal is safe: Qt's sockets do the same.
    delete FNotifier;
    if (FEpoll >= 0) ::close(FEpoll);
    if (FCurrent == this) FCurrent = nullptr;
}

uint64_t TStreamPoller::Watch(TTcpStream* stream, int fd) {
    if (FEpoll < 0) {
        const int error = FEpollError;
        EndIfIdle();
        errno = error;
        return 0;
    }
    uint32_t slot;
    if (!FFree.empty()) {
        slot = FFree.back();
        FFree.pop_back();
    } else {
        slot = static_cast<uint32_t>(FSlots.size());
        FSlots.push_back(nullptr);
        FGenerations.push_back(0);
    }
    const uint64_t key = (static_cast<uint64_t>(++FGenerations[slot]) << 32) | slot;
    epoll_event event{};
    // Edge-triggered: each change is reported once, so a socket that stays writable costs
    // nothing after its connection is made.
    event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    event.data.u64 = key;
    if (epoll_ctl(FEpoll, EPOLL_CTL_ADD, fd, &event) != 0) {
        const int error = errno;
        FFree.push_back(slot);
        EndIfIdle();
        errno = error;
        return 0;
    }
    FSlots[slot] = stream;
    ++FWatched;
    return key;
}

// The socket itself leaves the epoll set when it is closed.
void TStreamPoller::Forget(uint64_t key) {
    const auto slot = static_cast<uint32_t>(key);
    if (slot >= FSlots.size() || FGenerations[slot] != static_cast<uint32_t>(key >> 32) || !FSlots[slot]) return;
    FSlots[slot] = nullptr;
    FFree.push_back(slot);
    --FWatched;
    EndIfIdle();
}

void TStreamPoller::EndIfIdle() {
    if (FWatched == 0 && FDispatching == 0) delete this;
}

void TStreamPoller::Dispatch() {
    ++FDispatching;
    epoll_event events[128];
    int n;
    do {
        n = epoll_wait(FEpoll, events, 128, 0);
        for (int i = 0; i < n; ++i) {
            const uint64_t key = events[i].data.u64;
            const auto slot = static_cast<uint32_t>(key);
            if (slot >= FSlots.size() || FGenerations[slot] != static_cast<uint32_t>(key >> 32)) continue;
            if (TTcpStream* stream = FSlots[slot]) stream->HandleEvents(events[i].events);
        }
    } while (n == 128);
    --FDispatching;
    EndIfIdle();
}

TTcpStream::TTcpStream(TListener& listener) : FListener(&listener) {}

TTcpStream::~TTcpStream() {
    if (FAlive) *FAlive = false;
    Close();
}

int TTcpStream::Connect(const QHostAddress& address, quint16 port) {
    Close();
    sockaddr_storage storage{};
    socklen_t length;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
        const QString scope = address.scopeId();
        if (!scope.isEmpty()) {
            bool number = false;
            const uint id = scope.toUInt(&number);
            in6->sin6_scope_id = number ? id : if_nametoindex(scope.toLocal8Bit().constData());
        }
        length = sizeof(sockaddr_in6);
    } else {
        return EAFNOSUPPORT;
    }
    FFd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (FFd < 0) return errno;
    if (::connect(FFd, reinterpret_cast<const sockaddr*>(&storage), length) != 0 && errno != EINPROGRESS) {
        const int error = errno;
        Close();
        return error;
    }
    // Made at once or not, the connection is reported from the event loop: the first readiness
    // of a socket just added is reported too.
    FKey = TStreamPoller::OfThisThread().Watch(this, FFd);
    if (FKey == 0) {
        const int error = errno;
        Close();
        return error;
    }
    FState = TState::Connecting;
    return 0;
}

int TTcpStream::Write(std::string_view bytes) {
    if (FState != TState::Connected) return ENOTCONN;
    FUnsent.append(bytes);
    return Flush();
}

int TTcpStream::Flush() {
    std::size_t sent = 0;
    while (sent < FUnsent.size()) {
        const ssize_t n = ::send(FFd, FUnsent.data() + sent, FUnsent.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            const int error = errno;
            FUnsent.clear();
            return error;
        }
        sent += static_cast<std::size_t>(n);
    }
    FUnsent.erase(0, sent);
    return 0;
}

ssize_t TTcpStream::Read(char* buffer, std::size_t size, int& error) {
    if (FState != TState::Connected) {
        error = ENOTCONN;
        return -1;
    }
    for (;;) {
        const ssize_t n = ::recv(FFd, buffer, size, 0);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        error = errno == EWOULDBLOCK ? EAGAIN : errno;
        return -1;
    }
}

void TTcpStream::Close() {
    if (FFd < 0) return;
    const uint64_t key = FKey;
    FKey = 0;
    ::close(FFd);
    FFd = -1;
    FState = TState::Closed;
    std::string().swap(FUnsent);
    if (key != 0) TStreamPoller::OfThisThread().Forget(key);
}

bool TTcpStream::Quiet() const {
    if (FState != TState::Connected || !FUnsent.empty()) return false;
    char byte;
    const ssize_t n = ::recv(FFd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

void TTcpStream::HandleEvents(uint32_t events) {
    bool alive = true;
    FAlive = &alive;
    if (FState == TState::Connecting) {
        if (events & (EPOLLERR | EPOLLHUP)) {
            int error = 0;
            socklen_t length = sizeof error;
            if (getsockopt(FFd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
            if (error == 0) error = ECONNREFUSED;
            Close();
            FListener->StreamFailed(error);
            if (alive) FAlive = nullptr;
            return;
        }
        if (!(events & EPOLLOUT)) {
            FAlive = nullptr;
            return;
        }
        FState = TState::Connected;
        FListener->StreamConnected();
        if (!alive) return;
    } else if (FState == TState::Connected && (events & EPOLLOUT) && !FUnsent.empty()) {
        const int error = Flush();
        if (error != 0) {
            FListener->StreamFailed(error);
            if (!alive) return;
        }
    }
    // Bytes may have come with the connection itself (a peer that speaks first).
    if (FState == TState::Connected && (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))) {
        FListener->StreamReadable();
        if (!alive) return;
    }
    FAlive = nullptr;
}

std::string TTcpStream::ErrorText(int error) {
    const char* text = strerrordesc_np(error);
    return text ? text : "Unknown error " + std::to_string(error);
}
