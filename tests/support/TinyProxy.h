#pragma once
// A real tinyproxy for tests: listens on a free 127.0.0.1 port with Basic authentication
// (user "user", password "pass"), runs in the foreground and is stopped with the object.
//
//   TinyProxy proxy;
//   if (!TinyProxy::Installed()) GTEST_SKIP();
//   ASSERT_TRUE(proxy.Start());
//   ... requests to 127.0.0.1:proxy.Port() ...
//   proxy.Log();   // what it logged, request lines included
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <string>

class TinyProxy {
public:
    static constexpr const char* Program = "/usr/bin/tinyproxy";
    static bool Installed();

    TinyProxy() = default;
    ~TinyProxy();
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;

    bool Start();  // true once it accepts connections
    quint16 Port() const { return FPort; }
    std::string Log() const;

private:
    QTemporaryDir FDir;
    QString FLog;
    quint16 FPort = 0;
    QProcess FProcess;
};
