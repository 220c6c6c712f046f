#include "CheckResults.h"

#include "CharacterReferences.h"
#include "TextCodec.h"
#include "URLRows.h"
#include "USaveList.h"
#include "UnixTime.h"

#include <QDateTime>

#include <cstdio>
#include <ctime>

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
        if (r.Cached) ++c.Cached;
    }
    return c;
}

namespace {
std::string Utf8Of(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return DecodeCP932(bytes).toStdString();
}
}  // namespace

std::string TitleText(std::string_view title) {
    // Most titles hold no reference: their bytes are the text already.
    if (title.find('&') == std::string_view::npos) return Utf8Of(title);
    return DecodeCharacterReferences(DecodeForDisplay(title)).toStdString();
}

std::string TitleText(const TURLstat& row) {
    return row.TitleKind == TTitleKind::Text ? Utf8Of(row.Title) : TitleText(row.Title);
}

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
    int64_t seconds = 0;
    if (gmt == 0 || !TryDateTimeToWideUnixSeconds(gmt, seconds)) return {};
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate).toStdString();
}

namespace {
// The request got no answer of its own (a redirect loop's last answer still is one).
bool Unanswered(const TURLstat& r) {
    // A page without the link's fragment still answered: its status stands.
    return r.Failure != TFailureKind::None && r.Failure != TFailureKind::TooManyRedirects &&
           r.Failure != TFailureKind::MissingFragment;
}

std::string StatusOf(const TURLstat& r) {
    std::string status = Unanswered(r) ? std::string() : std::to_string(r.StatusCode);
    const std::string text = Utf8Of(r.StatusText);
    if (!text.empty()) status += (status.empty() ? "" : " ") + text;
    return status;
}
}  // namespace

std::string JsonLine(const TURLstat& r, std::string_view source, const TJsonFields& fields, int64_t brokenSince,
                     int sourceLine, const std::vector<TSourcePlace>* places) {
    const std::string date = IsoDate(r.LastModified);
    std::string line = "{\"title\":" + JsonString(TitleText(r)) + ",\"url\":" + JsonString(r.URL) +
                       ",\"status_code\":" + (Unanswered(r) ? std::string("null") : std::to_string(r.StatusCode)) +
                       ",\"status_text\":" + JsonString(r.StatusText) + ",\"size\":" + std::to_string(r.Size) +
                       ",\"last_modified\":" + (date.empty() ? std::string("null") : "\"" + date + "\"") +
                       ",\"result\":\"" + ResultName(r.Result) + "\",\"changed\":" +
                       (r.Mark == TChangeMark::Changed ? "true" : "false") + ",\"error\":" +
                       (r.Failure == TFailureKind::None ? std::string("null")
                                                        : "\"" + std::string(FailureName(r.Failure)) + "\"") +
                       ",\"final_url\":" + (r.FinalURL.empty() ? std::string("null") : JsonString(r.FinalURL)) +
                       ",\"source\":" + JsonString(source) +
                       ",\"folder\":" + (r.Folder.empty() ? std::string("null") : JsonString(r.Folder)) +
                       ",\"added\":" + (r.Added > 0 ? "\"" + IsoSeconds(r.Added) + "\"" : std::string("null"));
    if (fields.Content) {
        line += ",\"etag\":" + (r.ETag.empty() ? std::string("null") : JsonString(r.ETag)) + ",\"content_digest\":" +
                (r.ContentDigest.empty() ? std::string("null") : JsonString(r.ContentDigest)) +
                ",\"content_cut\":" + (r.ContentCut ? "true" : "false") + ",\"changed_by\":[";
        const std::string by = ChangedByText(r.Mark == TChangeMark::Changed ? r.ChangedBy : 0);
        for (size_t i = 0; i < by.size();) {
            size_t comma = by.find(',', i);
            if (comma == std::string::npos) comma = by.size();
            if (i) line += ",";
            line += "\"" + by.substr(i, comma - i) + "\"";
            i = comma + 1;
        }
        line += "]";
    }
    if (fields.SinceBroken)
        line += ",\"broken_since\":" + (brokenSince > 0 ? "\"" + IsoSeconds(brokenSince) + "\"" : std::string("null"));
    if (fields.Cached) line += std::string(",\"cached\":") + (r.Cached ? "true" : "false");
    if (fields.Line) line += ",\"line\":" + (sourceLine > 0 ? std::to_string(sourceLine) : std::string("null"));
    if (places && !places->empty()) {
        line += ",\"sources\":[";
        for (size_t i = 0; i < places->size(); ++i) {
            const TSourcePlace& p = (*places)[i];
            line += std::string(i ? "," : "") + "{\"page\":" + JsonString(p.Source) +
                    ",\"line\":" + (p.Line > 0 ? std::to_string(p.Line) : std::string("null")) + "}";
        }
        line += "]";
    }
    line += "}";
    return line;
}

