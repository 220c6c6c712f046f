#include "LinkFragments.h"

#include "AsciiText.h"
#include "BrowserHTML.h"
#include "MarkdownLinks.h"

#include <algorithm>

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string_view ExtensionOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

bool IsMarkdownName(std::string_view path) {
    const std::string_view ext = ExtensionOf(path);
    return EqualsNoCase(ext, ".md") || EqualsNoCase(ext, ".markdown");
}

}  // namespace

bool FragmentFound(std::string_view fragment, const std::vector<std::string>& anchors) {
    if (fragment.empty() || EqualsNoCase(fragment, "top")) return true;
    const auto has = [&](std::string_view name) { return std::find(anchors.begin(), anchors.end(), name) != anchors.end(); };
    if (has(fragment)) return true;
    const std::string decoded = PercentDecoded(fragment);
    return decoded != fragment && has(decoded);
}

bool HasCheckedFragments(std::string_view path) {
    if (!path.empty() && path.back() == '/') return true;
    const std::string_view ext = ExtensionOf(path);
    for (const char* e : {".html", ".htm", ".xhtml"})
        if (EqualsNoCase(ext, e)) return true;
    return IsMarkdownName(path);
}

std::vector<std::string> AnchorsOfFile(std::string_view path, std::string_view bytes) {
    if (IsMarkdownName(path)) return ReadMarkdown(bytes).Anchors;
    return PageAnchors(bytes);
}
