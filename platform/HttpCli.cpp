#include "HttpCli.h"

#include "AddressClass.h"
#include "AsciiText.h"
#include "Exception.h"
#include "HttpConnections.h"
#include "HttpResponse.h"
#include "NetworkErrorText.h"
#include "ResolveURL.h"
#include "TextCodec.h"
#include "UrlAuthority.h"

#include <QHostInfo>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTimer>
#include <QTimerEvent>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <chrono>

THttpCli::TResolver THttpCli::Resolver;

namespace {

const char* const TextInvalidHost = "DNS lookup: invalid host name.";
const char* const TextUnresolvable = "can't resolve hostname to IP address";
const char* const TextAborted = "Connection aborted on request";
const char* const TextTimedOut = "Connection timed out (Error #110)";
const char* const TextHeadCutOff = "Connection closed before the response head ended";
const char* const TextHeadTooLarge = "Response head larger than 64 KiB";
const char* const TextBadFraming = "Invalid response: its Content-Length is no number or given with different values";
const char* const TextUnaskedSwitch = "Invalid response: a switch of protocols nobody asked for";
const char* const TextBadScheme = "Unsupported URL: only http:// and https:// can be requested";
const char* const TextBadPort = "Invalid port number";
const char* const TextBadProxyPort = "Invalid proxy port number";

// 1..65535 from decimal digits only; 0 when the text is no port.
quint16 ParsePort(std::string_view text) {
    quint16 n = 0;
    if (text.size() > 5 || !ParseDecimal(text, n)) return 0;
    return n;
}

// A host name goes into the Host header and the proxy's request line as it is, so it must
// not carry anything that could break a line or split a header.
bool IsValidHostName(const std::string& host) {
    if (host.empty()) return false;
    for (unsigned char c : host)
        if (c <= 0x20 || c == 0x7f || c == '/' || c == '\\' || c == '@' || c == '[' || c == ']')
            return false;
    return true;
}

// An international host name in its ASCII form (xn--…), the form DNS, Host headers, proxies and
// certificates use. The URL's bytes are UTF-8 when they are valid UTF-8 and the system code page
// (CP932) otherwise, as every text of a source is read. An ASCII name stays as it is. False when
// the name has no ASCII form.
bool AsciiHostName(std::string& host) {
    bool ascii = true;
    for (unsigned char c : host)
        if (c >= 0x80) ascii = false;
    if (ascii) return true;
    const QByteArray ace = QUrl::toAce(DecodeForDisplay(host), QUrl::AceTransitionalProcessing);
    if (ace.isEmpty()) return false;
    host = ace.toStdString();
    return true;
}

// The request target must be one line of visible ASCII; other bytes of a link (blanks,
// control characters, Shift_JIS) are sent percent-encoded, the form a server decodes back.
void AppendPathByte(std::string& out, unsigned char c) {
    if (c > 0x20 && c < 0x7f) {
        out += static_cast<char>(c);
    } else {
        static const char hex[] = "0123456789ABCDEF";
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
}

std::string SocketFailureText(int error) {
    return TTcpStream::ErrorText(error) + " (Error #" + std::to_string(error) + ")";
}

TFailureKind FailureOfErrno(int error) {
    switch (error) {
    case ECONNREFUSED: return TFailureKind::Refused;
    case ETIMEDOUT: return TFailureKind::Timeout;
    case ECONNRESET:
    case EPIPE: return TFailureKind::CutShort;
    default: return TFailureKind::Network;
    }
}

// Whether the bytes so far can be the beginning of a status line.
bool MayBeginStatusLine(std::string_view bytes) {
    for (const std::string_view line : {std::string_view("HTTP/1.0 "), std::string_view("HTTP/1.1 ")}) {
        const std::size_t n = std::min(bytes.size(), line.size());
        if (bytes.substr(0, n) == line.substr(0, n)) return true;
    }
    return false;
}

}  // namespace

void THttpCli::CloseIdleConnections() {
    if (TIdleConnections* pool = TIdleConnections::OfThisThreadIfAny()) pool->CloseAll();
}

std::size_t THttpCli::IdleConnections() {
    const TIdleConnections* pool = TIdleConnections::OfThisThreadIfAny();
    return pool ? pool->Count() : 0;
}

std::string THttpCli::TTarget::Whole() const {
    return (Tls ? "https://" : "http://") + Authority + PathAndQuery;
}

THttpCli::THttpCli(QObject* owner) : QObject(owner) {}

THttpCli::~THttpCli() {
    if (FLookupId != -1) QHostInfo::abortHostLookup(FLookupId);
    if (FSocket) {
        FSocket->disconnect(this);
        FSocket->abort();
        delete FSocket;
        FSocket = nullptr;
    }
    if (FCompletionQueued) TCompletionQueue::OfThisThread().Withdraw(this);
}

int THttpCli::StatusCode() const { return FStatusCode; }
const std::string& THttpCli::ReasonPhrase() const { return FReasonPhrase; }
int32_t THttpCli::ContentLength() const { return FContentLength; }
const std::string& THttpCli::LastModified() const { return FLastModified; }

std::string THttpCli::Header(std::string_view name) const {
    const std::string* value = FindHttpHeader(FHeaders, name);
    return value ? *value : std::string();
}

bool THttpCli::ParseTarget(const std::string& url, TTarget& target, std::string& error) const {
    if (StartsWithNoCase(url, "http://")) {
        target.Tls = false;
    } else if (StartsWithNoCase(url, "https://")) {
        target.Tls = true;
    } else {
        error = TextBadScheme;
        return false;
    }
    // User info is not sent.
    const TUrlAuthority parts = SplitUrlAuthority(url);
    const std::size_t authEnd = parts.End;

    const quint16 defaultPort = target.Tls ? 443 : 80;
    std::string host(parts.Host);
    const std::string_view portText = parts.Port;
    const bool v6 = parts.Bracketed;
    if (!parts.WellFormed) {
        error = TextInvalidHost;
        return false;
    }
    if (v6) {
        QHostAddress literal;
        if (!literal.setAddress(QString::fromStdString(host)) ||
            literal.protocol() != QAbstractSocket::IPv6Protocol) {
            error = TextInvalidHost;
            return false;
        }
    } else if (!IsValidHostName(host) || !AsciiHostName(host) || !IsValidHostName(host)) {
        error = TextInvalidHost;
        return false;
    }
    quint16 port = defaultPort;
    if (!portText.empty()) {
        port = ParsePort(portText);
        if (port == 0) {
            error = TextBadPort;
            return false;
        }
    }
    target.Host = host;
    target.Port = port;
    target.Authority.clear();
    if (v6) target.Authority += '[';
    target.Authority += host;
    if (v6) target.Authority += ']';
    // Host names what the server was asked for; a port other than the scheme's default belongs
    // to it (servers and proxies route virtual hosts by it).
    if (port != defaultPort) {
        target.Authority += ':';
        target.Authority += std::to_string(port);
    }

    std::size_t pathEnd = url.find('#', authEnd);
    if (pathEnd == std::string::npos) pathEnd = url.size();
    target.PathAndQuery.clear();
    // A backslash in the path is a slash, as browsers read http and https URLs (it has ended
    // the host part already).
    if (authEnd == pathEnd || (url[authEnd] != '/' && url[authEnd] != '\\')) target.PathAndQuery += '/';
    const std::size_t queryStart = std::min(url.find('?', authEnd), pathEnd);
    for (std::size_t i = authEnd; i < pathEnd; ++i) {
        const char c = i < queryStart && url[i] == '\\' ? '/' : url[i];
        AppendPathByte(target.PathAndQuery, static_cast<unsigned char>(c));
    }
    return true;
}

void THttpCli::HeadAsync() {
    if ((FPhase != TPhase::Idle && FPhase != TPhase::Done) || FCompletionQueued)
        throw Exception("THttpCli: a request is already in progress");
    Method = TMethod::Head;
    RequestAsync();
}

void THttpCli::RequestAsync() {
    if ((FPhase != TPhase::Idle && FPhase != TPhase::Done) || FCompletionQueued)
        throw Exception("THttpCli: a request is already in progress");
    FStatusCode = 0;
    FFailure = TFailureKind::None;
    FReasonPhrase.clear();
    FContentLength = 0;
    FLastModified.clear();
    FHeaders.clear();
    FRedirects = 0;
    FPermanentRedirects = true;
    FBodyEnd = TBodyEnd::None;
    FBodyBytes = 0;
    // Not restarted by a redirect: the overall bound is for the whole request.
    FStartedAt = FActiveAt = TClock::now();
    FTimer.start(std::min(InactivityTimeoutMs, OverallTimeoutMs), this);

    std::string error;
    if (!ParseTarget(URL, FTarget, error)) {
        Fail(error, TFailureKind::InvalidURL);
        return;
    }
    StartRequest();
}

void THttpCli::Abort() {
    if (FPhase == TPhase::Idle || FPhase == TPhase::Done) return;
    Fail(TextAborted, TFailureKind::Aborted);
}

bool THttpCli::KeepsConnections() const { return KeepAlive && Proxy.empty() && !FTarget.Tls; }

// Where a kept connection leads: host names compared without letter case.
std::string THttpCli::PlaceOf() const {
    return AsciiLowerCased(FTarget.Host) + ' ' + std::to_string(FTarget.Port);
}

void THttpCli::StartRequest(bool mayReuse) {
    FPhase = TPhase::Resolving;
    FHead.clear();
    FInterimBytes = 0;
    FReused = false;
    if (mayReuse && KeepsConnections()) {
        if (std::unique_ptr<TTcpStream> kept = TIdleConnections::OfThisThread().Take(PlaceOf(), *this)) {
            FStream = std::move(kept);
            FReused = true;
            Touch();
            SendHead();
            return;
        }
    }
    std::string host = FTarget.Host;
    if (!Proxy.empty()) {
        host = Proxy;
        if (!IsValidHostName(host)) {
            Fail(TextInvalidHost, TFailureKind::InvalidURL);
            return;
        }
    }
    QHostAddress literal;
    if (literal.setAddress(QString::fromStdString(host))) {
        OnLookedUp({literal}, false);
    } else if (Resolver) {
        OnLookedUp(Resolver(host), false);
    } else {
        FLookupId = QHostInfo::lookupHost(QString::fromUtf8(host.data(), qsizetype(host.size())),
                                          this, [this](const QHostInfo& info) {
                                              FLookupId = -1;
                                              if (FPhase != TPhase::Resolving) return;
                                              OnLookedUp(info.addresses(),
                                                         info.error() != QHostInfo::NoError);
                                          });
    }
}

void THttpCli::OnLookedUp(const QList<QHostAddress>& addresses, bool resolveFailed) {
    if (resolveFailed || addresses.isEmpty()) {
        Fail(TextUnresolvable, TFailureKind::Unresolved);
        return;
    }
    if (AddressGuard != 0 && Proxy.empty())
        for (const QHostAddress& address : addresses)
            if (AddressGuarded(address, AddressGuard)) {
                Fail(ExcludedAddressText(address), TFailureKind::ExcludedAddress);
                return;
            }
    FAddresses = addresses;
    FAddressIndex = 0;
    ConnectToAddress();
}

void THttpCli::ConnectToAddress() {
    quint16 port = FTarget.Port;
    if (!Proxy.empty()) {
        port = ParsePort(ProxyPort);
        if (port == 0) {
            Fail(TextBadProxyPort, TFailureKind::InvalidURL);
            return;
        }
    }
    Touch();
    FPhase = TPhase::Connecting;
    const QHostAddress& address = FAddresses[FAddressIndex];
    if (!FTarget.Tls) {
        TTcpStream::TListener& listener = *this;
        FStream = std::make_unique<TTcpStream>(listener);
        const int error = FStream->Connect(address, port);
        if (error != 0) ConnectFailed(SocketFailureText(error), FailureOfErrno(error));
        return;
    }
    FSocket = new QSslSocket(this);
    // We talk to exactly the peer we were given: no proxy from the environment.
    FSocket->setProxy(QNetworkProxy::NoProxy);
    connect(FSocket, &QAbstractSocket::connected, this, &THttpCli::OnConnected);
    connect(FSocket, &QIODevice::readyRead, this, &THttpCli::OnReadyRead);
    connect(FSocket, &QIODevice::bytesWritten, this, &THttpCli::Touch);
    connect(FSocket, &QAbstractSocket::errorOccurred, this, &THttpCli::OnSocketError);
    connect(FSocket, &QSslSocket::encrypted, this, &THttpCli::OnEncrypted);
    if (Proxy.empty()) {
        FSocket->connectToHostEncrypted(address.toString(), port,
                                        QString::fromUtf8(FTarget.Host.data(), qsizetype(FTarget.Host.size())));
        return;
    }
    FSocket->connectToHost(address, port);  // to the proxy: CONNECT first, then TLS
}

// The next address of the name, if any; else the request fails with the text.
void THttpCli::ConnectFailed(const std::string& text, TFailureKind kind) {
    if (FAddressIndex + 1 < FAddresses.size()) {
        ++FAddressIndex;
        DropSocket();
        ConnectToAddress();
        return;
    }
    Fail(text, kind);
}

void THttpCli::StreamConnected() { OnConnected(); }

void THttpCli::StreamFailed(int error) {
    if (FPhase == TPhase::Body && error != EPIPE && error != ECONNRESET) {
        EndBody(TBodyEnd::CutShort);
    } else if (FPhase == TPhase::Connecting) {
        ConnectFailed(SocketFailureText(error), FailureOfErrno(error));
    } else if (error == EPIPE || error == ECONNRESET) {
        OnClosedByPeer();  // an answer may still be there to read
    } else if (!RetryOnNewConnection()) {
        Fail(SocketFailureText(error), FailureOfErrno(error));
    }
}

void THttpCli::StreamReadable() { OnReadyRead(); }

void THttpCli::OnConnected() {
    Touch();
    if (FTarget.Tls) {
        if (!Proxy.empty()) {
            FPhase = TPhase::Tunnelling;
            SendConnect();
        } else {
            FPhase = TPhase::Handshake;  // the request goes out once encrypted
        }
        return;
    }
    SendHead();
}

void THttpCli::OnEncrypted() {
    Touch();
    SendHead();
}

void THttpCli::SendConnect() {
    std::string hostPort = (FTarget.Authority.size() && FTarget.Authority[0] == '['
                                ? "[" + FTarget.Host + "]"
                                : FTarget.Host) +
                           ":" + std::to_string(FTarget.Port);
    std::string request = "CONNECT " + hostPort + " HTTP/1.0\r\n";
    request += "User-Agent: " + Agent + "\r\n";
    request += "Host: " + hostPort + "\r\n";
    if (!ProxyUsername.empty()) {
        QByteArray credentials = QByteArray::fromStdString(ProxyUsername + ":" + ProxyPassword);
        request += "Proxy-Authorization: Basic " + credentials.toBase64().toStdString() + "\r\n";
    }
    // The extra headers are for the origin (an Authorization among them): the proxy never sees them.
    request += "\r\n";
    SendBytes(request);
}

void THttpCli::SendBytes(const std::string& bytes) {
    if (!FStream) {
        FSocket->write(bytes.data(), qint64(bytes.size()));
        return;
    }
    const int error = FStream->Write(bytes);
    if (error != 0) {
        StreamFailed(error);
        return;
    }
    Touch();
}

void THttpCli::SendHead() {
    FPhase = TPhase::Requesting;
    FHead.clear();
    FInterimBytes = 0;
    const bool viaProxy = !Proxy.empty();
    // Through a tunnel the origin server gets the request, so it gets the path, and the
    // proxy's credentials stay with the proxy (they went with CONNECT).
    const bool proxyRequest = viaProxy && !FTarget.Tls;
    // HTTP/1.1 keeps the connection open unless asked not to; a GET is not read to the end of
    // its body, so its connection cannot carry another request.
    const bool keepAlive = KeepsConnections();
    std::string request = Method == TMethod::Get ? "GET " : "HEAD ";
    request += proxyRequest ? FTarget.Whole() : FTarget.PathAndQuery;
    request += keepAlive ? " HTTP/1.1\r\n" : " HTTP/1.0\r\n";
    request += "User-Agent: " + Agent + "\r\n";
    request += "Host: " + FTarget.Authority + "\r\n";
    if (keepAlive && Method == TMethod::Get && !BodySink) request += "Connection: close\r\n";
    if (viaProxy && NoCache) request += "Pragma: no-cache\r\n";
    if (proxyRequest && !ProxyUsername.empty()) {
        QByteArray credentials = QByteArray::fromStdString(ProxyUsername + ":" + ProxyPassword);
        request += "Proxy-Authorization: Basic " + credentials.toBase64().toStdString() + "\r\n";
    }
    // Values from a server's answer: whatever would break the line is not sent.
    const auto clean = [](const std::string& v) {
        return std::none_of(v.begin(), v.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    };
    if (!IfNoneMatch.empty() && clean(IfNoneMatch)) request += "If-None-Match: " + IfNoneMatch + "\r\n";
    if (!IfModifiedSince.empty() && clean(IfModifiedSince))
        request += "If-Modified-Since: " + IfModifiedSince + "\r\n";
    for (const std::string& line : ExtraHeaders) request += line + "\r\n";
    request += "\r\n";
    SendBytes(request);
}

void THttpCli::OnReadyRead() {
    char buffer[16384];
    if (FStream) {
        Touch();
        for (;;) {
            int error = 0;
            const ssize_t n = FStream->Read(buffer, sizeof buffer, error);
            if (n > 0) {
                if (TakeBytes(buffer, std::size_t(n))) return;
            } else if (n == 0 || error == ECONNRESET) {
                EndOfStream();  // the socket layer's close and reset read alike to us
                return;
            } else if (error == EAGAIN) {
                return;
            } else if (FPhase == TPhase::Body) {
                EndBody(TBodyEnd::CutShort);
                return;
            } else {
                if (!RetryOnNewConnection()) Fail(SocketFailureText(error), FailureOfErrno(error));
                return;
            }
        }
    }
    if (!FSocket) return;
    Touch();
    while (FSocket->bytesAvailable() > 0) {
        qint64 n = FSocket->read(buffer, sizeof buffer);
        if (n <= 0) break;
        if (TakeBytes(buffer, std::size_t(n))) return;
    }
}

// Bytes of the answer; true once nothing more is to be read from the socket they came from
// (the head is complete and no body is read, the body has ended, the request has failed or goes
// again over a new connection), when that socket may be gone.
bool THttpCli::TakeBytes(const char* bytes, std::size_t size) {
    if (FPhase == TPhase::Body) {
        BodyData(std::string_view(bytes, size));
        return FPhase != TPhase::Body;
    }
    if (FPhase != TPhase::Requesting && FPhase != TPhase::Tunnelling) return false;  // nothing is expected before our request
    std::size_t scanFrom = FHead.size() >= 3 ? FHead.size() - 3 : 0;
    FHead.append(bytes, size);
    for (;;) {
        // On a kept connection, bytes that cannot begin a status line are what an earlier answer
        // did not account for (a body after a HEAD answer, the last chunk of one): no answer of
        // ours, and no telling where ours begins.
        if (FReused && FPhase == TPhase::Requesting && !MayBeginStatusLine(FHead)) return RetryOnNewConnection(true);
        const std::size_t end = FindHttpHeadEnd(FHead, scanFrom);
        if (end == std::string::npos) {
            if (FInterimBytes + FHead.size() > MaxHeadBytes) {
                Fail(TextHeadTooLarge, TFailureKind::HeadTooLarge);
                return true;
            }
            return false;
        }
        // An interim answer (103 Early Hints, an unasked 100 Continue) comes before the final
        // one and has no body: it is skipped. A 101 is no interim answer but a switch.
        THttpResponseHead head = ParseHttpResponseHead(std::string_view(FHead).substr(0, end));
        if (!head.HasStatusLine || head.StatusCode < 100 || head.StatusCode > 199 || head.StatusCode == 101)
            return HeadArrived(end, std::move(head));
        FInterimBytes += end;
        if (FInterimBytes > MaxHeadBytes) {
            Fail(TextHeadTooLarge, TFailureKind::HeadTooLarge);
            return true;
        }
        FHead.erase(0, end);
        scanFrom = 0;
    }
}

// The final head, FHead's first `end` bytes read into `head`; what follows came with it. Returns
// as TakeBytes.
bool THttpCli::HeadArrived(std::size_t end, THttpResponseHead head) {
    const bool bytesBeyondHead = FHead.size() > end;
    if (head.HasStatusLine && head.StatusCode == 101) {
        Fail(TextUnaskedSwitch, TFailureKind::BadResponse);
        return true;
    }
    if (FPhase == TPhase::Tunnelling && head.StatusCode == 200) {
        std::string().swap(FHead);
        FPhase = TPhase::Handshake;
        FSocket->setPeerVerifyName(QString::fromUtf8(FTarget.Host.data(), qsizetype(FTarget.Host.size())));
        FSocket->startClientEncryption();
        return true;
    }
    const bool requesting = FPhase == TPhase::Requesting;
    TTarget next;
    bool follow = false;
    if (requesting && !head.Location.empty() && FRedirects < MaxRedirects) {
        std::string ignored;
        // A Location we cannot follow (another scheme, a broken URL): this response stands.
        follow = ParseTarget(ResolveReference(FTarget.Whole(), head.Location), next, ignored);
    }
    const bool body = !follow && BodyExpected(head);
    const TBodyFrame frame = FrameOf(head, Method == TMethod::Head);
    if (body && frame.Framing == TBodyFraming::Invalid) {
        Fail(TextBadFraming, TFailureKind::BadResponse);
        return true;
    }
    // An HTTP/1.1 answer keeps its connection open unless it says "Connection: close"; it can
    // carry the next request once nothing more of this answer can be on its way.
    FKeepAfterBody = false;
    if (requesting && FStream && KeepsConnections() && head.Http11 && !head.ConnectionClose) {
        if (body) {
            FKeepAfterBody = frame.Framing == TBodyFraming::Length || frame.Framing == TBodyFraming::Chunked;
        } else if ((Method == TMethod::Head || (BodySink && !follow)) && !bytesBeyondHead) {
            TIdleConnections::OfThisThread().Put(PlaceOf(), std::move(FStream));
        }
    }
    FStatusCode = head.StatusCode;
    FReasonPhrase = std::move(head.ReasonPhrase);
    FContentLength = head.ContentLength;
    FLastModified = std::move(head.LastModified);
    FHeaders = std::move(head.Headers);
    if (follow) {
        std::string().swap(FHead);
        ++FRedirects;
        if (head.StatusCode != 301 && head.StatusCode != 308) FPermanentRedirects = false;
        DropSocket();
        FTarget = std::move(next);
        StartRequest();
        return true;
    }
    if (requesting && !head.Location.empty() && FRedirects >= MaxRedirects)
        FFailure = TFailureKind::TooManyRedirects;  // the last redirect stands as the answer
    if (body) {
        const std::string first = FHead.substr(end);
        std::string().swap(FHead);
        BeginBody(frame, first);
        return FPhase != TPhase::Body;
    }
    Finish();
    return true;
}

// A GET with a sink reads the body of a final answer that has one.
bool THttpCli::BodyExpected(const THttpResponseHead& head) const {
    return FPhase == TPhase::Requesting && BodySink && Method == TMethod::Get && head.HasStatusLine &&
           head.StatusCode >= 200 && head.StatusCode != 204 && head.StatusCode != 304;
}

void THttpCli::BeginBody(const TBodyFrame& frame, std::string_view first) {
    FPhase = TPhase::Body;
    FBodyEnd = TBodyEnd::None;
    FBodyBytes = 0;
    FFrame = frame;
    FBodyLeft = frame.Length;
    FChunks = TChunkedDecoder();
    if (FFrame.Framing == TBodyFraming::Close) FKeepAfterBody = false;
    if (FFrame.Framing == TBodyFraming::Length && FBodyLeft == 0) {
        if (!first.empty()) FKeepAfterBody = false;
        EndBody(TBodyEnd::Complete);
        return;
    }
    if (!first.empty()) BodyData(first);
}

// Bytes of the body as they came off the connection.
void THttpCli::BodyData(std::string_view bytes) {
    while (!bytes.empty() && FPhase == TPhase::Body) {
        switch (FFrame.Framing) {
        case TBodyFraming::Close:
            if (!Deliver(bytes)) return;
            bytes = {};
            break;
        case TBodyFraming::Length: {
            const std::size_t n = static_cast<std::size_t>(std::min<int64_t>(FBodyLeft, static_cast<int64_t>(bytes.size())));
            if (!Deliver(bytes.substr(0, n))) return;
            FBodyLeft -= static_cast<int64_t>(n);
            bytes.remove_prefix(n);
            if (FBodyLeft == 0) {
                if (!bytes.empty()) FKeepAfterBody = false;  // more than the length said: no telling what it is
                EndBody(TBodyEnd::Complete);
                return;
            }
            break;
        }
        case TBodyFraming::Chunked: {
            std::string_view piece;
            const TChunkedDecoder::TStep step = FChunks.Take(bytes, piece);
            if (!Deliver(piece)) return;
            if (step == TChunkedDecoder::TStep::Broken) {
                EndBody(TBodyEnd::CutShort);
                return;
            }
            if (step == TChunkedDecoder::TStep::End) {
                if (!bytes.empty()) FKeepAfterBody = false;
                EndBody(TBodyEnd::Complete);
                return;
            }
            break;
        }
        case TBodyFraming::None:
        case TBodyFraming::Invalid: EndBody(TBodyEnd::CutShort); return;
        }
    }
}

// Hands bytes to the sink within MaxBodyBytes. False once the body has ended.
bool THttpCli::Deliver(std::string_view bytes) {
    if (bytes.empty()) return true;
    std::size_t n = bytes.size();
    const bool over = MaxBodyBytes > 0 && static_cast<int64_t>(n) > MaxBodyBytes - FBodyBytes;
    if (over) n = static_cast<std::size_t>(MaxBodyBytes - FBodyBytes);
    if (n > 0) {
        FBodyBytes += static_cast<int64_t>(n);
        if (!BodySink->BodyPiece(bytes.substr(0, n))) {
            EndBody(TBodyEnd::Stopped);
            return false;
        }
        // The sink may have called Abort().
        if (FPhase != TPhase::Body) return false;
    }
    if (over) {
        EndBody(TBodyEnd::Limit);
        return false;
    }
    return true;
}

void THttpCli::EndBody(TBodyEnd end) {
    if (FPhase != TPhase::Body) return;
    FBodyEnd = end;
    if (end == TBodyEnd::Complete && FKeepAfterBody && FStream)
        TIdleConnections::OfThisThread().Put(PlaceOf(), std::move(FStream));
    FKeepAfterBody = false;
    FChunks = TChunkedDecoder();
    Finish();
}

// A kept connection that ends or fails before the first byte of the answer was most likely
// closed by the server while it was idle; one whose answer begins with bytes of no answer
// (answerBegun) carried what an earlier answer left. Either way the request goes once more, over
// a new connection.
bool THttpCli::RetryOnNewConnection(bool answerBegun) {
    if (!FReused || FPhase != TPhase::Requesting || (!answerBegun && (!FHead.empty() || FInterimBytes > 0))) return false;
    DropSocket();
    StartRequest(false);
    return true;
}

void THttpCli::OnSocketError() {
    if (!FSocket || FPhase == TPhase::Done) return;
    const QAbstractSocket::SocketError error = FSocket->error();
    if (error == QAbstractSocket::RemoteHostClosedError &&
        (FPhase == TPhase::Requesting || FPhase == TPhase::Tunnelling || FPhase == TPhase::Body)) {
        OnClosedByPeer();
        return;
    }
    if (FPhase == TPhase::Body) {
        EndBody(TBodyEnd::CutShort);
        return;
    }
    // The socket's own text would follow the translations installed in the application; a
    // failure text goes into result files, which read the same on every desktop.
    const int number = ErrnoOfSocketError(error);
    const bool tls = number == EPROTO || FPhase == TPhase::Handshake;
    const std::string text = (tls ? TlsFailureText(*FSocket) : TTcpStream::ErrorText(number)) + " (Error #" +
                             std::to_string(number) + ")";
    TFailureKind kind = FailureOfErrno(number);
    if (tls) kind = TFailureKind::TLS;
    if (error == QAbstractSocket::SocketTimeoutError) kind = TFailureKind::Timeout;
    if (FPhase == TPhase::Connecting) {
        ConnectFailed(text, kind);
        return;
    }
    Fail(text, kind);
}

// The peer closed (or reset: the socket layer reports both alike) while we waited for the
// head. The bytes still buffered may complete it. A head cut off before its empty line is
// no answer: "HTTP/1.0 200 OK" and a reset is a failure, not an OK. A peer that sent nothing
// at all gives status 0, no status line.
void THttpCli::OnClosedByPeer() {
    OnReadyRead();
    EndOfStream();
}

void THttpCli::EndOfStream() {
    if (FPhase == TPhase::Body) {
        // The end of the connection is the end of a body that gave no other.
        EndBody(FFrame.Framing == TBodyFraming::Close ? TBodyEnd::Complete : TBodyEnd::CutShort);
        return;
    }
    if (FPhase != TPhase::Requesting && FPhase != TPhase::Tunnelling) return;  // head complete
    if (!FHead.empty() || FInterimBytes > 0) {
        Fail(TextHeadCutOff, TFailureKind::CutShort);
        return;
    }
    if (RetryOnNewConnection()) return;
    // Closed without a byte: status 0, no status line, and no answer.
    FFailure = TFailureKind::CutShort;
    HeadArrived(0, THttpResponseHead());
}

void THttpCli::timerEvent(QTimerEvent* event) {
    if (event->timerId() != FTimer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // Activity since the timer was set moves the inactivity bound: wait for whichever bound is
    // nearer now (a timer may also come a little early).
    const auto now = TClock::now();
    const auto left = std::min(FActiveAt + std::chrono::milliseconds(InactivityTimeoutMs),
                               FStartedAt + std::chrono::milliseconds(OverallTimeoutMs)) - now;
    if (left > TClock::duration::zero()) {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        FTimer.start(static_cast<int>(std::min<int64_t>(ms, INT32_MAX)), this);
        return;
    }
    FTimer.stop();
    if (FPhase == TPhase::Body) {
        EndBody(TBodyEnd::TimedOut);  // the answer came; only its body is unfinished
        return;
    }
    if (FPhase != TPhase::Idle && FPhase != TPhase::Done) Fail(TextTimedOut, TFailureKind::Timeout);
}

// Activity only notes the time: the one timer of the request looks at it when it fires, so a
// busy connection does not set its timer anew for every read and write.
void THttpCli::Touch() {
    if (FPhase != TPhase::Done) FActiveAt = TClock::now();
}

void THttpCli::DropSocket() {
    FStream.reset();  // may be inside its call to us: it notices
    if (!FSocket) return;
    FSocket->disconnect(this);
    FSocket->abort();
    // We may be inside one of its signals: it goes when control is back in the event loop.
    FSocket->deleteLater();
    FSocket = nullptr;
}

namespace {
const char* const ExcludedPrefix = "Excluded address: ";
}

std::string THttpCli::ExcludedAddressText(const QHostAddress& address) {
    return std::string(ExcludedPrefix) + AddressClassName(ClassOfAddress(address)) + " (" +
           address.toString().toStdString() + ")";
}

std::string THttpCli::ExcludedAddressReason(std::string_view text) {
    const std::string_view prefix = ExcludedPrefix;
    if (text.substr(0, prefix.size()) != prefix) return {};
    text.remove_prefix(prefix.size());
    return std::string(text.substr(0, text.find(' ')));
}

void THttpCli::Fail(const std::string& text, TFailureKind kind) {
    FStatusCode = 404;
    FFailure = kind;
    FReasonPhrase = text;
    FContentLength = 0;
    FLastModified.clear();
    FHeaders.clear();
    Finish();
}

void THttpCli::Finish() {
    FPhase = TPhase::Done;
    FTimer.stop();
    if (FLookupId != -1) {
        QHostInfo::abortHostLookup(FLookupId);
        FLookupId = -1;
    }
    DropSocket();
    std::string().swap(FHead);
    FAddresses.clear();
    FCompletionQueued = true;
    TCompletionQueue::OfThisThread().Add(this);
}

void THttpCli::DeliverCompletion() {
    FCompletionQueued = false;
    // The handler usually deletes this client: call a copy, not the member being destroyed.
    auto handler = OnRequestDone;
    if (handler) handler(this);
}
