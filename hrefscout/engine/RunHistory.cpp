#include "RunHistory.h"

#include "CheckHistory.h"
#include "CheckRun.h"
#include "UURLstat.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <ctime>
#include <utility>

TRunHistory::TRunHistory(TCheckRun& run, std::function<std::string()> fileOfRun, QObject* parent)
    : QObject(parent), FRun(&run), FFileOfRun(std::move(fileOfRun)) {
    run.OnRowChecked = [this](const TURLstat& record, const std::string* text) {
        if (!FHistory) return;
        try {
            FHistory->Add(record.URL, HistoryCheckOf(record, static_cast<int64_t>(std::time(nullptr))), text);
        } catch (const std::exception& e) {
            Failed(e);
        }
    };
    connect(&run, &TCheckRun::Done, this, &TRunHistory::RunEnded);
    connect(&run, &TCheckRun::Aborted, this, &TRunHistory::RunEnded);
}

TRunHistory::~TRunHistory() {
    if (FRun) FRun->OnRowChecked = nullptr;
}

void TRunHistory::RunStarting() {
    FHistory.reset();  // an earlier run's, never committed: it leaves nothing
    const std::string file = FFileOfRun ? FFileOfRun() : std::string();
    if (file.empty()) return;
    try {
        FHistory = std::make_unique<TCheckHistory>(file);
        TellIfMovedAside(*FHistory);
        FHistory->BeginRun();
    } catch (const std::exception& e) {
        Failed(e);
    }
}

void TRunHistory::Read(const std::function<void(const TCheckHistory* history)>& read) {
    if (FHistory) {
        read(FHistory.get());
        return;
    }
    const std::string file = FFileOfRun ? FFileOfRun() : std::string();
    if (file.empty() || !QFileInfo::exists(QFile::decodeName(QByteArray::fromStdString(file)))) {
        read(nullptr);
        return;
    }
    const TCheckHistory history(file);
    TellIfMovedAside(history);
    read(&history);
}

void TRunHistory::TellIfMovedAside(const TCheckHistory& history) {
    if (!history.DamagedFileMovedTo().empty() && OnError)
        OnError("check history " + history.Path() + ": was damaged, moved aside to " + history.DamagedFileMovedTo() +
                "; a new one was made");
}

void TRunHistory::RunEnded() {
    if (!FHistory) return;
    try {
        FHistory->CommitRun();
    } catch (const std::exception& e) {
        Failed(e);
    }
    FHistory.reset();
}

void TRunHistory::Failed(const std::exception& e) {
    FHistory.reset();
    if (OnError) OnError(std::string(e.what()) + "; the run is not kept in the history");
}
