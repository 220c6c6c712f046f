#include "HttpCli.h"

#include "AsciiText.h"
#include "Exception.h"
#include "HttpResponse.h"
#include "TextCodec.h"
#include "UrlAuthority.h"

#include <QAbstractEventDispatcher>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTimer>
#include <QTimerEvent>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <deque>
#include <list>
#include <unordered_map>

THttpCli::TResolver THttpCli::Resolver;

namespace {

const char* const TextInvalidHost = "DNS lookup: invalid host name.";
const char* const TextUnresolvable = "can't resolve hostname to IP address";
const char* const TextAborted = "Connection aborted on request";
const char* const TextTimedOut = "Connection timed out (Error #110)";
const char* const TextHeadCutOff = "Connection closed before the response head ended";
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

// RFC 3986 5.2.4, on the path part only.
std::string RemoveDotSegments(const std::string& path) {
    std::string out;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t next = path.find('/', i + 1);
        if (next == std::string::npos) next = path.size();
        std::string seg = path.substr(i, next - i);  // starts with '/'
        if (seg == "/.") {
            if (next == path.size()) out += '/';
        } else if (seg == "/..") {
            std::size_t cut = out.rfind('/');
            out.erase(cut == std::string::npos ? 0 : cut);
            if (next == path.size()) out += '/';
        } else {
            out += seg;
        }
        i = next;
    }
    return out.empty() ? "/" : out;
}

// Does the reference begin with a scheme ("x:" with the letters a scheme may have)?
bool HasScheme(const std::string& ref) {
    std::size_t colon = ref.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    char first = AsciiLower(ref[0]);
    if (first < 'a' || first > 'z') return false;
    for (std::size_t i = 1; i < colon; ++i) {
        char c = AsciiLower(ref[i]);
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
            return false;
    }
    return true;
}

// Linux errno numbers for the socket errors, so a failure reads the same as the socket
// layer's own report would; the text is the socket's own.
int ErrnoOf(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return ECONNREFUSED;          // 111
    case QAbstractSocket::RemoteHostClosedError: return ECONNRESET;             // 104
    case QAbstractSocket::HostNotFoundError: return EHOSTUNREACH;               // 113
    case QAbstractSocket::SocketAccessError: return EACCES;                     // 13
    case QAbstractSocket::SocketResourceError: return EMFILE;                   // 24
    case QAbstractSocket::SocketTimeoutError: return ETIMEDOUT;                 // 110
    case QAbstractSocket::NetworkError: return ENETUNREACH;                     // 101
    case QAbstractSocket::AddressInUseError: return EADDRINUSE;                 // 98
    case QAbstractSocket::SocketAddressNotAvailableError: return EADDRNOTAVAIL; // 99
    case QAbstractSocket::UnsupportedSocketOperationError: return EAFNOSUPPORT; // 97
    case QAbstractSocket::TemporaryError: return EAGAIN;                        // 11
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: return EPROTO;               // 71
    default: return EIO;                                                        // 5
    }
}

std::string SocketFailureText(int error) {
    return TTcpStream::ErrorText(error) + " (Error #" + std::to_string(error) + ")";
}

THttpCli::TFailure FailureOfErrno(int error) {
    switch (error) {
    case ECONNREFUSED: return THttpCli::TFailure::Refused;
    case ETIMEDOUT: return THttpCli::TFailure::Timeout;
    case ECONNRESET:
    case EPIPE: return THttpCli::TFailure::CutShort;
    default: return THttpCli::TFailure::Network;
    }
}

}  // namespace

