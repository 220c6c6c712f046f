// hrefscout-check --recursive against a site served on 127.0.0.1: the scope, each URL asked once,
// the pages that link to a broken URL, the bounds, robots.txt, sitemaps; and the crawl's URL
// helpers alone.
#include "CheckOptions.h"
#include "ScriptedHttpServer.h"
#include "SiteCrawl.h"
#include "AddressClass.h"
#include "CheckerRun.h"
#include "Gzip.h"
#include "TestFiles.h"
#include "URLRows.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace {

TEST(SiteCrawlURLs, OriginsPathsAndTheScopeOfAFolder) {
    EXPECT_EQ(OriginOf("HTTP://Example.COM/a"), "http://example.com:80");
    EXPECT_EQ(OriginOf("https://example.com:8443"), "https://example.com:8443");
    EXPECT_EQ(OriginOf("mailto:x@example.com"), "");
    EXPECT_EQ(PathAndQueryOf("http://h/a/b?c=d#e"), "/a/b?c=d");
    EXPECT_EQ(PathAndQueryOf("http://h"), "/");
    EXPECT_EQ(PathAndQueryOf("http://h?q"), "/?q");

    TURLRows rows;
    TSiteCrawl crawl(rows, {});
    crawl.AddScopeOf("http://example.com/docs/index.html?x=/y/");
    const struct {
        const char* url;
        bool in;
    } cases[] = {
        {"http://example.com/docs/", true},
        {"http://EXAMPLE.com:80/docs/a/b.html", true},
        {"http://example.com/docs", false},  // the folder's name without its '/' is another path
        {"http://example.com/other/", false},
        {"https://example.com/docs/", false},  // another origin
        {"http://example.com:8080/docs/", false},
        {"http://example.com/docs/../x", true},  // as written: the request goes there as it is
        {"ftp://example.com/docs/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(crawl.InScope(c.url), c.in) << c.url;
    crawl.AddScopePattern(QRegularExpression("^http://example\\.com/other/"));
    EXPECT_TRUE(crawl.InScope("http://example.com/other/x"));
}

TEST(SiteCrawlRows, AURLGivenManyTimesIsOneRowKeepingItsFirstHundredPlaces) {
    TURLRows rows;
    std::vector<TSourcedRow> sourced;
    std::vector<std::string> names;
    for (int i = 0; i < 150; ++i) names.push_back("page" + std::to_string(i) + ".html");
    for (int i = 0; i < 150; ++i) {
        TURLstat* r = rows.Add();
        // Letter case of the scheme and host and the fragment make no other request.
        r->URL = i % 2 ? "http://example.com/x#part" + std::to_string(i) : "HTTP://Example.com/x";
        sourced.push_back({r, names[static_cast<size_t>(i)], i + 1});
    }
    TURLstat* other = rows.Add();
    other->URL = "http://example.com/y";
    sourced.push_back({other, "page0.html", 7});
    TSiteCrawl crawl(rows, {});
    crawl.TakeSourceRows(sourced, {});
    ASSERT_EQ(rows.Count(), 2);
    const std::vector<TSourcedRow> out = crawl.SourcedRows();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].Record->URL, "HTTP://Example.com/x");
    ASSERT_EQ(out[0].Places.size(), TSiteCrawl::MaxPlaces);
    EXPECT_EQ(out[0].Places[99].Source, "page99.html");
    EXPECT_EQ(out[0].Places[99].Line, 100);
    EXPECT_EQ(out[0].Source, "page0.html");
    EXPECT_EQ(out[1].Line, 7);
}