std::string JsonDocument(const std::vector<TSourcedRow>& rows, const TResultCounts& c, const TJsonFields& fields) {
    std::string out = "{\"rows\":[";
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i) out += ",";
        out += "\n" + JsonLine(*rows[i].Record, rows[i].Source, fields, rows[i].BrokenSince, rows[i].Line, &rows[i].Places);
    }
    out += "\n],\"summary\":{\"total\":" + std::to_string(rows.size()) + ",\"ok\":" + std::to_string(c.OK) +
           ",\"warning\":" + std::to_string(c.Warning) + ",\"broken\":" + std::to_string(c.Broken) +
           ",\"unchecked\":" + std::to_string(c.Unchecked) + ",\"changed\":" + std::to_string(c.Changed) +
           (fields.Cached ? ",\"cached\":" + std::to_string(c.Cached) : std::string()) + "}}\n";
    return out;
}

namespace {
// Text for XML content and attribute values; control characters XML cannot hold become blanks,
// and U+FFFE and U+FFFF (which a decoded reference can give) are left out.
std::string XmlText(std::string_view bytes) {
    const std::string text = Utf8Of(bytes);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '\xEF' && i + 2 < text.size() && text[i + 1] == '\xBF' && (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
            i += 2;
            continue;
        }
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n' && ch != '\r')
                out += ' ';
            else
                out += ch;
        }
    }
    return out;
}

// A workflow command's message: %, CR and LF encoded; a property also encodes ':' and ','.
std::string GitHubEscaped(std::string_view bytes, bool property) {
    const std::string text = Utf8Of(bytes);
    std::string out;
    for (const char ch : text) {
        switch (ch) {
        case '%': out += "%25"; break;
        case '\r': out += "%0D"; break;
        case '\n': out += "%0A"; break;
        case ':': out += property ? "%3A" : ":"; break;
        case ',': out += property ? "%2C" : ","; break;
        default: out += ch;
        }
    }
    return out;
}

// Whether text at i, an '&', begins something a Markdown renderer reads as a character
// reference ("&amp;", "&#38;", "&#x26;").
bool BeginsReference(std::string_view text, size_t i) {
    size_t j = i + 1;
    const bool numeric = j < text.size() && text[j] == '#';
    if (numeric) ++j;
    const bool hex = numeric && j < text.size() && (text[j] == 'x' || text[j] == 'X');
    if (hex) ++j;
    const size_t start = j;
    while (j < text.size() && j - start < 32) {
        const char c = text[j];
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!(digit || (letter && (!numeric || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))))))) break;
        ++j;
    }
    return j > start && j < text.size() && text[j] == ';';
}

// A Markdown table cell: one line, '|' escaped; angle brackets and what would read as a
// character reference escaped too, so that a renderer shows the text instead of acting on it.
std::string MarkdownCell(std::string_view bytes) {
    const std::string text = Utf8Of(bytes);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '|' || ch == '<' || ch == '>' || (ch == '&' && BeginsReference(text, i))) {
            out += '\\';
            out += ch;
        } else if (ch == '\n' || ch == '\r') {
            out += ' ';
        } else {
            out += ch;
        }
    }
    return out;
}
}  // namespace