// The completions of one thread's clients, in the order the requests ended. One queued call
// delivers all that are waiting: a busy run ends many requests per pass of the event loop, and
// with the GLib dispatcher every queued call is a write to wake the loop.
class TCompletionQueue {
public:
    static TCompletionQueue& OfThisThread() {
        static thread_local TCompletionQueue queue;
        return queue;
    }
    void Add(THttpCli* client) {
        FWaiting.push_back(client);
        Post();
    }
    // A client deleted before its completion was delivered.
    void Withdraw(THttpCli* client) {
        for (THttpCli*& c : FWaiting)
            if (c == client) c = nullptr;
    }

private:
    void Post() {
        if (FPosted) return;
        FPosted = true;
        QMetaObject::invokeMethod(QAbstractEventDispatcher::instance(), [] { OfThisThread().Deliver(); },
                                  Qt::QueuedConnection);
    }
    // Each client leaves the queue before its handler runs, so a handler may delete clients and
    // start requests (whose completions wait for the next call). While others wait, a call for
    // them is queued first, so a handler that runs a nested event loop does not hold them back.
    void Deliver() {
        FPosted = false;
        for (std::size_t n = FWaiting.size(); n > 0 && !FWaiting.empty(); --n) {
            THttpCli* client = FWaiting.front();
            FWaiting.pop_front();
            if (!client) continue;
            if (!FWaiting.empty()) Post();
            client->DeliverCompletion();
        }
    }

    std::deque<THttpCli*> FWaiting;
    bool FPosted = false;
};

// The idle keep-alive connections of one thread, by the place they lead to, for the next
// request to the same place. At most MaxIdle wait at once (the one idle longest goes first),
// none longer than IdleTimeoutMs; one on which anything arrives while it waits (the server
// closing it, stray bytes) is closed at once. Taking one looks at it first: the server's close
// may have arrived before its event was delivered. The newest of a place is taken first, so
// the connections a burst needed and a calm spell does not go idle until they time out.
class TIdleConnections {
public:
    static constexpr std::size_t MaxIdle = 128;
    static constexpr int IdleTimeoutMs = 15000;

    static TIdleConnections& OfThisThread() {
        if (!FCurrent) FCurrent = new TIdleConnections();
        return *FCurrent;
    }
    static TIdleConnections* OfThisThreadIfAny() { return FCurrent; }

    // An open connection to the place, now reporting to the listener; null when none waits.
    std::unique_ptr<TTcpStream> Take(const std::string& place, TTcpStream::TListener& listener) {
        const auto it = FByPlace.find(place);
        if (it == FByPlace.end()) return nullptr;
        std::vector<TEntry*>& entries = it->second;
        while (!entries.empty()) {
            TEntry* entry = entries.back();
            entries.pop_back();
            std::unique_ptr<TTcpStream> stream = std::move(entry->Stream);
            FEntries.erase(entry->Self);
            if (stream->Quiet()) {
                stream->SetListener(listener);
                return stream;
            }
        }
        return nullptr;
    }

    void Put(const std::string& place, std::unique_ptr<TTcpStream> stream) {
        if (FEntries.size() >= MaxIdle) Drop(&FEntries.front());
        TEntry& entry = FEntries.emplace_back();
        entry.Pool = this;
        entry.Place = place;
        entry.Since = TClock::now();
        entry.Self = std::prev(FEntries.end());
        entry.Stream = std::move(stream);
        entry.Stream->SetListener(entry);
        FByPlace[place].push_back(&entry);
        if (!FTimer) {
            FTimer = new QTimer();
            FTimer->setSingleShot(true);
            QObject::connect(FTimer, &QTimer::timeout, [this] { Expire(); });
        }
        if (!FTimer->isActive()) FTimer->start(IdleTimeoutMs);
    }

    void CloseAll() {
        FByPlace.clear();
        FEntries.clear();
        if (FTimer) FTimer->stop();
    }

    std::size_t Count() const { return FEntries.size(); }

private:
    using TClock = std::chrono::steady_clock;
    struct TEntry final : TTcpStream::TListener {
        TIdleConnections* Pool = nullptr;
        std::string Place;
        std::unique_ptr<TTcpStream> Stream;
        TClock::time_point Since;
        std::list<TEntry>::iterator Self;
        // Nothing is asked on an idle connection: whatever comes is its end.
        void StreamConnected() override {}
        void StreamFailed(int) override { Pool->Drop(this); }
        void StreamReadable() override { Pool->Drop(this); }
    };

