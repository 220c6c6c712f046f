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
// The steps are separate on purpose: whether another request may start (MayStartRequest), which
// row goes next (FNextIndex), the start of one request (StartRequest) and the completion of one
// row (Complete) are each one place to change for a per-host limit, an immediate refill of a
// freed slot, a second request for the same row or a wait before it.
#include "CheckSettings.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QTimer;
class THttpCli;
class TURLRows;
class TURLstat;

// 0 idle, 1 links are being extracted, 2 check run. One process runs one extraction or one
// check run at a time; the window, its readers' stop test and the run share this state.
extern uint8_t RunState;

// The URL to request: without fragment, then without query.
std::string StripURL(const std::string& url);
// The result icon of a status code: 1 for 1 to 299, 2 for 300 to 399 and 500 to 599, else 3.
int IconOfStatus(int statusCode);
// Puts the proxy settings of s on a client.
void ApplyProxySettings(const TCheckSettings& s, THttpCli& client);

extern const char* const AgentText;

class TCheckRun : public QObject {
    Q_OBJECT
public:
    using TSettingsProvider = std::function<TCheckSettings()>;
    // No provider: the defaults (no proxy, 10 at once).
    TCheckRun(TURLRows& rows, TSettingsProvider settings, QObject* parent = nullptr);
    ~TCheckRun() override;

    // Checks every row again: RunState 2; the first requests go out at the first tick. The
    // caller refuses an empty list and a start while Clients() is not empty.
    void Start();
    // During a run: RunState 0 and every request in flight aborted (each still completes); the
    // stop tick then reports Aborted once none is left. Otherwise nothing.
    void Stop();
    // Frees the requests in flight without completing their rows and stops both ticks.
    void DropClients();

    const std::vector<THttpCli*>& Clients() const { return FClients; }
    int NextIndex() const { return FNextIndex; }
    int Completed() const { return FCompleted; }  // completions in this run

    QTimer* const CheckTimer;  // 200 ms: dispatch
    QTimer* const StopTimer;   // 1000 ms: waits for aborted requests

    // Handlers of the ticks and of a client's completion.
    void CheckTimerTimer();
    void StopTimerTimer();
    void HttpRequestDone(THttpCli* client);

signals:
    // After each completion: how many completed in this run, of how many rows.
    void Progress(int completed, int total);
    // Every row completed; RunState is 0 again.
    void Done();
    // After Stop, the last aborted request is gone.
    void Aborted();

private:
    TCheckSettings Settings() const;
    bool MayStartRequest(const TCheckSettings& s) const;
    void StartRequest(int index, const TCheckSettings& s);
    void Complete(TURLstat& record, const THttpCli& client);
    void Release(THttpCli* client);

    TURLRows& FRows;
    TSettingsProvider FSettings;
    std::vector<THttpCli*> FClients;  // in flight, in the order started; owned by this run
    int FNextIndex = 0;
    int FCompleted = 0;
};
