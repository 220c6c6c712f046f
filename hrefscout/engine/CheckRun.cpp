#include "CheckRun.h"

#include "AsciiText.h"
#include "DateTime.h"
#include "HrefscoutVersion.h"
#include "HttpCli.h"
#include "PageText.h"
#include "UHTTPDate.h"
#include "URLRows.h"
#include "UrlAuthority.h"

#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <ctime>

const char* const AgentText = HREFSCOUT_USER_AGENT;

std::string StripURL(const std::string& url) {
    std::string s = url;
    const size_t hash = s.find('#');
    if (hash != std::string::npos) s.erase(hash);
    const size_t query = s.find('?');
    if (query != std::string::npos) s.erase(query);
    return s;
}

std::string StripFragment(const std::string& url) {
    const size_t hash = url.find('#');
    return hash == std::string::npos ? url : url.substr(0, hash);
}

std::string HostKeyOf(std::string_view url) {
    const TUrlAuthority a = SplitUrlAuthority(url);
    std::string key = a.Bracketed ? "[" + AsciiLowerCased(a.Host) + "]" : AsciiLowerCased(a.Host);
    key += ':';
    if (!a.Port.empty())
        key += a.Port;
    else
        key += EqualsNoCase(a.Scheme, "https") ? "443" : "80";
    return key;
}

int64_t RetryAfterDelayMs(std::string_view value, double nowUtc) {
    size_t b = 0, e = value.size();
    while (b < e && (value[b] == ' ' || value[b] == '\t')) ++b;
    while (e > b && (value[e - 1] == ' ' || value[e - 1] == '\t')) --e;
    if (b == e) return -1;
    const std::string_view v = value.substr(b, e - b);
    if (v[0] >= '0' && v[0] <= '9') {
        if (!AllDigits(v)) return -1;
        int64_t seconds = 0;
        // Too many digits to count is far beyond any wait we take.
        if (!ParseDecimal(v, seconds) || seconds > INT32_MAX / 1000) return INT32_MAX;
        return seconds * 1000;
    }
    const double date = HTTPDateToDateTime(v);
    if (date == 0) return -1;
    const double ms = (date - nowUtc) * 86400000.0;
    if (ms <= 0) return 0;
    if (ms >= INT32_MAX) return INT32_MAX;
    return static_cast<int64_t>(ms + 0.5);
}

void ApplyProxySettings(const TCheckSettings& s, THttpCli& client) {
    client.Proxy = s.Proxy;
    client.ProxyPort = s.ProxyPort;
    client.NoCache = s.NoCache;
    client.ProxyUsername = s.ProxyUsername;
    client.ProxyPassword = s.ProxyPassword;
}

void ApplyRequestSettings(const TCheckSettings& s, THttpCli& client) {
    ApplyProxySettings(s, client);
    client.Agent = s.UserAgent.empty() ? std::string(AgentText) : s.UserAgent;
    client.ExtraHeaders = s.Headers;
    if (s.TimeoutSeconds > 0) {
        client.OverallTimeoutMs = s.TimeoutSeconds * 1000;
        client.InactivityTimeoutMs = std::min(client.InactivityTimeoutMs, client.OverallTimeoutMs);
    }
    client.KeepAlive = s.KeepAlive;
    client.AddressGuard = s.AddressGuard;
}

// The body of a page read by content goes through its text; only a page that is there (2xx)
// has a text to compare, so any other answer's body is not read.
struct TCheckRun::TContentSink final : THttpBodySink {
    explicit TContentSink(const THttpCli& client) : Client(client) {}
    bool BodyPiece(std::string_view bytes) override {
        if (Client.StatusCode() < 200 || Client.StatusCode() > 299) return false;
        Text.Feed(bytes);
        return true;
    }
    const THttpCli& Client;
    TPageText Text;
};

