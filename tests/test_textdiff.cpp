// The line difference between two versions of a page's text.
#include "TextDiff.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The script as one line per entry: "  kept", "- removed", "+ added".
std::string Script(const std::vector<TDiffLine>& diff) {
    // Each entry ends in a newline, so an empty difference gives an empty string.
    std::string out;
    for (const TDiffLine& line : diff) {
        out += line.Kind == TDiffLine::Kept ? "  " : line.Kind == TDiffLine::Removed ? "- " : "+ ";
        out += line.Text + "\n";
    }
    return out;
}

// Rebuilds one version: dropping Added leaves kept and removed lines, the old text; dropping
// Removed leaves the new one. Newlines go between lines, as in the inputs.
std::string Side(const std::vector<TDiffLine>& diff, TDiffLine::TKind drop) {
    std::string out;
    for (const TDiffLine& line : diff) {
        if (line.Kind == drop) continue;
        if (!out.empty()) out += "\n";
        out += line.Text;
    }
    return out;
}

}  // namespace

// An empty text has no lines, rather than one empty line. A changed line is removed before its
// successor is added. In the last case keeping b instead of c would be just as short, so the
// expected script also pins that choice.
TEST(TextDiff, TheShortestScriptBetweenTwoTexts) {
    struct Case {
        const char* before;
        const char* after;
        const char* script;
    } cases[] = {
        {"a\nb\nc", "a\nb\nc", "  a\n  b\n  c\n"},
        {"a\nb\nc", "a\nB\nc", "  a\n- b\n+ B\n  c\n"},
        {"a\nb", "a\nb\nc", "  a\n  b\n+ c\n"},
        {"a\nb\nc", "b\nc", "- a\n  b\n  c\n"},
        {"", "a", "+ a\n"},
        {"a", "", "- a\n"},
        {"", "", ""},
        {"x\na\nb\nc\ny", "a\nc\nb\ny", "- x\n  a\n- b\n  c\n+ b\n  y\n"},  // one of the shortest
    };
    for (const Case& c : cases) EXPECT_EQ(Script(DiffLines(c.before, c.after)), c.script) << c.before << " | " << c.after;
}

TEST(TextDiff, BothVersionsCanBeReadBackFromTheScript) {
    std::string before, after;
    for (int i = 0; i < 300; ++i) {
        before += (i ? "\nline " : "line ") + std::to_string(i % 17 == 0 ? i * 7 : i);
        after += (i ? "\nline " : "line ") + std::to_string(i % 13 == 0 ? i * 5 : i);
    }
    const auto diff = DiffLines(before, after);
    EXPECT_EQ(Side(diff, TDiffLine::Added), before);
    EXPECT_EQ(Side(diff, TDiffLine::Removed), after);
}

TEST(TextDiff, BeyondTheBoundEverythingIsRemovedThenAdded) {
    std::string before, after;
    for (int i = 0; i < 50; ++i) {
        before += (i ? "\nold " : "old ") + std::to_string(i);
        after += (i ? "\nnew " : "new ") + std::to_string(i);
    }
    const auto diff = DiffLines(before, after, 10);
    // Must hold before diff[50], the first added line after 50 removed ones, is read.
    ASSERT_EQ(diff.size(), 100u);
    EXPECT_EQ(diff.front().Kind, TDiffLine::Removed);
    EXPECT_EQ(diff[50].Kind, TDiffLine::Added);
}
