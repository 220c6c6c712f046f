#pragma once
// THttpCli: an asynchronous HTTP/1.x client, one object per request, which takes a request
// through its phases: resolving, connecting (over a proxy's CONNECT tunnel and TLS for
// https://), sending, the response head, following redirects, and the body. The framing of a
// body is HttpBody's, the kept connections and the completion queue HttpConnections'.
//
// However a request ends (answered, failed, aborted or refused before any network activity)
// OnRequestDone is called exactly once, later, through the thread's completion queue, never from
// inside the call that started it or from Abort(). Deleting the client at any time is safe, also
// from inside its OnRequestDone; a completion not yet delivered is then dropped.
//
// On the wire: "<method> <path> HTTP/1.0" (through a proxy the whole URL; HTTP/1.1 on a kept
// connection) with User-Agent, Host (the port only when not the scheme's default), Pragma:
// no-cache (NoCache with a proxy), Proxy-Authorization: Basic (never to the origin through a
// tunnel), the conditional headers and ExtraHeaders, and no others. Bytes of the URL that cannot
// stand in a request line are sent percent-encoded. A Location is followed with the same method,
// at most MaxRedirects times. Interim answers (1xx, but 101) are skipped; a 101 nobody asked for
// is a failed request.
//
// The results are those of the final answer. Failures end with status 404, the failure's text as
// reason phrase (the program's own English text, whatever translations are installed: "Connection
// refused (Error #111)" with Linux errno numbers, a TLS failure as #71, "Connection timed out
// (Error #110)" after InactivityTimeoutMs without activity or OverallTimeoutMs after the start)
// and Failure() saying what kind it was. A head cut off before its empty line is a failed
// request; a peer that closes without a byte gives status 0 and an empty reason phrase.
//
// Without a BodySink only the head is read (a GET closes its connection there). A GET with a
// BodySink hands the final answer's body to the sink in pieces as it arrives, the head's results
// set before the first piece; however the body ends (TBodyEnd) the answer stands, but a body whose
// framing contradicts itself makes it no answer (BadResponse). With KeepAlive,
// plain http:// without a proxy goes as HTTP/1.1 over a kept connection when one is idle; a kept
// connection that ends before its answer began, or whose answer does not begin with a status
// line, is asked again once over a new one.
#include "HttpBody.h"
#include "HttpFailure.h"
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

// Takes the body of a response, piece by piece.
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
    // AddressGuard bits (AddressClass.h): a host whose name gives an address of these kinds is
    // not connected to, after a redirect too; the request fails with ExcludedAddress and the
    // text ExcludedAddressText names the kind. Decided on every address the name gives, so that
    // a name with one public and one private address cannot slip through. Through a proxy the
    // client never learns the origin's address: the guard is the proxy's to keep then.
    unsigned AddressGuard = 0;
    bool KeepAlive = false;  // see above; HttpConnections keeps the connections
    std::function<void(THttpCli* sender)> OnRequestDone;
    THttpBodySink* BodySink = nullptr;  // not owned; must outlive the request (see above)
    int64_t MaxBodyBytes = 0;           // 0: no bound
    // Conditional requests: sent when not empty (to the origin, never in a CONNECT); a 304 then
    // means the server's version is the one those values came from.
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
    TFailureKind Failure() const { return FFailure; }
    // How the body reached the sink ended:
    //   Complete  its framed end (HttpBody) was read;
    //   Limit     MaxBodyBytes (when not 0) handed over and more was coming: the sink has the
    //             first MaxBodyBytes bytes;
    //   Stopped   the sink returned false;
    //   CutShort  the peer closed or reset before the end, or the chunked framing was broken;
    //   TimedOut  InactivityTimeoutMs or OverallTimeoutMs passed while it arrived.
    // A body read to its framed end on a kept connection leaves the connection for the next
    // request. A whole-body read with a bound is a TStringBodySink, MaxBodyBytes and a check that
    // BodyEnd() is Complete.
    enum class TBodyEnd { None, Complete, Limit, Stopped, CutShort, TimedOut };
    // How the body reached the sink ended; None when no body was read.
    TBodyEnd BodyEnd() const { return FBodyEnd; }
    int64_t BodyBytes() const { return FBodyBytes; }
    // The redirects followed, and the URL of the last request (the one the results are of).
    int Redirects() const { return FRedirects; }
    // Whether every redirect followed was a permanent one (301, 308); false when none was.
    bool PermanentRedirects() const { return FRedirects > 0 && FPermanentRedirects; }
    std::string FinalURL() const { return FTarget.Whole(); }

    // Name resolution. Unset (the default), host names are looked up by the system resolver
    // without blocking. Tests set it so that no name ever leaves the machine: it returns the
    // addresses of a host name, none when the name cannot be resolved. Literal IP addresses
    // are never passed to it.
    using TResolver = std::function<QList<QHostAddress>(const std::string& hostName)>;
    static TResolver Resolver;

    // The failure text of an address left alone: "Excluded address: private (10.1.2.3)"; and the
    // kind's name back from such a text ("private", "link-local", "loopback"; empty for another).
    static std::string ExcludedAddressText(const QHostAddress& address);
    static std::string ExcludedAddressReason(std::string_view failureText);

    // The size beyond which a response head (interim answers included) ends the request.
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

    bool ParseTarget(const std::string& url, TTarget& target, std::string& error) const;
    void StartRequest(bool mayReuse = true);
    bool KeepsConnections() const;
    std::string PlaceOf() const;
    bool RetryOnNewConnection(bool answerBegun = false);
    void OnLookedUp(const QList<QHostAddress>& addresses, bool resolveFailed);
    void ConnectToAddress();
    void ConnectFailed(const std::string& text, TFailureKind kind);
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
    bool HeadArrived(std::size_t end, THttpResponseHead head);
    bool BodyExpected(const THttpResponseHead& head) const;
    void BeginBody(const TBodyFrame& frame, std::string_view first);
    void BodyData(std::string_view bytes);
    bool Deliver(std::string_view bytes);
    void EndBody(TBodyEnd end);
    void Touch();
    void DropSocket();
    void OnClosedByPeer();
    void EndOfStream();
    void Fail(const std::string& text, TFailureKind kind);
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
    bool FPermanentRedirects = true;  // no redirect followed so far was a temporary one
    bool FReused = false;       // the connection was kept from an earlier request
    bool FCompletionQueued = false;
    // One timer for both bounds, set for the nearer one (see timerEvent).
    using TClock = std::chrono::steady_clock;
    QBasicTimer FTimer;
    TClock::time_point FStartedAt;  // the request's start: OverallTimeoutMs
    TClock::time_point FActiveAt;   // the last network activity: InactivityTimeoutMs
    std::string FHead;  // the response head as it arrives; freed at the end
    std::size_t FInterimBytes = 0;  // of the interim answers skipped before it

    int FStatusCode = 0;
    TFailureKind FFailure = TFailureKind::None;
    std::string FReasonPhrase;
    int32_t FContentLength = 0;
    std::string FLastModified;
    std::vector<std::pair<std::string, std::string>> FHeaders;

    // The body being read.
    TBodyEnd FBodyEnd = TBodyEnd::None;
    int64_t FBodyBytes = 0;
    TBodyFrame FFrame;
    int64_t FBodyLeft = 0;         // of the Content-Length
    TChunkedDecoder FChunks;
    bool FKeepAfterBody = false;   // the connection may carry another request after the body
};
