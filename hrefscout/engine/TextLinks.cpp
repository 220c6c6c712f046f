#include "TextLinks.h"

#include "AsciiText.h"

#include <algorithm>

namespace {

// The width of a UTF-8 sequence that begins with lead (1 for a byte that begins none).
size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    return 1;
}

// Full-width blanks and the punctuation of Japanese and Chinese text (U+3000 to U+303F, the
// full-width forms U+FF01 to U+FF0F, U+FF1A to U+FF20, U+FF3B to U+FF40, U+FF5B to U+FF65):
// written right after a URL, they are the sentence's, never the URL's.
bool EndsURL(std::string_view text, size_t at) {
    if (at + 3 > text.size()) return false;
    const auto b0 = static_cast<unsigned char>(text[at]), b1 = static_cast<unsigned char>(text[at + 1]),
               b2 = static_cast<unsigned char>(text[at + 2]);
    const unsigned cp = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
    if (b0 != 0xE3 && b0 != 0xEF) return false;
    return (cp >= 0x3000 && cp <= 0x303F) || (cp >= 0xFF01 && cp <= 0xFF0F) || (cp >= 0xFF1A && cp <= 0xFF20) ||
           (cp >= 0xFF3B && cp <= 0xFF40) || (cp >= 0xFF5B && cp <= 0xFF65);
}

bool IsURLByte(unsigned char c) {
    return c > 0x20 && c != 0x7F && c != '<' && c != '>' && c != '"' && c != '`';
}

bool IsWordByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Cuts what a sentence puts after a URL: punctuation, and closing brackets that close nothing
// opened inside the URL ("(see https://h/a_(b))." keeps "a_(b)").
void TrimTrailing(std::string& url, size_t schemeLength) {
    while (url.size() > schemeLength) {
        const char last = url.back();
        if (std::string_view(".,:;!?'*~").find(last) != std::string_view::npos) {
            url.pop_back();
            continue;
        }
        const char* open = last == ')' ? "(" : last == ']' ? "[" : last == '}' ? "{" : nullptr;
        if (open != nullptr && std::count(url.begin(), url.end(), *open) < std::count(url.begin(), url.end(), last)) {
            url.pop_back();
            continue;
        }
        break;
    }
}

}  // namespace

std::vector<TTextLink> FindTextLinks(std::string_view text) {
    std::vector<TTextLink> links;
    int line = 1;
    size_t lineCountedTo = 0;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c != 'h' && c != 'H') {
            ++i;
            continue;
        }
        size_t schemeLength = 0;
        if (StartsWithNoCase(text.substr(i), "http://")) schemeLength = 7;
        else if (StartsWithNoCase(text.substr(i), "https://")) schemeLength = 8;
        if (schemeLength == 0 || (i > 0 && IsWordByte(static_cast<unsigned char>(text[i - 1])))) {
            ++i;
            continue;
        }
        size_t end = i + schemeLength;
        while (end < text.size()) {
            const auto b = static_cast<unsigned char>(text[end]);
            if (b < 0x80) {
                if (!IsURLByte(b)) break;
                ++end;
                continue;
            }
            if (EndsURL(text, end)) break;
            end += std::min(SequenceLength(b), text.size() - end);
        }
        std::string url(text.substr(i, end - i));
        TrimTrailing(url, schemeLength);
        if (url.size() > schemeLength) {
            line += static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(lineCountedTo),
                                                text.begin() + static_cast<std::ptrdiff_t>(i), '\n'));
            lineCountedTo = i;
            links.push_back({std::move(url), line});
        }
        i = std::max(end, i + schemeLength);
    }
    return links;
}
