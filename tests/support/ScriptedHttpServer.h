#pragma once
// An in-process HTTP server on 127.0.0.1 for tests, answering from a script.
//
//   ScriptedHttpServer server;                       // listens on a random loopback port
//   server.Route("/a", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n");
//   server.Route("/slow", "HTTP/1.0 200 OK\r\n\r\n", 500);   // answer after 500 ms
//   server.RouteNever("/hang");                      // accept, read, never answer
//   server.RouteClose("/drop");                      // close as soon as the request is read
//   server.RouteReset("/cut", "HTTP/1.0 200 OK\r\n");  // send these bytes, then reset (RST)
//   server.RouteDrip("/drip", text, 50);             // one byte of text every 50 ms, then close
//   server.RouteEndless("/big", "HTTP/1.0 200 OK\r\n\r\n");  // the head, then body bytes
//                                                    // for as long as the peer reads them
//   server.SetDefault("HTTP/1.0 200 OK\r\n\r\n");    // unrouted paths (else 404 Not Found)
//   server.Route("GET /g", text);                    // only for that method (tried first)
//   server.RouteSequence("/r", {first, second});     // one answer per request; the last repeats
//   server.RouteInTwo("/t", first, second, 50);      // first, and 50 ms later second: one
//                                                    // answer in two writes, or bytes that
//                                                    // follow an answer (see keep-alive below)
//   std::string url = server.Url("/a");              // "http://127.0.0.1:<port>/a"
//   ... run the event loop ...
//   server.Requests();       // every request head received, raw, up to and including CRLF CRLF
//   server.MaxOpenConnections();  // most connections open at one moment
//   server.EndlessBytesSent();    // body bytes the endless routes have written so far
//   server.MaxAnswersPending();   // most requests read and not yet answered at one moment
//   server.Connections();         // connections accepted (ClearRequests starts it at 0 again)
//
//   server.SetKeepAlive(true);    // an HTTP/1.1 exchange keeps its connection (see below)
//   server.SetDropAfterAnswers(2);  // a request on a connection that carried 2 answers is
//                                 // dropped: closed unanswered, as by an idle timeout just then
//   server.CloseIdleConnections();  // closes the kept connections waiting for a request
//
// A route's text is sent as it is (give the status line, headers and the empty line); the
// connection is then closed, as an HTTP/1.0 server does. A request is matched by the path
// of its request line: an absolute URL (what a proxy receives) is reduced to its path first;
// the path with its query is tried before the path alone. Everything runs in the test's
// thread through the event loop. With a TLS configuration the server speaks HTTPS.
// With keep-alive on, an answer keeps its connection open for the next request when the request
// line says HTTP/1.1, the answer's status line says HTTP/1.1, and neither has "Connection: close";
// requests on one connection are answered in turn. A route in two is kept or closed as its first
// part says, once its second part has gone: a request that came in between waits for it.
#include <QObject>
#include <QSslConfiguration>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QTcpServer;
class QTcpSocket;

class ScriptedHttpServer : public QObject {
    Q_OBJECT
public:
    explicit ScriptedHttpServer(const QSslConfiguration* tls = nullptr);  // throws when it cannot listen
    ~ScriptedHttpServer() override;

    void Route(const std::string& path, const std::string& response, int delayMs = 0);
    void RouteNever(const std::string& path);
    void RouteClose(const std::string& path);
    void RouteReset(const std::string& path, const std::string& bytes);
    void RouteDrip(const std::string& path, const std::string& response, int intervalMs);
    void RouteEndless(const std::string& path, const std::string& head);
    void SetDefault(const std::string& response, int delayMs = 0);
    void RouteSequence(const std::string& path, const std::vector<std::string>& responses, int delayMs = 0);
    void RouteInTwo(const std::string& path, const std::string& first, const std::string& second, int gapMs);

    void SetKeepAlive(bool on) { FKeepAlive = on; }
    void SetDropAfterAnswers(int answers) { FDropAfter = answers; }
    void CloseIdleConnections();

    quint16 Port() const;
    std::string HostPort() const;                     // "127.0.0.1:<port>"
    std::string Url(const std::string& path) const;   // "http://127.0.0.1:<port><path>" (https with TLS)

    const std::vector<std::string>& Requests() const { return FRequests; }
    std::size_t RequestCount() const { return FRequestCount; }
    void SetRecording(bool on) { FRecording = on; }  // off: only count (long benchmarks)
    void ClearRequests() { FRequests.clear(); FRequestCount = 0; FConnections = 0; }
    std::size_t Connections() const { return FConnections; }

    int OpenConnections() const { return FOpen; }
    int MaxOpenConnections() const { return FMaxOpen; }
    void ResetMaxOpenConnections() { FMaxOpen = FOpen; }
    std::size_t TlsFailures() const { return FTlsFailures; }  // handshakes the server saw fail
    std::size_t EndlessBytesSent() const { return FEndlessBytes; }
    int MaxAnswersPending() const { return FMaxPending; }

private:
    struct TRoute {
        enum TKind { Answer, Never, Close, Reset, Drip, Endless } Kind = Answer;
        std::string Response;
        int DelayMs = 0;
        TRoute() = default;
        TRoute(TKind kind, std::string response, int delayMs)
            : Kind(kind), Response(std::move(response)), DelayMs(delayMs) {}
        std::vector<std::string> Sequence;  // when not empty: the answers in turn
        std::string Second;                 // when not empty: written GapMs after the answer
        int GapMs = 0;
        std::size_t Next = 0;
    };
    void OnPending();
    struct TConnection;
    void OnReadyRead(QTcpSocket* socket, const std::shared_ptr<TConnection>& connection);
    void Answer(QTcpSocket* socket, const std::shared_ptr<TConnection>& connection, const std::string& method,
                const std::string& target, bool keepAsked);
    TRoute& Find(const std::string& method, const std::string& target);

    QTcpServer* FServer = nullptr;
    bool FTls = false;
    std::map<std::string, TRoute> FRoutes;
    TRoute FDefault;
    std::vector<std::string> FRequests;
    std::size_t FRequestCount = 0;
    bool FRecording = true;
    int FOpen = 0;
    int FMaxOpen = 0;
    std::size_t FTlsFailures = 0;
    std::size_t FEndlessBytes = 0;
    int FPending = 0;
    int FMaxPending = 0;
    std::size_t FConnections = 0;
    bool FKeepAlive = false;
    int FDropAfter = 0;
    std::map<QTcpSocket*, std::shared_ptr<TConnection>> FOpenConnections;
};
