#pragma once
// THttpCli: an asynchronous HTTP/1.0 client, one object per request.
// RequestAsync() starts a request with the method in Method (HEAD unless set to GET);
// HeadAsync() starts a HEAD request. However the request ends (answered, failed, aborted or
// refused before any network activity) OnRequestDone is called exactly once, always later
// through the event queue, never from inside the call that started it or from Abort().
//
// The request is "<method> <path> HTTP/1.0" (through a proxy: the whole URL) with the headers
// User-Agent, Host ("host", or "host:port" when the URL names a port other than the scheme's
// default), Pragma: no-cache (NoCache with a proxy) and Proxy-Authorization: Basic (a proxy
// and a proxy user name), and no others. The URL may be http:// or https://; https:// goes
// over TLS with certificate checks, through the proxy by a CONNECT tunnel. A Location in a
// response is followed by the client itself with the same method (relative or absolute,
// https:// as above), at most MaxRedirects times. Through a tunnel the proxy's credentials go
// with CONNECT only, never to the origin server. Bytes of the URL that cannot stand in a
// request line (blanks, control characters, non-ASCII) are sent percent-encoded.
//
// Without a BodySink only the response head is read, for GET as for HEAD: once the head's empty line has
// arrived the connection is closed, so a GET never waits for its body. The results are those
// of the last response: status, reason phrase (control characters shown as blanks), size,
// Last-Modified, and any header by name. A head that the peer cuts off (closed or reset
// before the empty line that ends it) is a failed request; a peer that closes without
// sending a single byte gives status 0 with an empty reason phrase.
//
// Failures end with status 404 and a text as reason phrase: "can't resolve hostname to IP
// address"; a socket error as "<text> (Error #<errno>)" with Linux errno numbers: over
// http:// the C library's English text of that errno ("Connection refused (Error #111)",
// "No route to host (Error #113)"), over https:// the TLS socket's text (TLS failure 71); "Connection
// closed before the response head ended"; "Connection aborted on request" after Abort();
// "Connection timed out (Error #110)" after InactivityTimeoutMs without network activity,
// OverallTimeoutMs after the start of the request (redirects included), or response headers
// beyond 64 KiB. A URL the client cannot use completes the same way with the client's text
// (for an empty host name "DNS lookup: invalid host name."). Failure() tells what kind of
// failure it was, whatever the text.
//
// Deleting the client at any time is safe, also from inside its OnRequestDone; a completion not
// yet delivered is then dropped. The completions of a thread's clients are delivered by one
// queued call per pass of the event loop, in the order the requests ended.
//
// Plain http:// goes over a TTcpStream (the thread's epoll set); https:// over QSslSocket.
//
// Reading a body. A GET with a BodySink reads the body of its final response (not of a
// redirect it follows; a 1xx, 204 or 304 answer has none) and hands it to the sink in pieces as
// they arrive, the chunked transfer coding removed, so the client never holds it whole. The
// head's results (StatusCode, Header, ...) are set before the first piece, so a sink can look at
// them (through a client pointer of its own) and refuse a body it has no use for. The body ends:
//   Complete  its Content-Length read, its last chunk and trailer read, or (neither given) the
//             peer closed the connection;
//   Limit     MaxBodyBytes (when not 0) handed over and more was coming: the connection is
//             closed there, the sink has the first MaxBodyBytes bytes;
//   Stopped   the sink returned false;
//   CutShort  the peer closed or reset before the end, or the chunked framing was broken;
//   TimedOut  InactivityTimeoutMs or OverallTimeoutMs passed while it arrived.
// However it ends, the request is an answered one: its status and headers stand and Failure()
// is None (only Abort() still ends it as aborted). BodyEnd() says how the body ended, BodyBytes()
// how many bytes the sink was given. A whole-body read with a bound (a page fetched as a source)
// is a TStringBodySink, MaxBodyBytes and a check that BodyEnd() is Complete.
//
// With KeepAlive and a BodySink a GET goes without "Connection: close": a body read to its framed
// end (Content-Length or chunked) leaves the connection for the next request, as a HEAD does.
//
// Conditional requests: IfNoneMatch and IfModifiedSince, when not empty, go out as the headers
// of those names (to the origin, never in a CONNECT); a 304 answer then means the server's
// version is the one those values came from.
//
// With KeepAlive set, a plain http:// request sent directly (no proxy) goes as HTTP/1.1 over a
// connection kept open by an earlier request to the same host and port when one is idle, else
// over a new one. After the answer to a HEAD the connection is kept for the next request unless
// the server said it ends it (an HTTP/1.0 answer, "Connection: close", bytes beyond the head, a
// 1xx answer). A GET without a BodySink says "Connection: close" and closes once its head is complete, as without
// KeepAlive. A kept connection that fails before the first byte of the answer (the server
// closed it while it was idle) is not a failure of the request: the request goes once more over
// a new connection. Idle connections are the thread's, shared by all its clients; see
// CloseIdleConnections. Without KeepAlive, through a proxy and over https:// each request has
// a connection of its own, as described above.
#include "TcpStream.h"

