#include "RunHistory.h"

#include "CheckHistory.h"
#include "CheckRun.h"
#include "UURLstat.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <condition_variable>
#include <ctime>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

// One thread that runs the jobs handed to it in order.
class THistoryWriter {
public:
    THistoryWriter() : FThread([this] { Loop(); }) {}
    ~THistoryWriter() {
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            FQuit = true;
        }
        FWake.notify_all();
        FThread.join();
    }
    THistoryWriter(const THistoryWriter&) = delete;
    THistoryWriter& operator=(const THistoryWriter&) = delete;

    // Queues the job; waits while the jobs queued hold more than MaxQueuedBytes (bytes: what
    // this job holds).
    void Post(std::function<void()> job, size_t bytes = 0) {
        std::unique_lock<std::mutex> lock(FMutex);
        FRoom.wait(lock, [&] { return FQueuedBytes < MaxQueuedBytes && FJobs.size() < MaxQueuedJobs; });
        FJobs.emplace_back(std::move(job), bytes);
        FQueuedBytes += bytes;
        FWake.notify_one();
    }
    // Runs the job after every one queued before it and returns when it is done.
    void Call(const std::function<void()>& job) {
        std::mutex doneMutex;
        std::condition_variable doneWake;
        bool done = false;
        Post([&] {
            job();
            const std::lock_guard<std::mutex> lock(doneMutex);
            done = true;
            doneWake.notify_one();
        });
        std::unique_lock<std::mutex> lock(doneMutex);
        doneWake.wait(lock, [&] { return done; });
    }

private:
    static constexpr size_t MaxQueuedBytes = 16u << 20;
    static constexpr size_t MaxQueuedJobs = 4096;

    void Loop() {
        for (;;) {
            std::pair<std::function<void()>, size_t> job;
            {
                std::unique_lock<std::mutex> lock(FMutex);
                FWake.wait(lock, [&] { return FQuit || !FJobs.empty(); });
                if (FJobs.empty()) return;
                job = std::move(FJobs.front());
                FJobs.pop_front();
                FQueuedBytes -= job.second;
            }
            FRoom.notify_all();
            job.first();
        }
    }

    std::mutex FMutex;
    std::condition_variable FWake, FRoom;
    std::deque<std::pair<std::function<void()>, size_t>> FJobs;
    size_t FQueuedBytes = 0;
    bool FQuit = false;
    std::thread FThread;  // last: it starts once the rest is made
};

namespace {
std::string NotKept(const std::exception& e) { return std::string(e.what()) + "; the run is not kept in the history"; }
}  // namespace

TRunHistory::TRunHistory(TCheckRun& run, std::function<std::string()> fileOfRun, QObject* parent)
    : QObject(parent), FRun(&run), FFileOfRun(std::move(fileOfRun)), FWriter(std::make_unique<THistoryWriter>()) {
    run.OnRowChecked = [this](const TURLstat& record, const std::string* text) {
        Keep(record.URL, HistoryCheckOf(record, static_cast<int64_t>(std::time(nullptr))), text);
    };
    connect(&run, &TCheckRun::Done, this, &TRunHistory::RunEnded);
    connect(&run, &TCheckRun::Aborted, this, &TRunHistory::RunEnded);
}

TRunHistory::~TRunHistory() {
    if (FRun) FRun->OnRowChecked = nullptr;
    // A run never committed leaves nothing; its connection goes on the thread that made it.
    FWriter->Call([this] { FHistory.reset(); });
}

void TRunHistory::Keep(const std::string& url, THistoryCheck check, const std::string* text) {
    if (!FKept) return;
    const size_t bytes = url.size() + (text ? text->size() : 0);
    FWriter->Post(
        [this, url, check = std::move(check), hasText = text != nullptr, text = text ? *text : std::string()] {
            if (!FHistory) return;
            try {
                FHistory->Add(url, check, hasText ? &text : nullptr);
            } catch (const std::exception& e) {
                Failed(e);
            }
        },
        bytes);
}

