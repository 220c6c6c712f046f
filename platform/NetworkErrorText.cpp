#include "NetworkErrorText.h"

#include <QSslSocket>

#include <cerrno>

int ErrnoOfSocketError(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return ECONNREFUSED;          // 111
    case QAbstractSocket::RemoteHostClosedError: return ECONNRESET;             // 104
    case QAbstractSocket::HostNotFoundError: return EHOSTUNREACH;               // 113
    case QAbstractSocket::SocketAccessError: return EACCES;                     // 13
    case QAbstractSocket::SocketResourceError: return EMFILE;                   // 24
    case QAbstractSocket::SocketTimeoutError: return ETIMEDOUT;                 // 110
    case QAbstractSocket::NetworkError: return ENETUNREACH;                     // 101
    case QAbstractSocket::AddressInUseError: return EADDRINUSE;                 // 98
    case QAbstractSocket::SocketAddressNotAvailableError: return EADDRNOTAVAIL; // 99
    case QAbstractSocket::UnsupportedSocketOperationError: return EAFNOSUPPORT; // 97
    case QAbstractSocket::TemporaryError: return EAGAIN;                        // 11
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: return EPROTO;               // 71
    default: return EIO;                                                        // 5
    }
}

std::string TlsErrorText(QSslError::SslError error) {
    switch (error) {
    case QSslError::NoError: return "No error";
    case QSslError::UnableToGetIssuerCertificate: return "The issuer certificate could not be found";
    case QSslError::UnableToDecryptCertificateSignature: return "The certificate signature could not be decrypted";
    case QSslError::UnableToDecodeIssuerPublicKey: return "The public key in the certificate could not be read";
    case QSslError::CertificateSignatureFailed: return "The signature of the certificate is invalid";
    case QSslError::CertificateNotYetValid: return "The certificate is not yet valid";
    case QSslError::CertificateExpired: return "The certificate has expired";
    case QSslError::InvalidNotBeforeField: return "The certificate's notBefore field contains an invalid time";
    case QSslError::InvalidNotAfterField: return "The certificate's notAfter field contains an invalid time";
    case QSslError::SelfSignedCertificate: return "The certificate is self-signed, and untrusted";
    case QSslError::SelfSignedCertificateInChain:
        return "The root certificate of the certificate chain is self-signed, and untrusted";
    case QSslError::UnableToGetLocalIssuerCertificate:
        return "The issuer certificate of a locally looked up certificate could not be found";
    case QSslError::UnableToVerifyFirstCertificate: return "No certificates could be verified";
    case QSslError::InvalidCaCertificate: return "One of the CA certificates is invalid";
    case QSslError::PathLengthExceeded: return "The basicConstraints path length parameter has been exceeded";
    case QSslError::InvalidPurpose: return "The supplied certificate is unsuitable for this purpose";
    case QSslError::CertificateUntrusted: return "The root CA certificate is not trusted for this purpose";
    case QSslError::CertificateRejected: return "The root CA certificate is marked to reject the specified purpose";
    case QSslError::SubjectIssuerMismatch:
        return "The current candidate issuer certificate was rejected because its subject name did not match "
               "the issuer name of the current certificate";
    case QSslError::AuthorityIssuerSerialNumberMismatch:
        return "The current candidate issuer certificate was rejected because its issuer name and serial number "
               "was present and did not match the authority key identifier of the current certificate";
    case QSslError::NoPeerCertificate: return "The peer did not present any certificate";
    case QSslError::HostNameMismatch: return "The host name did not match any of the valid hosts for this certificate";
    case QSslError::NoSslSupport: return "";
    case QSslError::CertificateBlacklisted: return "The peer certificate is blacklisted";
    case QSslError::OcspNoResponseFound: return "No OCSP status response found";
    case QSslError::OcspMalformedRequest: return "The OCSP status request had invalid syntax";
    case QSslError::OcspMalformedResponse: return "OCSP response contains an unexpected number of SingleResponse structures";
    case QSslError::OcspInternalError: return "OCSP responder reached an inconsistent internal state";
    case QSslError::OcspTryLater: return "OCSP responder was unable to return a status for the requested certificate";
    case QSslError::OcspSigRequred: return "The server requires the client to sign the OCSP request in order to construct a response";
    case QSslError::OcspUnauthorized: return "The client is not authorized to request OCSP status from this server";
    case QSslError::OcspResponseCannotBeTrusted: return "OCSP responder's identity cannot be verified";
    case QSslError::OcspResponseCertIdUnknown: return "The identity of a certificate in an OCSP response cannot be established";
    case QSslError::OcspResponseExpired: return "The certificate status response has expired";
    case QSslError::OcspStatusUnknown: return "The certificate's status is unknown";
    // Qt gives these no words of their own.
    case QSslError::CertificateRevoked:
    case QSslError::CertificateStatusUnknown:
    case QSslError::UnspecifiedError: break;
    }
    return "Unknown error";
}

std::string TlsFailureText(const QSslSocket& socket) {
    const QList<QSslError> errors = socket.sslHandshakeErrors();
    for (const QSslError& e : errors)
        if (e.error() != QSslError::NoError) return TlsErrorText(e.error());
    // The TLS library's report ("error:0A00010B:SSL routines::wrong version number") follows the
    // socket's words, whatever language those are in.
    std::string text = "Error during SSL handshake";
    const std::string reported = socket.errorString().toStdString();
    const std::size_t library = reported.find("error:");
    if (library != std::string::npos) text += ": " + reported.substr(library);
    return text;
}