// The body of a page the run reads for its links: kept whole (up to the client's bound) when the
// answer is a 2xx that is HTML, or says nothing of its type; any other body is not read.
struct TCheckRun::TPageSink final : THttpBodySink {
    explicit TPageSink(const THttpCli& client) : Client(client) {}
    bool BodyPiece(std::string_view bytes) override {
        if (Bytes.empty() && !IsPage()) return false;
        Bytes.append(bytes);
        return true;
    }
    bool IsPage() const {
        if (Client.StatusCode() < 200 || Client.StatusCode() > 299) return false;
        const std::string type = AsciiLowerCased(Client.Header("Content-Type"));
        return type.empty() || type.find("html") != std::string::npos;
    }
    const THttpCli& Client;
    std::string Bytes;
    std::any Parsed;  // what ParsePage made of Bytes
};

TCheckRun::TCheckRun(TURLRows& rows, TSettingsProvider settings, QObject* parent)
    : QObject(parent), CheckTimer(new QTimer(this)), StopTimer(new QTimer(this)), FRows(rows),
      FSettings(std::move(settings)), FWaitTimer(new QTimer(this)), FTextPool(new QThreadPool(this)) {
    // Two cores are left to the event loop that reads the pages and to whatever else runs (a
    // local server, the history's writer): parses fill the rest.
    FTextPool->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 2));
    FWaitTimer->setSingleShot(true);
    connect(FWaitTimer, &QTimer::timeout, this, &TCheckRun::WaitsDue);
    CheckTimer->setInterval(200);
    connect(CheckTimer, &QTimer::timeout, this, &TCheckRun::CheckTimerTimer);
    StopTimer->setInterval(1000);
    connect(StopTimer, &QTimer::timeout, this, &TCheckRun::StopTimerTimer);
}

TCheckRun::~TCheckRun() { DropClients(); }

TCheckSettings TCheckRun::Settings() const { return FSettings ? FSettings() : TCheckSettings(); }

void TCheckRun::Start() {
    std::vector<int> all(static_cast<size_t>(FRows.Count()));
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
    Start(std::move(all));
}

void TCheckRun::Append(const std::vector<int>& rows) {
    if (!FRunning) return;
    FRowRuns.resize(static_cast<size_t>(FRows.Count()));
    for (const int index : rows)
        if (index >= 0 && index < FRows.Count()) FOrder.push_back(index);
}

void TCheckRun::Start(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int i) { return i < 0 || i >= FRows.Count(); }),
               rows.end());
    FOrder = std::move(rows);
    FNextIndex = 0;
    FCompleted = 0;
    FPending = 0;
    FRowRuns.assign(static_cast<size_t>(FRows.Count()), TRowRun());
    FHostRuns.clear();
    FHostIds.clear();
    FReady.clear();
    FWaits.clear();
    const TCheckSettings settings = Settings();
    FChangesOnlyInKnownValues = settings.ChangesOnlyInKnownValues;
    FEndlessRedirectsBroken = settings.EndlessRedirectsBroken;
    FRunning = true;
    CheckTimer->start();
    // The fast dispatch fills the slots at once rather than at the first tick.
    if (settings.FastDispatch) CheckTimerTimer();
}

bool TCheckRun::MayStartRequest(const TCheckSettings& s) const {
    return s.URLsAtOnce > static_cast<int>(FClients.size()) && (FNextIndex < Total() || FPending > 0) &&
           FRunning;
}

int TCheckRun::HostOf(int index) {
    TRowRun& r = FRowRuns[static_cast<size_t>(index)];
    if (r.Host < 0) {
        const auto [it, added] = FHostIds.try_emplace(HostKeyOf(FRows.Item(index)->URL), static_cast<int>(FHostRuns.size()));
        if (added) FHostRuns.emplace_back();
        r.Host = it->second;
    }
    return r.Host;
}

bool TCheckRun::HostFree(const THostRun& h, const TCheckSettings& s) const {
    return s.PerHostLimit <= 0 || h.InFlight < s.PerHostLimit;
}

