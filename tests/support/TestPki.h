/*
 * Runs the openssl command line in a temporary directory and loads the resulting files into Qt
 * objects, which ServerConfig then pairs up for a TLS server. All the work happens in the
 * constructor, where each step needs the files of earlier ones and the first failure stops the
 * rest. Ok has to be checked before the certificates are used. The files vanish with the object,
 * but the loaded certificates and keys are held in memory.
 */
#pragma once
// Certificates made at test time with openssl: a test CA, a server certificate it signed for
// secure.test and 127.0.0.1, and a self-signed one for the same names.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStringList>
#include <QTemporaryDir>

class Pki {
public:
    // FDir is declared last, yet it exists by now: members are built before the constructor body
    // runs.
    Pki() {
        Ok = FDir.isValid() && Make();
    }
    bool Ok = false;
    QSslCertificate Ca, Signed, SelfSigned;
    QSslKey SignedKey, SelfSignedKey;

    QSslConfiguration ServerConfig(bool selfSigned) const {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(selfSigned ? SelfSigned : Signed);
        conf.setPrivateKey(selfSigned ? SelfSignedKey : SignedKey);
        // The server asks its clients for no certificate.
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        return conf;
    }

private:
    bool Openssl(const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(FDir.path());
        // Puts openssl's error output into what readAll returns for the failure message.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("openssl", args);
        // False from the wait covers both a program that did not start and one still running after
        // 30 seconds.
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            ADD_FAILURE() << "openssl " << args.join(' ').toStdString() << ": " << p.readAll().toStdString();
            return false;
        }
        return true;
    }
    // An unreadable file gives empty bytes, hence a null certificate or key, which the last check
    // in Make catches.
    QByteArray Read(const char* name) {
        QFile f(FDir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool Make() {
        // No passphrase is put on the keys, so openssl asks for none when signing and Qt can load
        // them directly.
        const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        if (!Openssl(QStringList{"req", "-x509"} + ec +
                     QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj",
                                 "/CN=Hrefscout Test CA", "-addext",
                                 "basicConstraints=critical,CA:TRUE", "-addext",
                                 "keyUsage=critical,keyCertSign,cRLSign"}))
            return false;
        if (!Openssl(QStringList{"req"} + ec +
                     QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=secure.test"}))
            return false;
        // Signing a request does not carry over its extensions by default, so they come from this
        // file. The IP entry is needed for clients that connect by address, since a DNS name does
        // not match one.
        QFile ext(FDir.filePath("server.ext"));
        if (!ext.open(QIODevice::WriteOnly)) return false;
        ext.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
                  "subjectAltName=DNS:secure.test,IP:127.0.0.1\n");
        // Flushes the text to disk before openssl reads it.
        ext.close();
        if (!Openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                      "-CAcreateserial", "-out", "server.crt", "-days", "2", "-extfile", "server.ext"}))
            return false;
        // Same names as the signed certificate, so a client that trusts the CA rejects this one
        // for its issuer and not for a host mismatch.
        if (!Openssl(QStringList{"req", "-x509"} + ec +
                     QStringList{"-keyout", "self.key", "-out", "self.crt", "-days", "2", "-subj",
                                 "/CN=secure.test", "-addext", "subjectAltName=DNS:secure.test,IP:127.0.0.1"}))
            return false;
        Ca = QSslCertificate(Read("ca.crt"));
        Signed = QSslCertificate(Read("server.crt"));
        SelfSigned = QSslCertificate(Read("self.crt"));
        // The algorithm must be given and has to match the key type requested above.
        SignedKey = QSslKey(Read("server.key"), QSsl::Ec);
        SelfSignedKey = QSslKey(Read("self.key"), QSsl::Ec);
        return !Ca.isNull() && !Signed.isNull() && !SelfSigned.isNull() && !SignedKey.isNull() &&
               !SelfSignedKey.isNull();
    }
    QTemporaryDir FDir;
};
