#pragma once
// Parsing of an HTTP response head (status line and header lines) into the values the client
// reports and frames the body by, read once. A pure function over bytes, so it can be tested
// and fuzzed on its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct THttpResponseHead {
    bool HasStatusLine = false;  // a line starting "HTTP/1.0 " or "HTTP/1.1 " came first
    bool Http11 = false;         // that line said HTTP/1.1
    int StatusCode = 0;          // the three digits after the version; 0 without a status line
    std::string ReasonPhrase;    // the rest of the status line after the code and one blank,
                                 // control characters (C0 and DEL) turned into blanks
    int32_t ContentLength = 0;   // the size for the record: BodyLength when it fits a signed
                                 // 32-bit int, else 0 (absent, invalid, or beyond 2 GiB)
    // Content-Length for framing: -1 when absent or invalid. Invalid: a value that is not
    // decimal digits only, more digits than any body we would read, or two values that differ.
    int64_t BodyLength = -1;
    bool LengthInvalid = false;
    bool HasTransferEncoding = false;
    bool Chunked = false;          // the last transfer coding is chunked
    bool ConnectionClose = false;  // "close" among the Connection tokens
    std::string LastModified;    // value after the colon and one blank; empty when absent
    std::string Location;        // value with surrounding blanks removed; empty when absent
    // Every header line with a colon, in order: the name as sent (the bytes before the first
    // colon) and the value with surrounding blanks removed.
    std::vector<std::pair<std::string, std::string>> Headers;
};

// Parses the head in `head`: the status line, then header lines, each ended by LF or CR LF,
// up to the first empty line or the end of the text (the parser takes any text; whether a
// head was complete is the caller's question, see FindHttpHeadEnd). Header names are
// compared without letter case. When a header occurs more than once the last one counts, but
// for Content-Length: repeated with one value it is that value, with different ones it is
// invalid; and for Connection, whose tokens of every line count.
THttpResponseHead ParseHttpResponseHead(std::string_view head);

// Position just past the empty line that ends a response head in `data` (CR LF CR LF, or
// bare LF line ends), or std::string_view::npos when the head is not complete yet. `from` is
// where a previous search stopped, so a head arriving in pieces is scanned once.
std::size_t FindHttpHeadEnd(std::string_view data, std::size_t from = 0);

// The value of the last header called `name` (letter case ignored) in `headers`, or nullptr
// when there is none.
const std::string* FindHttpHeader(const std::vector<std::pair<std::string, std::string>>& headers,
                                  std::string_view name);
