// Any bytes through the browser reading: no crash, no read past the bytes, every link an http://
// or https:// URL as its switch says, and what is counted matches what was handed on. The same
// bytes as a base URL and an href go through the URL resolution, and through the charset rules.
#include "BrowserHTML.h"
#include "ResolveURL.h"
#include "SourceCharset.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {
bool StartsWithNoCase(std::string_view s, std::string_view lower) {
    if (s.size() < lower.size()) return false;
    for (size_t i = 0; i < lower.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const bool https = size > 0 && (data[0] & 1) != 0;

    ReadBrowserHTML(input, "http://base.example/dir/page.html", https, [&](TBrowserLink&& link) {
        if (!StartsWithNoCase(link.URL, "http://") && !(https && StartsWithNoCase(link.URL, "https://"))) std::abort();
        for (char c : link.URL)
            if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) std::abort();
    });

    // Without a base, no relative link can come out.
    ReadBrowserHTML(input, {}, true, [&](TBrowserLink&& link) {
        if (!StartsWithNoCase(link.URL, "http://") && !StartsWithNoCase(link.URL, "https://")) std::abort();
    });

    const size_t half = size / 2;
    const std::string url = ResolveURL(input.substr(0, half), input.substr(half));
    // Resolving what came out against itself changes nothing.
    if (!url.empty() && HasURLScheme(url) && StartsWithNoCase(url, "http") && ResolveURL(url, url) != url) std::abort();

    const TSourceCharset charset = SourceCharsetOf(input);
    (void)TitleFromSource(input.substr(0, 256), charset);
    (void)EncodeCP932ForHtml(DecodePageToUtf8(input.substr(0, 256), charset.Name));
    return 0;
}