#include <QBasicTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QSslSocket;
struct THttpResponseHead;

// Takes the body of a response, piece by piece (see THttpCli, "Reading a body").
class THttpBodySink {
public:
    // The next piece of the body, never empty. False: read no more (the body ends Stopped).
    virtual bool BodyPiece(std::string_view bytes) = 0;

protected:
    ~THttpBodySink() = default;
};

// A sink that keeps the whole body: for bodies bounded by MaxBodyBytes.
class TStringBodySink final : public THttpBodySink {
public:
    std::string Bytes;
    bool BodyPiece(std::string_view bytes) override {
        Bytes.append(bytes);
        return true;
    }
};

class THttpCli : public QObject, private TTcpStream::TListener {
    Q_OBJECT
public:
    explicit THttpCli(QObject* owner = nullptr);
    ~THttpCli() override;

    enum class TMethod { Head, Get };
    // What ended a request without an answer; None when a response head arrived.
    enum class TFailure {
        None,
        Refused,           // connection refused
        Unresolved,        // the host name has no address
        Timeout,           // InactivityTimeoutMs or OverallTimeoutMs passed
        Tls,               // the TLS handshake or the certificate check failed
        CutShort,          // the peer closed or reset before the response head ended
        Aborted,           // Abort()
        TooManyRedirects,  // the last response still redirects after MaxRedirects (it stands)
        InvalidUrl,        // the URL or the proxy setting cannot be used
        HeadTooLarge,      // the response head passed MaxHeadBytes
        Network,           // any other socket error
    };

    // Request properties, set before the request starts.
    TMethod Method = TMethod::Head;
    std::string URL;
    std::string Proxy;             // empty: no proxy
    std::string ProxyPort = "80";
    bool NoCache = false;          // "Pragma: no-cache" (only with a proxy)
    std::string ProxyUsername;     // with a proxy: "Proxy-Authorization: Basic ..."
    std::string ProxyPassword;
    std::string Agent;
    // "Name: value" lines sent after the listed headers (to the origin, never in a CONNECT).
    std::vector<std::string> ExtraHeaders;
    int Tag = 0;
    bool KeepAlive = false;  // see above
    std::function<void(THttpCli* sender)> OnRequestDone;
    THttpBodySink* BodySink = nullptr;  // not owned; must outlive the request (see above)
    int64_t MaxBodyBytes = 0;           // 0: no bound
    std::string IfNoneMatch;            // an entity tag as the server sent it, quotes included
    std::string IfModifiedSince;        // an HTTP date

    // Bounds of our own choosing.
    int MaxRedirects = 10;
    int InactivityTimeoutMs = 30000;
    int OverallTimeoutMs = 120000;  // a server dripping bytes must not hold a request for ever

    void RequestAsync();  // with Method
    void HeadAsync();     // Method := Head, then RequestAsync()
    void Abort();

    // Results, valid after completion.
    int StatusCode() const;
    const std::string& ReasonPhrase() const;
    int32_t ContentLength() const;         // 0 when absent or not representable
    const std::string& LastModified() const;  // header value, empty when absent
    // The value of the last header of that name (letter case ignored) in the last response,
    // surrounding blanks removed; empty when absent and after a failure.
    std::string Header(std::string_view name) const;
    TFailure Failure() const { return FFailure; }
    enum class TBodyEnd { None, Complete, Limit, Stopped, CutShort, TimedOut };
    // How the body reached the sink ended; None when no body was read.
    TBodyEnd BodyEnd() const { return FBodyEnd; }
    int64_t BodyBytes() const { return FBodyBytes; }
    // The redirects followed, and the URL of the last request (the one the results are of).
    int Redirects() const { return FRedirects; }
    std::string FinalURL() const { return FTarget.Whole(); }

