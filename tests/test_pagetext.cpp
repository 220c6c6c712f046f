// The text of a page and its digest: what counts as a change of a page and what does not, and
// that the digest of a body does not depend on the pieces it arrived in.
#include "PageText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the table: name labels a failure, and changed says whether the two digests must
// differ. The pages are strings rather than literals because rows build theirs by editing a copy
// of a base page.
struct PagePair {
    const char* name;
    std::string before;
    std::string after;
    bool changed;
};

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The piece size must be above zero, or the loop never advances. The last view is shortened by
// substr, so 10 bytes in pieces of 4 arrive as 4, 4 and 2. Finish follows the last piece and comes
// before the digest is read.
std::string DigestInPieces(const std::string& page, size_t piece) {
    TPageText text;
    for (size_t at = 0; at < page.size(); at += piece) text.Feed(std::string_view(page).substr(at, piece));
    text.Finish();
    return text.Digest();
}

// A page of about 300 KiB with a script, a style and comments far longer than a parse window.
std::string LongPage(const std::string& scriptFill, const std::string& paragraph) {
    // The script holds a bare less-than sign and a quoted closing p tag, and the comment holds
    // whole p elements, so a parser that took either for markup would give a different text. With
    // a fill of 7 bytes the script alone is 280,000 bytes long.
    return "<!DOCTYPE html><html><head><title>Long page</title><style>" + Repeat("p { color: red }\n", 3000) +
           "</style></head><body>\n" + Repeat("<p>Entry <b>bold</b> text &amp; more</p>\n", 2000) +
           "<script>var s = '" + Repeat(scriptFill, 40000) + "'; if (a < b) { x = '</p>'; }</script>\n" +
           "<!-- " + Repeat("a comment <p>not text</p> ", 2000) + " -->\n<p>" + paragraph + "</p>\n" +
           Repeat("<div><span>row</span> <a href='/x'>link</a></div>\n", 1500) + "</body></html>";
}

}  // namespace

TEST(PageText, WhatChangesThePageAndWhatDoesNot) {
    const std::string page =
        "<html><head><title>News</title><style>h1{color:red}</style></head><body>"
        "<h1>Headline</h1><p>First paragraph with <a href='/a'>a link</a>.</p>"
        "<script>var t = Date.now();</script><!-- build 17 --><p>Second &amp; last</p></body></html>";
    // The lengths passed to replace are counted by hand and must match the token searched for,
    // such as 10 for Date.now(). A token no longer in the page makes find return npos and replace
    // throw, so the row cannot quietly compare two equal pages. The last row keeps the words and
    // their order and moves only the break between paragraphs.
    const PagePair cases[] = {
        {"the same page", page, page, false},
        {"indented anew",
         page,
         "<html>\n  <head>\n    <title>  News </title>\n    <style>h1{color:red}</style>\n  </head>\n  <body>\n"
         "    <h1>\n      Headline\n    </h1>\n    <p>First   paragraph\n   with <a href='/a'>a link</a>.</p>\n"
         "    <script>var t = Date.now();</script>\n    <!-- build 17 -->\n    <p>Second &amp; last</p>\n"
         "  </body>\n</html>\n",
         false},
        {"a script's content only", page,
         std::string(page).replace(page.find("Date.now()"), 10, "new Date().getTime() + 1"), false},
        {"a style only", page, std::string(page).replace(page.find("red"), 3, "blue"), false},
        {"a comment only", page, std::string(page).replace(page.find("build 17"), 8, "build 18"), false},
        {"an attribute only", page, std::string(page).replace(page.find("'/a'"), 4, "'/b'"), false},
        {"a character reference spelled otherwise", page,
         std::string(page).replace(page.find("&amp;"), 5, "&#38;"), false},
        {"one word", page, std::string(page).replace(page.find("First"), 5, "Final"), true},
        {"the title", page, std::string(page).replace(page.find("News"), 4, "Olds"), true},
        {"a paragraph added", page,
         std::string(page).replace(page.find("</body>"), 0, "<p>Added</p>"), true},
        {"words moved between paragraphs", "<p>one two</p><p>three</p>", "<p>one</p><p>two three</p>", true},
    };
    for (const PagePair& c : cases) {
        EXPECT_EQ(PageTextDigest(c.before) != PageTextDigest(c.after), c.changed) << c.name;
    }
}

