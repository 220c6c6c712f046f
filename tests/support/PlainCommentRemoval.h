#pragma once
// The HTML scanner's comment removal written the plain way, to hold the scanner's one-pass
// removal against: find the first "<!--" and the first "-->" of the whole text, delete from the
// one through the other, and again, until one is missing or the "-->" comes first.
#include <string>

// The text without its comments; removed, when given, counts the comments deleted.
inline std::string RemoveCommentsPlainly(std::string s, int* removed = nullptr) {
    if (removed) *removed = 0;
    for (;;) {
        const size_t open = s.find("<!--");
        const size_t close = s.find("-->");
        if (open == std::string::npos || close == std::string::npos || close < open) return s;
        s.erase(open, close + 3 - open);
        if (removed) ++*removed;
    }
}