std::string JUnitReport(const std::vector<TSourcedRow>& rows, const TResultCounts& c) {
    const std::string counts = "tests=\"" + std::to_string(rows.size()) + "\" failures=\"" + std::to_string(c.Broken) +
                               "\" errors=\"0\" skipped=\"" + std::to_string(c.Unchecked) + "\"";
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"hrefscout-check\" " + counts +
                      ">\n  <testsuite name=\"links\" " + counts + ">\n";
    for (const TSourcedRow& row : rows) {
        const TURLstat& r = *row.Record;
        out += "    <testcase name=\"" + XmlText(r.URL) + "\" classname=\"" + XmlText(row.Source) + "\"";
        // Where the link stands, as the CI tools that read these files take it.
        const std::string line = row.Line > 0 ? std::to_string(row.Line) : std::string();
        if (!row.Source.empty()) out += " file=\"" + XmlText(row.Source) + "\"";
        if (!line.empty()) out += " line=\"" + line + "\"";
        if (r.Result == TCheckResult::Broken) {
            out += ">\n      <failure message=\"" + XmlText(StatusOf(r)) + "\" type=\"" +
                   (r.Failure == TFailureKind::None ? std::string("broken") : FailureName(r.Failure)) + "\">" +
                   XmlText(r.URL) + (r.Title.empty() ? "" : " (" + XmlText(TitleText(r)) + ")") +
                   "</failure>\n    </testcase>\n";
        } else if (r.Result == TCheckResult::Unchecked || r.Result == TCheckResult::Checking) {
            out += ">\n      <skipped message=\"not checked\"/>\n    </testcase>\n";
        } else if (r.Result == TCheckResult::Warning) {
            out += ">\n      <system-out>warning: " + XmlText(StatusOf(r)) + "</system-out>\n    </testcase>\n";
        } else {
            out += "/>\n";
        }
    }
    out += "  </testsuite>\n</testsuites>\n";
    return out;
}

std::string GitHubAnnotations(const std::vector<TSourcedRow>& rows, const TResultCounts& c) {
    std::string out;
    for (const TSourcedRow& row : rows) {
        const TURLstat& r = *row.Record;
        if (r.Result != TCheckResult::Broken && r.Result != TCheckResult::Warning) continue;
        // In a crawl each page that links to the row gets its annotation.
        const std::vector<TSourcePlace> one{{row.Source, row.Line}};
        for (const TSourcePlace& place : row.Places.empty() ? one : row.Places) {
            out += r.Result == TCheckResult::Broken ? "::error " : "::warning ";
            out += "file=" + GitHubEscaped(place.Source, true);
            if (place.Line > 0) out += ",line=" + std::to_string(place.Line);
            out += ",title=" + GitHubEscaped(std::string(ResultName(r.Result)) + " link", true);
            out += "::" + GitHubEscaped(StatusOf(r) + ": " + r.URL, false) + "\n";
        }
    }
    out += "::notice title=hrefscout-check::" + GitHubEscaped(SummaryLine(c), false) + "\n";
    return out;
}

std::string MarkdownReport(const std::vector<TSourcedRow>& rows, const TResultCounts& c) {
    std::string out = "## Link check\n\n" + SummaryLine(c) + "\n";
    std::string table;
    for (const TSourcedRow& row : rows) {
        const TURLstat& r = *row.Record;
        if (r.Result == TCheckResult::OK) continue;
        table += "| " + std::string(ResultName(r.Result)) + " | " + MarkdownCell(StatusOf(r)) + " | " +
                 MarkdownCell(r.URL) + " | " + MarkdownCell(TitleText(r)) + " | " + MarkdownCell(row.Source) +
                 (row.Line > 0 ? ":" + std::to_string(row.Line) : std::string()) + " |\n";
    }
    if (!table.empty())
        out += "\n| Result | Status | URL | Title | Source |\n|---|---|---|---|---|\n" + table;
    return out;
}

std::vector<int> LinesOfURLs(std::string_view text, const std::vector<std::string_view>& urls) {
    std::vector<int> lines;
    lines.reserve(urls.size());
    size_t at = 0;   // where the search goes on
    size_t counted = 0;  // line ends counted up to here
    int line = 1;
    for (const std::string_view url : urls) {
        size_t found = url.empty() ? std::string_view::npos : text.find(url, at);
        if (found == std::string_view::npos && !url.empty()) {
            // Out of order (a sorted report): from the start again.
            found = text.find(url);
            if (found != std::string_view::npos && found < counted) {
                counted = 0;
                line = 1;
            }
        }
        if (found == std::string_view::npos) {
            lines.push_back(0);
            continue;
        }
        for (; counted < found; ++counted)
            if (text[counted] == '\n') ++line;
        lines.push_back(line);
        at = found + url.size();
    }
    return lines;
}

std::string IsoSeconds(int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate).toStdString();
}

