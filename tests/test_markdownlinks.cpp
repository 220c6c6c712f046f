// Links of Markdown documents as GitHub renders them, the anchors of their headings, and the URLs
// a linkifier finds in plain text.
#include "MarkdownLinks.h"
#include "TextLinks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/fixtures/markdown/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct TExpected {
    std::string URL;
    int Line;
    std::string Title;
};

void ExpectLinks(const TMarkdownDocument& document, const std::vector<TExpected>& expected) {
    ASSERT_EQ(document.Links.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(document.Links[i].URL, expected[i].URL) << "link " << i;
        EXPECT_EQ(document.Links[i].Line, expected[i].Line) << expected[i].URL;
        EXPECT_EQ(document.Links[i].Title, expected[i].Title) << expected[i].URL;
    }
}

TEST(MarkdownLinks, EveryKindOfLinkWithItsLineAndText) {
    const std::string text =
        "# Title\n"                                                    // 1
        "\n"                                                           // 2
        "See [the *docs*](https://a.example/x \"t\") and\n"            // 3
        "www.example.com/path, then https://b.example/y.\n"            // 4
        "\n"                                                           // 5
        "![a picture](img/pic.png) <http://auto.example/>\n"           // 6
        "\n"                                                           // 7
        "[ref]: http://r.example/ref\n"                                // 8
        "[unused]: http://unused.example/\n"                           // 9
        "\n"                                                           // 10
        "Use [ref] and\n"                                              // 11
        "[again][ref].\n"                                              // 12
        "\n"                                                           // 13
        "<div>\n"                                                      // 14
        "<p>text</p>\n"                                                // 15
        "<a href=\"http://block.example/\">A &amp; B</a>\n"            // 16
        "</div>\n"                                                     // 17
        "\n"                                                           // 18
        "An <a href='../up.html'>inline *span*</a> and `http://code.example/`.\n"  // 19
        "\n"                                                           // 20
        "| col | link |\n"                                              // 21
        "|-----|------|\n"                                             // 22
        "| x   | [cell](https://cell.example/) |\n"                    // 23
        "\n"                                                           // 24
        "    http://indented.example/ is code\n";                      // 25
    ExpectLinks(ReadMarkdown(text), {
                                        {"https://a.example/x", 3, "the docs"},
                                        {"http://www.example.com/path", 4, "www.example.com/path"},
                                        {"https://b.example/y", 4, "https://b.example/y"},
                                        {"img/pic.png", 6, "a picture"},
                                        {"http://auto.example/", 6, "http://auto.example/"},
                                        {"http://r.example/ref", 11, "ref"},
                                        {"http://r.example/ref", 12, "again"},
                                        {"http://block.example/", 16, "A & B"},
                                        {"../up.html", 19, "inline span"},
                                        {"https://cell.example/", 23, "cell"},
                                    });
}

TEST(MarkdownLinks, RealReadmesThatDebianShips) {
    // A badge is a link around an image: the link comes first, then its picture.
    const TMarkdownDocument sodium = ReadMarkdown(Fixture("libsodium-README.markdown"));
    ASSERT_GE(sodium.Links.size(), 2u);
    EXPECT_EQ(sodium.Links[0].URL, "https://travis-ci.org/jedisct1/libsodium?branch=master");
    EXPECT_EQ(sodium.Links[0].Title, "Build Status");
    EXPECT_EQ(sodium.Links[1].URL, "https://travis-ci.org/jedisct1/libsodium.svg?branch=master");
    EXPECT_TRUE(sodium.Links[1].Image);
    const auto at = [](const TMarkdownDocument& document, const std::string& url) {
        for (const auto& link : document.Links)
            if (link.URL == url) return link.Line;
        return -1;
    };
    EXPECT_EQ(at(sodium, "https://en.wikipedia.org/wiki/ISC_license"), 47);
    EXPECT_EQ(at(sodium, "http://nacl.cr.yp.to/"), 13);

    const TMarkdownDocument glib = ReadMarkdown(Fixture("glib-README.md"));
    EXPECT_EQ(at(glib, "https://download.gnome.org/sources/glib"), 9);
    EXPECT_EQ(at(glib, "INSTALL.md"), 16);
    EXPECT_EQ(at(glib, "https://discourse.gnome.org/tags/glib"), 36) << "a link is on the line where it begins";
    EXPECT_EQ(at(glib, "https://stackoverflow.com/questions/tagged/glib"), 38);
    EXPECT_EQ(at(glib, "#discussion"), 48);
    EXPECT_EQ(at(glib, "mailto:incoming+gnome-glib-658-issue-@gitlab.gnome.org"), 44);
    EXPECT_NE(std::find(glib.Anchors.begin(), glib.Anchors.end(), "discussion"), glib.Anchors.end());

    const TMarkdownDocument pango = ReadMarkdown(Fixture("pango-README.md"));
    EXPECT_EQ(at(pango, "https://www.pango.org/"), 32);
    EXPECT_EQ(at(pango, "https://www.gtk.org/"), 37) << "the sentence's full stop is not the URL's";
    EXPECT_EQ(at(pango, "http://www.harfbuzz.org"), 44);
}

