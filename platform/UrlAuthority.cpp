/*
 * Cuts a URL into scheme, host and port by narrowing one view step by step, without copying or
 * decoding. The views point into the caller's text, which must outlive the result. The port is not
 * checked for digits, nor the host for being empty.
 */
#include "UrlAuthority.h"

TUrlAuthority SplitUrlAuthority(std::string_view url) {
    TUrlAuthority a;
    std::size_t begin = url.find("://");
    if (begin == std::string_view::npos) {
        begin = 0;
    } else {
        a.Scheme = url.substr(0, begin);
        begin += 3;
    }
    // In http and https URLs a backslash is a slash, as browsers read them: it ends the host
    // part, so "http://a.example\\@b.example/" names a.example, the host a browser opens.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The name must be given in lower case, since just the letters of the scheme are folded.
    const auto isScheme = [&](std::string_view name) {
        if (a.Scheme.size() != name.size()) return false;
        for (std::size_t i = 0; i < name.size(); ++i)
            if (lower(a.Scheme[i]) != name[i]) return false;
        return true;
    };
    const bool backslashIsSlash = isScheme("http") || isScheme("https");
    a.End = url.find_first_of(backslashIsSlash ? std::string_view("/?#\\", 4) : std::string_view("/?#", 3), begin);
    if (a.End == std::string_view::npos) a.End = url.size();
    std::string_view authority = url.substr(begin, a.End - begin);
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);

    if (!authority.empty() && authority[0] == '[') {
        a.Bracketed = true;
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            // The rest still lands in Host, so WellFormed is what tells this case apart.
            a.WellFormed = false;
            a.Host = authority.substr(1);
            return a;
        }
        a.Host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] == ':')
                a.Port = after.substr(1);
            else
                a.WellFormed = false;
        }
        return a;
    }
    const std::size_t colon = authority.find(':');
    // With no colon, the npos length takes all that is left.
    a.Host = authority.substr(0, colon);
    if (colon != std::string_view::npos) a.Port = authority.substr(colon + 1);
    return a;
}
