#pragma once
// The receiver of text commands that other processes send to the application, in the form of
// WM_COPYDATA messages. Here the application window's message queue is a per-user local socket,
// "hrefscout/commands" in the user's runtime folder ($XDG_RUNTIME_DIR, else /tmp/hrefscout-<uid>;
// when that name is taken by anything but a folder of this user, <cache home>/hrefscout-<uid>),
// the folder 0700 and the socket 0600; peers running as another user are refused.
//
// One message on the wire is a COPYDATASTRUCT: dwData (4 bytes, little-endian, not looked at),
// cbData (4 bytes, little-endian), then cbData bytes of data. The answer is the 4-byte
// little-endian result, always 0, sent when the handler returns or earlier by ReplyMessage.
// The first running program owns the socket; a later one receives nothing.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>

class QLocalSocket;
class QSocketNotifier;
class QTimer;

class TfxCommRX : public QObject {
public:
    // Starts listening at once, as the component attaches to the application window when made.
    explicit TfxCommRX(QObject* owner = nullptr);
    ~TfxCommRX() override;

    // Raised with the message's data up to its first zero byte, never past cbData. Messages that
    // arrive while no handler is set are answered and dropped.
    std::function<void(QObject* Sender, const std::string& sMessage)> OnCommReceived;

    // Whether this program owns the socket (false when another one runs, or the folder is unsafe).
    bool Listening() const;

    // The socket's path for the current user.
    static QString SocketPath();
    // The shared folder of the fallback ("/tmp"; tests point it elsewhere, empty restores it).
    static void SetSharedTempFolder(const QByteArray& folder);
    // Messages larger than this are not a text command; the connection is dropped.
    static constexpr uint32_t MaxDataSize = 64 * 1024;

    // A peer that sends nothing for this long (while no message of it is being handled) is
    // dropped, so idle connections cannot use up the program's file descriptors.
    int IdleTimeoutMs = 5000;
    // After a failed accept (no descriptors left) the next try waits this long; connections
    // stay queued in the socket meanwhile.
    int AcceptRetryMs = 100;

private:
    void Listen();
    void Accept();
    void Adopt(int fd);
    void ReadMessages(QLocalSocket* socket);
    void RestartIdleTimer(QLocalSocket* socket);
    int FListenFd = -1;
    QByteArray FPath;
    ino_t FInode = 0;
    QSocketNotifier* FNotifier = nullptr;
    QTimer* FRetryTimer = nullptr;
};

// Answers the message being handled now, before its handler has finished, so that the sender
// goes on at once. Returns false when there is no such message or it was answered already.
bool ReplyMessage(int32_t result);
