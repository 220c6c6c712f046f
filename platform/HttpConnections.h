#pragma once
// What the HTTP clients of one thread share: the queue that delivers their completions, and
// the idle kept-alive connections waiting for the next request to the same place.
#include "TcpStream.h"

#include <QTimer>

#include <chrono>
#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class THttpCli;

// The completions of one thread's clients, in the order the requests ended. One queued call
// delivers all that are waiting: a busy run ends many requests per pass of the event loop, and
// with the GLib dispatcher every queued call is a write to wake the loop. Each client leaves the
// queue before its handler runs, so a handler may delete clients and start requests (whose
// completions wait for the next call).
class TCompletionQueue {
public:
    static TCompletionQueue& OfThisThread();
    void Add(THttpCli* client);
    // A client deleted before its completion was delivered.
    void Withdraw(THttpCli* client);

private:
    void Post();
    void Deliver();

    std::deque<THttpCli*> FWaiting;
    bool FPosted = false;
};

// The idle keep-alive connections of one thread, by the place they lead to ("host port", the
// host in lower case). At most MaxIdle wait at once (the one idle longest goes first), none
// longer than IdleTimeoutMs. A connection is only ever kept while nothing has arrived on it: one
// with a byte waiting is not taken in, and one on which anything arrives while it waits (the
// server closing it, stray bytes) is closed at once; taking one looks at it again, as the
// server's close may have arrived before its event was delivered. The newest of a place is taken
// first, so the connections a burst needed and a calm spell does not go idle until they time out.
class TIdleConnections {
public:
    static constexpr std::size_t MaxIdle = 128;
    static constexpr int IdleTimeoutMs = 15000;

    static TIdleConnections& OfThisThread();
    static TIdleConnections* OfThisThreadIfAny() { return FCurrent; }

    // An open connection to the place, now reporting to the listener; null when none waits.
    std::unique_ptr<TTcpStream> Take(const std::string& place, TTcpStream::TListener& listener);
    // Keeps the connection for the place, unless something has arrived on it already.
    void Put(const std::string& place, std::unique_ptr<TTcpStream> stream);
    void CloseAll();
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

    void Drop(TEntry* entry);
    void Expire();

    static thread_local TIdleConnections* FCurrent;
    std::list<TEntry> FEntries;  // the one idle longest first
    std::unordered_map<std::string, std::vector<TEntry*>> FByPlace;
    QTimer* FTimer = nullptr;
};
