// Reading pages as a browser does (the BrowserHTML switch) next to the scanner's reading, and
// the source's charset with the switch on and off: tables of small pages, pages shaped like real
// ones (a generated manual, bookmark exports of the major browsers, Japanese pages in each
// charset), URL resolution, charset declarations, and the program's own files read back.
#include "BrowserHTML.h"
#include "ResolveURL.h"
#include "SourceCharset.h"
#include "TestFiles.h"
#include "TextCodec.h"
#include "UFindURLs.h"
#include "URLRows.h"
#include "USaveList.h"
#include "UURLstat.h"
#include "UnixTime.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <iconv.h>

#include <map>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Row {
    std::string title;
    std::string url;
    int32_t size = 0;
    int32_t date = 0;  // Unix seconds; 0 none
    bool operator==(const Row&) const = default;
};

void PrintTo(const Row& r, std::ostream* os) {
    *os << "{\"" << r.title << "\", \"" << r.url << "\", " << r.size << ", " << r.date << "}";
}

using Rows = std::vector<Row>;

// UTF-8 text in another charset, converted here with iconv alone.
std::string In(const char* charset, const std::string& utf8) {
    iconv_t cd = iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string out(utf8.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(utf8.data());
    size_t left = utf8.size();
    char* dst = out.data();
    size_t room = out.size();
    const size_t r = iconv(cd, &src, &left, &dst, &room);
    iconv(cd, nullptr, nullptr, &dst, &room);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return {};
    out.resize(out.size() - room);
    return out;
}

class BrowserHTMLTest : public ::testing::Test {
protected:

    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir.path().toStdString() + "/" + name;
        WriteBytes(path, bytes);
        return path;
    }
    Rows ReadFile(const std::string& path, bool browser, const std::string& base = {}, bool https = false) {
        TURLRows rows;
        TReadOptions o;
        o.BrowserHTML = browser;
        o.BaseURL = base;
        o.HttpsLinks = https;
        TReaderEvents e;
        e.ErrorBox = [this](const QString& text) { boxes.push_back(text.toStdString()); };
        FindURLs(path, rows, o, e);
        Rows out;
        for (int i = 0; i < rows.Count(); ++i) {
            const TURLstat* r = rows.Item(i);
            int32_t seconds = 0;
            if (r->LastModified != 0) seconds = DateTimeToUnixSeconds(r->LastModified);
            out.push_back({r->Title, r->URL, r->Size, seconds});
        }
        return out;
    }
    Rows Read(const std::string& page, bool browser, const std::string& base = {}, bool https = false) {
        return ReadFile(Write("page.html", page), browser, base, https);
    }

    QTemporaryDir dir;
    std::vector<std::string> boxes;
};

// ---------------------------------------------------------------------------------------------
// Each reading rule: the scanner's rows (switch off) and the browser's (switch on).

struct RuleCase {
    const char* what;
    std::string page;
    Rows off;
    Rows on;
};

