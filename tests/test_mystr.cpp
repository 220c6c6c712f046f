// ReplaceAll: every occurrence, left to right, never searching what a replacement put in.
#include "MyStr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ReplaceCase {
    std::string source;
    std::string find;
    std::string replacement;
    std::string expected;
};

class ReplaceAllCases : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllCases, GivesTheExpectedTextAndLeavesTheSource) {
    const ReplaceCase& c = GetParam();
    const std::string source = c.source;
    std::string result = "stale";
    ReplaceAll(source, c.find, c.replacement, result);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(source, c.source);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReplaceAllCases,
    ::testing::Values(
        ReplaceCase{"http://a/b c d", " ", "%20", "http://a/b%20c%20d"},
        ReplaceCase{"  ", " ", "%20", "%20%20"},
        ReplaceCase{"no blank", "x", "y", "no blank"},
        ReplaceCase{"", " ", "%20", ""},
        ReplaceCase{"unchanged", "", "x", "unchanged"},
        // A replacement that holds the text to find is not searched again.
        ReplaceCase{"editor %F -n %F", "%F", "C:\\a%Fb.html", "editor C:\\a%Fb.html -n C:\\a%Fb.html"},
        ReplaceCase{"aaa", "a", "aa", "aaaaaa"},
        ReplaceCase{"abab", "ab", "ba", "baba"},
        // Left to right without overlap.
        ReplaceCase{"aaaa", "aa", "b", "bb"},
        ReplaceCase{"aaa", "aa", "b", "ba"},
        // The same with a replacement of the same length, which is done in place.
        ReplaceCase{"aaa", "aa", "bb", "bba"},
        ReplaceCase{"aaaa", "aa", "ab", "abab"},
        ReplaceCase{"xaa", "xa", "ax", "axa"},  // "ax" + "a" would hold "xa" again
        ReplaceCase{"%N%N", "%N", "N%", "N%N%"},
        // Byte for byte: case matters, Shift_JIS bytes pass through.
        ReplaceCase{"%f %F", "%F", "x", "%f x"},
        ReplaceCase{"\x83\x65\x83\x58\x83\x67 %N", "%N", "12", "\x83\x65\x83\x58\x83\x67 12"},
        ReplaceCase{"x", "x", "", ""},
        ReplaceCase{"axbxc", "x", "", "abc"}));

TEST(ReplaceAll, LineNumberOfAnyLengthGivesTheSameTextApartFromTheDigits) {
    std::string two, three;
    ReplaceAll("edit +%N \"%F\" %N", "%N", "42", two);
    ReplaceAll("edit +%N \"%F\" %N", "%N", "421", three);
    EXPECT_EQ(two, "edit +42 \"%F\" 42");
    EXPECT_EQ(three, "edit +421 \"%F\" 421");
}

TEST(ReplaceAll, ResultMayBeTheSourceItself) {
    std::string text = "a b";
    ReplaceAll(text, " ", "%20", text);
    EXPECT_EQ(text, "a%20b");
    text = "a-b";
    ReplaceAll(text, "-", "+", text);
    EXPECT_EQ(text, "a+b");
}

}  // namespace
