#include "CheckResults.h"

#include "TextCodec.h"
#include "URLRows.h"
#include "USaveList.h"
#include "UnixTime.h"

#include <QDateTime>

#include <cstdio>

// The two unfinished states leave the switch and share the last return, so a row still in flight
// reads "unchecked" in the output. These words go into JSON and table cells unescaped, so they
// must stay plain.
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

// Each row adds to one result counter, a request in flight counting as unchecked. The change mark
// is counted apart from the result, so a row that is OK and changed raises both OK and Changed,
// and Changed is not part of the sum of the other four.
TResultCounts CountResults(const TURLRows& rows) {
    TResultCounts c;
    for (int i = 0; i < rows.Count(); ++i) {
        const TURLstat& r = *rows.Item(i);
        switch (r.Result) {
        case TCheckResult::OK: ++c.OK; break;
        case TCheckResult::Warning: ++c.Warning; break;
        case TCheckResult::Broken: ++c.Broken; break;
        case TCheckResult::Unchecked:
        case TCheckResult::Checking: ++c.Unchecked; break;
        }
        if (r.Mark == TChangeMark::Changed) ++c.Changed;
    }
    return c;
}

namespace {
// UTF-8 is tried first because its multi-byte patterns are strict, so CP932 text seldom passes as
// UTF-8 by chance. Plain ASCII passes unchanged.
std::string Utf8Of(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return DecodeCP932(bytes).toStdString();
}
}  // namespace

std::string JsonString(std::string_view bytes) {
    const std::string text = Utf8Of(bytes);
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char ch : text) {
        // Where char is signed, bytes from 0x80 up would be negative and fall under the 0x20 test
        // below, which would escape every byte of a multi-byte character. As unsigned they pass
        // through as they are.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\u%04x", c);
                out += hex;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

std::string IsoDate(double gmt) {
    int32_t seconds = 0;
    if (gmt == 0 || !TryDateTimeToUnixSeconds(gmt, seconds)) return {};
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate).toStdString();
}

std::string JsonLine(const TURLstat& r) {
    const std::string date = IsoDate(r.LastModified);
    std::string line = "{\"title\":" + JsonString(r.Title) + ",\"url\":" + JsonString(r.URL) +
                       ",\"status_code\":" + std::to_string(r.StatusCode) +
                       ",\"status_text\":" + JsonString(r.StatusText) + ",\"size\":" + std::to_string(r.Size) +
                       ",\"last_modified\":" + (date.empty() ? std::string("null") : "\"" + date + "\"") +
                       ",\"result\":\"" + ResultName(r.Result) + "\",\"changed\":" +
                       (r.Mark == TChangeMark::Changed ? "true" : "false") + "}";
    return line;
}

std::string HumanLine(const TURLstat& r) {
    std::string status = std::to_string(r.StatusCode);
    // A request still in flight reads as the window shows it.
    const std::string text = Utf8Of(r.Result == TCheckResult::Checking ? std::string("checking") : r.StatusText);
    if (!text.empty()) status += " " + text;
    std::string line = std::string(ResultName(r.Result)) + "  " + status + "  " + Utf8Of(r.URL);
    if (!r.Title.empty()) line += "  " + Utf8Of(r.Title);
    // A line break inside a title would split the row in two lines.
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

// The unchecked part appears only when there are such rows, so a finished run reads shorter. The
// GitHub notice and the Markdown report use this line too.
std::string SummaryLine(const TResultCounts& c) {
    std::string line = std::to_string(c.OK) + " OK, " + std::to_string(c.Warning) + " warning, " +
                       std::to_string(c.Broken) + " broken, " + std::to_string(c.Changed) + " changed";
    if (c.Unchecked) line += ", " + std::to_string(c.Unchecked) + " unchecked";
    return line;
}
