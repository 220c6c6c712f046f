#pragma once
// The check run: one HEAD request per row, up to the settings' number at once, started by a
// 200 ms tick; each completion stores the response in its record, keeps the size and date the
// response lacked, sets the result icon and, while the run is on, the change mark. Stop aborts
// the requests in flight; a 1 s tick then reports the run aborted once they are gone.
//
// The run reads its settings through a provider called for each request, so that the window's
// dialog is read at the moment of use. It needs no window: under QCoreApplication a caller
// connects Progress, Done and Aborted and runs the event loop.
//
// The steps: whether another request may start (MayStartRequest: the number at once and the
// per-host limit), which row goes next (FNextIndex), the start of one request (StartRequest),
// and the end of one request (HttpRequestDone), which asks the row again (AskAgain) with GET when HEAD was
// refused, waits for a Retry-After before asking once more, or completes the row (Complete) and,
// under the fast dispatch, refills the freed slot at once.
//
// With ContentChange every request is a GET whose body goes through the page's text
// (TPageText) as it arrives, up to TPageText::MaxBody; a row whose last answer was a 2xx is
// asked conditionally with its ETag and date, and a 304 to that keeps everything known of the
// row. The change mark is then also set when the ETag or the text's digest differs from a known
// one; a row's first ETag or digest is no change. The last part of a page's text (all of a page
// of up to two windows) is made on a worker thread (FinishTextAside): the parses of many pages run
// side by side while the event loop serves the other requests. The row completes when its text is
// done; its client keeps its slot until then, which bounds the pages waiting for a parse.
#include "CheckSettings.h"

#include <QObject>

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QThreadPool;
class QTimer;
class THttpCli;
class TURLRows;
class TURLstat;

// The URL to request: without fragment, then without query.
std::string StripURL(const std::string& url);
// The URL to request with the query kept: only the fragment is dropped.
std::string StripFragment(const std::string& url);
// The host a request goes to, as "host:port" with the host in lower case and the scheme's
// port when the URL names none (https 443, else 80); through a proxy still the origin's.
std::string HostKeyOf(std::string_view url);
// The wait a Retry-After value asks for, in milliseconds: delta seconds, or an HTTP date
// measured from nowUtc (days since 1899-12-30, GMT; a date past gives 0). -1 when the value is
// neither; a delta too large to count gives INT32_MAX.
int64_t RetryAfterDelayMs(std::string_view value, double nowUtc);
// The wait before the n-th repeat (from 1) of a failed request: 0.5 s, doubled each time, at
// most 30 s.
int64_t RetryBackoffMs(int n);
// The longest Retry-After a run waits for.
inline constexpr int64_t MaxRetryAfterMs = 60000;
// Puts the proxy settings of s on a client.
void ApplyProxySettings(const TCheckSettings& s, THttpCli& client);
// Puts what every request of a run carries on a client: the proxy settings, the agent, the
// added headers, the time-out and kept connections.
void ApplyRequestSettings(const TCheckSettings& s, THttpCli& client);

extern const char* const AgentText;

class TCheckRun : public QObject {
    Q_OBJECT
public:
    using TSettingsProvider = std::function<TCheckSettings()>;
    // No provider: the defaults (no proxy, 10 at once).
    TCheckRun(TURLRows& rows, TSettingsProvider settings, QObject* parent = nullptr);
    ~TCheckRun() override;

    // Checks every row again: the run is on (Running()); the first requests go out at the
    // first tick. The caller refuses an empty list and a start while Clients() is not empty.
    void Start();
    // Checks only the rows at these indexes, in list order (an index given twice or past the
    // last row counts once or not at all); the other rows keep what they show. Progress counts
    // these rows only.
    void Start(std::vector<int> rows);
    // During a run: the rows at these indexes (rows added since the start) join the end of the
    // run's order, as if they had been there. Outside a run, nothing.
    void Append(const std::vector<int>& rows);
    // During a run: the run is off and every request in flight aborted (each still completes);
    // the stop tick then reports Aborted once none is left. Otherwise nothing.
    void Stop();
    // From Start until every row completed or Stop. Each run has its own: runs over other rows
    // in the same process do not touch it.
    bool Running() const { return FRunning; }
    // Frees the requests in flight without completing their rows and stops both ticks.
    void DropClients();

    const std::vector<THttpCli*>& Clients() const { return FClients; }
    int NextIndex() const { return FNextIndex; }  // rows of the run's list-order sweep passed
    int Total() const { return static_cast<int>(FOrder.size()); }  // rows this run checks
    int Waiting() const { return static_cast<int>(FWaits.size()); }  // rows waiting out a Retry-After
    int Completed() const { return FCompleted; }  // completions in this run

    QTimer* const CheckTimer;  // 200 ms: dispatch
    // Called after each completion that is a check of the row (not one ended by Stop), with the
    // page's text when the row was read by content (valid during the call only).
    std::function<void(const TURLstat& record, const std::string* text)> OnRowChecked;
    QTimer* const StopTimer;   // 1000 ms: waits for aborted requests
    // A row the caller checks itself with no request (a local file): true when it did and
    // stored its status, text and failure kind; the row then completes at once, its result from
    // them, without OnRowChecked (no request was made). Unset: every row is requested.
    std::function<bool(TURLstat& record)> CheckAside;

