#include "HttpResponse.h"

#include "AsciiText.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// A length that frames a body: decimal digits only, at most 18 of them (beyond any body we
// would read, and within int64_t). Anything else (a sign, a fraction, trailing text, a list)
// is -1: no length, and an invalid one.
int64_t ParseContentLength(std::string_view value) {
    value = TrimBlanks(value);
    int64_t n = 0;
    if (value.size() > 18 || !AllDigits(value) || !ParseDecimal(value, n)) return -1;
    return n;
}

// Whether "close" is among the comma-separated tokens of a Connection value.
bool HasCloseToken(std::string_view value) {
    std::size_t i = 0;
    while (i <= value.size()) {
        std::size_t comma = value.find(',', i);
        if (comma == std::string_view::npos) comma = value.size();
        if (EqualsNoCase(TrimBlanks(value.substr(i, comma - i)), "close")) return true;
        i = comma + 1;
    }
    return false;
}

// Whether the last coding of a Transfer-Encoding list is chunked.
bool LastCodingChunked(std::string_view value) {
    const std::size_t comma = value.rfind(',');
    if (comma != std::string_view::npos) value.remove_prefix(comma + 1);
    return EqualsNoCase(TrimBlanks(value), "chunked");
}

// A reason phrase goes into the row and into result files as text; control characters
// (a NUL, a bare CR, an escape sequence) have no business there and are shown as blanks.
std::string PrintableReason(std::string_view reason) {
    std::string out(reason);
    for (char& c : out) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = ' ';
    }
    return out;
}

// Takes the next line from `rest` (without its LF and a CR before it); false at the end.
bool NextLine(std::string_view& rest, std::string_view& line) {
    if (rest.empty()) return false;
    std::size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) {
        line = rest;
        rest = {};
    } else {
        line = rest.substr(0, nl);
        rest = rest.substr(nl + 1);
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
}

}  // namespace

THttpResponseHead ParseHttpResponseHead(std::string_view head) {
    THttpResponseHead r;
    std::string_view rest = head;
    std::string_view line;
    if (!NextLine(rest, line)) return r;

    const std::string_view v10 = "HTTP/1.0 ", v11 = "HTTP/1.1 ";
    if (line.substr(0, v10.size()) != v10 && line.substr(0, v11.size()) != v11) return r;
    r.HasStatusLine = true;
    r.Http11 = line.substr(0, v11.size()) == v11;
    std::string_view afterVersion = line.substr(v10.size());
    if (afterVersion.size() >= 3 && afterVersion[0] >= '0' && afterVersion[0] <= '9' &&
        afterVersion[1] >= '0' && afterVersion[1] <= '9' && afterVersion[2] >= '0' &&
        afterVersion[2] <= '9') {
        r.StatusCode = (afterVersion[0] - '0') * 100 + (afterVersion[1] - '0') * 10 +
                       (afterVersion[2] - '0');
        std::string_view reason = afterVersion.substr(3);
        if (!reason.empty() && reason[0] == ' ') reason.remove_prefix(1);
        r.ReasonPhrase = PrintableReason(reason);
    }

    bool lengthSeen = false;
    while (NextLine(rest, line)) {
        if (line.empty()) break;  // end of the head
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = line.substr(0, colon);
        std::string_view value = line.substr(colon + 1);
        r.Headers.emplace_back(std::string(name), std::string(TrimBlanks(value)));
        if (EqualsNoCase(name, "content-length")) {
            // Two lengths that disagree leave the size unknown: which one frames the body is
            // anyone's guess (and a smuggling trick), so neither is taken.
            const int64_t length = ParseContentLength(value);
            if (length < 0 || (lengthSeen && length != r.BodyLength)) r.LengthInvalid = true;
            r.BodyLength = length;
            lengthSeen = true;
        } else if (EqualsNoCase(name, "transfer-encoding")) {
            r.HasTransferEncoding = true;
            r.Chunked = LastCodingChunked(value);
        } else if (EqualsNoCase(name, "connection")) {
            if (HasCloseToken(value)) r.ConnectionClose = true;
        } else if (EqualsNoCase(name, "last-modified")) {
            if (!value.empty() && value[0] == ' ') value.remove_prefix(1);
            r.LastModified.assign(value);
        } else if (EqualsNoCase(name, "location")) {
            r.Location.assign(TrimBlanks(value));
        }
    }
    if (r.LengthInvalid) r.BodyLength = -1;
    if (r.BodyLength >= 0 && r.BodyLength <= INT32_MAX) r.ContentLength = static_cast<int32_t>(r.BodyLength);
    return r;
}

std::size_t FindHttpHeadEnd(std::string_view data, std::size_t from) {
    for (std::size_t i = from; i < data.size(); ++i) {
        if (data[i] != '\n') continue;
        std::size_t j = i + 1;
        if (j < data.size() && data[j] == '\r') ++j;
        if (j < data.size() && data[j] == '\n') return j + 1;
    }
    return std::string_view::npos;
}

const std::string* FindHttpHeader(const std::vector<std::pair<std::string, std::string>>& headers,
                                  std::string_view name) {
    for (auto it = headers.rbegin(); it != headers.rend(); ++it)
        if (EqualsNoCase(it->first, name)) return &it->second;
    return nullptr;
}
