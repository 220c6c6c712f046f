#pragma once
// Parsing of an HTTP response head (status line and header lines) into the few values the
// client reports. A pure function over bytes, so it can be tested and fuzzed on its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct THttpResponseHead {
    bool HasStatusLine = false;  // a line starting "HTTP/1.0 " or "HTTP/1.1 " came first
    int StatusCode = 0;          // the three digits after the version; 0 without a status line
    std::string ReasonPhrase;    // the rest of the status line after the code and one blank
    int32_t ContentLength = 0;   // 0 when absent, not a number, or beyond a signed 32-bit int
    std::string LastModified;    // value after the colon and one blank; empty when absent
    std::string Location;        // value with surrounding blanks removed; empty when absent
};

// Parses the head in `head`: the status line, then header lines, each ended by LF or CR LF,
// up to the first empty line or the end of the text (a head cut short by a closed
// connection still yields what arrived). Header names are compared without letter case.
// When a header occurs more than once the last one counts.
THttpResponseHead ParseHttpResponseHead(std::string_view head);

// Position just past the empty line that ends a response head in `data` (CR LF CR LF, or
// bare LF line ends), or std::string_view::npos when the head is not complete yet. `from` is
// where a previous search stopped, so a head arriving in pieces is scanned once.
std::size_t FindHttpHeadEnd(std::string_view data, std::size_t from = 0);
