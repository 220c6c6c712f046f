// The readers as the engine offers them: from a source's bytes and name, and the links they
// skip, counted by kind.
#include "Exception.h"
#include "TestFiles.h"
#include "UFindURLs.h"
#include "URLRows.h"
#include "UURLstat.h"
#include "readFileAll.h"

#include <gtest/gtest.h>

#include <fstream>

#include <QString>
#include <QTemporaryDir>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Keeps the order of the rows, so comparisons with an expected list check order as well as
// content.
std::vector<std::string> URLsOf(const TURLRows& rows) {
    std::vector<std::string> urls;
    for (int i = 0; i < rows.Count(); ++i) urls.push_back(rows.Item(i)->URL);
    return urls;
}

std::string Anchor(const std::string& href) { return "<A HREF=\"" + href + "\">T</A>\r\n"; }

// One record of an item list. Only the URL varies, so what happens to a record in these tests
// depends on its URL alone.
std::string Item(const std::string& url) {
    return "<NAME>T\r\n<URL>" + url + "\r\n<OPTION>\r\n<TIME>no date\r\n<SIZE>0\r\n<COMMENT>\r\n";
}

// One source with the rows and the counts expected from it. A link appears in one place only:
// among rows, in httpsSkipped, in relative, or under its scheme in schemes.
struct SkipCase {
    const char* what;
    std::string text;  // an HTML page, or an item list when name ends in .WLS
    std::string name;
    bool https;
    std::vector<std::string> rows;
    int httpsSkipped;
    int relative;
    std::map<std::string, int> schemes;
};

// GoogleTest finds this by argument lookup and prints the description in place of a dump of the
// struct.
void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.what; }

class SkippedLinks : public ::testing::TestWithParam<SkipCase> {};

TEST_P(SkippedLinks, AreCountedByKindBesideTheRows) {
    const SkipCase& c = GetParam();
    TURLRows rows;
    TReadOptions read;
    read.HttpsLinks = c.https;
    const TSkippedLinks skipped = FindURLsInText(c.text, c.name, rows, read);
    EXPECT_EQ(URLsOf(rows), c.rows) << c.what;
    EXPECT_EQ(skipped.Https, c.httpsSkipped) << c.what;
    EXPECT_EQ(skipped.Relative, c.relative) << c.what;
    EXPECT_EQ(skipped.Schemes, c.schemes) << c.what;
    int total = c.httpsSkipped + c.relative;
    for (const auto& [scheme, count] : c.schemes) total += count;
    EXPECT_EQ(skipped.Total(), total) << c.what;
}

// An https link with its slashes goes to the Https count when the switch is off, but one without
// them goes to Schemes under its name. A colon makes a scheme only after valid characters, so
// a_b:c and 1x:y count as relative. Tests are named by index because GoogleTest allows no spaces
// in a name.
INSTANTIATE_TEST_SUITE_P(
    Table, SkippedLinks,
    ::testing::Values(
        SkipCase{"https with the switch off", Anchor("https://a/") + Anchor("HTTPS://b/") + Anchor("http://c/"),
                 "p.html", false, {"http://c/"}, 2, 0, {}},
        SkipCase{"https with the switch on", Anchor("https://a/") + Anchor("http://c/"), "p.html", true,
                 {"https://a/", "http://c/"}, 0, 0, {}},
        SkipCase{"other schemes by name, in lower case",
                 Anchor("ftp://f/") + Anchor("mailto:x@example.com") + Anchor("JavaScript:void(0)") +
                     Anchor("javascript:go()") + Anchor("FTP://g/"),
                 "p.html", false, {}, 0, 0, {{"ftp", 2}, {"javascript", 2}, {"mailto", 1}}},
        SkipCase{"relative paths, parts and an empty HREF",
                 Anchor("page.html") + Anchor("/root") + Anchor("#top") + Anchor("") + Anchor("//host/x"),
                 "p.html", false, {}, 0, 5, {}},
        SkipCase{"an anchor without HREF is no link", "<A NAME=\"top\">T</A>\r\n<A TITLE=\"x\">U</A>\r\n",
                 "p.html", false, {}, 0, 0, {}},
        SkipCase{"http and https without the slashes are of their scheme",
                 Anchor("http:page.html") + Anchor("https:x"), "p.html", false, {}, 0, 0, {{"http", 1}, {"https", 1}}},
        SkipCase{"a colon after a character no scheme holds is relative", Anchor("a_b:c") + Anchor("1x:y"),
                 "p.html", false, {}, 0, 2, {}},
        SkipCase{"a commented-out anchor is not counted", "<!-- " + Anchor("ftp://f/") + " -->" + Anchor("http://a/"),
                 "p.html", false, {"http://a/"}, 0, 0, {}},
        SkipCase{"item list records", Item("http://a/") + Item("https://b/") + Item("ftp://c/") + Item("rel"),
                 "list.wls", false, {"http://a/"}, 1, 1, {{"ftp", 1}}},
        SkipCase{"item list records with https on", Item("http://a/") + Item("https://b/"), "LIST.WLS", true,
                 {"http://a/", "https://b/"}, 0, 0, {}}),
    [](const ::testing::TestParamInfo<SkipCase>& param) { return "case" + std::to_string(param.index); });

