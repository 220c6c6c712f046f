#include "FetchSource.h"

#include "AsciiText.h"
#include "CheckRun.h"
#include "HttpCli.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

bool IsBlankByte(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsBlankByte(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlankByte(s.back())) s.remove_suffix(1);
    return s;
}

// Only exact multiples are shortened, so a limit is never rounded: 2097152 gives "2 MiB", 1500000
// stays "1500000 bytes".
std::string SizeText(int64_t bytes) {
    const int64_t mib = int64_t{1024} * 1024;
    if (bytes >= mib && bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// Why a request that ended did not give a page, or empty when it gave one.
std::string Refusal(const THttpCli& client, int64_t maxBytes) {
    using F = TFailureKind;
    switch (client.Failure()) {
    case F::None: break;
    case F::TooManyRedirects:
        return "too many redirects (more than " + std::to_string(client.MaxRedirects) + ")";
    case F::CutShort:
        if (client.ReasonPhrase().empty()) return "the server closed the connection without an answer";
        return client.ReasonPhrase();
    default: return client.ReasonPhrase().empty() ? std::string("the request failed") : client.ReasonPhrase();
    }
    const int status = client.StatusCode();
    if (status == 0) return "the server closed the connection without an answer";
    if (status < 200 || status > 299) {
        const std::string reason = client.ReasonPhrase();
        return std::to_string(status) + (reason.empty() ? std::string() : " " + reason);
    }
    using B = THttpCli::TBodyEnd;
    switch (client.BodyEnd()) {
    case B::None:
    case B::Complete: return {};
    case B::Limit: return "the page is larger than " + SizeText(maxBytes);
    case B::CutShort: return "the connection closed before the page ended";
    case B::TimedOut: return "timed out while the page arrived";
    case B::Stopped: return "the page was not read";
    }
    return {};
}

}  // namespace

bool IsURLSource(std::string_view source) {
    auto startsWith = [&](std::string_view scheme) {
        return source.size() >= scheme.size() && AsciiLowerCased(std::string(source.substr(0, scheme.size()))) == scheme;
    };
    return startsWith("http://") || startsWith("https://");
}

// Walks the parameters after the first semicolon and returns the first charset, without quotes but
// in its own letter case: text/html; Charset="UTF-8" gives UTF-8. Empty when there is none.
std::string CharsetOfContentType(std::string_view contentType) {
    size_t at = contentType.find(';');
    while (at != std::string_view::npos) {
        const size_t next = contentType.find(';', at + 1);
        const std::string_view param =
            Trimmed(contentType.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1));
        const size_t eq = param.find('=');
        if (eq != std::string_view::npos && AsciiLowerCased(std::string(Trimmed(param.substr(0, eq)))) == "charset") {
            std::string_view value = Trimmed(param.substr(eq + 1));
            // At least two characters are needed, or a lone quote would count as both the opening
            // and the closing one.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
            return std::string(Trimmed(value));
        }
        at = next;
    }
    return {};
}

TFetchedSource FetchSource(const std::string& url, const TCheckSettings& s, const std::function<bool()>& stopped,
                           int64_t maxBytes) {
    THttpCli client;
    ApplyRequestSettings(s, client);
    client.Method = THttpCli::TMethod::Get;
    client.URL = StripFragment(url);
    TStringBodySink sink;
    client.BodySink = &sink;
    client.MaxBodyBytes = maxBytes;

    QEventLoop loop;
    bool done = false;
    client.OnRequestDone = [&](THttpCli*) {
        done = true;
        loop.quit();
    };
    QTimer poll;
    bool interrupted = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!interrupted && stopped && stopped()) {
            interrupted = true;
            client.Abort();
        }
    });
    poll.start(50);
    client.RequestAsync();
    if (!done) loop.exec();
    poll.stop();
    // The program's exit (an error elsewhere in the loop) ends every loop.
    if (!done) throw EFetchFailed("the fetch was ended");

    if (interrupted) throw EFetchFailed("interrupted");
    const std::string refusal = Refusal(client, maxBytes);
    if (!refusal.empty()) throw EFetchFailed(refusal);
    TFetchedSource page;
    page.FinalURL = client.FinalURL();
    page.Bytes = std::move(sink.Bytes);
    page.ContentType = client.Header("Content-Type");
    page.Charset = CharsetOfContentType(page.ContentType);
    return page;
}

std::vector<TFetchOutcome> FetchSources(const std::vector<std::string>& urls, const TCheckSettings& s,
                                        const std::function<bool()>& stopped, int64_t maxBytes) {
    std::vector<TFetchOutcome> out(urls.size());
    struct TFetch {
        THttpCli Client;
        TStringBodySink Sink;
        size_t Index = 0;
    };
    std::vector<std::unique_ptr<TFetch>> flying;
    const size_t atOnce = static_cast<size_t>(std::max(1, s.PerHostLimit > 0 ? std::min(s.URLsAtOnce, s.PerHostLimit) : s.URLsAtOnce));
    size_t next = 0, done = 0;
    bool interrupted = false, starting = false;
    QEventLoop loop;
    std::function<void()> startMore;
    const auto finish = [&](THttpCli* client) {
        const auto it = std::find_if(flying.begin(), flying.end(), [&](const auto& f) { return &f->Client == client; });
        if (it == flying.end()) return;
        TFetchOutcome& outcome = out[(*it)->Index];
        const std::string refusal = interrupted ? std::string("interrupted") : Refusal(*client, maxBytes);
        if (refusal.empty()) {
            outcome.Fetched = true;
            outcome.Page.FinalURL = client->FinalURL();
            outcome.Page.Bytes = std::move((*it)->Sink.Bytes);
            outcome.Page.ContentType = client->Header("Content-Type");
            outcome.Page.Charset = CharsetOfContentType(outcome.Page.ContentType);
        } else {
            outcome.Error = refusal;
        }
        // The client is inside its own completion, which may free it.
        std::unique_ptr<TFetch> gone = std::move(*it);
        flying.erase(it);
        ++done;
        startMore();
        if (done == urls.size()) loop.quit();
    };
    startMore = [&] {
        if (starting) return;  // a completion inside RequestAsync: the loop below goes on
        starting = true;
        while (!interrupted && flying.size() < atOnce && next < urls.size()) {
            auto fetch = std::make_unique<TFetch>();
            ApplyRequestSettings(s, fetch->Client);
            fetch->Client.Method = THttpCli::TMethod::Get;
            fetch->Client.URL = StripFragment(urls[next]);
            fetch->Client.BodySink = &fetch->Sink;
            fetch->Client.MaxBodyBytes = maxBytes;
            fetch->Client.OnRequestDone = [&](THttpCli* client) { finish(client); };
            fetch->Index = next++;
            THttpCli& client = fetch->Client;
            flying.push_back(std::move(fetch));
            client.RequestAsync();
        }
        starting = false;
    };
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (interrupted || !stopped || !stopped()) return;
        interrupted = true;
        for (size_t i = next; i < urls.size(); ++i) out[i].Error = "interrupted";
        done += urls.size() - next;
        next = urls.size();
        std::vector<THttpCli*> clients;
        for (const auto& f : flying) clients.push_back(&f->Client);
        for (THttpCli* c : clients) c->Abort();
        if (done == urls.size()) loop.quit();
    });
    poll.start(50);
    startMore();
    if (done < urls.size()) loop.exec();
    return out;
}
