#include "HttpConnections.h"

#include "HttpCli.h"

#include <QAbstractEventDispatcher>

#include <algorithm>

TCompletionQueue& TCompletionQueue::OfThisThread() {
    static thread_local TCompletionQueue queue;
    return queue;
}

void TCompletionQueue::Add(THttpCli* client) {
    FWaiting.push_back(client);
    Post();
}

void TCompletionQueue::Withdraw(THttpCli* client) {
    for (THttpCli*& c : FWaiting)
        if (c == client) c = nullptr;
}

void TCompletionQueue::Post() {
    if (FPosted) return;
    FPosted = true;
    QMetaObject::invokeMethod(QAbstractEventDispatcher::instance(), [] { OfThisThread().Deliver(); },
                              Qt::QueuedConnection);
}

// While others wait, a call for them is queued first, so a handler that runs a nested event
// loop does not hold them back.
void TCompletionQueue::Deliver() {
    FPosted = false;
    for (std::size_t n = FWaiting.size(); n > 0 && !FWaiting.empty(); --n) {
        THttpCli* client = FWaiting.front();
        FWaiting.pop_front();
        if (!client) continue;
        if (!FWaiting.empty()) Post();
        client->DeliverCompletion();
    }
}

thread_local TIdleConnections* TIdleConnections::FCurrent = nullptr;

TIdleConnections& TIdleConnections::OfThisThread() {
    if (!FCurrent) FCurrent = new TIdleConnections();
    return *FCurrent;
}

std::unique_ptr<TTcpStream> TIdleConnections::Take(const std::string& place, TTcpStream::TListener& listener) {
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
    FByPlace.erase(it);
    return nullptr;
}

void TIdleConnections::Put(const std::string& place, std::unique_ptr<TTcpStream> stream) {
    // Bytes the answer did not account for (a body after a HEAD answer, a second answer) may
    // already wait unread: they would be read as the next request's answer.
    if (!stream->Quiet()) return;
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

void TIdleConnections::CloseAll() {
    FByPlace.clear();
    FEntries.clear();
    if (FTimer) FTimer->stop();
}

// May run inside a call of the entry's own stream: the stream notices its end.
void TIdleConnections::Drop(TEntry* entry) {
    const auto it = FByPlace.find(entry->Place);
    if (it != FByPlace.end()) {
        std::vector<TEntry*>& entries = it->second;
        entries.erase(std::find(entries.begin(), entries.end(), entry));
        if (entries.empty()) FByPlace.erase(it);
    }
    FEntries.erase(entry->Self);
}

void TIdleConnections::Expire() {
    const auto now = TClock::now();
    const auto timeout = std::chrono::milliseconds(IdleTimeoutMs);
    while (!FEntries.empty() && now - FEntries.front().Since >= timeout) Drop(&FEntries.front());
    if (FEntries.empty()) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(FEntries.front().Since + timeout - now);
    FTimer->start(static_cast<int>(std::max<int64_t>(1, left.count())));
}