    // May run inside a call of the entry's own stream: the stream notices its end.
    void Drop(TEntry* entry) {
        const auto it = FByPlace.find(entry->Place);
        if (it != FByPlace.end()) {
            std::vector<TEntry*>& entries = it->second;
            entries.erase(std::find(entries.begin(), entries.end(), entry));
            if (entries.empty()) FByPlace.erase(it);
        }
        FEntries.erase(entry->Self);
    }

    void Expire() {
        const auto now = TClock::now();
        const auto timeout = std::chrono::milliseconds(IdleTimeoutMs);
        while (!FEntries.empty() && now - FEntries.front().Since >= timeout) Drop(&FEntries.front());
        if (FEntries.empty()) return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(FEntries.front().Since + timeout - now);
        FTimer->start(static_cast<int>(std::max<int64_t>(1, left.count())));
    }

    static thread_local TIdleConnections* FCurrent;
    std::list<TEntry> FEntries;  // the one idle longest first
    std::unordered_map<std::string, std::vector<TEntry*>> FByPlace;
    QTimer* FTimer = nullptr;
};

thread_local TIdleConnections* TIdleConnections::FCurrent = nullptr;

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
    FFailure = TFailure::None;
    FReasonPhrase.clear();
    FContentLength = 0;
    FLastModified.clear();
    FHeaders.clear();
    FRedirects = 0;
    FBodyEnd = TBodyEnd::None;
    FBodyBytes = 0;
    // Not restarted by a redirect: the overall bound is for the whole request.
    FStartedAt = FActiveAt = TClock::now();
    FTimer.start(std::min(InactivityTimeoutMs, OverallTimeoutMs), this);

    std::string error;
    if (!ParseTarget(URL, FTarget, error)) {
        Fail(error, TFailure::InvalidUrl);
        return;
    }
    StartRequest();
}

void THttpCli::Abort() {
    if (FPhase == TPhase::Idle || FPhase == TPhase::Done) return;
    Fail(TextAborted, TFailure::Aborted);
}

bool THttpCli::KeepsConnections() const { return KeepAlive && Proxy.empty() && !FTarget.Tls; }

// Where a kept connection leads: host names compared without letter case.
std::string THttpCli::PlaceOf() const {
    return AsciiLowerCased(FTarget.Host) + ' ' + std::to_string(FTarget.Port);
}

