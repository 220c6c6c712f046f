#pragma once
// TTcpStream: one outgoing TCP connection on a non-blocking socket of its own.
//
// The streams of a thread are watched through one epoll set behind a single QSocketNotifier,
// so opening and closing a connection registers nothing with the event dispatcher (with the
// GLib dispatcher every registration wakes the loop through a write), and one pass of the event
// loop takes the readiness of every stream at once. Events reach the stream's listener from the
// event loop, never from inside a call on the stream:
//   StreamConnected  once, when the connection is established (bytes may be written);
//   StreamFailed     when connecting failed (instead of StreamConnected), or when bytes that
//                    had to wait for the socket to drain could not be sent;
//   StreamReadable   when bytes, the end of the stream or an error may be read. Readiness is
//                    reported once per change: read until Read() reports EAGAIN.
// A listener may close or destroy this stream, and others, from inside any of these calls.
// Errors are Linux errno numbers.
#include <QHostAddress>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <sys/types.h>

class TTcpStream {
public:
    class TListener {
    public:
        virtual void StreamConnected() = 0;
        virtual void StreamFailed(int error) = 0;
        virtual void StreamReadable() = 0;

    protected:
        ~TListener() = default;
    };

    explicit TTcpStream(TListener& listener);
    ~TTcpStream();
    TTcpStream(const TTcpStream&) = delete;
    TTcpStream& operator=(const TTcpStream&) = delete;

    // Starts connecting. 0, or the errno of a failure found at once (then no event follows).
    int Connect(const QHostAddress& address, quint16 port);
    // Sends the bytes; what the socket does not take yet goes as it drains. 0, or the errno of
    // a failure (EPIPE, ECONNRESET: the peer has gone).
    int Write(std::string_view bytes);
    // Bytes read (> 0), 0 at the end of the stream, or -1 with error set (EAGAIN: nothing now;
    // ECONNRESET: the peer reset the connection).
    ssize_t Read(char* buffer, std::size_t size, int& error);
    // Closes the socket; no event follows.
    void Close();
    // Hands the events of this stream to another listener (a connection changing owner).
    void SetListener(TListener& listener) { FListener = &listener; }
    // True while the connection is open and nothing has arrived on it: no byte, no end of
    // stream, no error. An idle connection that fails this is no use for a new request.
    bool Quiet() const;

    // The errno's text in English, as the C library words it, whatever the locale.
    static std::string ErrorText(int error);

private:
    friend class TStreamPoller;
    void HandleEvents(uint32_t events);
    int Flush();

    enum class TState { Closed, Connecting, Connected };
    TListener* FListener;
    TState FState = TState::Closed;
    int FFd = -1;
    uint64_t FKey = 0;  // the poller's key of this stream while it is watched
    std::string FUnsent;
    bool* FAlive = nullptr;  // set while a listener call is under way; cleared when destroyed
};
