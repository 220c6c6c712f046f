#include "CheckResults.h"

#include "TextCodec.h"
#include "URLRows.h"
#include "USaveList.h"
#include "UnixTime.h"

#include <QDateTime>

#include <cstdio>

const char* ResultName(int imageIndex) {
    switch (imageIndex) {
    case 1: return "ok";
    case 2: return "warning";
    case 3: return "broken";
    default: return "unchecked";  // 0, and 6 for a request that never completed
    }
}

TResultCounts CountResults(const TURLRows& rows) {
    TResultCounts c;
    for (int i = 0; i < rows.Count(); ++i) {
        const TURLstat& r = *rows.Item(i);
        switch (r.ImageIndex) {
        case 1: ++c.OK; break;
        case 2: ++c.Warning; break;
        case 3: ++c.Broken; break;
        default: ++c.Unchecked; break;
        }
        if (r.StateIndex == 5) ++c.Changed;
    }
    return c;
}

namespace {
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
                       ",\"result\":\"" + ResultName(r.ImageIndex) + "\",\"changed\":" +
                       (r.StateIndex == 5 ? "true" : "false") + "}";
    return line;
}

std::string HumanLine(const TURLstat& r) {
    std::string status = std::to_string(r.StatusCode);
    const std::string text = Utf8Of(r.ResultText.empty() ? r.StatusText : r.ResultText);
    if (!text.empty()) status += " " + text;
    std::string line = std::string(ResultName(r.ImageIndex)) + "  " + status + "  " + Utf8Of(r.URL);
    if (!r.Title.empty()) line += "  " + Utf8Of(r.Title);
    // A line break inside a title would split the row in two lines.
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

std::string SummaryLine(const TResultCounts& c) {
    std::string line = std::to_string(c.OK) + " OK, " + std::to_string(c.Warning) + " warning, " +
                       std::to_string(c.Broken) + " broken, " + std::to_string(c.Changed) + " changed";
    if (c.Unchecked) line += ", " + std::to_string(c.Unchecked) + " unchecked";
    return line;
}
