#include "ScriptedHttpServer.h"

#include "Exception.h"

#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <algorithm>

namespace {
// Checked only while the empty line that ends a head has not arrived, so it bounds what a peer can
// make the buffer hold for one unfinished request.
constexpr qsizetype MaxRequestHead = 64 * 1024;

// Whether a head has a "Connection: close" line (any letter case).
bool SaysClose(std::string head) {
    // The head is a copy, so lowering it here leaves the caller's text as it was. The newline in
    // the search ties the match to a line start: "Proxy-Connection: close" does not count.
    for (char& c : head)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return head.find("\nconnection: close") != std::string::npos;
}
}  // namespace

// Shared by the open-connection map and the socket's readyRead handler. Both let go of it on
// disconnect, which is how a delayed answer finds out that the connection has ended.
struct ScriptedHttpServer::TConnection {
    QByteArray Head;       // bytes received and not yet taken as a request
    bool Answered = false; // a request was taken; its answer is pending or the connection ends
    int Answers = 0;       // answers sent on a kept connection
};

ScriptedHttpServer::ScriptedHttpServer(const QSslConfiguration* tls) {
    FDefault.Response = "HTTP/1.0 404 Not Found\r\n\r\n";
    if (tls) {
        auto* server = new QSslServer(this);
        server->setSslConfiguration(*tls);
        connect(server, &QSslServer::errorOccurred, this,
                [this](QSslSocket*, QAbstractSocket::SocketError) { ++FTlsFailures; });
        FServer = server;
        FTls = true;
    } else {
        FServer = new QTcpServer(this);
    }
    // Qt stops accepting when this many connections wait to be taken, so the limit is set well
    // above what a test opens at once.
    FServer->setMaxPendingConnections(1000);
    // Room for a burst of connects: the default backlog of 50 drops SYNs beyond it, and the
    // client then waits a second for the retransmit.
    FServer->setListenBacklogSize(1024);
    // Port 0 lets the system choose a free port; Port() reads back the chosen one.
    FServer->listen(QHostAddress::LocalHost, 0);
    if (!FServer->isListening())
        throw Exception("ScriptedHttpServer: cannot listen: " + FServer->errorString().toStdString());
    // With TLS this signal comes after the handshake, when the socket can be taken from the queue;
    // newConnection would come too early.
    connect(FServer, &QTcpServer::pendingConnectionAvailable, this, &ScriptedHttpServer::OnPending);
}

// The server and its sockets are deleted by the QObject base, after the counters and maps here are
// gone, and the disconnected handler uses those.
ScriptedHttpServer::~ScriptedHttpServer() {
    // Sockets are children of the server; stop their signals reaching a half-destroyed us.
    for (QTcpSocket* s : FServer->findChildren<QTcpSocket*>()) s->disconnect(this);
}

void ScriptedHttpServer::Route(const std::string& path, const std::string& response, int delayMs) {
    FRoutes[path] = TRoute{TRoute::Answer, response, delayMs};
}
void ScriptedHttpServer::RouteNever(const std::string& path) { FRoutes[path] = TRoute{TRoute::Never, {}, 0}; }
void ScriptedHttpServer::RouteClose(const std::string& path) { FRoutes[path] = TRoute{TRoute::Close, {}, 0}; }
void ScriptedHttpServer::RouteReset(const std::string& path, const std::string& bytes) {
    FRoutes[path] = TRoute{TRoute::Reset, bytes, 0};
}
void ScriptedHttpServer::RouteDrip(const std::string& path, const std::string& response, int intervalMs) {
    FRoutes[path] = TRoute{TRoute::Drip, response, intervalMs};
}
void ScriptedHttpServer::RouteInTwo(const std::string& path, const std::string& first, const std::string& second,
                                    int gapMs) {
    TRoute route{TRoute::Answer, first, 0};
    route.Second = second;
    route.GapMs = gapMs;
    FRoutes[path] = route;
}
void ScriptedHttpServer::RouteEndless(const std::string& path, const std::string& head) {
    FRoutes[path] = TRoute{TRoute::Endless, head, 0};
}
void ScriptedHttpServer::RouteSequence(const std::string& path, const std::vector<std::string>& responses,
                                       int delayMs) {
    TRoute route{TRoute::Answer, {}, delayMs};
    route.Sequence = responses;
    FRoutes[path] = route;
}
void ScriptedHttpServer::SetDefault(const std::string& response, int delayMs) {
    FDefault = TRoute{TRoute::Answer, response, delayMs};
}

