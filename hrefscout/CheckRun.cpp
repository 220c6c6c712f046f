/*
 * Drives a check run from two timers and the clients' completion calls. Start resets the counters;
 * dispatch ticks then turn rows into requests, and HttpRequestDone stores the outcome, gives the
 * slot back and ends the run after the last row. FClients limits dispatch and also tells when a
 * run has drained, so a client must leave it exactly when its request is over. RunState gates both
 * dispatch and the change mark.
 */
#include "CheckRun.h"

#include "HttpCli.h"
#include "URLRows.h"

#include <QTimer>

#include <algorithm>

uint8_t RunState = 0;
const char* const AgentText = "Hrefscout/1.35";

std::string StripURL(const std::string& url) {
    std::string s = url;
    const size_t hash = s.find('#');
    if (hash != std::string::npos) s.erase(hash);
    const size_t query = s.find('?');
    if (query != std::string::npos) s.erase(query);
    return s;
}

// Status 0 and the 4xx codes fall through to 3; 304 and 503 both give 2.
int IconOfStatus(int c) {
    if (c >= 1 && c <= 299) return 1;
    if ((c >= 300 && c <= 399) || (c >= 500 && c <= 599)) return 2;
    return 3;
}

void ApplyProxySettings(const TCheckSettings& s, THttpCli& client) {
    client.Proxy = s.Proxy;
    client.ProxyPort = s.ProxyPort;
    client.NoCache = s.NoCache;
    client.ProxyUsername = s.ProxyUsername;
    client.ProxyPassword = s.ProxyPassword;
}

TCheckRun::TCheckRun(TURLRows& rows, TSettingsProvider settings, QObject* parent)
    : QObject(parent), CheckTimer(new QTimer(this)), StopTimer(new QTimer(this)), FRows(rows),
      FSettings(std::move(settings)) {
    CheckTimer->setInterval(200);
    connect(CheckTimer, &QTimer::timeout, this, &TCheckRun::CheckTimerTimer);
    StopTimer->setInterval(1000);
    connect(StopTimer, &QTimer::timeout, this, &TCheckRun::StopTimerTimer);
}

TCheckRun::~TCheckRun() { DropClients(); }

// Calling an empty std::function would throw, hence the test.
TCheckSettings TCheckRun::Settings() const { return FSettings ? FSettings() : TCheckSettings(); }

void TCheckRun::Start() {
    FNextIndex = 0;
    FCompleted = 0;
    RunState = 2;
    CheckTimer->start();
}

bool TCheckRun::MayStartRequest(const TCheckSettings& s) const {
    return s.URLsAtOnce > static_cast<int>(FClients.size()) && FNextIndex < FRows.Count() && RunState == 2;
}

// Each tick tops the requests in flight up to the limit, read anew before each request.
void TCheckRun::CheckTimerTimer() {
    for (;;) {
        const TCheckSettings s = Settings();
        if (!MayStartRequest(s)) break;
        // StartRequest adds to FClients and the index advances, so the loop ends at the limit or
        // at the last row.
        StartRequest(FNextIndex++, s);
    }
}

void TCheckRun::StartRequest(int index, const TCheckSettings& s) {
    auto* client = new THttpCli(this);
    FClients.push_back(client);
    ApplyProxySettings(s, *client);
    client->Agent = AgentText;
    // Rows do not move during a run, so the index finds the row again at completion.
    client->Tag = index;
    TURLstat* record = FRows.Item(index);
    client->URL = StripURL(record->URL);
    client->OnRequestDone = [this](THttpCli* sender) { HttpRequestDone(sender); };
    record->SetResultText("checking");
    record->SetImageIndex(6);
    record->SetStateIndex(4);
    // Comes last: the tag, handler and row state must be in place before a completion can arrive.
    client->HeadAsync();
}

void TCheckRun::HttpRequestDone(THttpCli* client) {
    // Complete reads the client, so it precedes Release; Release precedes the test for an empty
    // FClients below.
    Complete(*FRows.Item(client->Tag), *client);
    Release(client);
    ++FCompleted;
    emit Progress(FCompleted, FRows.Count());
    if (FClients.empty() && FCompleted == FRows.Count()) {
        RunState = 0;
        CheckTimer->stop();
        emit Done();
    }
}

void TCheckRun::Complete(TURLstat& record, const THttpCli& client) {
    // Saved first because StoreResponse overwrites both fields.
    const int32_t oldSize = record.Size;
    const double oldDate = record.LastModified;
    StoreResponse(&record, &client);
    // A response that does not report a value keeps the one known before.
    if (oldSize != 0 && record.Size == 0) record.SetSize(oldSize);
    if (oldDate != 0 && record.LastModified == 0) record.SetLastModified(oldDate);

    record.SetResultText(record.StatusCode == 200 ? std::string() : client.ReasonPhrase());
    record.ShowSizeAndDate();
    // Any difference counts; completions after Stop never mark.
    const bool changed = RunState == 2 && ((record.LastModified != 0 && record.LastModified != oldDate) ||
                                           (record.Size != 0 && record.Size != oldSize));
    record.SetStateIndex(changed ? 5 : 4);
    record.SetImageIndex(IconOfStatus(client.StatusCode()));
}

void TCheckRun::Release(THttpCli* client) {
    const auto it = std::find(FClients.begin(), FClients.end(), client);
    if (it != FClients.end()) FClients.erase(it);
    // Freed after its completion call has returned.
    client->deleteLater();
}

void TCheckRun::Stop() {
    if (RunState != 2) return;
    RunState = 0;
    // Iterates over a copy, because a completion during Abort would erase from FClients. RunState
    // is already 0 by then, so such a completion leaves no change mark.
    const std::vector<THttpCli*> clients = FClients;
    for (THttpCli* c : clients) c->Abort();
    StopTimer->start();
}

void TCheckRun::StopTimerTimer() {
    if (RunState == 0 && FClients.empty()) {
        StopTimer->stop();
        emit Aborted();
    }
}

void TCheckRun::DropClients() {
    CheckTimer->stop();
    StopTimer->stop();
    std::vector<THttpCli*> clients;
    // The list is emptied before the clients die. Deleting one also detaches it from its QObject
    // parent, so it is not freed twice.
    clients.swap(FClients);
    for (THttpCli* c : clients) delete c;
}
