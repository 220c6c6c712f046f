#include "fxCommTX.h"

#include "CommSocket.h"
#include "fxCommRX.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// How long the receiver may take to answer. It answers a command before doing its work, so only
// a receiver that hangs reaches this.
constexpr int ReplyTimeoutMs = 10000;

class Fd {
public:
    explicit Fd(int fd) : FFd(fd) {}
    ~Fd() {
        if (FFd >= 0) ::close(FFd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

void PutLE32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly size bytes within the time left; false on end of stream, error or timeout.
bool ReadAll(int fd, char* data, size_t size, int timeoutMs) {
    while (size > 0) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

TCommSendResult SendCommand(const std::string& Text, std::string& Error) {
    const QByteArray path = QFile::encodeName(TfxCommRX::SocketPath());
    sockaddr_un addr;
    if (!CommSocketAddress(path, addr)) return TCommSendResult::NoReceiver;

    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0) return TCommSendResult::NoReceiver;
    if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return TCommSendResult::NoReceiver;

    // The folder is private to this user, but a file name is no proof: the path names a file to
    // open, so it goes only to a program of this same user.
    if (!PeerIsThisUser(fd.Get())) {
        Error = "the program listening at " + path.toStdString() + " belongs to another user";
        return TCommSendResult::Failed;
    }

    if (Text.size() > TfxCommRX::MaxDataSize) {
        Error = "the command is too long";
        return TCommSendResult::Failed;
    }
    std::string message(8, '\0');
    PutLE32(message.data(), 0);
    PutLE32(message.data() + 4, static_cast<uint32_t>(Text.size()));
    message += Text;
    char reply[4];
    if (!WriteAll(fd.Get(), message.data(), message.size()) || !ReadAll(fd.Get(), reply, sizeof reply, ReplyTimeoutMs)) {
        Error = "the running program did not answer the command";
        return TCommSendResult::Failed;
    }
    return TCommSendResult::Delivered;
}
