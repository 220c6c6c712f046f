#pragma once
// One record per row of the URL list: what is known about a link and what its last check found.
// The setters change a field and tell the rows holding the record (URLRows), so that whatever
// shows the rows follows. The record holds values, not shown texts: what a row shows is made
// from them by whatever shows it.
#include "HttpFailure.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class THttpCli;
class TURLRows;

// A row's result: not checked yet, its request in flight, or the class of its last answer.
enum class TCheckResult : uint8_t { Unchecked, Checking, OK, Warning, Broken };

// A row's change mark: none before its first completion in a run, then whether the size or the
// date changed.
enum class TChangeMark : uint8_t { None, Unchanged, Changed };

// The name of a failure kind in machine output and the history ("refused", "timeout", ...);
// empty for None.
const char* FailureName(TFailureKind kind);

// The result a finished request's status gives: 1 to 299 OK; 300 to 399 and 500 to 599 a
// warning; anything else (0, 400 to 499, 600 and beyond, and the 404 of a failure) broken.
TCheckResult ResultOfStatus(int statusCode);

// The kind a name of FailureName stands for; None for an empty or unknown name.
TFailureKind FailureOfName(std::string_view name);

// The name of a result in machine output and the history: "unchecked" (also for a request that
// never completed), "ok", "warning" or "broken"; and back (Unchecked for any other name).
const char* ResultName(TCheckResult result);
TCheckResult ResultOfName(std::string_view name);

// Status codes from Low to High, both included.
struct TCodeRange {
    int Low = 0, High = 0;
    bool operator==(const TCodeRange&) const = default;
};
bool Accepted(const std::vector<TCodeRange>& accept, int statusCode);

// The rules a run's verdict follows over the classes ResultOfStatus gives. Today's rules: a
// redirect that never ends in an answer and an answer of 500 or above are broken. Accept: the
// codes of an answer that count as OK; under today's rules an answer it does not name, that
// would be OK, is broken. With neither, the verdict is the result as it is.
struct TVerdictRules {
    bool Todays = false;
    std::vector<TCodeRange> Accept;
    bool Apply() const { return Todays || !Accept.empty(); }
};
// The verdict on one completed check: result, the class its status gave; statusCode, its
// answer's code; failure, why no answer came (a redirect loop's last answer is one). Unchecked
// and Checking stay as they are. Rows and the checks of the history are judged by this one rule.
TCheckResult Verdict(TCheckResult result, int statusCode, TFailureKind failure, const TVerdictRules& rules);

// What differed from the values known before, when a completion set the change mark: bits.
namespace ChangedBy {
inline constexpr uint8_t Size = 1, Date = 2, ETag = 4, Content = 8;
}
// "size,date,etag,content", those of the bits that are set, in that order; empty for none.
std::string ChangedByText(uint8_t bits);

// What a title's bytes are: markup, as an HTML page, a bookmark file or the report gives it
// (character references and all), or plain text, as an item list gives it. The HTML formats
// write markup as it came and text as HTML text.
enum class TTitleKind : uint8_t { Markup, Text };

// The part of a row that a change touched. Result covers the result and the status it comes
// from; Size and Date the values the size and date columns show.
enum class TRowPart { Title, Result, Size, Date, URL, Mark };

class TURLstat {
public:
    TURLstat() = default;
    TURLstat(const TURLstat&) = delete;
    TURLstat& operator=(const TURLstat&) = delete;

    std::string URL;
    std::string Title;
    TTitleKind TitleKind = TTitleKind::Markup;
    int32_t StatusCode = 0;
    std::string StatusText;
    int32_t Size = 0;
    double LastModified = 0;  // GMT; 0 = unknown
    TCheckResult Result = TCheckResult::Unchecked;
    TChangeMark Mark = TChangeMark::None;
    TFailureKind Failure = TFailureKind::None;  // of the last completion
    // The URL the last answer came from when the request was redirected; empty otherwise.
    std::string FinalURL;
    // Every redirect on the way to FinalURL was a permanent one (301, 308): the link has moved.
    bool PermanentRedirect = false;
    // Known when the page is checked by content: the entity tag as the server sent it (quotes
    // included) and the digest of the page's text ("sha256:" and hex); empty when unknown.
    std::string ETag;
    std::string ContentDigest;
    bool ContentCut = false;  // the digest covers only the first part of a larger body
    uint8_t ChangedBy = 0;    // of the last completion that set the mark to Changed
    // The result came from the check history (a recent OK check), not from a request.
    bool Cached = false;
    // Where the link stands: the source it was read from (an index into its rows' Sources(),
    // -1 when unknown) and its line there (from 1; 0 when unknown).
    int32_t Source = -1;
    int32_t Line = 0;
    // A bookmark's folder path, its folders' titles joined by "/" ("ブックマークメニュー/旅行";
    // empty when the source has no folders), and when it was added (Unix seconds; 0 unknown).
    std::string Folder;
    int64_t Added = 0;

    void SetTitle(const std::string& text);
    void SetURL(const std::string& text);
    void SetSize(int32_t n);
    void SetLastModified(double d);
    void SetLocalLastModified(double d);
    double LocalLastModified() const;

    void SetResult(TCheckResult result);
    void SetMark(TChangeMark mark);
    // Tells the rows that a completion stored new values (status, size, date).
    void ResponseStored();

    // The record's place in its rows; -1 when it belongs to none.
    int Index() const { return FIndex; }

private:
    friend class TURLRows;
    void Changed(TRowPart part);
    TURLRows* FRows = nullptr;
    int FIndex = -1;
};

// The verdict on a row's last completion.
inline TCheckResult Verdict(const TURLstat& record, const TVerdictRules& rules) {
    return Verdict(record.Result, record.StatusCode, record.Failure, rules);
}

// The longest entity tag kept: a longer one is treated as none (compared by the text instead).
inline constexpr std::size_t MaxETagBytes = 1024;

// The title as the text it stands for, as the window and notifications show it: markup with its
// character references decoded ("&amp;" as "&"), a title that came as text as it is; its bytes
// decoded for display (UTF-8, else CP932).
QString ShownTitle(const TURLstat& record);

// Stores the outcome of a finished request: status, reason phrase, size, date, failure kind and
// final URL.
void StoreResponse(TURLstat* record, const THttpCli* client);
