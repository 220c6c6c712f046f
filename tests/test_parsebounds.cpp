// The bounds on what the HTML5 parse is given: ordinary pages pass unchanged, whatever their
// comments and scripts hold; beyond a bound the cut is exactly the one described, and the
// tokenizer's reading of comments, script data, raw text and foreign content is followed.
#include "ParseBounds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace parse_bounds;

std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// " a0 a1 ... a(n-1)", attributes without values.
std::string Attributes(size_t from, size_t to) {
    std::string s;
    for (size_t i = from; i < to; ++i) s += " a" + std::to_string(i);
    return s;
}

std::string Bounded(const std::string& page) {
    std::string out;
    return BoundMarkupForParse(page, out) ? out : page;
}

TEST(ParseBoundsTest, OrdinaryPagesPassUnchanged) {
    const std::string many = "<x" + Attributes(0, 100) + ">";
    const struct {
        const char* what;
        std::string page;
    } cases[] = {
        {"a plain page", "<!DOCTYPE html><html><head><title>T</title></head><body><p>a <a href=x>b</a></body></html>"},
        {"a tag with as many attributes as kept", "<div" + Attributes(0, MaxAttributes) + "><a href=x>y</a></div>"},
        {"many attributes in a comment", "<!-- " + many + " --><a href=x>y</a>"},
        {"many attributes in a script", "<script>var s = '" + many + "';</script>"},
        {"many attributes in a style sheet and a title", "<style>" + many + "</style><title>" + many + "</title>"},
        {"many attributes in a text area", "<textarea>" + many + "</textarea>"},
        {"a script escaped twice keeps its text up to its real end",
         "<script><!--<script></script>" + many + "--></script><a href=x>y</a>"},
        {"elements as deep as kept", Repeat("<div>", MaxOpenElements) + "<a href=x>y</a>" +
                                         Repeat("</div>", MaxOpenElements)},
        {"elements closed again, many times", Repeat("<div><span>t</span></div>", 5000)},
        {"paragraphs and list items left open", Repeat("<p>t", 3000) + "<ul>" + Repeat("<li>t", 3000) + "</ul>"},
        {"table cells left open", "<table>" + Repeat("<tr><td>t<td>u", 3000) + "</table>"},
        {"table rows that close cells holding formatting elements",
         "<table>" + Repeat("<tr><td><span><i><tt>t</tt></i></span></td><td/></tr>", 3000) + "</table>"},
        {"formatting elements as many as kept", Repeat("<b>", MaxOpenFormatting) + "t"},
        {"formatting elements closed again", Repeat("<p><b>t</b> <i>u</i></p>", 3000)},
        {"an SVG picture", "<svg>" + Repeat("<g><path d='M0 0'/></g>", 2000) + "</svg>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = "untouched";
        EXPECT_FALSE(BoundMarkupForParse(c.page, out));
        EXPECT_EQ(out, "untouched");
    }
}

TEST(ParseBoundsTest, AttributesPastTheBoundAreCutButTheFirstOfTheNamesReadStay) {
    const size_t n = MaxAttributes;
    // Past the bound an attribute leaves the blank before it and one in its place; href, type and
    // the program's sizes and dates stay (the first of each name), as does all around the tag.
    const auto cut = [](size_t attributes) { return std::string(2 * attributes, ' '); };
    EXPECT_EQ(Bounded("t<a" + Attributes(0, n) + " b=\"1\" href='u' c=v last_modified=7 href=w" + Attributes(n, n + 3) +
                      " content_length=\"8\">x</a>"),
              "t<a" + Attributes(0, n) + cut(1) + " href='u'" + cut(1) + " last_modified=7" + cut(4) +
                  " content_length=\"8\">x</a>");
    // A name read that came within the bound is not kept again.
    EXPECT_EQ(Bounded("<a href=u" + Attributes(0, n) + " href=v>"), "<a href=u" + Attributes(0, n - 1) + cut(2) + ">");
    // End tags and self-closing tags alike.
    EXPECT_EQ(Bounded("<br" + Attributes(0, n + 2) + "/></p" + Attributes(0, n + 1) + ">"),
              "<br" + Attributes(0, n) + cut(2) + "/></p" + Attributes(0, n) + cut(1) + ">");
}

TEST(ParseBoundsTest, ElementsPastTheDepthAreLeftOutWithTheirEndTags) {
    const size_t d = MaxOpenElements;
    const std::string deep = Repeat("<div>", d + 100) + "<span>t</span><a href=x>y</a>" + Repeat("</div>", d + 100) +
                             "<a href=after>z</a>";
    EXPECT_EQ(Bounded(deep), Repeat("<div>", d) + "t<a href=x>y</a>" + Repeat("</div>", d) + "<a href=after>z</a>");
    // Elements that close themselves make no depth; those that the text ends make all of it.
    EXPECT_EQ(Bounded(Repeat("<p><li><option>", 10000)), Repeat("<p><li><option>", 10000));
    EXPECT_EQ(Bounded(Repeat("<x-y>", d + 1)), Repeat("<x-y>", d));
}

TEST(ParseBoundsTest, FormattingElementsLeftOpenPastTheBoundAreLeftOut) {
    const size_t f = MaxOpenFormatting;
    EXPECT_EQ(Bounded(Repeat("<p><b id=1>t", f + 5) + Repeat("</b>", f + 5)),
              Repeat("<p><b id=1>t", f) + Repeat("<p>t", 5) + Repeat("</b>", f));
    // An anchor always stays.
    EXPECT_EQ(Bounded(Repeat("<i>", f) + "<b><a href=x>y</a>"), Repeat("<i>", f) + "<a href=x>y</a>");
}

TEST(ParseBoundsTest, OnADeepStackAnEndTagThatClosesNothingIsLeftOut) {
    EXPECT_EQ(Bounded(Repeat("<span>", 200) + "</foo></span></p><br>"), Repeat("<span>", 200) + "</span></p><br>");
    EXPECT_EQ(Bounded(Repeat("<span>", 10) + "</foo>"), Repeat("<span>", 10) + "</foo>");
}

TEST(ParseBoundsTest, TheTokenizersReadingDecidesWhatIsMarkup) {
    const std::string many = "<x" + Attributes(0, MaxAttributes + 1) + ">";
    const std::string cut = "<x" + Attributes(0, MaxAttributes) + "  >";
    const struct {
        const char* what;
        std::string before, after;
    } cases[] = {
        {"after a comment that ends at once", "<!-->", ""},
        {"after a comment ended by --!>", "<!-- a --!>", ""},
        {"after a comment with dashes in it", "<!-- a -- b --->", ""},
        {"after a doctype and a bogus comment", "<!DOCTYPE html><?xml x?></ >", ""},
        {"after a script escaped twice", "<script><!--<script></script>--></script>", ""},
        {"after a script whose escape ends at once", "<script><!--></script>", ""},
        {"after a raw text element", "<xmp><x></XMP >", ""},
        {"in SVG, where a style sheet is markup", "<svg><style>", "</style></svg>"},
        {"in SVG's foreignObject, after a style sheet", "<svg><foreignObject><style>" + many + "</style>", ""},
        {"in a select, where a style sheet is ignored", "<select><style>", ""},
        {"after a CDATA section outside foreign content, a bogus comment", "<![CDATA[ a ]]>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Bounded(c.before + many + c.after), c.before + cut + c.after);
    }
    // Inside foreign content a CDATA section is text.
    EXPECT_EQ(Bounded("<svg><![CDATA[" + many + "]]></svg>"), "<svg><![CDATA[" + many + "]]></svg>");
    // A tag the text ends in is no tag.
    EXPECT_EQ(Bounded(many.substr(0, many.size() - 1)), many.substr(0, many.size() - 1));
}

}  // namespace
