#pragma once
// Keeps the window's check runs in the check history. When a run starts and the file provider
// names a file (the window: the default history while pages are read by content), the history
// is opened and a transaction begun; each check is added as its row completes; the run's end
// (done, or aborted after Stop) commits it, trims what no view needs any more
// (TCheckHistory::Trim) and closes the file, so that another program may use it between runs. A history that cannot be opened or written (locked by another program,
// a folder that cannot be made, a full disk) is told once through OnError and the run goes on
// without it; a damaged file moved aside is told the same way.
//
// The kept run's history lives on a writer thread of its own: the checks are handed to it as
// their rows complete, so that the disk never holds up the event loop. Opening the file at the
// start, the commit at the end and any read wait for what the writer was handed before; closing
// the file after the commit (which copies the log into it) goes on on the writer. The checks
// handed on but not written yet are bounded, and a completion waits when they are too many. A
// check that cannot be added is told on this object's thread soon after.
#include <QObject>
#include <QPointer>

#include <exception>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "CheckHistory.h"

class TCheckRun;
class THistoryWriter;

class TRunHistory : public QObject {
    Q_OBJECT
public:
    // fileOfRun: the history file for the run starting now, empty for none.
    TRunHistory(TCheckRun& run, std::function<std::string()> fileOfRun, QObject* parent = nullptr);
    ~TRunHistory() override;

    // Called on the thread of this object: at once for a failure at the start, else from its
    // event loop.
    std::function<void(const std::string& message)> OnError;
    // A damaged file (or one that is not a database) is moved aside and a new one made. When
    // false (a file the user named) it is left alone: RunStarting throws EHistoryDamaged and
    // Read throws it too.
    bool MoveDamagedAside = true;

    // Call just before the run starts. Throws only EHistoryDamaged, as MoveDamagedAside says.
    void RunStarting();
    // A run is being kept: its checks are handed to the history (from RunStarting to the run's end).
    bool Keeping() const { return FKept; }
    // Hands a check over to be kept, when a run is being kept. Each completion of the run does
    // this with HistoryCheckOf the row; a caller that keeps another result (the checker's rules)
    // sets the run's OnRowChecked after this object is made and calls Keep itself.
    void Keep(const std::string& url, THistoryCheck check, const std::string* text);
    // After the run's end: the run's checks are in the file (it was kept and nothing failed).
    bool RunKept() const { return FRunKept; }

    // Calls read with the history the runs are kept in: the run's own connection while a run is
    // being kept (its checks so far included; read is then called on the writer thread while
    // this one waits), else the file the next run would use, opened for the call and closed
    // after it. read gets null when there is no such file yet (none is made) or no file is
    // named. Throws EHistoryError when the file cannot be opened.
    void Read(const std::function<void(const TCheckHistory* history)>& read);

private:
    void RunEnded();
    void Tell(const std::string& message);
    void TellFailure();
    // On the writer thread: drops the history and tells why, on this object's thread.
    void Failed(const std::exception& e);
    static std::string MovedAsideMessage(const TCheckHistory& history);

    // The window frees its children in any order: the run may go first.
    QPointer<TCheckRun> FRun;
    std::function<std::string()> FFileOfRun;
    std::unique_ptr<THistoryWriter> FWriter;
    std::unique_ptr<TCheckHistory> FHistory;  // during a run that is kept; used on the writer thread only
    bool FKept = false;                       // a run is being kept (on this object's thread)
    bool FRunKept = false;                    // the last run ended kept
    std::mutex FFailureMutex;
    std::string FFailure;                     // from the writer, not told yet
};
