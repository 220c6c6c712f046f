#include "TextDiff.h"

#include <algorithm>

namespace {

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    if (text.empty()) return lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

std::vector<TDiffLine> DiffLines(std::string_view before, std::string_view after, int maxEdits) {
    const std::vector<std::string_view> a = SplitLines(before);
    const std::vector<std::string_view> b = SplitLines(after);
    const int n = static_cast<int>(a.size());
    const int m = static_cast<int>(b.size());
    const int max = std::min(n + m, maxEdits);
    const int offset = max + 1;
    // v[k + offset]: the furthest x on diagonal k (k = x - y) after d edits. trace[d] keeps the
    // diagonals -d..d of v as round d found it, so that the path can be walked back in memory
    // that grows with the square of the edits, not with the texts.
    std::vector<int> v(static_cast<size_t>(2 * max + 3), 0);
    std::vector<std::vector<int>> trace;
    int found = -1;
    for (int d = 0; d <= max && found < 0; ++d) {
        trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
        for (int k = -d; k <= d; k += 2) {
            const size_t at = static_cast<size_t>(k + offset);
            int x = (k == -d || (k != d && v[at - 1] < v[at + 1])) ? v[at + 1] : v[at - 1] + 1;
            int y = x - k;
            while (x < n && y < m && a[static_cast<size_t>(x)] == b[static_cast<size_t>(y)]) ++x, ++y;
            v[at] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }

    std::vector<TDiffLine> out;
    if (found < 0) {
        for (std::string_view line : a) out.push_back({TDiffLine::Removed, std::string(line)});
        for (std::string_view line : b) out.push_back({TDiffLine::Added, std::string(line)});
        return out;
    }
    // Walk back from the end, collecting the script in reverse.
    int x = n, y = m;
    for (int d = found; d > 0; --d) {
        const std::vector<int>& pv = trace[static_cast<size_t>(d)];
        const auto previous = [&](int diagonal) { return pv[static_cast<size_t>(diagonal + d)]; };
        const int k = x - y;
        const bool down = k == -d || (k != d && previous(k - 1) < previous(k + 1));
        const int prevK = down ? k + 1 : k - 1;
        const int prevX = previous(prevK);
        const int prevY = prevX - prevK;
        while (x > prevX && y > prevY) {
            --x, --y;
            out.push_back({TDiffLine::Kept, std::string(a[static_cast<size_t>(x)])});
        }
        if (down) {
            --y;
            out.push_back({TDiffLine::Added, std::string(b[static_cast<size_t>(y)])});
        } else {
            --x;
            out.push_back({TDiffLine::Removed, std::string(a[static_cast<size_t>(x)])});
        }
    }
    while (x > 0 && y > 0) {
        --x, --y;
        out.push_back({TDiffLine::Kept, std::string(a[static_cast<size_t>(x)])});
    }
    std::reverse(out.begin(), out.end());
    return out;
}