std::string HowLong(int64_t s) {
    if (s < 0) s = 0;
    if (s < 120) return std::to_string(s) + " s";
    if (s < 2 * 3600) return std::to_string(s / 60) + " min";
    if (s < 2 * 86400) return std::to_string(s / 3600) + " h";
    return std::to_string(s / 86400) + " days";
}

std::string HumanLine(const TURLstat& r, int64_t brokenSince, int64_t now) {
    // Where no answer came, the kind of failure stands where a status code would.
    std::string status = Unanswered(r) ? std::string(FailureName(r.Failure)) : std::to_string(r.StatusCode);
    // A request still in flight reads as the window shows it.
    const std::string text = Utf8Of(r.Result == TCheckResult::Checking ? std::string("checking") : r.StatusText);
    if (!text.empty()) status += " " + text;
    std::string line = std::string(ResultName(r.Result)) + "  " + status + "  " + Utf8Of(r.URL);
    if (!r.Title.empty()) line += "  " + TitleText(r);
    if (brokenSince > 0) line += "  broken since " + IsoSeconds(brokenSince) + " (" + HowLong(now - brokenSince) + ")";
    // A line break inside a title would split the row in two lines.
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

std::string SummaryLine(const TResultCounts& c) {
    std::string line = std::to_string(c.OK) + " OK, " + std::to_string(c.Warning) + " warning, " +
                       std::to_string(c.Broken) + " broken, " + std::to_string(c.Changed) + " changed";
    if (c.Unchecked) line += ", " + std::to_string(c.Unchecked) + " unchecked";
    if (c.Cached) line += ", " + std::to_string(c.Cached) + " from the cache";
    return line;
}

std::string DumpLine(const TSourcedRow& row) {
    std::string line = row.Record->URL + "\t" + std::string(row.Source);
    if (row.Line > 0) line += ":" + std::to_string(row.Line);
    return line;
}

namespace {
// Each row with its source: those the rows came with, or (made into made) an empty one each.
const std::vector<TSourcedRow>& SourcedOf(const TResultRows& rows, std::vector<TSourcedRow>& made) {
    if (!rows.Sourced.empty() || rows.Rows.Count() == 0) return rows.Sourced;
    made.assign(static_cast<size_t>(rows.Rows.Count()), TSourcedRow());
    for (int i = 0; i < rows.Rows.Count(); ++i) made[static_cast<size_t>(i)].Record = rows.Rows.Item(i);
    return made;
}
}  // namespace

void WriteHumanReport(const TResultRows& rows, TResultFile& f) {
    const int64_t now = rows.Now != 0 ? rows.Now : static_cast<int64_t>(std::time(nullptr));
    std::vector<TSourcedRow> made;
    for (const TSourcedRow& row : SourcedOf(rows, made))
        if (row.Record->Result != TCheckResult::OK) f.Write(HumanLine(*row.Record, row.BrokenSince, now) + "\n");
    f.Write((rows.Summary.empty() ? SummaryLine(CountResults(rows.Rows)) : rows.Summary) + "\n");
    f.Close();
}

void WriteJsonLines(const TResultRows& rows, TResultFile& f) {
    std::vector<TSourcedRow> made;
    for (const TSourcedRow& row : SourcedOf(rows, made))
        f.Write(JsonLine(*row.Record, row.Source, rows.Fields, row.BrokenSince, row.Line, &row.Places) + "\n");
    f.Close();
}

void WriteJsonDocument(const TResultRows& rows, TResultFile& f) {
    std::vector<TSourcedRow> made;
    f.Write(JsonDocument(SourcedOf(rows, made), CountResults(rows.Rows), rows.Fields));
    f.Close();
}

void WriteJUnitReport(const TResultRows& rows, TResultFile& f) {
    std::vector<TSourcedRow> made;
    f.Write(JUnitReport(SourcedOf(rows, made), CountResults(rows.Rows)));
    f.Close();
}

void WriteGitHubAnnotations(const TResultRows& rows, TResultFile& f) {
    std::vector<TSourcedRow> made;
    f.Write(GitHubAnnotations(SourcedOf(rows, made), CountResults(rows.Rows)));
    f.Close();
}

void WriteMarkdownReport(const TResultRows& rows, TResultFile& f) {
    std::vector<TSourcedRow> made;
    f.Write(MarkdownReport(SourcedOf(rows, made), CountResults(rows.Rows)));
    f.Close();
}
