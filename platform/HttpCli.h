#pragma once
// THttpCli: an asynchronous HTTP/1.0 client, one object per request.
// HeadAsync() starts a HEAD request; however the request ends (answered, failed, aborted or
// refused before any network activity) OnRequestDone is called exactly once, always later
// through the event queue, never from inside HeadAsync() or Abort().
#include <QObject>

#include <cstdint>
#include <functional>
#include <string>

class THttpCli : public QObject {
    Q_OBJECT
public:
    explicit THttpCli(QObject* owner = nullptr);
    ~THttpCli() override;

    // Request properties, set before HeadAsync().
    std::string URL;
    std::string Proxy;             // empty: no proxy
    std::string ProxyPort = "80";
    bool NoCache = false;          // "Pragma: no-cache" (only with a proxy)
    std::string ProxyUsername;     // with a proxy: "Proxy-Authorization: Basic ..."
    std::string ProxyPassword;
    std::string Agent;
    int Tag = 0;
    std::function<void(THttpCli* sender)> OnRequestDone;

    // Bounds of our own choosing.
    int MaxRedirects = 10;
    int InactivityTimeoutMs = 30000;

    void HeadAsync();
    void Abort();

    // Results, valid after completion.
    int StatusCode() const;
    const std::string& ReasonPhrase() const;
    int32_t ContentLength() const;         // 0 when absent or not representable
    const std::string& LastModified() const;  // header value, empty when absent
};