    // Reading pages for their links (a crawl). ReadsPage, asked as a row's request starts, says
    // whether the row is a page to read: it is asked with GET and a body of a 2xx answer that is
    // HTML (or says no type) is kept, up to MaxPageBytes; OnPageRead gets that body with the
    // client (its final URL and headers) as the row completes, before the run can end there, so
    // that rows it adds and Appends are part of the run.
    // ParsePage, when set, is called on a worker thread with the body, the final URL and the
    // Content-Type, the parses of many pages side by side while the event loop serves the
    // requests; what it returns reaches OnPageRead as parsed (empty without ParsePage). The row's
    // client keeps its slot until then, which bounds the bodies waiting for a parse.
    // ReadsPage may also say that it cannot tell yet (what a site allows is still being asked):
    // the row then waits a moment without a slot and is asked again.
    enum class TPageRead { No, Yes, NotYet };
    std::function<TPageRead(int index)> ReadsPage;
    static constexpr int NotYetWaitMs = 50;
    std::function<std::any(const std::string& body, const std::string& finalURL, const std::string& contentType)>
        ParsePage;
    std::function<void(int index, const THttpCli& client, const std::string& body, std::any& parsed)> OnPageRead;
    static constexpr int64_t MaxPageBytes = int64_t{8} << 20;
    // The time a host asks between two requests (a robots.txt Crawl-delay), in milliseconds,
    // asked once per host with the URL of its first row; 0 or unset: none. A row of such a host
    // waits out its turn without a slot.
    std::function<int64_t(const std::string& url)> HostDelayMs;

    // Handlers of the ticks and of a client's completion.
    void CheckTimerTimer();
    void StopTimerTimer();
    void HttpRequestDone(THttpCli* client);

signals:
    // After each completion: how many completed in this run, of how many rows.
    void Progress(int completed, int total);
    // Every row completed; Running() is false again.
    void Done();
    // After Stop, the last aborted request is gone.
    void Aborted();

private:
    // A row's state in this run beyond its record.
    struct TRowRun {
        int Host = -1;          // index into FHostRuns; -1 until first looked at
        bool UseGet = false;    // HEAD was refused; the row is asked with GET
        bool Retried = false;   // the one wait for Retry-After is spent
        int Retries = 0;        // repeats after a failed connection or a 5xx answer
        bool TurnCame = false;  // its host's delay is waited out: it goes when a slot is free
        bool ReadPage = false;  // ReadsPage said yes
    };
    // Rows of one host that passed the list-order sweep but may not go yet.
    struct THostRun {
        int InFlight = 0;
        std::set<int> Waiting;  // row indices, list order
        int ReadyHead = -1;     // its entry in FReady, -1 when none
        int64_t DelayMs = -1;   // HostDelayMs; -1 until asked
        std::chrono::steady_clock::time_point NextTurn{};  // the earliest start of its next request
    };

    TCheckSettings Settings() const;
    bool MayStartRequest(const TCheckSettings& s) const;
    int NextRow(const TCheckSettings& s);
    int HostOf(int index);
    bool HostFree(const THostRun& h, const TCheckSettings& s) const;
    void RefreshReady(int host, const TCheckSettings& s);
    void StartRequest(int index, const TCheckSettings& s);
    bool WaitsForItsTurn(int index);
    bool WaitsForPageDecision(int index);
    void CompleteAside(TURLstat& record);
    bool AskAgain(THttpCli* client, const TCheckSettings& s);
    // Stores the client's answer in the row's record (no client: the row was aborted while it
    // waited) and shows it.
    void Complete(TURLstat& record, const THttpCli* client);
    void Release(THttpCli* client);
    void FinishRow();
    void WaitsDue();
    void ArmWaitTimer();
    bool FinishTextAside(THttpCli* client);
    bool ParsePageAside(THttpCli* client);
    void CompleteRow(THttpCli* client);  // Complete, Release and FinishRow
    void TextFinished(THttpCli* client, uint64_t ticket);

    struct TContentSink;
    struct TPageSink;

    TURLRows& FRows;
    TSettingsProvider FSettings;
    bool FChangesOnlyInKnownValues = false;  // of the settings at Start
    bool FEndlessRedirectsBroken = false;    // of the settings at Start
    std::unordered_map<const THttpCli*, std::unique_ptr<TContentSink>> FSinks;  // with ContentChange
    std::unordered_map<const THttpCli*, std::unique_ptr<TPageSink>> FPageSinks;  // pages read for their links
    bool FRunning = false;
    std::vector<THttpCli*> FClients;  // in flight, in the order started; owned by this run
    std::vector<int> FOrder;          // the rows this run checks, in list order
    int FNextIndex = 0;               // the list-order sweep over FOrder: rows never looked at start here
    int FCompleted = 0;
    int FPending = 0;                 // rows in FHostRuns' Waiting sets
    std::vector<TRowRun> FRowRuns;
    std::vector<THostRun> FHostRuns;
    std::unordered_map<std::string, int> FHostIds;
    std::set<int> FReady;             // the first waiting row of each host that may go
    using TClock = std::chrono::steady_clock;
    std::multimap<TClock::time_point, int> FWaits;  // rows waiting out a Retry-After
    QTimer* const FWaitTimer;
    QThreadPool* const FTextPool;
    // Clients whose page's text is being finished on FTextPool, each with the ticket its
    // completion carries: a completion left over from dropped clients finds no ticket of its own.
    std::unordered_map<const THttpCli*, uint64_t> FFinishing;
    uint64_t FNextTicket = 0;
};