TEST(SiteCrawlRows, WithFragmentsCheckedAnotherFragmentIsARowOfItsOwnNeverReadAgain) {
    for (bool fragments : {false, true}) {
        TURLRows rows;
        std::vector<TSourcedRow> sourced;
        for (const char* url : {"http://example.com/d/p.html", "http://example.com/d/p.html#a",
                                "http://example.com/d/p.html#b", "http://example.com/d/p.html#a"}) {
            TURLstat* r = rows.Add();
            r->URL = url;
            sourced.push_back({r, "index.html", 1});
        }
        TCrawlBounds bounds;
        bounds.Fragments = fragments;
        TSiteCrawl crawl(rows, bounds);
        crawl.AddScopeOf("http://example.com/d/");
        crawl.TakeSourceRows(sourced, {});
        ASSERT_EQ(rows.Count(), fragments ? 3 : 1);
        EXPECT_EQ(crawl.ReadsPage(0), TCheckRun::TPageRead::Yes);
        for (int i = 1; i < rows.Count(); ++i) EXPECT_EQ(crawl.ReadsPage(i), TCheckRun::TPageRead::No) << i;
        if (fragments) {
            EXPECT_EQ(crawl.SourcedRows()[1].Places.size(), 2u) << "#a twice";
        }
        EXPECT_EQ(crawl.PagesRead(), 1);
    }
}

TEST(CrawlOptions, ThePerHostLimitWhileCrawling) {
    const struct {
        std::vector<std::string> args;
        int perHost;
    } cases[] = {
        {{"x.html"}, 0},
        {{"-r", "x.html"}, CrawlPerHostLimit},
        {{"-r", "--per-host", "3", "x.html"}, 3},
        {{"--recursive", "--per-host=0", "x.html"}, 0},
    };
    for (const auto& c : cases) {
        const TCheckOptions o = ParseCheckOptions(c.args);
        EXPECT_EQ(MergeCheckSettings(TodaysCheckSettings(), o, nullptr).PerHostLimit, c.perHost) << c.args[0];
    }
    const TCheckOptions all = ParseCheckOptions({"--exclude-all-private", "--max-depth", "0", "--max-pages", "5", "x.html"});
    EXPECT_EQ(all.AddressGuard, AddressGuard::Private | AddressGuard::LinkLocal | AddressGuard::Loopback);
    EXPECT_EQ(all.MaxDepth, 0);
    EXPECT_EQ(all.MaxPages, 5);
    EXPECT_EQ(ParseCheckOptions({"--exclude-loopback", "x.html"}).AddressGuard, AddressGuard::Loopback);
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--max-pages", "0", "x"},
                                               {"--max-depth", "-1", "x"}, {"--scope", "", "x"}, {"-r=1", "x"}})
        EXPECT_THROW(ParseCheckOptions(bad), EUsage) << bad[0];
}

std::string Html(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<!doctype html><html><body>\n" + body +
           "\n</body></html>\n";
}

class CheckCrawl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // A site under /docs/ with a sub-folder, a page robots.txt keeps out, links out of the
        // folder, redirects in and out of it, and a broken URL linked from two pages.
        server.Route("/robots.txt", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n"
                                    "User-agent: *\nDisallow: /docs/private/\n");
        server.Route("/docs/", Html("<a href=\"a.html\">a</a>\n<a href=\"sub/\">sub</a>\n"
                                    "<a href=\"/outside.html\">out</a>\n<a href=\"missing.html\">missing</a>\n"
                                    "<a href=\"private/p.html\">private</a>\n<a href=\"mailto:x@example.com\">m</a>\n"
                                    "<a href=\"" + server.Url("/docs/into") + "\">into</a>\n"
                                    "<a href=\"out-redirect\">away</a>"));
        server.Route("/docs/a.html", Html("<a href=\"./\">home</a>\n<a href=\"missing.html#part\">again</a>"));
        server.Route("/docs/sub/", Html("<a href=\"../a.html\">up</a> <a href=\"deep.html\">deep</a>"));
        server.Route("/docs/sub/deep.html", Html("<a href=\"deeper.html\">deeper</a>"));
        server.Route("/docs/sub/deeper.html", Html("<a href=\"gone.html\">gone</a>"));
        server.Route("/docs/private/p.html", Html("<a href=\"secret.html\">secret</a>"));
        server.Route("/docs/private/secret.html", Html(""));
        server.Route("/outside.html", Html("<a href=\"/never-asked.html\">never</a>"));
        server.Route("/docs/into", "HTTP/1.0 301 Moved\r\nLocation: /docs/target.html\r\n\r\n");
        server.Route("/docs/target.html", Html("<a href=\"from-target.html\">t</a>"));
        server.Route("/docs/from-target.html", Html(""));
        server.Route("/docs/out-redirect", "HTTP/1.0 302 Found\r\nLocation: /elsewhere/page.html\r\n\r\n");
        server.Route("/elsewhere/page.html", Html("<a href=\"not-followed.html\">n</a>"));
    }

    RunResult Run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env;
        for (const char* name : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* v = std::getenv(name)) env.insert(QString::fromUtf8(name), QString::fromUtf8(v));
        env.insert("LANG", "C.UTF-8");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(HREFSCOUT_CHECK_EXE), QStringList{"--no-config"} + args);
        EXPECT_TRUE(p.waitForStarted(10000));
        return FinishRun(p);
    }

    // Each request line the server saw ("GET /docs/"), counted.
    std::map<std::string, int> RequestLines() const {
        std::map<std::string, int> lines;
        for (const std::string& r : server.Requests()) ++lines[r.substr(0, r.find(" HTTP/"))];
        return lines;
    }

    static std::map<std::string, QJsonObject> RowsByURL(const std::string& json) {
        std::map<std::string, QJsonObject> rows;
        const QJsonArray array = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object()["rows"].toArray();
        for (const QJsonValue& v : array) rows[v.toObject()["url"].toString().toStdString()] = v.toObject();
        return rows;
    }

    QTemporaryDir dir;
    ScriptedHttpServer server;
};