quint16 ScriptedHttpServer::Port() const { return FServer->serverPort(); }
std::string ScriptedHttpServer::HostPort() const { return "127.0.0.1:" + std::to_string(Port()); }
std::string ScriptedHttpServer::Url(const std::string& path) const {
    return (FTls ? "https://" : "http://") + HostPort() + path;
}

void ScriptedHttpServer::OnPending() {
    while (QTcpSocket* socket = FServer->nextPendingConnection()) {
        ++FOpen;
        ++FConnections;
        if (FOpen > FMaxOpen) FMaxOpen = FOpen;
        auto connection = std::make_shared<TConnection>();
        FOpenConnections[socket] = connection;
        connect(socket, &QTcpSocket::readyRead, this,
                [this, socket, connection] { OnReadyRead(socket, connection); });
        // Runs inside the socket's own signal, hence deleteLater instead of a direct delete.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            --FOpen;
            FOpenConnections.erase(socket);
            socket->disconnect(this);
            socket->deleteLater();
        });
        // Bytes that arrived before readyRead was connected may bring no further signal, so they
        // are handled here.
        if (socket->bytesAvailable() > 0) OnReadyRead(socket, connection);
    }
}

void ScriptedHttpServer::CloseIdleConnections() {
    std::vector<QTcpSocket*> idle;
    // Idle means at least one answer sent, none due and no part of a next request received. A
    // fresh connection that has not asked anything yet is left open. The sockets are collected
    // first because closing one can run the disconnected handler at once, which erases from this
    // map.
    for (const auto& [socket, connection] : FOpenConnections)
        if (connection->Answers > 0 && !connection->Answered && connection->Head.isEmpty()) idle.push_back(socket);
    for (QTcpSocket* socket : idle) socket->disconnectFromHost();
}

void ScriptedHttpServer::OnReadyRead(QTcpSocket* socket, const std::shared_ptr<TConnection>& connection) {
    TConnection* buffer = connection.get();
    if (buffer->Answered) {
        // A request sent before the answer to the last one: kept for its turn.
        if (FKeepAlive)
            buffer->Head += socket->readAll();
        else
            socket->readAll();
        return;
    }
    buffer->Head += socket->readAll();
    qsizetype end = buffer->Head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (buffer->Head.size() > MaxRequestHead) socket->abort();
        return;
    }
    // Set before routing, so bytes arriving from now on are queued or discarded above instead of
    // starting a second answer.
    buffer->Answered = true;
    std::string head = buffer->Head.left(end + 4).toStdString();
    buffer->Head.remove(0, end + 4);
    ++FRequestCount;
    if (FRecording) FRequests.push_back(head);
    // Zero turns this off. With 2, the third request on a connection is still counted and
    // recorded, then the connection closes without an answer.
    if (FDropAfter > 0 && buffer->Answers >= FDropAfter) {
        socket->disconnectFromHost();
        return;
    }

    // The request target: the second word of the request line, reduced to its path.
    std::string line = head.substr(0, head.find("\r\n"));
    std::size_t sp1 = line.find(' ');
    std::size_t sp2 = line.find(' ', sp1 == std::string::npos ? 0 : sp1 + 1);
    std::string target = sp1 == std::string::npos ? std::string() : line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::size_t scheme = target.find("://");
    if (scheme != std::string::npos) {
        std::size_t slash = target.find('/', scheme + 3);
        target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    // The length test keeps the subtraction from wrapping on a line shorter than the nine
    // characters compared.
    const bool keepAsked = FKeepAlive && line.size() > 9 && line.compare(line.size() - 9, 9, " HTTP/1.1") == 0 &&
                           !SaysClose(head);
    Answer(socket, connection, line.substr(0, sp1 == std::string::npos ? 0 : sp1), target, keepAsked);
}

