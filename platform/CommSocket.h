#pragma once
// What both ends of the command socket (TfxCommRX, SendCommand) need of it: the socket address
// of its path, and whether the program at the other end of a connection is one of this user's.
#include <QByteArray>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// False when the path is too long for a socket address.
inline bool CommSocketAddress(const QByteArray& path, sockaddr_un& addr) {
    addr = sockaddr_un{};
    if (static_cast<size_t>(path.size()) >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));
    return true;
}

inline bool PeerIsThisUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
    return cred.uid == ::geteuid();
}