TEST_F(CheckCrawl, PagesInsideTheFolderAreReadOnceAndTheirLinksChecked) {
    const RunResult run = Run({"-r", "--format", "json", "-q", QString::fromStdString(server.Url("/docs/"))});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::map<std::string, int> lines = RequestLines();
    // The pages of the folder are read with GET, each once however many pages link to them.
    for (const char* page : {"GET /docs/", "GET /docs/a.html", "GET /docs/sub/", "GET /docs/sub/deep.html",
                             "GET /docs/sub/deeper.html", "GET /docs/target.html", "GET /robots.txt"})
        EXPECT_EQ(lines.count(page) ? lines.at(page) : 0, 1) << page;
    // Links out of the folder and a page robots.txt keeps out are checked, not read; a page of the
    // folder that is not there was asked for once, as a page.
    for (const char* link : {"HEAD /outside.html", "HEAD /docs/private/p.html", "GET /docs/missing.html",
                             "GET /docs/sub/gone.html"})
        EXPECT_EQ(lines.count(link) ? lines.at(link) : 0, 1) << link;
    for (const char* link : {"GET /outside.html", "GET /docs/private/p.html", "HEAD /docs/missing.html"})
        EXPECT_EQ(lines.count(link), 0u) << link;
    // Their links are never asked for; nor those of a page a redirect took out of the folder.
    for (const char* never : {"/never-asked.html", "/docs/private/secret.html", "/elsewhere/not-followed.html"})
        for (const auto& [line, n] : lines) EXPECT_EQ(line.find(never), std::string::npos) << line;
    // A redirect into the folder is followed to a page that is read.
    EXPECT_EQ(lines.count("GET /docs/from-target.html") + lines.count("HEAD /docs/from-target.html"), 1u);

    const auto rows = RowsByURL(run.out);
    const std::string missing = server.Url("/docs/missing.html");
    ASSERT_TRUE(rows.count(missing)) << run.out;
    EXPECT_EQ(rows.at(missing)["result"].toString(), "broken");
    std::vector<std::string> pages;
    for (const QJsonValue& v : rows.at(missing)["sources"].toArray())
        pages.push_back(v.toObject()["page"].toString().toStdString());
    EXPECT_EQ(pages, (std::vector<std::string>{server.Url("/docs/"), server.Url("/docs/a.html")}));
    // Each place with the line of its link, relative links too.
    std::vector<int> placeLines;
    for (const QJsonValue& v : rows.at(missing)["sources"].toArray()) placeLines.push_back(v.toObject()["line"].toInt());
    EXPECT_EQ(placeLines, (std::vector<int>{5, 3}));
    EXPECT_EQ(rows.count(missing + "#part"), 0u) << "one row for the URL, whatever its fragment";
    EXPECT_EQ(rows.at(server.Url("/docs/sub/gone.html"))["source"].toString().toStdString(),
              server.Url("/docs/sub/deeper.html"));
}