// For GET and "/a?x=1" the keys tried are "GET /a?x=1", "GET /a", "/a?x=1" and "/a", so a method
// match beats a more exact path without one. The result is a reference because Answer advances the
// position in the route's sequence.
ScriptedHttpServer::TRoute& ScriptedHttpServer::Find(const std::string& method, const std::string& target) {
    const std::string path = target.substr(0, target.find('?'));
    for (const std::string& key : {method + " " + target, method + " " + path, target, path}) {
        auto it = FRoutes.find(key);
        if (it != FRoutes.end()) return it->second;
    }
    return FDefault;
}

void ScriptedHttpServer::Answer(QTcpSocket* socket, const std::shared_ptr<TConnection>& connection,
                                const std::string& method, const std::string& target, bool keepAsked) {
    TRoute& route = Find(method, target);
    switch (route.Kind) {
    case TRoute::Never:
        return;
    case TRoute::Close:
        socket->disconnectFromHost();
        return;
    case TRoute::Reset: {
        socket->write(QByteArray::fromStdString(route.Response));
        socket->flush();  // the bytes go out before the reset
        // A reset that reaches the peer before it has read the bytes takes them with it (the
        // peer's system drops what it holds unread): the reset follows a moment later, so that
        // the peer sees the bytes and then the reset, as the route says, also on a busy machine.
        QTimer::singleShot(route.Response.empty() ? 0 : 200, socket, [socket] {
            // Closing with a zero linger time sends RST instead of FIN.
            const linger abortive{1, 0};
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            socket->abort();
        });
        return;
    }
    case TRoute::Drip: {
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<std::size_t>(0);
        const std::string text = route.Response;
        connect(timer, &QTimer::timeout, socket, [socket, timer, sent, text] {
            if (*sent >= text.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(&text[*sent], 1);
            ++*sent;
        });
        timer->start(route.DelayMs);
        return;
    }
    case TRoute::Endless: {
        // Keep about 256 KiB queued: refill as the peer takes them, until it goes away.
        socket->write(QByteArray::fromStdString(route.Response));
        auto refill = [this, socket] {
            static const QByteArray chunk(64 * 1024, 'x');
            while (socket->state() == QAbstractSocket::ConnectedState &&
                   socket->bytesToWrite() < 4 * chunk.size()) {
                socket->write(chunk);
                FEndlessBytes += std::size_t(chunk.size());
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, this, refill);
        refill();
        return;
    }
    case TRoute::Answer:
        break;
    }
    const std::string& text =
        route.Sequence.empty() ? route.Response : route.Sequence[std::min(route.Next++, route.Sequence.size() - 1)];
    QByteArray response = QByteArray::fromStdString(text);
    if (++FPending > FMaxPending) FMaxPending = FPending;
    // The count drops when the answer goes, or when the socket goes before it.
    auto pending = std::make_shared<bool>(true);
    auto settle = [this, pending] {
        if (*pending) --FPending;
        *pending = false;
    };
    connect(socket, &QObject::destroyed, this, settle);
    const bool keep = keepAsked && text.compare(0, 9, "HTTP/1.1 ") == 0 && !SaysClose(text);
    std::weak_ptr<TConnection> weak = connection;
    const QByteArray second = QByteArray::fromStdString(route.Second);
    const int gapMs = route.GapMs;
    // Once the whole answer is written: the connection closes, or waits for its next request.
    auto done = [this, socket, keep, weak] {
        const std::shared_ptr<TConnection> c = weak.lock();
        if (!keep || !c) {
            socket->disconnectFromHost();  // after the pending bytes are written
            return;
        }
        c->Answered = false;
        ++c->Answers;
        if (!c->Head.isEmpty()) OnReadyRead(socket, c);  // the next request, sent early
    };
    auto send = [socket, response, settle, done, second, gapMs] {
        settle();
        socket->write(response);
        if (second.isEmpty()) {
            done();
            return;
        }
        socket->flush();  // the first part goes on its own
        QTimer::singleShot(gapMs, socket, [socket, second, done] {
            socket->write(second);
            done();
        });
    };
    if (route.DelayMs > 0)
        QTimer::singleShot(route.DelayMs, socket, send);
    else
        send();
}