void THttpCli::StartRequest(bool mayReuse) {
    FPhase = TPhase::Resolving;
    FHead.clear();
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
            Fail(TextInvalidHost, TFailure::InvalidUrl);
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
        Fail(TextUnresolvable, TFailure::Unresolved);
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
            Fail(TextBadProxyPort, TFailure::InvalidUrl);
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
void THttpCli::ConnectFailed(const std::string& text, TFailure kind) {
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
// (the head is complete and no body is read, the body has ended, the request has failed), when
// that socket may be gone.
bool THttpCli::TakeBytes(const char* bytes, std::size_t size) {
    if (FPhase == TPhase::Body) {
        BodyData(bytes, size);
        return FPhase != TPhase::Body;
    }
    if (FPhase != TPhase::Requesting && FPhase != TPhase::Tunnelling) return false;  // nothing is expected before our request
    const std::size_t scanFrom = FHead.size() >= 3 ? FHead.size() - 3 : 0;
    FHead.append(bytes, size);
    const std::size_t end = FindHttpHeadEnd(FHead, scanFrom);
    if (end != std::string::npos) {
        FBytesBeyondHead = FHead.size() > end;
        if (FPhase == TPhase::Requesting && BodySink && Method == TMethod::Get) FBeyondHead.assign(FHead, end);
        FHead.resize(end);
        HeadArrived();
        return FPhase != TPhase::Body;
    }
    if (FHead.size() > MaxHeadBytes) {
        Fail(TextTimedOut, TFailure::HeadTooLarge);
        return true;
    }
    return false;
}

void THttpCli::HeadArrived() {
    THttpResponseHead head = ParseHttpResponseHead(FHead);
    const bool following = FPhase == TPhase::Requesting && !head.Location.empty() && FRedirects < MaxRedirects;
    // A body to read: the connection is kept (or not) once it has been read.
    const bool body = !following && BodyExpected(head);
    FKeepAfterBody = false;
    if (FPhase == TPhase::Requesting && FStream && KeepsConnections() && head.StatusCode >= 200) {
        if (body) {
            const bool beyond = FBytesBeyondHead;
            FBytesBeyondHead = false;  // they are the body's
            FKeepAfterBody = ConnectionReusable(FHead, head);
            FBytesBeyondHead = beyond;
        } else if ((Method == TMethod::Head || (BodySink && !following)) && ConnectionReusable(FHead, head)) {
            TIdleConnections::OfThisThread().Put(PlaceOf(), std::move(FStream));
        }
    }
    FBytesBeyondHead = false;
    std::string().swap(FHead);
    if (FPhase == TPhase::Tunnelling && head.StatusCode == 200) {
        FPhase = TPhase::Handshake;
        FSocket->setPeerVerifyName(QString::fromUtf8(FTarget.Host.data(), qsizetype(FTarget.Host.size())));
        FSocket->startClientEncryption();
        return;
    }
    FStatusCode = head.StatusCode;
    FReasonPhrase = std::move(head.ReasonPhrase);
    FContentLength = head.ContentLength;
    FLastModified = std::move(head.LastModified);
    FHeaders = std::move(head.Headers);
    if (FPhase == TPhase::Requesting && !head.Location.empty() && FRedirects < MaxRedirects) {
        TTarget next;
        std::string ignored;
        if (ParseTarget(ResolveLocation(head.Location), next, ignored)) {
            ++FRedirects;
            DropSocket();
            FTarget = std::move(next);
            StartRequest();
            return;
        }
        // A Location we cannot follow (another scheme, a broken URL): this response stands.
        if (BodyExpected(head)) {
            BeginBody();
            return;
        }
    } else if (FPhase == TPhase::Requesting && !head.Location.empty()) {
        FFailure = TFailure::TooManyRedirects;  // the last redirect stands as the answer
    }
    if (body) {
        BeginBody();
        return;
    }
    std::string().swap(FBeyondHead);
    Finish();
}

// A GET with a sink reads the body of a final answer that has one.
bool THttpCli::BodyExpected(const THttpResponseHead& head) const {
    return FPhase == TPhase::Requesting && BodySink && Method == TMethod::Get && head.HasStatusLine &&
           head.StatusCode >= 200 && head.StatusCode != 204 && head.StatusCode != 304;
}

void THttpCli::BeginBody() {
    FPhase = TPhase::Body;
    FBodyEnd = TBodyEnd::None;
    FBodyBytes = 0;
    FChunkState = TChunkState::SizeLine;
    FChunkLine.clear();
    FFraming = TFraming::Close;
    // Transfer-Encoding wins over Content-Length; a coding list ending in chunked is chunked,
    // any other ends with the connection.
    if (const std::string* coding = FindHttpHeader(FHeaders, "transfer-encoding")) {
        std::string_view v(*coding);
        const std::size_t comma = v.rfind(',');
        if (comma != std::string_view::npos) v.remove_prefix(comma + 1);
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
        if (EqualsNoCase(v, "chunked")) FFraming = TFraming::Chunked;
    } else {
        // Read anew rather than from the head's size: that one is 0 beyond 2 GiB. Lengths that
        // disagree or are no number leave the end to the connection.
        bool known = false, agree = true;
        int64_t length = 0;
        for (const auto& [name, value] : FHeaders) {
            if (!EqualsNoCase(name, "content-length")) continue;
            int64_t n = 0;
            if (value.empty() || value.size() > 18 || !AllDigits(value) || !ParseDecimal(value, n)) {
                agree = false;
            } else if (known && n != length) {
                agree = false;
            }
            known = true;
            length = n;
        }
        if (known && agree) {
            FFraming = TFraming::Length;
            FBodyLeft = length;
        }
    }
    if (FFraming == TFraming::Close) FKeepAfterBody = false;
    std::string first;
    first.swap(FBeyondHead);
    if (FFraming == TFraming::Length && FBodyLeft == 0) {
        if (!first.empty()) FKeepAfterBody = false;
        EndBody(TBodyEnd::Complete);
        return;
    }
    if (!first.empty()) BodyData(first.data(), first.size());
}

// Bytes of the body as they came off the connection.
void THttpCli::BodyData(const char* bytes, std::size_t size) {
    while (size > 0 && FPhase == TPhase::Body) {
        if (FFraming == TFraming::Close) {
            if (!Deliver(bytes, size)) return;
            size = 0;
        } else if (FFraming == TFraming::Length) {
            const std::size_t n = static_cast<std::size_t>(std::min<int64_t>(FBodyLeft, static_cast<int64_t>(size)));
            if (!Deliver(bytes, n)) return;
            FBodyLeft -= static_cast<int64_t>(n);
            bytes += n;
            size -= n;
            if (FBodyLeft == 0) {
                if (size > 0) FKeepAfterBody = false;  // more than the length said: no telling what it is
                EndBody(TBodyEnd::Complete);
                return;
            }
        } else if (!ChunkedData(bytes, size)) {
            return;
        }
    }
}

// One step of the chunked coding: takes bytes from the front. False once the body has ended.
bool THttpCli::ChunkedData(const char*& bytes, std::size_t& size) {
    // A chunk-size line, a trailer line or the end of a chunk's data, up to its LF.
    constexpr std::size_t MaxLine = 4096;
    if (FChunkState == TChunkState::Data) {
        const std::size_t n = static_cast<std::size_t>(std::min<int64_t>(FBodyLeft, static_cast<int64_t>(size)));
        if (!Deliver(bytes, n)) return false;
        FBodyLeft -= static_cast<int64_t>(n);
        bytes += n;
        size -= n;
        if (FBodyLeft == 0) FChunkState = TChunkState::DataEnd;
        return true;
    }
    const char* lf = static_cast<const char*>(std::memchr(bytes, '\n', size));
    const std::size_t take = lf ? static_cast<std::size_t>(lf - bytes) + 1 : size;
    FChunkLine.append(bytes, take);
    bytes += take;
    size -= take;
    if (!lf) {
        if (FChunkLine.size() > MaxLine) {
            EndBody(TBodyEnd::CutShort);
            return false;
        }
        return true;
    }
    std::string_view line(FChunkLine);
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (FChunkState == TChunkState::DataEnd) {
        FChunkLine.clear();
        if (!line.empty()) {
            EndBody(TBodyEnd::CutShort);
            return false;
        }
        FChunkState = TChunkState::SizeLine;
        return true;
    }
    if (FChunkState == TChunkState::Trailer) {
        const bool last = line.empty();
        FChunkLine.clear();
        if (last) {
            if (size > 0) FKeepAfterBody = false;
            EndBody(TBodyEnd::Complete);
            return false;
        }
        return true;
    }
    // The size in hex, then perhaps blanks and ";extensions".
    int64_t n = 0;
    std::size_t i = 0;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) break;
        if (i >= 15) {  // beyond any body we would read
            EndBody(TBodyEnd::CutShort);
            return false;
        }
        n = n * 16 + digit;
    }
    const bool rest = i == line.size() || line[i] == ';' || line[i] == ' ' || line[i] == '\t';
    FChunkLine.clear();
    if (i == 0 || !rest) {
        EndBody(TBodyEnd::CutShort);
        return false;
    }
    FBodyLeft = n;
    FChunkState = n == 0 ? TChunkState::Trailer : TChunkState::Data;
    return true;
}