TEST(MarkdownLinks, GitHubHeadingAnchors) {
    const struct {
        std::vector<std::string> headings;
        std::vector<std::string> anchors;
    } cases[] = {
        {{"Getting Started"}, {"getting-started"}},
        {{"What's new in 2.0?"}, {"whats-new-in-20"}},
        {{"API_reference -- v1"}, {"api_reference----v1"}},
        {{"Usage", "Usage", "Usage"}, {"usage", "usage-1", "usage-2"}},
        {{"インストール方法", "インストール方法"}, {"インストール方法", "インストール方法-1"}},
        {{"日本語と English（全角）"}, {"日本語と-english全角"}},
        {{"Ünïcode Ärger"}, {"ünïcode-ärger"}},
        {{"C++ & Qt 6!"}, {"c--qt-6"}},
        {{""}, {""}},
    };
    for (const auto& c : cases) EXPECT_EQ(GitHubAnchors(c.headings), c.anchors) << c.headings.front();
    EXPECT_EQ(ReadMarkdown("# One `two`\n\nSetext\n------\n\n## One two\n").Anchors,
              (std::vector<std::string>{"one-two", "setext", "one-two-1"}));
}

TEST(TextLinks, WhatALinkifierTakes) {
    const struct {
        const char* text;
        std::vector<std::string> urls;
    } cases[] = {
        {"see http://a.example/x.", {"http://a.example/x"}},
        {"(see https://a.example/wiki/Foo_(bar))", {"https://a.example/wiki/Foo_(bar)"}},
        {"(https://a.example/x)", {"https://a.example/x"}},
        {"[https://a.example/x]", {"https://a.example/x"}},
        {"<https://a.example/x>", {"https://a.example/x"}},
        {"\"https://a.example/x\"", {"https://a.example/x"}},
        {"https://a.example/?q=1&r=2, next", {"https://a.example/?q=1&r=2"}},
        {"end: https://a.example/x!?", {"https://a.example/x"}},
        {"HTTP://UPPER.EXAMPLE/ and Https://Mixed.example/", {"HTTP://UPPER.EXAMPLE/", "Https://Mixed.example/"}},
        {"日本語 https://a.example/パス。次の文", {"https://a.example/パス"}},
        {"https://a.example/、https://b.example/", {"https://a.example/", "https://b.example/"}},
        {"xhttp://not.example/ http:// https://", {}},
        {"ftp://other.example/ mailto:a@b.example", {}},
        {"tab\thttp://a.example/\tthen", {"http://a.example/"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> urls;
        for (const auto& link : FindTextLinks(c.text)) urls.push_back(link.URL);
        EXPECT_EQ(urls, c.urls) << c.text;
    }
}

TEST(TextLinks, EachURLKeepsItsLine) {
    const auto links = FindTextLinks("first http://one.example/\n\n\r\nthird https://two.example/ https://three.example/\n");
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].Line, 1);
    EXPECT_EQ(links[1].Line, 4);
    EXPECT_EQ(links[2].Line, 4);
}

}  // namespace