// Keeps FReady holding the first waiting row of each host that may take another request, so
// the next waiting row to go is found without walking the rows that cannot.
void TCheckRun::RefreshReady(int host, const TCheckSettings& s) {
    THostRun& h = FHostRuns[static_cast<size_t>(host)];
    const int head = (!h.Waiting.empty() && HostFree(h, s)) ? *h.Waiting.begin() : -1;
    if (head == h.ReadyHead) return;
    if (h.ReadyHead >= 0) FReady.erase(h.ReadyHead);
    if (head >= 0) FReady.insert(head);
    h.ReadyHead = head;
}

// The row to ask next, or -1. Without a per-host limit and without waits this is simply the
// next row in list order. Rows of a busy host (or of a host whose earlier rows still wait) are
// set aside in that host's waiting set as the sweep passes them, so each row is passed once.
// Rows set aside lie before the sweep, so a waiting row that may go comes first.
int TCheckRun::NextRow(const TCheckSettings& s) {
    if (!FReady.empty()) {
        const int index = *FReady.begin();
        const int host = HostOf(index);
        FHostRuns[static_cast<size_t>(host)].Waiting.erase(index);
        --FPending;
        RefreshReady(host, s);
        return index;
    }
    while (FNextIndex < Total()) {
        const int index = FOrder[static_cast<size_t>(FNextIndex++)];
        if (s.PerHostLimit <= 0 && FPending == 0) return index;
        const int host = HostOf(index);
        THostRun& h = FHostRuns[static_cast<size_t>(host)];
        if (h.Waiting.empty() && HostFree(h, s)) return index;
        h.Waiting.insert(index);
        ++FPending;
        RefreshReady(host, s);
        if (!FReady.empty()) return NextRow(s);
    }
    return -1;
}

// Each tick tops the requests in flight up to the limit, read anew before each request.
void TCheckRun::CheckTimerTimer() {
    for (;;) {
        const TCheckSettings s = Settings();
        if (!MayStartRequest(s)) break;
        const int index = NextRow(s);
        if (index < 0) break;
        if (CheckAside && CheckAside(*FRows.Item(index))) {
            CompleteAside(*FRows.Item(index));
            continue;
        }
        if (WaitsForPageDecision(index) || WaitsForItsTurn(index)) continue;
        StartRequest(index, s);
    }
}

// Whether the row is a page to read, asked once before its first request; a row that cannot be
// told yet waits a moment and is asked again.
bool TCheckRun::WaitsForPageDecision(int index) {
    if (!ReadsPage) return false;
    TRowRun& run = FRowRuns[static_cast<size_t>(index)];
    if (run.ReadPage) return false;
    const TPageRead read = ReadsPage(index);
    run.ReadPage = read == TPageRead::Yes;
    if (read != TPageRead::NotYet) return false;
    HostOf(index);  // a waiting row goes back to its host's rows
    FWaits.emplace(TClock::now() + std::chrono::milliseconds(NotYetWaitMs), index);
    ArmWaitTimer();
    return true;
}

// A host with a delay between requests gives each row its turn in order: a row whose turn lies
// ahead waits for it as for a Retry-After, and goes once it came.
bool TCheckRun::WaitsForItsTurn(int index) {
    if (!HostDelayMs) return false;
    TRowRun& run = FRowRuns[static_cast<size_t>(index)];
    if (run.TurnCame) {
        run.TurnCame = false;
        return false;
    }
    THostRun& h = FHostRuns[static_cast<size_t>(HostOf(index))];
    if (h.DelayMs < 0) h.DelayMs = std::max<int64_t>(0, HostDelayMs(FRows.Item(index)->URL));
    if (h.DelayMs == 0) return false;
    const auto now = TClock::now();
    const auto turn = std::max(now, h.NextTurn);
    h.NextTurn = turn + std::chrono::milliseconds(h.DelayMs);
    if (turn <= now) return false;
    run.TurnCame = true;
    FWaits.emplace(turn, index);
    ArmWaitTimer();
    return true;
}