// Hands bytes to the sink within MaxBodyBytes. False once the body has ended.
bool THttpCli::Deliver(const char* bytes, std::size_t size) {
    if (size == 0) return true;
    std::size_t n = size;
    const bool over = MaxBodyBytes > 0 && static_cast<int64_t>(size) > MaxBodyBytes - FBodyBytes;
    if (over) n = static_cast<std::size_t>(MaxBodyBytes - FBodyBytes);
    if (n > 0) {
        FBodyBytes += static_cast<int64_t>(n);
        if (!BodySink->BodyPiece(std::string_view(bytes, n))) {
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
    if (end == TBodyEnd::Complete && FKeepAfterBody && FFraming != TFraming::Close && FStream)
        TIdleConnections::OfThisThread().Put(PlaceOf(), std::move(FStream));
    FKeepAfterBody = false;
    std::string().swap(FChunkLine);
    Finish();
}

// An HTTP/1.1 answer keeps its connection open unless it says "Connection: close". Bytes after
// the head of an answer to HEAD are none the server should have sent: what the connection
// would carry next is unknown, so it is not used again.
bool THttpCli::ConnectionReusable(const std::string& raw, const THttpResponseHead& head) const {
    if (FBytesBeyondHead || raw.compare(0, 9, "HTTP/1.1 ") != 0) return false;
    for (const auto& [name, value] : head.Headers) {
        if (!EqualsNoCase(name, "connection")) continue;
        std::size_t i = 0;
        while (i <= value.size()) {
            std::size_t comma = value.find(',', i);
            if (comma == std::string::npos) comma = value.size();
            std::size_t b = i, e = comma;
            while (b < e && (value[b] == ' ' || value[b] == '\t')) ++b;
            while (e > b && (value[e - 1] == ' ' || value[e - 1] == '\t')) --e;
            if (EqualsNoCase(std::string_view(value).substr(b, e - b), "close")) return false;
            i = comma + 1;
        }
    }
    return true;
}

// A kept connection that ends or fails before the first byte of the answer was most likely
// closed by the server while it was idle: the request goes once more, over a new connection.
bool THttpCli::RetryOnNewConnection() {
    if (!FReused || FPhase != TPhase::Requesting || !FHead.empty()) return false;
    DropSocket();
    StartRequest(false);
    return true;
}

std::string THttpCli::ResolveLocation(const std::string& ref) const {
    const std::string origin = (FTarget.Tls ? "https://" : "http://") + FTarget.Authority;
    if (HasScheme(ref)) return ref;
    if (ref.compare(0, 2, "//") == 0) return (FTarget.Tls ? "https:" : "http:") + ref;
    std::string path = FTarget.PathAndQuery;
    std::size_t query = path.find('?');
    if (query != std::string::npos) path.erase(query);
    if (ref.empty() || ref[0] == '#') return origin + FTarget.PathAndQuery;
    if (ref[0] == '?') return origin + path + ref;
    std::string refPath = ref, refRest;
    std::size_t cut = refPath.find_first_of("?#");
    if (cut != std::string::npos) {
        refRest = refPath.substr(cut);
        refPath.erase(cut);
    }
    if (refPath[0] != '/') refPath = path.substr(0, path.rfind('/') + 1) + refPath;
    return origin + RemoveDotSegments(refPath) + refRest;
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
    const std::string text = FSocket->errorString().toStdString() + " (Error #" + std::to_string(ErrnoOf(error)) + ")";
    TFailure kind = FailureOfErrno(ErrnoOf(error));
    if (ErrnoOf(error) == EPROTO || FPhase == TPhase::Handshake) kind = TFailure::Tls;
    if (error == QAbstractSocket::SocketTimeoutError) kind = TFailure::Timeout;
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
        EndBody(FFraming == TFraming::Close ? TBodyEnd::Complete : TBodyEnd::CutShort);
        return;
    }
    if (FPhase != TPhase::Requesting && FPhase != TPhase::Tunnelling) return;  // head complete
    if (!FHead.empty()) {
        Fail(TextHeadCutOff, TFailure::CutShort);
        return;
    }
    if (RetryOnNewConnection()) return;
    // Closed without a byte: status 0, no status line, and no answer.
    FFailure = TFailure::CutShort;
    HeadArrived();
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
    if (FPhase != TPhase::Idle && FPhase != TPhase::Done) Fail(TextTimedOut, TFailure::Timeout);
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

void THttpCli::Fail(const std::string& text, TFailure kind) {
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
    std::string().swap(FBeyondHead);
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