    // Name resolution. Unset (the default), host names are looked up by the system resolver
    // without blocking. Tests set it so that no name ever leaves the machine: it returns the
    // addresses of a host name, none when the name cannot be resolved. Literal IP addresses
    // are never passed to it.
    using TResolver = std::function<QList<QHostAddress>(const std::string& hostName)>;
    static TResolver Resolver;

    // The size beyond which a response head ends the request as a failed connection.
    static constexpr std::size_t MaxHeadBytes = 64 * 1024;

    // The connections this thread keeps for KeepAlive requests: closes them all (at the end of
    // a run: nothing asks for them soon); how many there are.
    static void CloseIdleConnections();
    static std::size_t IdleConnections();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    friend class TCompletionQueue;
    struct TTarget {
        bool Tls = false;
        std::string Host;          // without brackets for an IPv6 literal
        std::string Authority;     // host[:port] as it goes into Host: and the proxy request
        quint16 Port = 80;
        std::string PathAndQuery;  // at least "/"
        std::string Whole() const;
    };
    enum class TPhase { Idle, Resolving, Connecting, Tunnelling, Handshake, Requesting, Body, Done };
    enum class TFraming { Length, Chunked, Close };
    enum class TChunkState { SizeLine, Data, DataEnd, Trailer };

    bool ParseTarget(const std::string& url, TTarget& target, std::string& error) const;
    void StartRequest(bool mayReuse = true);
    bool KeepsConnections() const;
    std::string PlaceOf() const;
    bool RetryOnNewConnection();
    bool ConnectionReusable(const std::string& raw, const THttpResponseHead& head) const;
    void OnLookedUp(const QList<QHostAddress>& addresses, bool resolveFailed);
    void ConnectToAddress();
    void ConnectFailed(const std::string& text, TFailure kind);
    void OnConnected();
    void OnEncrypted();
    void OnReadyRead();
    bool TakeBytes(const char* bytes, std::size_t size);
    void OnSocketError();
    void StreamConnected() override;
    void StreamFailed(int error) override;
    void StreamReadable() override;
    void SendBytes(const std::string& bytes);
    void SendHead();
    void SendConnect();
    void HeadArrived();
    bool BodyExpected(const THttpResponseHead& head) const;
    void BeginBody();  // of the response whose results are set
    void BodyData(const char* bytes, std::size_t size);
    bool ChunkedData(const char*& bytes, std::size_t& size);
    bool Deliver(const char* bytes, std::size_t size);
    void EndBody(TBodyEnd end);
    std::string ResolveLocation(const std::string& ref) const;
    void Touch();
    void DropSocket();
    void OnClosedByPeer();
    void EndOfStream();
    void Fail(const std::string& text, TFailure kind);
    void Finish();
    void DeliverCompletion();

    TTarget FTarget;
    TPhase FPhase = TPhase::Idle;
    QSslSocket* FSocket = nullptr;           // https://
    std::unique_ptr<TTcpStream> FStream;     // http://
    QList<QHostAddress> FAddresses;  // of the peer being connected: the proxy or the host
    int FAddressIndex = 0;
    int FLookupId = -1;
    int FRedirects = 0;
    bool FReused = false;       // the connection was kept from an earlier request
    bool FBytesBeyondHead = false;
    bool FCompletionQueued = false;
    // One timer for both bounds, set for the nearer one (see timerEvent).
    using TClock = std::chrono::steady_clock;
    QBasicTimer FTimer;
    TClock::time_point FStartedAt;  // the request's start: OverallTimeoutMs
    TClock::time_point FActiveAt;   // the last network activity: InactivityTimeoutMs
    std::string FHead;  // the response head as it arrives; freed at the end

    int FStatusCode = 0;
    TFailure FFailure = TFailure::None;
    std::string FReasonPhrase;
    int32_t FContentLength = 0;
    std::string FLastModified;
    std::vector<std::pair<std::string, std::string>> FHeaders;

    // The body being read.
    TBodyEnd FBodyEnd = TBodyEnd::None;
    int64_t FBodyBytes = 0;
    TFraming FFraming = TFraming::Close;
    int64_t FBodyLeft = 0;         // of the Content-Length, or of the current chunk
    TChunkState FChunkState = TChunkState::SizeLine;
    std::string FChunkLine;        // a chunk-size or trailer line as it arrives
    bool FKeepAfterBody = false;   // the connection may carry another request after the body
    std::string FBeyondHead;       // bytes that came with the head's end: the body's first
};
