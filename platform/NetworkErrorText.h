#pragma once
// The program's own English texts of socket and TLS failures. The texts Qt's sockets give follow
// the translations installed in the application, and a failure text is stored with a row and
// written into result files, which read the same on every desktop.
#include <QAbstractSocket>
#include <QSslError>

#include <string>

class QSslSocket;

// The Linux errno number that stands for a socket error (a TLS failure is EPROTO, 71).
int ErrnoOfSocketError(QAbstractSocket::SocketError error);

// The text of a certificate check failure, as Qt words it in English.
std::string TlsErrorText(QSslError::SslError error);

// What failed in the socket's TLS handshake: its first certificate check failure, else the
// handshake's failure with the TLS library's own report (never translated) after it.
std::string TlsFailureText(const QSslSocket& socket);