TEST_F(CheckCrawl, TheSummaryTellsThePagesReadAndWhatWasLeftUnread) {
    const RunResult run = Run({"-r", QString::fromStdString(server.Url("/docs/"))});
    EXPECT_NE(run.out.find("pages read"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("1 page not read: robots.txt (use --ignore-robots)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("mailto 1"), std::string::npos) << run.out;
}

TEST_F(CheckCrawl, BoundsOnDepthAndPagesAndRobotsIgnored) {
    const struct {
        QStringList args;
        std::vector<std::string> read, notRead;
        std::string summary;
    } cases[] = {
        {{"--max-depth", "0"}, {"GET /docs/"}, {"GET /docs/a.html", "GET /docs/sub/"}, ""},
        {{"--max-depth", "1"}, {"GET /docs/a.html", "GET /docs/sub/"}, {"GET /docs/sub/deep.html"}, ""},
        {{"--max-pages", "2"}, {"GET /docs/"}, {"GET /docs/sub/deep.html"}, "page limit of 2 reached"},
        {{"--ignore-robots"}, {"GET /docs/private/p.html"}, {"GET /robots.txt"}, ""},
        {{"--scope", "^http://127\\.0\\.0\\.1:[0-9]+/outside"}, {"GET /outside.html"}, {}, ""},
    };
    for (const auto& c : cases) {
        server.ClearRequests();
        const RunResult run = Run(QStringList{"-r"} + c.args + QStringList{QString::fromStdString(server.Url("/docs/"))});
        const auto lines = RequestLines();
        for (const std::string& r : c.read) EXPECT_EQ(lines.count(r), 1u) << r << " " << c.args.join(' ').toStdString();
        for (const std::string& r : c.notRead) EXPECT_EQ(lines.count(r), 0u) << r << " " << c.args.join(' ').toStdString();
        if (!c.summary.empty()) {
            EXPECT_NE(run.out.find(c.summary), std::string::npos) << run.out;
        }
    }
}

TEST_F(CheckCrawl, ASiteThatAPatternBringsInHasItsRobotsTxtHonouredToo) {
    ScriptedHttpServer other;
    other.Route("/robots.txt", "HTTP/1.0 200 OK\r\n\r\nUser-agent: Hrefscout\nDisallow: /private/\n");
    other.Route("/pub.html", Html("<a href=\"private/x.html\">x</a> <a href=\"more.html\">more</a>"));
    other.Route("/private/x.html", Html("<a href=\"/never.html\">n</a>"));
    other.Route("/more.html", Html(""));
    server.Route("/docs/", Html("<a href=\"" + other.Url("/pub.html") + "\">other site</a>"));
    const RunResult run = Run({"-r", "-q", "--scope", "^" + QRegularExpression::escape(QString::fromStdString(other.Url("/"))),
                          QString::fromStdString(server.Url("/docs/"))});
    EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
    std::map<std::string, int> lines;
    for (const std::string& r : other.Requests()) ++lines[r.substr(0, r.find(" HTTP/"))];
    EXPECT_EQ(lines["GET /robots.txt"], 1) << run.out;
    EXPECT_EQ(lines["GET /pub.html"], 1);
    EXPECT_EQ(lines["GET /more.html"], 1);
    EXPECT_EQ(lines["HEAD /private/x.html"], 1) << "checked, not read";
    EXPECT_EQ(lines.count("GET /private/x.html"), 0u);
    EXPECT_EQ(lines.count("HEAD /never.html") + lines.count("GET /never.html"), 0u);
}

TEST_F(CheckCrawl, ACrawlDelaySpacesTheRequestsToTheSite) {
    server.Route("/robots.txt", "HTTP/1.0 200 OK\r\n\r\nUser-agent: *\nCrawl-delay: 1\n");
    QElapsedTimer clock;
    clock.start();
    const RunResult run = Run({"-r", "-q", QString::fromStdString(server.Url("/docs/sub/deeper.html"))});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const auto lines = RequestLines();
    EXPECT_EQ(lines.count("GET /docs/sub/deeper.html"), 1u);
    EXPECT_EQ(lines.count("GET /docs/sub/gone.html"), 1u);
    // Two requests of the run, a second apart at least.
    EXPECT_GE(clock.elapsed(), 950);
}

TEST_F(CheckCrawl, TheProgressBarCountsThePagesReadAndQueued) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    QProcess p;
    p.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    p.start(QStringLiteral(HREFSCOUT_CHECK_EXE), {"--no-config", "-r", QString::fromStdString(server.Url("/docs/"))});
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000));
    ::close(slave);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    std::string terminal;
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) terminal.append(buffer, static_cast<size_t>(n));
    ::close(master);
    // The last line drawn: every link checked, the ten pages of the folder asked for (two of them
    // not there), none left.
    const size_t last = terminal.rfind("\r[");
    ASSERT_NE(last, std::string::npos) << terminal;
    EXPECT_NE(terminal.find("pages 10 read, 0 queued", last), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("] 12/12 100% ", last), std::string::npos) << terminal;
}

