#include "UURLstat.h"

#include "CharacterReferences.h"
#include "DateTime.h"
#include "HttpCli.h"
#include "TimeZone.h"
#include "TextCodec.h"
#include "UHTTPDate.h"
#include "URLRows.h"

#include <utility>

QString ShownTitle(const TURLstat& record) {
    const QString text = DecodeForDisplay(record.Title);
    return record.TitleKind == TTitleKind::Text ? text : DecodeCharacterReferences(text);
}

TCheckResult ResultOfStatus(int c) {
    if (c >= 1 && c <= 299) return TCheckResult::OK;
    if ((c >= 300 && c <= 399) || (c >= 500 && c <= 599)) return TCheckResult::Warning;
    return TCheckResult::Broken;
}

const char* FailureName(TFailureKind kind) {
    switch (kind) {
    case TFailureKind::None: return "";
    case TFailureKind::Refused: return "refused";
    case TFailureKind::Unresolved: return "unresolved";
    case TFailureKind::Timeout: return "timeout";
    case TFailureKind::TLS: return "tls";
    case TFailureKind::CutShort: return "cut_short";
    case TFailureKind::Aborted: return "aborted";
    case TFailureKind::TooManyRedirects: return "too_many_redirects";
    case TFailureKind::InvalidURL: return "invalid_url";
    case TFailureKind::HeadTooLarge: return "head_too_large";
    case TFailureKind::Network: return "network";
    case TFailureKind::BadResponse: return "bad_response";
    case TFailureKind::ExcludedAddress: return "excluded_address";
    case TFailureKind::MissingFile: return "missing_file";
    case TFailureKind::UnreadableFile: return "unreadable_file";
    case TFailureKind::MissingFragment: return "missing_fragment";
    }
    return "network";
}

TFailureKind FailureOfName(std::string_view name) {
    if (name.empty()) return TFailureKind::None;
    // Every kind there is, and beyond: a value past the last kind is named "network", which its
    // own kind has matched first.
    for (int k = static_cast<int>(TFailureKind::None) + 1; k < 64; ++k)
        if (name == FailureName(static_cast<TFailureKind>(k))) return static_cast<TFailureKind>(k);
    return TFailureKind::None;
}

const char* ResultName(TCheckResult result) {
    switch (result) {
    case TCheckResult::OK: return "ok";
    case TCheckResult::Warning: return "warning";
    case TCheckResult::Broken: return "broken";
    case TCheckResult::Unchecked:
    case TCheckResult::Checking: break;
    }
    return "unchecked";
}

TCheckResult ResultOfName(std::string_view name) {
    for (const TCheckResult r : {TCheckResult::OK, TCheckResult::Warning, TCheckResult::Broken})
        if (name == ResultName(r)) return r;
    return TCheckResult::Unchecked;
}

bool Accepted(const std::vector<TCodeRange>& accept, int statusCode) {
    for (const TCodeRange& r : accept)
        if (statusCode >= r.Low && statusCode <= r.High) return true;
    return false;
}

TCheckResult Verdict(TCheckResult result, int statusCode, TFailureKind failure, const TVerdictRules& rules) {
    if (result == TCheckResult::Unchecked || result == TCheckResult::Checking) return result;
    const bool answered = failure == TFailureKind::None;
    if (answered && !rules.Accept.empty() && Accepted(rules.Accept, statusCode)) return TCheckResult::OK;
    if (rules.Todays) {
        if (failure == TFailureKind::TooManyRedirects || (answered && statusCode >= 500)) return TCheckResult::Broken;
        if (answered && !rules.Accept.empty() && result == TCheckResult::OK) return TCheckResult::Broken;
    }
    return result;
}

std::string ChangedByText(uint8_t bits) {
    std::string text;
    const std::pair<uint8_t, const char*> names[] = {
        {ChangedBy::Size, "size"}, {ChangedBy::Date, "date"}, {ChangedBy::ETag, "etag"}, {ChangedBy::Content, "content"}};
    for (const auto& [bit, name] : names) {
        if (!(bits & bit)) continue;
        if (!text.empty()) text += ',';
        text += name;
    }
    return text;
}

void TURLstat::Changed(TRowPart part) {
    if (FRows) FRows->RowChanged(*this, part);
}

void TURLstat::SetTitle(const std::string& text) {
    Title = text;
    Changed(TRowPart::Title);
}

void TURLstat::SetURL(const std::string& text) {
    URL = text;
    Changed(TRowPart::URL);
}

void TURLstat::SetSize(int32_t n) {
    Size = n;
    Changed(TRowPart::Size);
}

void TURLstat::SetLastModified(double d) {
    LastModified = d;
    Changed(TRowPart::Date);
}

namespace {
// The local zone's base bias in whole seconds (GMT = local + bias), read from the system at
// each use, so that every conversion follows the one zone the program runs in.
long long BiasSeconds() { return static_cast<long long>(TimeZoneBaseBiasMinutes()) * 60; }
}  // namespace

// Shifted by whole seconds and rebuilt, never by adding the bias as a day fraction: a local time
// from an item list must give the very double that the same moment from a Last-Modified header
// gives, or the change mark lights up where nothing changed.
void TURLstat::SetLocalLastModified(double d) { SetLastModified(AddSeconds(d, BiasSeconds())); }

double TURLstat::LocalLastModified() const { return AddSeconds(LastModified, -BiasSeconds()); }

void TURLstat::SetResult(TCheckResult result) {
    Result = result;
    Changed(TRowPart::Result);
}

void TURLstat::SetMark(TChangeMark mark) {
    Mark = mark;
    Changed(TRowPart::Mark);
}

void TURLstat::ResponseStored() {
    Changed(TRowPart::Size);
    Changed(TRowPart::Date);
}

void StoreResponse(TURLstat* record, const THttpCli* client) {
    record->StatusCode = client->StatusCode();
    record->Size = client->ContentLength();
    record->LastModified = HTTPDateToDateTime(client->LastModified());
    record->StatusText = client->ReasonPhrase();
    record->Failure = client->Failure();
    record->FinalURL = client->Redirects() > 0 ? client->FinalURL() : std::string();
    record->PermanentRedirect = client->PermanentRedirects();
}