void TCheckRun::CompleteAside(TURLstat& record) {
    record.ResponseStored();
    record.SetMark(TChangeMark::Unchanged);
    // A failure found aside (a fragment missing from a page that is there) breaks the link
    // whatever the status.
    record.SetResult(record.Failure == TFailureKind::None ? ResultOfStatus(record.StatusCode) : TCheckResult::Broken);
    FinishRow();
}

void TCheckRun::StartRequest(int index, const TCheckSettings& s) {
    auto* client = new THttpCli(this);
    FClients.push_back(client);
    ApplyRequestSettings(s, *client);
    // Rows do not move during a run, so the index finds the row again at completion.
    client->Tag = index;
    TURLstat* record = FRows.Item(index);
    client->URL = s.KeepQuery ? StripFragment(record->URL) : StripURL(record->URL);
    client->OnRequestDone = [this](THttpCli* sender) { HttpRequestDone(sender); };
    record->SetResult(TCheckResult::Checking);
    record->SetMark(TChangeMark::Unchanged);
    TRowRun* run = static_cast<size_t>(index) < FRowRuns.size() ? &FRowRuns[static_cast<size_t>(index)] : nullptr;
    // Hosts are counted once the limit or a wait has made the row's host known.
    if (run && (run->Host >= 0 || s.PerHostLimit > 0)) {
        const int host = HostOf(index);
        ++FHostRuns[static_cast<size_t>(host)].InFlight;
        RefreshReady(host, s);  // a host now at its limit has no row ready
    }
    client->Method = run && run->UseGet ? THttpCli::TMethod::Get : THttpCli::TMethod::Head;
    if (run && run->ReadPage) {
        auto sink = std::make_unique<TPageSink>(*client);
        client->Method = THttpCli::TMethod::Get;
        client->BodySink = sink.get();
        client->MaxBodyBytes = MaxPageBytes;
        FPageSinks[client] = std::move(sink);
    } else if (s.ContentChange) {
        auto sink = std::make_unique<TContentSink>(*client);
        client->Method = THttpCli::TMethod::Get;
        client->BodySink = sink.get();
        // One byte past the digested part tells the text that the body was longer.
        client->MaxBodyBytes = static_cast<int64_t>(TPageText::MaxBody) + 1;
        // What the last 2xx answer gave: a 304 then says the page is still that one. A row read
        // from a file has no status; an ETag or a digest there came from a page that was there.
        const bool ok = record->StatusCode >= 200 && record->StatusCode <= 299;
        const bool fromFile = record->StatusCode == 0 && (!record->ETag.empty() || !record->ContentDigest.empty());
        if ((ok || fromFile) && record->Failure == TFailureKind::None) {
            client->IfNoneMatch = record->ETag;
            client->IfModifiedSince = DateTimeToHTTPDate(record->LastModified);
        }
        FSinks[client] = std::move(sink);
    }
    client->RequestAsync();
}

int64_t RetryBackoffMs(int n) {
    if (n <= 0) return 0;
    return n >= 7 ? 30000 : std::min<int64_t>(30000, int64_t{500} << (n - 1));
}

namespace {
// A failure that may pass: the connection, not the request, went wrong; or a server error.
bool Repeatable(const THttpCli& client) {
    using F = TFailureKind;
    switch (client.Failure()) {
    case F::None: return client.StatusCode() >= 500;
    case F::Refused:
    case F::Unresolved:
    case F::Timeout:
    case F::TLS:
    case F::CutShort:
    case F::Network: return true;
    default: return false;
    }
}
}  // namespace

