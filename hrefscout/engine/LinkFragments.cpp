#include "LinkFragments.h"

#include "AsciiText.h"
#include "BrowserHTML.h"
#include "MarkdownLinks.h"
#include "UFindURLs.h"

#include <algorithm>

namespace {

std::string_view ExtensionOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// A Markdown document by the same names that make a source one.
bool IsMarkdownName(std::string_view path) { return SourceTypeOfName(path) == TSourceType::Markdown; }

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
