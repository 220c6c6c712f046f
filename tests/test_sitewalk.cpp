// What a crawl of a site reads besides its pages: robots.txt, sitemaps and sitemap indexes
// (plain and gzip-compressed), and the kinds of address a run can be told to leave alone.
#include "AddressClass.h"
#include "RobotsTxt.h"
#include "Sitemap.h"

#include "Gzip.h"

#include <QHostAddress>

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

namespace {

TEST(RobotsTxt, TheGroupForTheCrawlerAndTheLongestRule) {
    const std::string text =
        "# comments and blank lines between\n"
        "User-agent: *\n"
        "Disallow: /private/\n"
        "Crawl-delay: 2\n"
        "\n"
        "User-agent: OtherBot\n"
        "User-Agent: hrefscout\n"
        "Disallow: /no/\n"
        "Allow: /no/but-this$\n"
        "Disallow: /*.pdf$\n"
        "Disallow: /search?\n"
        "Crawl-delay: 30\n"
        "\r\n"
        "User-agent: hrefscout\n"
        "Disallow: /also/\n";
    const TRobotsTxt robots(text, "Hrefscout");
    const struct {
        const char* path;
        bool allowed;
    } cases[] = {
        {"/", true},
        {"/private/x", true},  // the "*" group does not apply when a group names the crawler
        {"/no/", false},
        {"/no/page.html", false},
        {"/no/but-this", true},
        {"/no/but-this/deeper", false},
        {"/docs/a.pdf", false},
        {"/docs/a.pdf?x", true},
        {"/search?q=1", false},
        {"/search", true},
        {"/also/x", false},  // two groups for one crawler are one
        {"/robots.txt", true},
    };
    for (const auto& c : cases) EXPECT_EQ(robots.Allowed(c.path), c.allowed) << c.path;
    EXPECT_EQ(robots.CrawlDelay(10), 10) << "the delay is bounded";

    const TRobotsTxt others(text, "SomeoneElse");
    EXPECT_FALSE(others.Allowed("/private/x"));
    EXPECT_TRUE(others.Allowed("/no/"));
    EXPECT_EQ(others.CrawlDelay(10), 2);

    EXPECT_TRUE(TRobotsTxt("User-agent: *\nDisallow:\n", "Hrefscout").Allowed("/anything"));
    EXPECT_FALSE(TRobotsTxt("User-agent: *\nDisallow: /\n", "Hrefscout").Allowed("/anything"));
    EXPECT_TRUE(TRobotsTxt("User-agent: *\nDisallow: /\nAllow: /\n", "Hrefscout").Allowed("/x")) << "Allow wins a tie";
    EXPECT_TRUE(TRobotsTxt("garbage without colons\n\x01\x02", "Hrefscout").Allowed("/x"));
    // A hostile pattern costs time linear in the path per star, never exponential.
    std::string stars = "User-agent: *\nDisallow: /";
    for (int i = 0; i < 2000; ++i) stars += "*a";
    stars += "$\n";
    EXPECT_TRUE(TRobotsTxt(stars, "Hrefscout").Allowed("/" + std::string(5000, 'a') + "b"));
}

TEST(Sitemap, PagesAndIndexesPlainAndCompressed) {
    const std::string urlset =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
        "  <url><loc>http://127.0.0.1:8/a.html</loc><lastmod>2026-01-01</lastmod></url>\n"
        "  <url>\n    <loc>\n      http://127.0.0.1:8/b.html?x=1&amp;y=2\n    </loc>\n  </url>\n"
        "  <url><image:image xmlns:image=\"http://www.google.com/schemas/sitemap-image/1.1\">"
        "<image:loc>http://127.0.0.1:8/not-a-page.png</image:loc></image:image><loc>http://127.0.0.1:8/c/</loc></url>\n"
        "</urlset>\n";
    const std::vector<std::string> pages{"http://127.0.0.1:8/a.html", "http://127.0.0.1:8/b.html?x=1&y=2", "http://127.0.0.1:8/c/"};
    for (const std::string& bytes : {urlset, Gzip(urlset)}) {
        const TSitemap sitemap = ReadSitemap(bytes);
        EXPECT_FALSE(sitemap.Index);
        EXPECT_EQ(sitemap.Locations, pages);
    }
    const TSitemap index = ReadSitemap(Gzip(
        "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\"><sitemap><loc>http://127.0.0.1:8/s1.xml.gz</loc>"
        "</sitemap><sitemap><loc>http://127.0.0.1:8/s2.xml</loc></sitemap></sitemapindex>"));
    EXPECT_TRUE(index.Index);
    EXPECT_EQ(index.Locations, (std::vector<std::string>{"http://127.0.0.1:8/s1.xml.gz", "http://127.0.0.1:8/s2.xml"}));
}

TEST(Sitemap, WhatIsNotOneSaysWhy) {
    const struct {
        std::string bytes;
        const char* says;
    } cases[] = {
        {"<html><body>no</body></html>", "its root is <html>"},
        {"<urlset><url><loc>x</loc></url>", "not well-formed XML"},
        {"", "not well-formed XML"},
        {Gzip("<urlset></urlset>").substr(0, 12), "gzip: the data ends early"},
        {std::string("\x1f\x8b") + "garbage garbage garbage", "gzip: the data is damaged"},
        {Gzip(std::string(3000, ' ') + "<urlset/>"), "more than 1000 bytes"},
        {"<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><urlset><url><loc>&b;</loc></url></urlset>",
         ""},
    };
    for (const auto& c : cases) {
        try {
            const TSitemap sitemap = ReadSitemap(c.bytes, 1000);
            EXPECT_STREQ(c.says, "") << "read without complaint: " << c.bytes.substr(0, 40);
        } catch (const ESitemap& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST(AddressClass, EveryRangeAGuardNames) {
    const struct {
        const char* address;
        TAddressClass kind;
    } cases[] = {
        {"10.0.0.1", TAddressClass::Private},        {"10.255.255.255", TAddressClass::Private},
        {"172.16.0.1", TAddressClass::Private},      {"172.31.255.254", TAddressClass::Private},
        {"172.15.0.1", TAddressClass::Public},       {"172.32.0.1", TAddressClass::Public},
        {"192.168.1.1", TAddressClass::Private},     {"192.169.0.1", TAddressClass::Public},
        {"169.254.169.254", TAddressClass::LinkLocal}, {"169.254.0.1", TAddressClass::LinkLocal},
        {"127.0.0.1", TAddressClass::Loopback},      {"127.255.0.9", TAddressClass::Loopback},
        {"0.0.0.0", TAddressClass::Loopback},        {"8.8.8.8", TAddressClass::Public},
        {"::1", TAddressClass::Loopback},            {"fe80::1", TAddressClass::LinkLocal},
        {"febf::1", TAddressClass::LinkLocal},       {"fec0::1", TAddressClass::Public},
        {"fc00::1", TAddressClass::Private},         {"fdff::1", TAddressClass::Private},
        {"fd00:ec2::254", TAddressClass::LinkLocal}, {"::ffff:10.1.2.3", TAddressClass::Private},
        {"::ffff:127.0.0.1", TAddressClass::Loopback}, {"::ffff:169.254.169.254", TAddressClass::LinkLocal},
        {"2001:db8::1", TAddressClass::Public},
    };
    for (const auto& c : cases) EXPECT_EQ(ClassOfAddress(QHostAddress(QString::fromLatin1(c.address))), c.kind) << c.address;
    EXPECT_TRUE(AddressGuarded(QHostAddress(QStringLiteral("10.0.0.1")), AddressGuard::Private));
    EXPECT_FALSE(AddressGuarded(QHostAddress(QStringLiteral("10.0.0.1")), AddressGuard::LinkLocal | AddressGuard::Loopback));
    EXPECT_TRUE(AddressGuarded(QHostAddress(QStringLiteral("::1")), AddressGuard::Loopback));
    EXPECT_FALSE(AddressGuarded(QHostAddress(QStringLiteral("8.8.8.8")), 7));
}

}  // namespace