TEST_F(CheckCrawl, WithoutRecursiveNothingIsFollowed) {
    const RunResult run = Run({"-q", QString::fromStdString(server.Url("/docs/"))});
    const auto lines = RequestLines();
    EXPECT_EQ(lines.count("GET /docs/sub/"), 0u);
    EXPECT_EQ(lines.count("HEAD /docs/sub/"), 1u);
    EXPECT_EQ(lines.count("GET /robots.txt"), 0u);
}

TEST_F(CheckCrawl, ASitemapIndexGzippedListsThePagesToCheckOrToCrawl) {
    const std::string sitemap = "<?xml version=\"1.0\"?><urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
                                "<url><loc>" + server.Url("/docs/sub/") + "</loc></url>"
                                "<url><loc>" + server.Url("/docs/a.html") + "</loc></url></urlset>";
    const std::string index = "<?xml version=\"1.0\"?><sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
                              "<sitemap><loc>" + server.Url("/maps/one.xml") + "</loc></sitemap></sitemapindex>";
    server.Route("/maps/one.xml", "HTTP/1.0 200 OK\r\nContent-Type: application/xml\r\n\r\n" + sitemap);
    server.Route("/sitemap.xml.gz", "HTTP/1.0 200 OK\r\nContent-Type: application/gzip\r\n\r\n" + Gzip(index));
    const QString source = QString::fromStdString(server.Url("/sitemap.xml.gz"));

    RunResult run = Run({"-q", source});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    auto lines = RequestLines();
    EXPECT_EQ(lines.count("HEAD /docs/sub/"), 1u);
    EXPECT_EQ(lines.count("HEAD /docs/a.html"), 1u);
    EXPECT_EQ(lines.count("GET /docs/sub/deep.html") + lines.count("HEAD /docs/sub/deep.html"), 0u);

    server.ClearRequests();
    run = Run({"-r", "-q", source});
    lines = RequestLines();
    EXPECT_EQ(lines.count("GET /docs/sub/"), 1u);
    EXPECT_EQ(lines.count("GET /docs/sub/deep.html"), 1u) << "the pages' links are followed in their folders";
    EXPECT_EQ(lines.count("GET /docs/"), 1u) << "a.html links to its folder";

    // A sitemap file on disk too.
    WriteBytes(dir.path().toStdString() + "/sitemap.xml", sitemap);
    server.ClearRequests();
    run = Run({"-q", dir.path() + "/sitemap.xml"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(RequestLines().count("HEAD /docs/a.html"), 1u);
}

TEST_F(CheckCrawl, GitHubAnnotationsForEachPageThatLinksToABrokenURL) {
    const RunResult run = Run({"-r", "-q", "--format", "github", QString::fromStdString(server.Url("/docs/"))});
    const std::string missing = server.Url("/docs/missing.html");
    int annotations = 0;
    for (size_t at = 0; (at = run.out.find(missing, at)) != std::string::npos; at += missing.size()) ++annotations;
    EXPECT_EQ(annotations, 2) << run.out;
    EXPECT_NE(run.out.find("/docs/a.html,line=3,title=broken link::404 Not Found: " + missing), std::string::npos) << run.out;
}

}  // namespace