// A refused HEAD is asked again with GET at once, in the same slot; a short Retry-After is
// waited out without a slot. Each happens at most once per row. A failed connection or a 5xx
// answer is asked again after a growing wait, up to MaxRetries times. True when the row goes on.
bool TCheckRun::AskAgain(THttpCli* client, const TCheckSettings& s) {
    if (!FRunning || static_cast<size_t>(client->Tag) >= FRowRuns.size()) return false;
    const int index = client->Tag;
    TRowRun& run = FRowRuns[static_cast<size_t>(index)];
    const int status = client->StatusCode();
    if (s.GetWhenHeadRefused && !run.UseGet && client->Method == THttpCli::TMethod::Head &&
        (status == 405 || status == 501)) {
        run.UseGet = true;
        Release(client);
        StartRequest(index, s);
        return true;
    }
    if (s.RetryAfter && !run.Retried && (status == 429 || status == 503)) {
        const double now = static_cast<double>(DaysFromCivil(1970, 1, 1)) + static_cast<double>(std::time(nullptr)) / 86400.0;
        const int64_t wait = RetryAfterDelayMs(client->Header("Retry-After"), now);
        if (wait >= 0 && wait <= MaxRetryAfterMs) {
            run.Retried = true;
            Release(client);
            FWaits.emplace(TClock::now() + std::chrono::milliseconds(wait), index);
            ArmWaitTimer();
            return true;
        }
    }
    if (run.Retries < s.MaxRetries && Repeatable(*client)) {
        ++run.Retries;
        Release(client);
        FWaits.emplace(TClock::now() + std::chrono::milliseconds(RetryBackoffMs(run.Retries)), index);
        ArmWaitTimer();
        return true;
    }
    return false;
}