// Each side leaves a field at its default and holds a scheme the sum must treat differently: ftp
// is in both and adds to 3, mailto is only in b and has to be inserted. The total is 1 + 3 + 3 + 4
// = 11.
TEST(SkippedLinksSum, AddsEveryKind) {
    TSkippedLinks a;
    a.Https = 1;
    a.Schemes["ftp"] = 2;
    TSkippedLinks b;
    b.Relative = 3;
    b.Schemes["ftp"] = 1;
    b.Schemes["mailto"] = 4;
    a += b;
    EXPECT_EQ(a.Https, 1);
    EXPECT_EQ(a.Relative, 3);
    EXPECT_EQ(a.Schemes, (std::map<std::string, int>{{"ftp", 3}, {"mailto", 4}}));
    EXPECT_EQ(a.Total(), 11);
}

TEST(Readers, ABaseURLLeavesTheRowsOfTheClassicReadersAsTheyAre) {
    const std::string page = Anchor("page.html") + Anchor("http://a/");
    for (const std::string& base : {std::string(), std::string("http://example.com/dir/")}) {
        TURLRows rows;
        TReadOptions read;
        read.BaseURL = base;
        const TSkippedLinks skipped = FindURLsInText(page, "p.html", rows, read);
        EXPECT_EQ(URLsOf(rows), std::vector<std::string>{"http://a/"}) << base;
        EXPECT_EQ(skipped.Relative, 1) << base;
    }
}

// Both HTML readers give each row the line of its anchor's start tag, comments that span lines
// before it counted as the lines they were.
TEST(Readers, EachRowKnowsTheLineOfItsLink) {
    const std::string page = "<HTML>\r\n<!-- one\r\ntwo -->\r\n<A HREF=\"http://a/\">A</A><A \r\nHREF=\"http://b/\">B</A>\r\n"
                             "<!-- x --><!--\n\n--> <A HREF=\"http://c/\">C</A>\r\n\r\n<A HREF=\"page.html\">R</A>"
                             "<A HREF=\"http://d/\">D</A>\r\n";
    for (const bool browser : {false, true}) {
        SCOPED_TRACE(browser ? "browser reading" : "scanner");
        TURLRows rows;
        TReadOptions read;
        read.BrowserHTML = browser;
        FindURLsInText(page, "p.html", rows, read);
        ASSERT_EQ(URLsOf(rows), (std::vector<std::string>{"http://a/", "http://b/", "http://c/", "http://d/"}));
        const int lines[] = {4, 4, 8, 10};
        for (int i = 0; i < rows.Count(); ++i) EXPECT_EQ(rows.Item(i)->Line, lines[i]) << rows.Item(i)->URL;
    }
    // An item list's rows: the line of each record's first line.
    TURLRows rows;
    FindURLsInText(Item("http://a/") + Item("ftp://b/") + Item("http://c/"), "list.WLS", rows, TReadOptions());
    ASSERT_EQ(URLsOf(rows), (std::vector<std::string>{"http://a/", "http://c/"}));
    EXPECT_EQ(rows.Item(0)->Line, 1);
    EXPECT_EQ(rows.Item(1)->Line, 13);
}

// A local site's file: both readers hand over its relative links as files beside it, its
// root-relative ones against the root (counted when there is none), its links into the site's
// URL as the files they name.
TEST(Readers, ALocalSitesLinksAreItsFilesUnderBothReaders) {
    const std::string page = Anchor("b.html") + Anchor("../up/#part") + Anchor("/css/site.css") + Anchor("#top") +
                             Anchor("http://a/") + Anchor("https://www.example.org/docs/x.html") + Anchor("mailto:m@x");
    const TLocalSite none;
    const TLocalSite mapped{"/srv/site", "https://www.example.org/docs/"};
    const struct {
        const char* what;
        const TLocalSite* site;
        std::vector<std::string> urls;
        int rootRelative;
    } cases[] = {
        {"no root",
         &none,
         {"file:///srv/site/a/b.html", "file:///srv/site/up/#part", "file:///srv/site/a/i.html#top", "http://a/",
          "https://www.example.org/docs/x.html"},
         1},
        {"a root standing for a URL",
         &mapped,
         {"https://www.example.org/docs/a/b.html", "https://www.example.org/docs/up/#part",
          "https://www.example.org/css/site.css", "https://www.example.org/docs/a/i.html#top", "http://a/",
          "https://www.example.org/docs/x.html"},
         0},
    };
    for (const bool browser : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (browser ? ", browser reading" : ", scanner"));
            TURLRows rows;
            TReadOptions read;
            read.BrowserHTML = browser;
            read.HttpsLinks = true;
            read.LocalSite = true;
            read.Site = *c.site;
            read.SourceFile = "/srv/site/a/i.html";
            const TSkippedLinks skipped = FindURLsInText(page, "i.html", rows, read);
            EXPECT_EQ(URLsOf(rows), c.urls);
            EXPECT_EQ(skipped.RootRelative, c.rootRelative);
            EXPECT_EQ(skipped.Schemes, (std::map<std::string, int>{{"mailto", 1}}));
            EXPECT_EQ(skipped.Relative, 0);
            for (int i = 0; i < rows.Count(); ++i) EXPECT_EQ(rows.Item(i)->Line, i + (i >= 2 && c.rootRelative ? 2 : 1));
        }
    }
}