void TRunHistory::RunStarting() {
    const std::string file = FFileOfRun ? FFileOfRun() : std::string();
    std::string movedAside, failure;
    std::exception_ptr refused;
    FWriter->Call([&] {
        FHistory.reset();  // an earlier run's, never committed: it leaves nothing
        if (file.empty()) return;
        try {
            FHistory = std::make_unique<TCheckHistory>(file, TCheckHistory::DefaultBusyTimeoutMs, MoveDamagedAside);
            movedAside = MovedAsideMessage(*FHistory);  // told even when the run cannot begin
            FHistory->BeginRun();                       // a file damaged anywhere is found here
            movedAside = MovedAsideMessage(*FHistory);
        } catch (const EHistoryDamaged&) {
            FHistory.reset();
            refused = std::current_exception();
        } catch (const std::exception& e) {
            FHistory.reset();
            failure = NotKept(e);
        }
    });
    FKept = !file.empty() && failure.empty() && !refused;
    FRunKept = false;
    if (refused) std::rethrow_exception(refused);
    if (!movedAside.empty()) Tell(movedAside);
    if (!failure.empty()) Tell(failure);
}

void TRunHistory::Read(const std::function<void(const TCheckHistory* history)>& read) {
    if (FKept) {
        bool done = false;
        FWriter->Call([&] {
            if (!FHistory) return;
            read(FHistory.get());
            done = true;
        });
        if (done) return;
    }
    FWriter->Call([] {});  // a run's commit handed to the writer is in the file first
    const std::string file = FFileOfRun ? FFileOfRun() : std::string();
    if (file.empty() || !QFileInfo::exists(QFile::decodeName(QByteArray::fromStdString(file)))) {
        read(nullptr);
        return;
    }
    const TCheckHistory history(file, TCheckHistory::DefaultBusyTimeoutMs, MoveDamagedAside);
    const std::string movedAside = MovedAsideMessage(history);
    if (!movedAside.empty()) Tell(movedAside);
    read(&history);
}

std::string TRunHistory::MovedAsideMessage(const TCheckHistory& history) {
    if (history.DamagedFileMovedTo().empty()) return std::string();
    return "check history " + history.Path() + ": was damaged, moved aside to " + history.DamagedFileMovedTo() +
           "; a new one was made";
}

void TRunHistory::Tell(const std::string& message) {
    if (OnError) OnError(message);
}

void TRunHistory::RunEnded() {
    if (!FKept) return;
    FKept = false;
    // Once the run's end is told, the history holds it: the commit is waited for. Closing the
    // file afterwards copies the log into it, the bulk of the run's disk work: that goes on on
    // the writer, and a read or the next run waits for it there.
    // No history left at the commit: a check could not be added, and the run is not kept.
    // The trim follows in a transaction of its own: one that fails leaves the run kept.
    bool committed = false;
    std::string failure;
    FWriter->Call([&] {
        if (!FHistory) return;
        try {
            FHistory->CommitRun();
            committed = true;
            FHistory->Trim(static_cast<int64_t>(std::time(nullptr)));
        } catch (const std::exception& e) {
            FHistory.reset();
            failure = committed ? std::string(e.what()) : NotKept(e);
        }
    });
    FWriter->Post([this] { FHistory.reset(); });
    FRunKept = committed;
    TellFailure();  // a check that could not be written is told by the run's end at the latest
    if (!failure.empty()) Tell(failure);
}

// A check that could not be added: the rest of the run is not kept either.
void TRunHistory::Failed(const std::exception& e) {
    FHistory.reset();
    {
        const std::lock_guard<std::mutex> lock(FFailureMutex);
        FFailure = NotKept(e);
    }
    QMetaObject::invokeMethod(this, [this] { TellFailure(); }, Qt::QueuedConnection);
}

void TRunHistory::TellFailure() {
    std::string message;
    {
        const std::lock_guard<std::mutex> lock(FFailureMutex);
        message.swap(FFailure);
    }
    if (!message.empty()) Tell(message);
}