void TCheckRun::ArmWaitTimer() {
    if (FWaits.empty()) {
        FWaitTimer->stop();
        return;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(FWaits.begin()->first - TClock::now());
    FWaitTimer->start(static_cast<int>(std::max<int64_t>(0, left.count())));
}

// Rows whose wait is over join their host's waiting rows and go as soon as a slot is free.
void TCheckRun::WaitsDue() {
    if (!FRunning) return;
    const TCheckSettings s = Settings();
    const auto now = TClock::now();
    while (!FWaits.empty() && FWaits.begin()->first <= now) {
        const int index = FWaits.begin()->second;
        FWaits.erase(FWaits.begin());
        const int host = HostOf(index);
        FHostRuns[static_cast<size_t>(host)].Waiting.insert(index);
        ++FPending;
        RefreshReady(host, s);
    }
    ArmWaitTimer();
    CheckTimerTimer();
}

void TCheckRun::HttpRequestDone(THttpCli* client) {
    const TCheckSettings s = Settings();
    if (!AskAgain(client, s) && !FinishTextAside(client) && !ParsePageAside(client)) CompleteRow(client);
    // A row gone to wait frees its slot as a finished one does. Only after the run's end test:
    // a refill must not start anything once the run is over.
    if (s.FastDispatch && FRunning) CheckTimerTimer();
}

namespace {
// A body that did not arrive whole (cut short, timed out) has no text to compare; one past the
// bound has the text of its first part.
bool BodyHasText(const THttpCli& client) {
    const auto end = client.BodyEnd();
    return end == THttpCli::TBodyEnd::Complete || end == THttpCli::TBodyEnd::Limit;
}
}  // namespace

// A 2xx body with a text has it finished on the pool; the sink is not touched here until the
// worker's completion arrives. Anything else completes now.
bool TCheckRun::FinishTextAside(THttpCli* client) {
    const auto found = FSinks.find(client);
    if (found == FSinks.end()) return false;
    if (client->StatusCode() < 200 || client->StatusCode() > 299 || !BodyHasText(*client)) return false;
    const uint64_t ticket = ++FNextTicket;
    FFinishing[client] = ticket;
    TContentSink* const sink = found->second.get();
    FTextPool->start([this, client, sink, ticket] {
        sink->Text.Finish();
        QMetaObject::invokeMethod(this, [this, client, ticket] { TextFinished(client, ticket); }, Qt::QueuedConnection);
    });
    return true;
}

// A page read for its links is parsed on the pool; its row completes when the parse is in.
bool TCheckRun::ParsePageAside(THttpCli* client) {
    const auto found = FPageSinks.find(client);
    if (!ParsePage || !FRunning || found == FPageSinks.end() || found->second->Bytes.empty() || !found->second->IsPage())
        return false;
    const uint64_t ticket = ++FNextTicket;
    FFinishing[client] = ticket;
    TPageSink* const sink = found->second.get();
    FTextPool->start([this, client, sink, ticket, finalURL = client->FinalURL(), type = client->Header("Content-Type")] {
        sink->Parsed = ParsePage(sink->Bytes, finalURL, type);
        QMetaObject::invokeMethod(this, [this, client, ticket] { TextFinished(client, ticket); }, Qt::QueuedConnection);
    });
    return true;
}

void TCheckRun::TextFinished(THttpCli* client, uint64_t ticket) {
    const auto found = FFinishing.find(client);
    if (found == FFinishing.end() || found->second != ticket) return;  // its client was dropped
    FFinishing.erase(found);
    const TCheckSettings s = Settings();
    CompleteRow(client);
    if (s.FastDispatch && FRunning) CheckTimerTimer();
}

void TCheckRun::CompleteRow(THttpCli* client) {
    Complete(*FRows.Item(client->Tag), client);
    Release(client);
    FinishRow();
}

void TCheckRun::FinishRow() {
    ++FCompleted;
    emit Progress(FCompleted, Total());
    if (FClients.empty() && FCompleted == Total()) {
        FRunning = false;
        CheckTimer->stop();
        // Nothing asks for the kept connections soon; the servers need not hold them.
        THttpCli::CloseIdleConnections();
        emit Done();
    }
}

void TCheckRun::Complete(TURLstat& record, const THttpCli* client) {
    const int32_t oldSize = record.Size;
    const double oldDate = record.LastModified;
    const std::string oldETag = record.ETag;
    const std::string oldDigest = record.ContentDigest;
    const auto found = client ? FSinks.find(client) : FSinks.end();
    TContentSink* const sink = found != FSinks.end() ? found->second.get() : nullptr;
    // A 304 to our conditional request: the server's page is the one we know, and all we know of
    // it stands. A 304 to a request that sent no validators is an answer like any other.
    const bool notModified = sink && client->Failure() == TFailureKind::None && client->StatusCode() == 304 &&
                             (!client->IfNoneMatch.empty() || !client->IfModifiedSince.empty());
    bool haveText = false;
    if (notModified) {
        record.Failure = TFailureKind::None;
        // As a cache answers from its copy: a row read from a file had no status of its own.
        if (record.StatusCode < 200 || record.StatusCode > 299) {
            record.StatusCode = 200;
            record.StatusText = "OK";
        }
    } else if (client) {
        StoreResponse(&record, client);
        if (const auto page = FPageSinks.find(client); page != FPageSinks.end() && OnPageRead && FRunning &&
                                                       !page->second->Bytes.empty() && page->second->IsPage())
            OnPageRead(record.Index(), *client, page->second->Bytes, page->second->Parsed);
        if (sink && record.StatusCode >= 200 && record.StatusCode <= 299) {
            // A longer tag is no validator we keep: the text decides then.
            const std::string etag = client->Header("ETag");
            if (!etag.empty() && etag.size() <= MaxETagBytes) record.ETag = etag;
            if (BodyHasText(*client)) {
                sink->Text.Finish();
                record.ContentDigest = sink->Text.Digest();
                record.ContentCut = sink->Text.BodyCut();
                haveText = true;
            }
        }
    } else {
        // Ended while it waited out a Retry-After, as a request in flight ends on Stop.
        record.StatusCode = 404;
        record.Size = 0;
        record.LastModified = 0;
        record.StatusText = "Connection aborted on request";
        record.Failure = TFailureKind::Aborted;
        record.FinalURL.clear();
        record.PermanentRedirect = false;
    }
    // A response that does not report a value keeps the one known before.
    if (oldSize != 0 && record.Size == 0) record.SetSize(oldSize);
    if (oldDate != 0 && record.LastModified == 0) record.SetLastModified(oldDate);

    record.ResponseStored();
    // Any difference counts; completions after Stop never mark. An ETag or a digest counts
    // once one was known: the first one a page gets is no change of the page. A size or date
    // known for the first time counts too, unless only values known before count (then a
    // first run of a new list marks nothing).
    uint8_t by = 0;
    const bool sizeKnown = oldSize != 0 || !FChangesOnlyInKnownValues;
    const bool dateKnown = oldDate != 0 || !FChangesOnlyInKnownValues;
    if (sizeKnown && record.Size != 0 && record.Size != oldSize) by |= ChangedBy::Size;
    if (dateKnown && record.LastModified != 0 && record.LastModified != oldDate) by |= ChangedBy::Date;
    if (!oldETag.empty() && record.ETag != oldETag) by |= ChangedBy::ETag;
    if (!oldDigest.empty() && record.ContentDigest != oldDigest) by |= ChangedBy::Content;
    const bool changed = FRunning && by != 0;
    record.ChangedBy = changed ? by : 0;
    record.SetMark(changed ? TChangeMark::Changed : TChangeMark::Unchanged);
    record.SetResult(FEndlessRedirectsBroken && record.Failure == TFailureKind::TooManyRedirects
                         ? TCheckResult::Broken
                         : ResultOfStatus(record.StatusCode));
    if (OnRowChecked && client && record.Failure != TFailureKind::Aborted)
        OnRowChecked(record, haveText ? &sink->Text.Text() : nullptr);
}

void TCheckRun::Release(THttpCli* client) {
    const auto it = std::find(FClients.begin(), FClients.end(), client);
    if (it != FClients.end()) {
        FClients.erase(it);
        const size_t index = static_cast<size_t>(client->Tag);
        if (index < FRowRuns.size() && FRowRuns[index].Host >= 0) {
            const int host = FRowRuns[index].Host;
            THostRun& h = FHostRuns[static_cast<size_t>(host)];
            --h.InFlight;
            if (FRunning && !h.Waiting.empty()) RefreshReady(host, Settings());
        }
    }
    // The sink goes after its client, which may still hold it.
    std::unique_ptr<TContentSink> sink;
    if (const auto found = FSinks.find(client); found != FSinks.end()) {
        sink = std::move(found->second);
        FSinks.erase(found);
    }
    std::unique_ptr<TPageSink> page;
    if (const auto found = FPageSinks.find(client); found != FPageSinks.end()) {
        page = std::move(found->second);
        FPageSinks.erase(found);
    }
    // Called from the client's completion, which allows this.
    delete client;
}

void TCheckRun::Stop() {
    if (!FRunning) return;
    FRunning = false;
    const std::vector<THttpCli*> clients = FClients;
    for (THttpCli* c : clients) c->Abort();
    // A row waiting out a Retry-After ends now as a request in flight would: aborted.
    FWaitTimer->stop();
    std::multimap<TClock::time_point, int> waits;
    waits.swap(FWaits);
    for (const auto& w : waits) {
        Complete(*FRows.Item(w.second), nullptr);
        FinishRow();
    }
    StopTimer->start();
}

void TCheckRun::StopTimerTimer() {
    if (!FRunning && FClients.empty()) {
        StopTimer->stop();
        THttpCli::CloseIdleConnections();
        emit Aborted();
    }
}

void TCheckRun::DropClients() {
    CheckTimer->stop();
    StopTimer->stop();
    FWaitTimer->stop();
    FWaits.clear();
    // A worker may still be finishing a text in a sink about to go.
    FTextPool->waitForDone();
    FFinishing.clear();
    std::vector<THttpCli*> clients;
    clients.swap(FClients);
    for (THttpCli* c : clients) delete c;
    FSinks.clear();
    FPageSinks.clear();
}
