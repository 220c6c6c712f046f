#pragma once
// The difference between two versions of a page's text, line by line: the shortest edit
// script (Myers' algorithm), as the lines of both versions in order, each marked as kept,
// removed or added.
#include <string>
#include <string_view>
#include <vector>

struct TDiffLine {
    enum TKind { Kept, Removed, Added };
    TKind Kind;
    std::string Text;
};

// Beyond maxEdits differing lines the two texts are shown as all removed, then all added.
std::vector<TDiffLine> DiffLines(std::string_view before, std::string_view after, int maxEdits = 2000);