TEST_F(BrowserHTMLTest, EachRuleOffGivesTheScannersRowsAndOnTheBrowsers) {
    const RuleCase cases[] = {
        {"a line break after <a", "<a\nhref=\"http://example.com/x\">X</a>", {}, {{"X", "http://example.com/x"}}},
        {"a tab after <a", "<a\thref=\"http://example.com/t\">T</a>", {}, {{"T", "http://example.com/t"}}},
        {"single quotes", "<a href='http://example.com/y'>Y</a>", {}, {{"Y", "http://example.com/y"}}},
        {"an attribute without a value", "<A LAST_MODIFIED_CHANGED HREF=\"http://example.com/h\">H</A>", {},
         {{"H", "http://example.com/h"}}},
        {"an anchor without </a>", "<a name=\"top\">Top<a href=\"http://example.com/w\">W</a>", {},
         {{"W", "http://example.com/w"}}},
        {"a character reference in the URL", "<a href=\"http://a/?x=1&amp;y=2\">Q</a>",
         {{"Q", "http://a/?x=1&amp;y=2"}}, {{"Q", "http://a/?x=1&y=2"}}},
        {"an unquoted value before a line break",
         "<a href=http://example.com/u\ntitle=t>U</a>", {{"U", "http://example.com/u\ntitle=t"}},
         {{"U", "http://example.com/u"}}},
        {"a repeated attribute: the first counts in HTML5",
         "<a href=\"http://e.com/1\" href=\"http://e.com/2\">R</a>", {{"R", "http://e.com/2"}},
         {{"R", "http://e.com/1"}}},
        {"blanks around the URL", "<a href=\" http://e.com/b \">B</a>", {{"B", "http://e.com/b "}},
         {{"B", "http://e.com/b"}}},
        {"markup and white space in the title",
         "<a href=\"http://e.com/m\">\n  The <b>bold</b>\n   &amp; <img alt=x src=i.png> the\tplain </a>",
         {{"\n  The <b>bold</b>\n   &amp; <img alt=x src=i.png> the\tplain ", "http://e.com/m"}},
         {{"The bold &amp; the plain", "http://e.com/m"}}},
        {"a title that reads as markup stays text",
         "<a href=\"http://e.com/l\">1 &lt; 2 &#38; &quot;q&quot;</a>",
         {{"1 &lt; 2 &#38; &quot;q&quot;", "http://e.com/l"}}, {{"1 &lt; 2 &amp; \"q\"", "http://e.com/l"}}},
        {"links in comments", "<!-- <a href=\"http://e.com/c\">C</a> --><a href=\"http://e.com/d\">D</a>",
         {{"D", "http://e.com/d"}}, {{"D", "http://e.com/d"}}},
        {"a relative link without a base", "<a href=\"page.html\">P</a>", {}, {}},
        {"a relative link under <base href>",
         "<head><base href=\"http://example.com/dir/\"></head><a href=\"../up/p.html?q#f\">P</a>", {},
         {{"P", "http://example.com/up/p.html?q#f"}}},
        {"<base> counts for links before it too",
         "<a href=\"a.html\">A</a><base href=\"http://example.com/b/\"><a href=\"/root\">R</a>", {},
         {{"A", "http://example.com/b/a.html"}, {"R", "http://example.com/root"}}},
        {"only the first <base href> counts",
         "<base target=_top><base href=\"http://one.example/\"><base href=\"http://two.example/\">"
         "<a href=x>X</a>",
         {}, {{"X", "http://one.example/x"}}},
        {"schemes in any case, and others skipped",
         "<a href=\"HTTP://Example.COM/Path\">U</a><a href=\"mailto:a@b\">M</a><a href=\"ftp://f/\">F</a>"
         "<a href=\"javascript:void(0)\">J</a><a href=\"https://s/\">S</a>",
         {{"U", "HTTP://Example.COM/Path"}}, {{"U", "http://example.com/Path"}}},
        {"an area is not an anchor, nor an anchor without href",
         "<map><area href=\"http://e.com/area\"></map><a name=n>N</a><abbr>x</abbr>", {}, {}},
        {"a script's text is no anchor",
         "<script>document.write('<a href=\"http://e.com/s\">S</a>')</script><a href=\"http://e.com/r\">R</a>",
         {{"S", "http://e.com/s"}, {"R", "http://e.com/r"}}, {{"R", "http://e.com/r"}}},
        {"a URL with blanks and non-ASCII bytes is percent-encoded",
         "<meta charset=utf-8><a href=\"http://e.com/a b/\xE3\x81\x82?q=\xE3\x81\x82 x\">A</a>",
         {{"A", "http://e.com/a b/\xE3\x81\x82?q=\xE3\x81\x82 x"}},
         {{"A", "http://e.com/a%20b/%E3%81%82?q=%E3%81%82%20x"}}},
        {"control characters stay in the title as a browser keeps them",
         "<a href=\"http://e.com/c\">say \x01hi\x7f</a>", {{"say \x01hi\x7f", "http://e.com/c"}},
         {{"say \x01hi\x7f", "http://e.com/c"}}},
        {"the same URL twice gives two rows",
         "<a href=\"http://e.com/\">1</a><a href=\"http://e.com/\">2</a>",
         {{"1", "http://e.com/"}, {"2", "http://e.com/"}}, {{"1", "http://e.com/"}, {"2", "http://e.com/"}}},
        {"sizes and dates of the program's attributes",
         "<a href=\"http://e.com/\" last_modified=\"1000000000\" content_length=\"42\">S</a>",
         {{"S", "http://e.com/", 42, 1000000000}}, {{"S", "http://e.com/", 42, 1000000000}}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(c.page, false), c.off) << "off";
        EXPECT_EQ(Read(c.page, true), c.on) << "on";
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(BrowserHTMLTest, AnUnreadableNumberIsNoErrorForTheBrowserReading) {
    const std::string page = "<a href=\"http://e.com/1\" content_length=\"many\">1</a><a href=\"http://e.com/2\">2</a>";
    EXPECT_EQ(Read(page, true), (Rows{{"1", "http://e.com/1"}, {"2", "http://e.com/2"}}));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Read(page, false), (Rows{{"1", "http://e.com/1"}}));
    EXPECT_EQ(boxes.size(), 1u) << "the scanner stops with its box";
}

TEST_F(BrowserHTMLTest, RelativeLinksTakeTheGivenBaseUnlessThePageNamesOne) {
    const std::string page = "<a href=\"p.html\">P</a><a href=\"//cdn.example/x\">C</a><a href=\"?q=1\">Q</a>";
    EXPECT_EQ(Read(page, true, "http://site.example/dir/index.html"),
              (Rows{{"P", "http://site.example/dir/p.html"},
                    {"C", "http://cdn.example/x"},
                    {"Q", "http://site.example/dir/index.html?q=1"}}));
    EXPECT_EQ(Read("<base href=\"http://other.example/\">" + page, true, "http://site.example/dir/"),
              (Rows{{"P", "http://other.example/p.html"},
                    {"C", "http://cdn.example/x"},
                    {"Q", "http://other.example/?q=1"}}));
    // A relative <base> is read against the given one.
    EXPECT_EQ(Read("<base href=\"sub/\"><a href=\"p.html\">P</a>", true, "http://site.example/dir/"),
              (Rows{{"P", "http://site.example/dir/sub/p.html"}}));
    // A data: or javascript: <base> is no base, in any case; the given one stays.
    for (const char* ignored : {"data:text/html,x/", "javascript:void(0)//", "JavaScript:x/", " DATA:,/"}) {
        SCOPED_TRACE(ignored);
        EXPECT_EQ(Read("<base href=\"" + std::string(ignored) + "\"><a href=\"p.html\">P</a>", true,
                       "http://site.example/dir/"),
                  (Rows{{"P", "http://site.example/dir/p.html"}}));
        EXPECT_EQ(Read("<base href=\"" + std::string(ignored) + "\"><a href=\"p.html\">P</a>", true), Rows{});
    }
    // The scanner knows no base.
    EXPECT_EQ(Read(page, false, "http://site.example/"), Rows{});
}

TEST_F(BrowserHTMLTest, HttpsLinksFollowTheirSwitch) {
    const std::string page = "<a href=\"https://s.example/\">S</a><a href=\"http://p.example/\">P</a>";
    EXPECT_EQ(Read(page, true, {}, false), (Rows{{"P", "http://p.example/"}}));
    EXPECT_EQ(Read(page, true, {}, true), (Rows{{"S", "https://s.example/"}, {"P", "http://p.example/"}}));
}

TEST_F(BrowserHTMLTest, SkippedLinksAreCountedByKind) {
    const std::string page =
        "<a href=\"rel.html\">1</a><a href=\"/abs\">2</a><a href=\"mailto:x@y\">3</a><a href=\"https://s/\">4</a>"
        "<a href=\"\">5</a><a href=\"http://ok/\">6</a>";
    int links = 0;
    const TBrowserHTMLResult r = ReadBrowserHTML(page, {}, false, [&](TBrowserLink&&) { ++links; });
    EXPECT_EQ(links, 1);
    EXPECT_EQ(r.Skipped.Relative, 3) << "an empty href with no base is relative too";
    EXPECT_EQ(r.Skipped.Schemes, (std::map<std::string, int>{{"mailto", 1}}));
    EXPECT_EQ(r.Skipped.Https, 1);
    // With a base, relative links are links.
    links = 0;
    const TBrowserHTMLResult based = ReadBrowserHTML(page, "http://b.example/", false, [&](TBrowserLink&&) { ++links; });
    EXPECT_EQ(links, 4);
    EXPECT_EQ(based.Skipped.Relative, 0);
    // What the reading counts reaches the reader's caller.
    TURLRows rows;
    TReadOptions o;
    o.BrowserHTML = true;
    EXPECT_EQ(FindURLs(Write("skips.html", page), rows, o), r.Skipped);
}

TEST_F(BrowserHTMLTest, ADeeplyNestedPageDoesNotUseUpTheStack) {
    std::string page;
    for (int i = 0; i < 20000; ++i) page += "<span>";
    page += "<a href=\"http://deep.example/\">deep</a>";
    EXPECT_EQ(Read(page, true), (Rows{{"deep", "http://deep.example/"}}));
}

// Pages made to make the parse quadratic read in bounds, and their links are still there: those
// after the hostile part, and the hostile element's own.
TEST_F(BrowserHTMLTest, HostilePagesKeepTheirLinks) {
    const auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    std::string attributes;
    for (int i = 0; i < 100000; ++i) attributes += " a" + std::to_string(i) + "=\"x\"";
    std::string formatting;
    for (int i = 0; i < 20000; ++i) formatting += "<p><b id=" + std::to_string(i) + ">t";
    const std::string after = "<a href=\"http://after.example/\">after</a>";
    const struct {
        const char* what;
        std::string page;
        Rows rows;
    } cases[] = {
        {"a tag with 100,000 attributes", "<div" + attributes + ">" + after, {{"after", "http://after.example/"}}},
        {"an anchor with 100,000 attributes before its href",
         "<a" + attributes + " href=\"http://own.example/\" content_length=\"5\">own</a>" + after,
         {{"own", "http://own.example/", 5}, {"after", "http://after.example/"}}},
        {"elements nested 100,000 deep",
         repeat("<div>", 100000) + "<a href=\"http://deep.example/\">deep <span>down</span></a>" +
             repeat("</div>", 100000) + after,
         {{"deep down", "http://deep.example/"}, {"after", "http://after.example/"}}},
        {"20,000 formatting elements left open", formatting + after, {{"after", "http://after.example/"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(c.page, true), c.rows);
    }
}

// ---------------------------------------------------------------------------------------------
// Pages shaped like real ones

// A manual page as XSLT stylesheets write it: every anchor's attributes on lines of their own.
std::string GeneratedManual(int sections, Rows& expected) {
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><meta http-equiv=\"Content-Type\" "
        "content=\"text/html; charset=UTF-8\" /><title>The Tool Manual</title>"
        "<base href=\"http://docs.example.org/manual/\" />"
        "<link rel=\"stylesheet\" type=\"text/css\" href=\"docbook.css\" /></head>"
        "<body><div class=\"book\"><div class=\"toc\"><dl class=\"toc\">\n";
    for (int i = 1; i <= sections; ++i) {
        const std::string n = std::to_string(i);
        s += "<dt><span class=\"chapter\"><a\nhref=\"ch" + n + ".html\"\n>" + n + ". Chapter\n      " + n +
             "</a></span></dt>\n";
        expected.push_back({n + ". Chapter " + n, "http://docs.example.org/manual/ch" + n + ".html"});
        s += "<dd><a class=\"ulink\" href=\"http://www.example.com/ref/" + n +
             "?a=1&amp;b=2\"\ntarget=\"_top\">reference\n" + n + "</a></dd>\n";
        expected.push_back({"reference " + n, "http://www.example.com/ref/" + n + "?a=1&b=2"});
    }
    return s + "</dl></div></div></body></html>\n";
}

TEST_F(BrowserHTMLTest, AGeneratedManualGivesEveryLinkWithTheSwitchOn) {
    Rows expected;
    const std::string page = GeneratedManual(50, expected);
    EXPECT_EQ(Read(page, true), expected);
    // The scanner sees none of the anchors broken after "<a" and keeps the references.
    const Rows off = Read(page, false);
    ASSERT_EQ(off.size(), 50u);
    EXPECT_EQ(off[0].url, "http://www.example.com/ref/1?a=1&amp;b=2");
}

struct BookmarkCase {
    const char* browser;
    std::string file;
    Rows on;
    size_t offCount;
};

// An export's LAST_MODIFIED is when its bookmark was edited, not a page date: no row has a date.
TEST_F(BrowserHTMLTest, BookmarkExportsOfEachMajorBrowserShape) {
    const std::string icon = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAYAAAAf8/9hAAAAB3RJTUU=";
    const std::string netscapeHead =
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<!-- This is an automatically generated file.\n"
        "     It will be read and overwritten.\n     DO NOT EDIT! -->\n"
        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
        "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n";
    const BookmarkCase cases[] = {
        {"Firefox",
         netscapeHead +
             "<DL><p>\n    <DT><H3 ADD_DATE=\"1600000000\" LAST_MODIFIED=\"1600000001\" "
             "PERSONAL_TOOLBAR_FOLDER=\"true\">Bookmarks Toolbar</H3>\n    <DL><p>\n"
             "        <DT><A HREF=\"http://www.example.org/\" ADD_DATE=\"1600000002\" LAST_MODIFIED=\"1600000003\" "
             "ICON_URI=\"http://www.example.org/favicon.ico\" ICON=\"" + icon + "\">Example &amp; Co</A>\n"
             "        <DD>A description\n"
             "        <DT><A HREF=\"place:sort=8&amp;maxResults=10\" ADD_DATE=\"1\" LAST_MODIFIED=\"2\">Most Visited</A>\n"
             "        <DT><A HREF=\"https://secure.example.org/\" ADD_DATE=\"1\" LAST_MODIFIED=\"2\" "
             "SHORTCUTURL=\"se\" TAGS=\"a,b\">Secure</A>\n"
             "    </DL><p>\n</DL>\n",
         {{"Example &amp; Co", "http://www.example.org/"}},
         1},
        {"Chrome and Edge",
         netscapeHead +
             "<DL><p>\n    <DT><H3 ADD_DATE=\"1600000000\" LAST_MODIFIED=\"0\" PERSONAL_TOOLBAR_FOLDER=\"true\">"
             "Bookmarks bar</H3>\n    <DL><p>\n"
             "        <DT><A HREF=\"http://news.example.com/today?x=1&y=2\" ADD_DATE=\"1600000005\" ICON=\"" + icon +
             "\">News \xE2\x80\x93 Today</A>\n"
             "        <DT><A HREF=\"http://docs.example.com/\" ADD_DATE=\"1600000006\">Docs</A>\n"
             "    </DL><p>\n</DL><p>\n",
         {{"News \xE2\x80\x93 Today", "http://news.example.com/today?x=1&y=2"}, {"Docs", "http://docs.example.com/"}},
         2},
        {"Safari",
         "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n\t<HTML>\n\t<META HTTP-EQUIV=\"Content-Type\" "
         "CONTENT=\"text/html; charset=UTF-8\">\n\t<Title>Bookmarks</Title>\n\t<H1>Bookmarks</H1>\n\t<DT><H3 "
         "FOLDED>Favorites</H3>\n\t<DL><p>\n\t\t<DT><A HREF=\"http://www.example.net/\">Example Net</A>\n"
         "\t\t<DT><H3 FOLDED id=\"x\">Inner</H3>\n\t\t<DL><p>\n\t\t\t<DT><A HREF=\"http://inner.example.net/\">"
         "Inner\n link</A>\n\t\t</DL><p>\n\t</DL><p>\n</HTML>\n",
         {{"Example Net", "http://www.example.net/"}, {"Inner link", "http://inner.example.net/"}},
         2},
        {"Internet Explorer",
         "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<!-- This is an automatically generated file.\n"
         "It will be read and overwritten.\nDo Not Edit! -->\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n"
         "<DL><p>\n<DT><H3 FOLDED ADD_DATE=\"1000000000\">Links</H3>\n<DL><p>\n"
         "<DT><A HREF=\"http://www.example.co.jp/\" ADD_DATE=\"1000000001\" LAST_VISIT=\"1000000002\" "
         "LAST_MODIFIED=\"1000000003\">Example JP</A>\n</DL><p>\n</DL><p>\n",
         {{"Example JP", "http://www.example.co.jp/"}},
         1},
        {"Opera hot list (attributes without values, single quotes)",
         "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n<DL><p>\n"
         "<DT><A LAST_MODIFIED_CHANGED HREF=\"http://opera.example.com/a\" ADD_DATE=\"1\">Opera A</A>\n"
         "<DT><A HREF='http://opera.example.com/b'>Opera B</A>\n"
         "<DT><A PERSONAL HREF=\"http://opera.example.com/c\">Opera C</A>\n</DL><p>\n",
         {{"Opera A", "http://opera.example.com/a"},
          {"Opera B", "http://opera.example.com/b"},
          {"Opera C", "http://opera.example.com/c"}},
         0},
    };
    for (const BookmarkCase& c : cases) {
        SCOPED_TRACE(c.browser);
        EXPECT_EQ(Read(c.file, true), c.on);
        EXPECT_EQ(Read(c.file, false).size(), c.offCount);
    }
}

// ---------------------------------------------------------------------------------------------
// Charsets

const std::string JapaneseTitle = "日本語のページ・ｶﾀｶﾅ〜";
// ISO-2022-JP has no half-width katakana.
const std::string JisTitle = "日本語のページ・カタカナ〜";
const std::string JapaneseText =
    "このページは、文字コードの判定を試すための日本語の文章です。ひらがな、カタカナ、漢字が混ざっています。"
    "リンクの一覧を作り、それぞれのページが今も読めるかどうかを確かめます。";

// A Japanese page in charset; with declared, a <meta> names it.
std::string JapanesePage(const char* charset, const char* label, bool declared,
                         const std::string& title = JapaneseTitle) {
    std::string head = "<html><head>";
    if (declared) head += std::string("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=") + label + "\">";
    const std::string utf8 = "<title>" + JapaneseText.substr(0, 30) + "</title></head><body><p>" + JapaneseText +
                             "</p>\n<ul><li><a href=\"http://example.jp/1\">" + title +
                             "</a>\n<li><a href=\"http://example.jp/2\">ASCII title</a></ul></body></html>\n";
    return head + In(charset, utf8);
}

struct CharsetCase {
    const char* charset;
    const char* label;
    bool declared;
    std::string title;  // the first row's title, both readings
};

TEST_F(BrowserHTMLTest, JapanesePagesInEachCharsetComeOutRight) {
    const std::string sjis = In("CP932", JapaneseTitle);
    const CharsetCase cases[] = {
        // Shift_JIS and UTF-8 titles keep their bytes; the others come out in UTF-8.
        {"CP932", "Shift_JIS", true, sjis},
        {"CP932", "", false, sjis},
        {"UTF-8", "UTF-8", true, JapaneseTitle},
        {"UTF-8", "", false, JapaneseTitle},
        {"EUC-JP", "EUC-JP", true, JapaneseTitle},
        {"EUC-JP", "x-euc-jp", true, JapaneseTitle},
        {"EUC-JP", "", false, JapaneseTitle},
        {"ISO-2022-JP", "ISO-2022-JP", true, JisTitle},
        {"ISO-2022-JP", "", false, JisTitle},
    };
    for (const CharsetCase& c : cases) {
        SCOPED_TRACE(std::string(c.charset) + (c.declared ? " declared as " + std::string(c.label) : " undeclared"));
        const bool jis = std::string(c.charset) == "ISO-2022-JP";
        const std::string page = JapanesePage(c.charset, c.label, c.declared, jis ? JisTitle : JapaneseTitle);
        ASSERT_NE(page.find("example.jp/2"), std::string::npos);
        const Rows expected = {{c.title, "http://example.jp/1"}, {"ASCII title", "http://example.jp/2"}};
        EXPECT_EQ(Read(page, true), expected) << "on";
        EXPECT_EQ(Read(page, false), expected) << "off";
    }
}

TEST_F(BrowserHTMLTest, TheIssuesEucJpAnchorGivesAUtf8Title) {
    const std::string page =
        "<meta charset=\"euc-jp\"><a href=\"http://example.com/j\">w3m \xa4\xce\xa5\xda\xa1\xbc\xa5\xb8</a>";
    const Rows expected = {{"w3m のページ", "http://example.com/j"}};
    EXPECT_EQ(Read(page, false), expected);
    EXPECT_EQ(Read(page, true), expected);
}

TEST_F(BrowserHTMLTest, ATitleThatCannotBeDecodedKeepsItsBytes) {
    // 0xFF is no EUC-JP byte.
    const std::string page = "<meta charset=\"euc-jp\"><a href=\"http://example.com/b\">bad \xff\xfe \xa4\xce</a>";
    EXPECT_EQ(Read(page, false), (Rows{{"bad \xff\xfe \xa4\xce", "http://example.com/b"}}));
}

TEST_F(BrowserHTMLTest, ABomOrAMetaTellsTheCharsetBeforeAnyGuess) {
    EXPECT_EQ(SourceCharsetOf("\xEF\xBB\xBF<a>").Name, "UTF-8");
    EXPECT_EQ(SourceCharsetOf("\xEF\xBB\xBF<a>").BomLength, 3u);
    const struct {
        const char* page;
        const char* charset;
    } cases[] = {
        {"<meta charset=\"Shift_JIS\">", "CP932"},
        {"<META CHARSET=euc-jp>", "EUC-JP"},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-2022-jp\">", "ISO-2022-JP"},
        {"<meta content='text/html;charset=\"utf-8\"' http-equiv='content-type'>", "UTF-8"},
        {"<meta http-equiv=\"refresh\" content=\"0; charset=euc-jp\">", ""},  // not a Content-Type
        {"<meta content=\"text/html; charset=euc-jp\">", ""},                  // no http-equiv
        {"<!-- <meta charset=euc-jp> --><meta charset=utf-8>", "UTF-8"},
        {"<p title=\"<meta charset=euc-jp>\"><meta charset=windows-1252>", "WINDOWS-1252"},
        {"<meta charset=latin1>", "WINDOWS-1252"},
        {"<meta charset=utf-16le>", "UTF-8"},
        {"<meta charset=no-such-charset><meta charset=euc-jp>", "EUC-JP"},
        {"<meta name=x charset=gb2312>", "GBK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(DeclaredCharset(c.page), c.charset);
    }
    // Only the first 1024 bytes are looked at, as browsers do.
    EXPECT_EQ(DeclaredCharset(std::string(1100, ' ') + "<meta charset=euc-jp>"), "");
}

// A page from the web: the charset of its Content-Type header comes after a byte-order mark and
// before the page's own <meta> and any guess, in both readings; an unknown label is passed over.
TEST_F(BrowserHTMLTest, TheHeadersCharsetWinsOverTheMetaButNotOverABom) {
    const struct {
        std::string bytes;
        const char* label;
        const char* charset;
        const char* source;
    } cases[] = {
        {"<meta charset=utf-8><a>", "Shift_JIS", "CP932", "header"},
        {"<meta charset=utf-8><a>", "no-such-charset", "UTF-8", "meta"},
        {"\xEF\xBB\xBF<a>", "euc-jp", "UTF-8", "bom"},
        {"<a>", "EUC-JP", "EUC-JP", "header"},
        {"<a>", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes + " / " + c.label);
        const TSourceCharset charset = SourceCharsetOf(c.bytes, c.label);
        EXPECT_EQ(charset.Name, c.charset);
        EXPECT_EQ(charset.Source, c.source);
    }
    // An EUC-JP page whose <meta> says UTF-8, served as EUC-JP: its title in UTF-8 either way.
    const std::string page = "<meta charset=utf-8><a href=\"http://example.com/j\">" + In("EUC-JP", JapaneseTitle) + "</a>";
    for (const bool browser : {true, false}) {
        SCOPED_TRACE(browser ? "on" : "off");
        TURLRows rows;
        TReadOptions o;
        o.BrowserHTML = browser;
        o.Charset = "euc-jp";
        FindURLsInText(page, "page.html", rows, o);
        ASSERT_EQ(rows.Count(), 1);
        EXPECT_EQ(rows.Item(0)->Title, JapaneseTitle);
    }
}

TEST_F(BrowserHTMLTest, AnEucJpPageGivesAUtf8ReportThatReadsBack) {
    const std::string page = JapanesePage("EUC-JP", "", false);
    TURLRows rows;
    FindURLs(Write("euc.html", page), rows, TReadOptions());
    ASSERT_EQ(rows.Count(), 2);
    const std::string report = dir.path().toStdString() + "/report.html";
    SaveAsReport(rows, report);
    const std::string bytes = ReadBytes(report);
    EXPECT_NE(bytes.find("charset=UTF-8"), std::string::npos);
    EXPECT_NE(bytes.find(JapaneseTitle), std::string::npos);
    const std::string bookmarks = dir.path().toStdString() + "/bookmarks.html";
    SaveAsBookmarks(rows, bookmarks);
    EXPECT_NE(ReadBytes(bookmarks).find(JapaneseTitle), std::string::npos);
    for (bool browser : {false, true})
        EXPECT_EQ(ReadFile(report, browser), (Rows{{JapaneseTitle, "http://example.jp/1"}, {"ASCII title", "http://example.jp/2"}}));
}

TEST_F(BrowserHTMLTest, AShiftJisTitleWithACharacterOutsideShiftJisKeepsItAsAReference) {
    const std::string page = "<meta charset=shift_jis><a href=\"http://e.com/\">" + In("CP932", "日本") + " &#128512;</a>";
    EXPECT_EQ(Read(page, true), (Rows{{In("CP932", "日本") + " &#128512;", "http://e.com/"}}));
}

// ---------------------------------------------------------------------------------------------
// The program's own files keep their reader

TEST_F(BrowserHTMLTest, TheProgramsOwnReportReadsBackUnchangedWithTheSwitchOn) {
    TURLRows rows;
    const struct {
        std::string title, url;
        int32_t size;
        int32_t date;
    } saved[] = {
        {"Plain", "http://example.com/", 0, 0},
        {EncodeCP932(QString::fromUtf8("結果のページ")), "http://example.com/jp.html#top?x", 1234, 946684800},
        {"A <B>bold</B> &amp; title\n  on two lines", "http://example.com/?a=1&amp;b=2", 2147483647, 921488759},
        {"Relative", "http://example.com/rel", -5, -144000000},
    };
    for (const auto& s : saved) {
        TURLstat* r = rows.Add();
        r->SetTitle(s.title);
        r->SetURL(s.url);
        r->SetSize(s.size);
        r->SetLastModified(s.date == 0 ? 0 : UnixSecondsToDateTime(s.date));
    }
    const std::string report = dir.path().toStdString() + "/report.html";
    SaveAsReport(rows, report);
    const std::string bookmarks = dir.path().toStdString() + "/bookmarks.html";
    SaveAsBookmarks(rows, bookmarks);
    Rows expected;
    for (const auto& s : saved) expected.push_back({s.title, s.url, s.size, s.date});
    EXPECT_EQ(ReadFile(report, true), ReadFile(report, false));
    EXPECT_EQ(ReadFile(report, true), expected);
    EXPECT_EQ(ReadFile(bookmarks, true), ReadFile(bookmarks, false));
}

TEST_F(BrowserHTMLTest, ItemListsKeepTheirReaderWithTheSwitchOn) {
    const std::string list = "<NAME>Title\r\n<URL>http://example.com/\r\n<TIME>no date\r\n<SIZE>12\r\n\r\n";
    const std::string path = Write("list.WLS", list);
    EXPECT_EQ(ReadFile(path, true), (Rows{{"Title", "http://example.com/", 12, 0}}));
}

// ---------------------------------------------------------------------------------------------
// URL resolution

TEST(ResolveURLTest, ReadsHrefsAsBrowsersDo) {
    const struct {
        const char* base;
        const char* href;
        const char* url;
    } cases[] = {
        {"", "http://example.com/a", "http://example.com/a"},
        {"", "HTTP://EXAMPLE.COM/A", "http://example.com/A"},
        {"", "relative.html", ""},
        {"", "/absolute", ""},
        {"", "mailto:a@b.c", "mailto:a@b.c"},
        {"", "  \t http://e.com/x \n", "http://e.com/x"},
        {"", "http://e.com/a\nb\tc", "http://e.com/abc"},
        {"", "http://e.com", "http://e.com/"},
        {"", "http:\\\\e.com\\a\\b", "http://e.com/a/b"},
        {"", "http:/e.com/x", "http://e.com/x"},
        {"", "http://e.com/a/./b/../c", "http://e.com/a/c"},
        {"", "http://e.com/?q=a b&c=\"d\"#f g", "http://e.com/?q=a%20b&c=%22d%22#f%20g"},
        {"", "http://e.com/%41%20", "http://e.com/%41%20"},
        {"", "http://user:pw@E.com:8080/p", "http://user:pw@e.com:8080/p"},
        {"", "http://\xE6\x97\xA5\xE6\x9C\xAC.example/", "http://xn--wgv71a.example/"},
        {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"},
        {"http://a/b/c/d;p?q", "/g", "http://a/g"},
        {"http://a/b/c/d;p?q", "//g", "http://g/"},
        {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
        {"http://a/b/c/d;p?q", "g?y", "http://a/b/c/g?y"},
        {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q#s"},
        {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q"},
        {"http://a/b/c/d;p?q", ".", "http://a/b/c/"},
        {"http://a/b/c/d;p?q", "..", "http://a/b/"},
        {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
        {"http://a/b/c/d;p?q", "../../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "../../../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "g;x=1/../y", "http://a/b/c/y"},
        {"http://a/b/c/d;p?q", "http:g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "https:g", "https://g/"},
        {"http://a/b/c/d;p?q", "\\g\\h", "http://a/g/h"},
        {"http://a", "x", "http://a/x"},
        {"https://s.example/dir/", "../x", "https://s.example/x"},
        {"mailto:someone@example.com", "x.html", ""},
        {"about:blank", "x.html", ""},
        // A character of the host that must be escaped is escaped in upper case, and an escape
        // already there keeps its case, so the URL reads back the same.
        {"http://a/", "http://Ex>/", "http://ex%3E/"},
        {"http://a/", "http://EX%3e/", "http://ex%3E/"},
        {"http:", "e.com/y", ""},
        {"http://", "e.com/y", ""},
        {"http://a/", "http:///", ""},
        {"http://a/", "http://user@:80/x", ""},
        // A reference that keeps the base's path gets it without dot segments.
        {"http://a/b/../c/./d", "?q", "http://a/c/d?q"},
        {"http://a/../", "#f", "http://a/#f"},
        {"http://a/x/..", "", "http://a/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.href);
        const std::string url = ResolveURL(c.base, c.href);
        EXPECT_EQ(url, c.url);
        if (!url.empty()) {
            EXPECT_EQ(ResolveURL(url, url), url) << "read back";
        }
    }
}

}  // namespace