TEST(PageText, TheTextHasOneLinePerRunWithoutMarkup) {
    TPageText text;
    text.Feed("<title>T</title><p> a\n  b </p><script>x()</script><ul><li>c<li>d</ul>");
    text.Finish();
    // The newline and spaces inside the paragraph shrink to one space, its outer spaces go, and
    // the script leaves no empty line. The list items are split although neither is closed.
    EXPECT_EQ(text.Text(), "T\na b\nc\nd");
    EXPECT_EQ(text.Digest().rfind("sha256:", 0), 0u);
    // 7 characters for the prefix and 64 for a SHA-256 value in hexadecimal.
    EXPECT_EQ(text.Digest().size(), 7u + 64u);
}

TEST(PageText, TheDigestDoesNotDependOnThePiecesTheBodyCameIn) {
    const std::string page = LongPage("abc<def", "The paragraph");
    const std::string whole = PageTextDigest(page);
    // The first size exceeds the page, so it goes in with one Feed. With 997, each cut falls 13
    // bytes further along the repeated 41-byte paragraph line, and so in time inside its tags and
    // its character reference.
    for (size_t piece : {size_t{1} << 20, size_t{65536}, size_t{4099}, size_t{997}}) {
        EXPECT_EQ(DigestInPieces(page, piece), whole) << piece;
    }
}

TEST(PageText, ScriptsStylesAndCommentsLongerThanAWindowStayOutOfTheText) {
    const std::string before = LongPage("abc<def", "The paragraph");
    // The other fill is 6 bytes instead of 7 and looks like the start of a closing tag, so the
    // script must neither end early nor let its length affect the digest.
    EXPECT_EQ(PageTextDigest(before), PageTextDigest(LongPage("xyz</d", "The paragraph")));
    EXPECT_NE(PageTextDigest(before), PageTextDigest(LongPage("abc<def", "The paragraph!")));
    TPageText text;
    text.Feed(before);
    text.Finish();
    EXPECT_EQ(text.Text().find("abc<def"), std::string::npos);
    EXPECT_EQ(text.Text().find("not text"), std::string::npos);
    EXPECT_EQ(text.Text().find("color"), std::string::npos);
    // Without this check an empty text would pass the three searches above.
    EXPECT_NE(text.Text().find("The paragraph"), std::string::npos);
}

TEST(PageText, ABodyBeyondTheBoundIsDigestedUpToItAndSaysSo) {
    const std::string unit = "<p>line of text</p>\n";
    // Units are 20 bytes, so the page ends at least 100,000 bytes past the bound.
    std::string page;
    while (page.size() < TPageText::MaxBody + 100000) page += unit;
    TPageText text;
    text.Feed(page);
    text.Finish();
    EXPECT_TRUE(text.BodyCut());
    EXPECT_TRUE(text.TextCut());
    EXPECT_LE(text.Text().size(), TPageText::MaxKeptText);
    // The reference is cut at exactly MaxBody bytes, so whatever follows must not reach the
    // digest.
    EXPECT_EQ(text.Digest(), PageTextDigest(page.substr(0, TPageText::MaxBody)));

    TPageText small;
    small.Feed(unit);
    small.Finish();
    EXPECT_FALSE(small.BodyCut());
    EXPECT_FALSE(small.TextCut());
}

TEST(PageText, EmptyAndBrokenBodiesHaveADigest) {
    // The explicit length 3 keeps the leading zero byte, at which a plain literal would end.
    for (const std::string& body : {std::string(), std::string("<"), std::string("<!--"), std::string("\0\xff\xfe", 3),
                                   std::string("<script>"), std::string("</p></p><p")}) {
        TPageText text;
        text.Feed(body);
        text.Finish();
        EXPECT_EQ(text.Digest().size(), 7u + 64u);
    }
}
