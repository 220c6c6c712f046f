#pragma once
// A source named by an http:// or https:// URL: the page is fetched with one GET through the
// client the check run uses (its proxy, agent, added headers, time-out and kept connections),
// its redirects followed by the client, and its body read up to a bound, so that a page without
// end cannot use up the memory.
#include "CheckSettings.h"
#include "Exception.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TFetchedSource {
    std::string FinalURL;  // after the redirects: the base of the page's relative links
    std::string Bytes;     // the body as it came
    std::string Charset;   // the charset label of its Content-Type header; empty: none
    std::string ContentType;  // that header as it came; empty: none
};

// A page that could not be fetched; the message says why, in one line ("404 Not Found",
// "Connection refused (Error #111)", "the page is larger than 64 MiB", ...).
class EFetchFailed : public Exception {
public:
    using Exception::Exception;
};

inline constexpr int64_t MaxSourceBytes = int64_t{64} * 1024 * 1024;

// Whether a source argument names a page on the web: "http://" or "https://" in any letter case.
bool IsURLSource(std::string_view source);

// The charset parameter of a Content-Type value ("text/html; charset=\"EUC-JP\"" gives
// "EUC-JP"); empty when it has none.
std::string CharsetOfContentType(std::string_view contentType);

// Fetches the page at url (its fragment is not sent), running the event loop until it is in.
// A failed request, an answer outside 200..299 and a body that did not arrive whole or passed
// maxBytes throw EFetchFailed. stopped is asked a few times a second while the page comes; true
// aborts the fetch (EFetchFailed "interrupted").
TFetchedSource FetchSource(const std::string& url, const TCheckSettings& s, const std::function<bool()>& stopped,
                           int64_t maxBytes = MaxSourceBytes);

// What FetchSources found of one URL: the page, or why there is none (EFetchFailed's text).
struct TFetchOutcome {
    bool Fetched = false;
    TFetchedSource Page;
    std::string Error;
};

// Fetches every URL as FetchSource does, several at once (the settings' number at once, and at
// most their per-host limit when they have one), running the event loop until all are in or
// stopped says to end (the rest then fail "interrupted"). Outcomes in the order of urls.
std::vector<TFetchOutcome> FetchSources(const std::vector<std::string>& urls, const TCheckSettings& s,
                                        const std::function<bool()>& stopped, int64_t maxBytes = MaxSourceBytes);