TEST(Readers, BytesAndAFileGiveTheSameRowsAndTheSameStatusLines) {
    QTemporaryDir dir;
    const std::string page = "<HTML>" + Anchor("http://a/") + Anchor("ftp://b/") + Anchor("http://c/");
    const std::string path = dir.path().toStdString() + "/page.html";
    WriteBytes(path, page);

    TURLRows fromFile, fromBytes;
    std::vector<QString> fileLines, byteLines;
    TReaderEvents events;
    events.Status = [&](const QString& text) { fileLines.push_back(text); };
    const TSkippedLinks a = FindURLs(path, fromFile, TReadOptions(), events);
    events.Status = [&](const QString& text) { byteLines.push_back(text); };
    // A URL as the source's name: the status line shows its last part as it shows a file's.
    const TSkippedLinks b = FindURLsInText(page, "http://example.com/site/page.html", fromBytes, TReadOptions(), events);
    EXPECT_EQ(URLsOf(fromFile), URLsOf(fromBytes));
    EXPECT_EQ(a, b);
    EXPECT_EQ(fileLines, byteLines);
    ASSERT_EQ(fileLines.size(), 2u);
    EXPECT_EQ(fileLines[0], QString::fromUtf8("page.htmlからリンクを抜き出しています"));
}

TEST(Readers, TheSourceNameChoosesTheReader) {
    const std::string list = Item("http://w/");
    const std::string page = Anchor("http://h/");
    struct {
        std::string text, name;
        std::vector<std::string> rows;
    } const cases[] = {
        {list, "a.WLS", {"http://w/"}},
        {list, "http://example.com/a.wls", {"http://w/"}},
        {page, "a.html", {"http://h/"}},
        {page, "http://example.com/", {"http://h/"}},
    };
    for (const auto& c : cases) {
        TURLRows rows;
        FindURLsInText(c.text, c.name, rows, TReadOptions());
        EXPECT_EQ(URLsOf(rows), c.rows) << c.name;
    }
    TURLRows rows;
    EXPECT_THROW(FindURLsInText(page, "page.wls", rows, TReadOptions()), Exception);
}

TEST(Readers, AFileThatCannotBeOpenedRaisesTheOpenErrorWithItsNameAndShowsNoBox) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/missing.html";
    TURLRows rows;
    int boxes = 0;
    TReaderEvents events;
    events.ErrorBox = [&](const QString&) { ++boxes; };
    try {
        FindURLs(path, rows, TReadOptions(), events);
        ADD_FAILURE() << "no error";
    } catch (const EFileOpenError& e) {
        EXPECT_EQ(e.FileName(), path);
        EXPECT_STREQ(e.what(), "No such file or directory");
    }
    EXPECT_EQ(boxes, 0);
}

TEST(Readers, ASourceTextHasNoZeroBytesAndBinaryBytesAreRefused) {
    // The length is given because the constructor would otherwise stop at the zero byte and leave
    // only one character.
    std::string text("a\0b", 3);
    // Works in place and keeps the length: the zero byte turns into a space instead of being
    // removed.
    MakeSourceText(text);
    EXPECT_EQ(text, "a b");
    std::string binary("\x01\x02\x03", 3);
    EXPECT_THROW(MakeSourceText(binary), ENotTextFileError);
}

// A zero byte in a page: the classic readers take it as a space, as a source text holds it; the
// browser reading meets it as a browser's parser does, U+FFFD in an attribute and nothing in a
// text, so a link never gains a blank that was not there.
TEST(Readers, AZeroByteInALinkIsWhatEachReaderMakesOfIt) {
    QTemporaryDir dir;
    const std::string page = dir.path().toStdString() + "/zero.html";
    std::ofstream(page, std::ios::binary) << std::string("<a href=\"http://h.example/a\0b\">t\0x</a>", 37);
    const struct {
        bool browser;
        const char* url;
        const char* title;
    } cases[] = {
        {false, "http://h.example/a b", "t x"},
        {true, "http://h.example/a%EF%BF%BDb", "tx"},
    };
    for (const auto& c : cases) {
        TURLRows rows;
        TReadOptions options;
        options.BrowserHTML = c.browser;
        FindURLs(page, rows, options);
        ASSERT_EQ(rows.Count(), 1) << c.browser;
        EXPECT_EQ(rows.Item(0)->URL, c.url);
        EXPECT_EQ(rows.Item(0)->Title, c.title);
        EXPECT_EQ(rows.Item(0)->URL.find('\0'), std::string::npos);
    }
}

}  // namespace
