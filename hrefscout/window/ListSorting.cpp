#include "ListSorting.h"

#include "AsciiText.h"
#include "CompareString.h"
#include "RowTexts.h"
#include "UURLstat.h"

#include <algorithm>
#include <string>

namespace {

template <class T>
int ThreeWay(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Negative, zero or positive by the user's locale, letter case ignored.
int CompareTexts(const std::string& a, const std::string& b) {
    return CompareString(NORM_IGNORECASE, a, b) - CSTR_EQUAL;
}

// Byte by byte as unsigned values, only a to z folded to upper case; a text that is the start
// of the other comes first.
int CompareURLs(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(AsciiUpper(a[i]));
        const auto y = static_cast<unsigned char>(AsciiUpper(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return ThreeWay(a.size(), b.size());
}

}  // namespace

int CompareRowsByColumn(const TURLstat& r1, const TURLstat& r2, int column, int direction) {
    switch (column) {
    case 0:
        return CompareTexts(r1.Title, r2.Title) * direction;
    case 1: {
        // By the positions of the rows' icons in the image list.
        const int byIcon = (ResultIconIndex(r1.Result) - ResultIconIndex(r2.Result)) * direction;
        // Rows of one icon are always in ascending order of their status texts.
        return byIcon != 0 ? byIcon : CompareTexts(r1.StatusText, r2.StatusText);
    }
    case 2:
        return ThreeWay(r1.Size, r2.Size) * direction;
    case 3:
        return ThreeWay(r1.LastModified, r2.LastModified) * direction;
    case 4:
        return CompareURLs(r1.URL, r2.URL) * direction;
    case 5:
        return CompareTexts(r1.Folder, r2.Folder) * direction;
    case 6:
        return CompareURLs(r1.FinalURL, r2.FinalURL) * direction;
    default:
        return 0;
    }
}
