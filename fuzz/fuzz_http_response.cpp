// Fuzzes the HTTP client's response head parsing: the status line and header lines, and the
// search for the end of the head over data arriving in two pieces, and the lookup of a header
// by name, and the values a body is framed by.
#include "HttpResponse.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    THttpResponseHead head = ParseHttpResponseHead(text);
    if (head.StatusCode < 0 || head.StatusCode > 999) __builtin_trap();
    if (head.ContentLength < 0) __builtin_trap();
    // One reading of the length: the record's size is the framing length where it fits.
    if (head.BodyLength < -1 || (head.LengthInvalid && head.BodyLength != -1)) __builtin_trap();
    if (head.BodyLength >= 0 && head.BodyLength <= INT32_MAX ? head.ContentLength != head.BodyLength
                                                              : head.ContentLength != 0)
        __builtin_trap();
    if (head.Http11 && !head.HasStatusLine) __builtin_trap();
    if (head.Chunked && !head.HasTransferEncoding) __builtin_trap();
    if (!head.HasStatusLine && (head.StatusCode != 0 || !head.ReasonPhrase.empty())) __builtin_trap();
    for (unsigned char c : head.ReasonPhrase)
        if (c < 0x20 || c == 0x7f) __builtin_trap();  // control characters are shown as blanks
    for (const auto& [name, value] : head.Headers) {
        if (name.find_first_of(":\n") != std::string::npos || value.find('\n') != std::string::npos)
            __builtin_trap();
        // Every header is found by its own name, and the last of that name wins.
        const std::string* found = FindHttpHeader(head.Headers, name);
        if (!found) __builtin_trap();
    }
    if (!head.Headers.empty() && FindHttpHeader(head.Headers, head.Headers.back().first) != &head.Headers.back().second)
        __builtin_trap();

    std::size_t whole = FindHttpHeadEnd(text);
    if (whole != std::string_view::npos && whole > size) __builtin_trap();
    // Scanning resumed three bytes before the end of a first piece finds the same end.
    std::size_t split = size / 2;
    std::size_t first = FindHttpHeadEnd(text.substr(0, split));
    std::size_t resumed = first != std::string_view::npos
                              ? first
                              : FindHttpHeadEnd(text, split >= 3 ? split - 3 : 0);
    if (resumed != whole) __builtin_trap();
    return 0;
}
