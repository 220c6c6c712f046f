// hrefscout-check on Markdown documents and text files of URLs (by name and by --source-type,
// standard input too), the list of links that --dump writes without a request, and --cache
// against the request log of a scripted server on 127.0.0.1.
#include "CheckOptions.h"
#include "MarkdownLinks.h"
#include "CheckerRun.h"
#include "ScriptedHttpServer.h"
#include "TestFiles.h"
#include "TextLinks.h"
#include "UFindURLs.h"
#include "URLRows.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifdef HREFSCOUT_CHECK_EXE

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

class CheckMarkdown : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        server.Route("/a", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n");
        server.Route("/b", "HTTP/1.0 200 OK\r\n\r\n");
        server.Route("/gone", "HTTP/1.0 404 Not Found\r\n\r\n");
        server.Route("/busy", "HTTP/1.0 503 Service Unavailable\r\n\r\n");
    }

    std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes) {
        WriteBytes(Path(name), bytes);
        return Path(name);
    }

    QProcessEnvironment Environment() const {
        QProcessEnvironment env;
        for (const char* name : {"PATH", "HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS",
                                 "LSAN_OPTIONS"})
            if (const char* v = std::getenv(name)) env.insert(QString::fromUtf8(name), QString::fromUtf8(v));
        env.insert("XDG_DATA_HOME", dir.path() + "/data");
        env.insert("TZ", "Asia/Tokyo");
        env.insert("LANG", "C.UTF-8");
        return env;
    }

    // Runs the program in the test folder with no config file; the event loop runs meanwhile,
    // so the server answers. input goes to its standard input.
    RunResult Run(const QStringList& args, const std::string& input = {}) {
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(HREFSCOUT_CHECK_EXE), QStringList{"--no-config"} + args);
        EXPECT_TRUE(p.waitForStarted(10000));
        if (!input.empty()) p.write(input.data(), static_cast<qint64>(input.size()));
        p.closeWriteChannel();
        return FinishRun(p);
    }

    // The paths the server was asked for, in the order asked.
    std::vector<std::string> AskedPaths() const {
        std::vector<std::string> paths;
        for (const std::string& head : server.Requests()) {
            const size_t space = head.find(' ');
            const size_t end = head.find(' ', space + 1);
            std::string target = head.substr(space + 1, end - space - 1);
            const std::string origin = server.Url("");
            if (target.rfind(origin, 0) == 0) target = target.substr(origin.size());
            paths.push_back(target);
        }
        return paths;
    }
    int Asked(const std::string& path) const {
        int n = 0;
        for (const std::string& p : AskedPaths()) n += p == path;
        return n;
    }

    // A Markdown document with a link of every kind to the server, and links that are no rows.
    std::string Document() const {
        return "# Links\n"
               "\n"
               "An [inline link](" + server.Url("/a") + ") and an image ![logo](" + server.Url("/b") + ").\n"
               "\n"
               "A [reference][ref], an autolink <" + server.Url("/gone") + ">.\n"
               "\n"
               "    [not a link](" + server.Url("/code") + ")\n"
               "\n"
               "<p>Raw <a href=\"" + server.Url("/busy") + "\">HTML</a></p>\n"
               "\n"
               "[mail](mailto:someone@example.org) [here](#links) [next](next.md)\n"
               "\n"
               "[ref]: " + server.Url("/a") + "?r\n";
    }

    QTemporaryDir dir;
    ScriptedHttpServer server;
};

// Every extension of Markdown, and --source-type for standard input and for a name that says
// nothing; a row's title is the link's text and its line the line it stands on.
TEST_F(CheckMarkdown, MarkdownSourcesGiveTheirLinksWithTextAndLine) {
    const std::string expected =
        server.Url("/a") + "\t%S:3\n" + server.Url("/b") + "\t%S:3\n" + server.Url("/a") + "?r\t%S:5\n" +
        server.Url("/gone") + "\t%S:5\n" + server.Url("/busy") + "\t%S:9\n";
    // A file's relative links name the files beside it (a local site); standard input has no
    // place to read them against, and --classic skips them as the window does.
    auto listFor = [&](const std::string& source, bool local) {
        std::string list = expected;
        if (local)
            list += "file://" + source + "#links\t%S:11\nfile://" + dir.path().toStdString() + "/next.md\t%S:11\n";
        for (size_t at; (at = list.find("%S")) != std::string::npos;) list.replace(at, 2, source);
        return list;
    };
    const std::string skippedRelative = "2 relative links skipped: no base URL (use --base-url); ";
    const std::string skippedMail = "1 link of other schemes skipped (mailto 1)\n";
    for (const char* name : {"README.md", "guide.markdown", "notes.MKD", "page.mdx"}) {
        const std::string file = Write(name, Document());
        const RunResult r = Run({"--dump", Q(file)});
        EXPECT_EQ(r.exitCode, 0) << name << r.err;
        EXPECT_EQ(r.out, listFor(file, true)) << name;
        // The links of other schemes are counted.
        EXPECT_EQ(r.err, "7 links to check; " + skippedMail) << name;
        const RunResult classic = Run({"--dump", "--classic", "--https", Q(file)});
        EXPECT_EQ(classic.out, listFor(file, false)) << name;
        EXPECT_EQ(classic.err, "5 links to check; " + skippedRelative + skippedMail) << name;
    }
    const RunResult in = Run({"--dump", "--source-type", "markdown", "-"}, Document());
    EXPECT_EQ(in.out, listFor("standard input", false));
    EXPECT_EQ(in.err, "5 links to check; " + skippedRelative + skippedMail);
    const std::string odd = Write("document", Document());
    EXPECT_EQ(Run({"--dump", "--source-type", "markdown", Q(odd)}).out, listFor(odd, true));
    // Read as a page, the document has only its raw <a href>.
    EXPECT_EQ(Run({"--dump", Q(odd)}).out, server.Url("/busy") + "\t" + odd + ":9\n");
    EXPECT_EQ(server.RequestCount(), 0u);

    // Checked: the titles are the links' texts, as text.
    const RunResult checked = Run({"-q", "--max-retries", "0", "--format", "jsonl", Q(Path("README.md"))});
    EXPECT_EQ(checked.exitCode, 1) << checked.err;
    const std::vector<std::string> rows = Lines(checked.out);
    ASSERT_EQ(rows.size(), 7u) << checked.out;
    // The document's own heading is there; next.md is not.
    const char* titles[] = {"inline link", "logo", "reference", "", "HTML", "here", "next"};
    const char* results[] = {"ok", "ok", "ok", "broken", "broken", "ok", "broken"};
    for (size_t i = 0; i < rows.size(); ++i) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(rows[i])).object();
        if (i != 3) {
            EXPECT_EQ(o["title"].toString().toStdString(), titles[i]) << rows[i];
        }
        EXPECT_EQ(o["result"].toString().toStdString(), results[i]) << rows[i];
        EXPECT_EQ(o["source"].toString().toStdString(), Path("README.md")) << rows[i];
    }
    // The autolink's text is its URL.
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(rows[3])).object()["title"].toString().toStdString(),
              server.Url("/gone"));
    EXPECT_EQ(server.RequestCount(), 5u);
}

// The annotations of a broken link stand at its line of the Markdown file.
TEST_F(CheckMarkdown, GitHubAnnotationsPointAtTheMarkdownLine) {
    const std::string file = Write("README.md", Document());
    const RunResult r = Run({"-q", "--format", "github", "--max-retries", "0", Q(file)});
    EXPECT_NE(r.out.find("::error file=" + file + ",line=5,title=broken link::404 Not Found"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("::error file=" + file + ",line=9,title=broken link::503"), std::string::npos) << r.out;
}

// A docs folder: a Markdown file's relative links are its neighbours, checked on disk with no
// request; with --check-fragments a "#part" is one of the anchors GitHub gives the headings of
// the Markdown file it points into.
TEST_F(CheckMarkdown, ADocsFoldersLinksAreCheckedOnDiskWithTheirHeadingAnchors) {
    Write("docs/guide.md", "# Guide\n\n## Set up, quickly!\n\n## Set up, quickly!\n");
    const std::string readme = Write("README.md", "# Top\n\n## Usage\n\n"
                                                  "[guide](docs/guide.md)\n[gone](missing.md)\n[usage](#usage)\n"
                                                  "[nope](#nope)\n[again](docs/guide.md#set-up-quickly-1)\n"
                                                  "[web](" + server.Url("/a") + ")\n");
    const RunResult r = Run({"--check-fragments", "--format", "jsonl", Q(readme)});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::vector<std::string> rows = Lines(r.out);
    ASSERT_EQ(rows.size(), 6u) << r.out;
    const struct {
        const char* result;
        int line;
    } expected[] = {{"ok", 5}, {"broken", 6}, {"ok", 7}, {"broken", 8}, {"ok", 9}, {"ok", 10}};
    for (size_t i = 0; i < rows.size(); ++i) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(rows[i])).object();
        EXPECT_EQ(o["result"].toString().toStdString(), expected[i].result) << rows[i];
        EXPECT_EQ(o["line"].toInt(), expected[i].line) << rows[i];
    }
    EXPECT_EQ(AskedPaths(), std::vector<std::string>{"/a"});
}

// With a base URL the relative links of a Markdown file are read against it.
TEST_F(CheckMarkdown, RelativeLinksOfMarkdownReadAgainstTheBaseURL) {
    const std::string file = Write("README.md", "[a](a) [b](/b) [top](#top)\n");
    const RunResult r = Run({"--dump", "--base-url", Q(server.Url("/docs/")), Q(file)});
    EXPECT_EQ(r.out, server.Url("/docs/a") + "\t" + file + ":1\n" + server.Url("/b") + "\t" + file + ":1\n" +
                         server.Url("/docs/") + "#top\t" + file + ":1\n")
        << r.err;
}

// A text file of URLs: what a linkifier takes, each URL with its line; by ".txt", by
// --source-type, from standard input. A ".txt" result file still means CSV.
TEST_F(CheckMarkdown, TextSourcesGiveEveryURLWithItsLine) {
    const std::string text = "Links:\n" + server.Url("/a") + ", and (see " + server.Url("/b") + ").\n\n" +
                             "ftp://files.example.org/x is not checked; \"" + server.Url("/gone") + "\"\n";
    const std::string file = Write("urls.txt", text);
    const std::string expected = server.Url("/a") + "\t%S:2\n" + server.Url("/b") + "\t%S:2\n" + server.Url("/gone") +
                                 "\t%S:4\n";
    auto listFor = [&](const std::string& source) {
        std::string list = expected;
        for (size_t at; (at = list.find("%S")) != std::string::npos;) list.replace(at, 2, source);
        return list;
    };
    for (const std::string& name : {std::string("urls.txt"), std::string("URLS.TXT")}) {
        const std::string f = Write(name, text);
        const RunResult r = Run({"--dump", Q(f)});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, listFor(f));
        EXPECT_EQ(r.err, "3 links to check\n");
    }
    EXPECT_EQ(Run({"--dump", "--source-type", "text", "-"}, text).out, listFor("standard input"));
    const std::string list = Write("list", text);
    EXPECT_EQ(Run({"--dump", "--source-type", "text", Q(list)}).out, listFor(list));
    // A folder named like a text file does not make its files text.
    const std::string page = Write("dir.txt/page", "<a href=\"" + server.Url("/a") + "\">A</a> " + server.Url("/b"));
    EXPECT_EQ(Run({"--dump", Q(page)}).out, server.Url("/a") + "\t" + page + ":1\n");

    const RunResult checked = Run({"-q", "--max-retries", "0", "-o", Q(Path("out.txt")), Q(file)});
    EXPECT_EQ(checked.exitCode, 1) << checked.err;
    const std::string csv = ReadBytes(Path("out.txt"));
    EXPECT_EQ(Lines(csv).size(), 3u) << csv;
    EXPECT_EQ(csv.find("<"), std::string::npos) << csv;
    EXPECT_NE(csv.find(server.Url("/gone")), std::string::npos) << csv;
    EXPECT_EQ(Run({"--source-type", "json", Q(file)}).exitCode, 2);
}

// --dump in the machine formats: every row unchecked, with its source and line; the filter and
// the readers' counts as a run has them; no request at all.
TEST_F(CheckMarkdown, DumpWritesTheLinksInAnyFormatAndSendsNothing) {
    const std::string file = Write("README.md", Document());
    RunResult r = Run({"--dump", "--format", "jsonl", "--exclude", "/busy", Q(file)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> rows = Lines(r.out);
    ASSERT_EQ(rows.size(), 6u) << r.out;
    const int lines[] = {3, 3, 5, 5, 11, 11};
    for (size_t i = 0; i < rows.size(); ++i) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(rows[i])).object();
        EXPECT_EQ(o["result"].toString(), "unchecked") << rows[i];
        EXPECT_EQ(o["line"].toInt(), lines[i]) << rows[i];
        EXPECT_EQ(o["source"].toString().toStdString(), file) << rows[i];
    }
    EXPECT_NE(r.err.find("6 links to check;"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 link skipped by --exclude/--include"), std::string::npos) << r.err;

    // A page's links, with their lines found in the page; CSV to a file.
    const std::string page = Write("page.html", "<p>\n<a href=\"" + server.Url("/a") + "\">A</a>\n\n<a href=\"" +
                                                    server.Url("/gone") + "\">G</a>\n");
    EXPECT_EQ(Run({"--dump", Q(page)}).out,
              server.Url("/a") + "\t" + page + ":2\n" + server.Url("/gone") + "\t" + page + ":4\n");
    r = Run({"--dump", "-q", "-o", Q(Path("links.csv")), Q(page)});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Lines(ReadBytes(Path("links.csv"))).size(), 2u);
    // Nothing to list is the run's usage error, with what was skipped.
    const std::string none = Write("none.md", "[m](mailto:a@b.example)\n");
    r = Run({"--dump", Q(none)});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("nothing to check: 1 link of other schemes skipped (mailto 1)"), std::string::npos) << r.err;
    EXPECT_EQ(server.RequestCount(), 0u);
}

// --cache: an OK link checked less than the age ago is not asked again and says so; broken and
// warning links are asked every time; after the age every link is asked again.
TEST_F(CheckMarkdown, TheCacheSkipsRecentOKLinksOnly) {
    const std::string list = Write("list.md", "[A](" + server.Url("/a") + ") [B](" + server.Url("/b") + ")\n[G](" +
                                                  server.Url("/gone") + ") [S](" + server.Url("/busy") + ")\n");
    const std::string history = Path("history.sqlite");
    const QStringList base{"--max-retries", "0", "--history", Q(history), "--cache"};

    RunResult r = Run(base + QStringList{"--format", "jsonl", Q(list)});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(AskedPaths(), (std::vector<std::string>{"/a", "/b", "/gone", "/busy"}));
    for (const std::string& line : Lines(r.out))
        EXPECT_FALSE(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object()["cached"].toBool()) << line;

    server.ClearRequests();
    r = Run(base + QStringList{"--format", "jsonl", Q(list)});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(Asked("/a"), 0);
    EXPECT_EQ(Asked("/b"), 0);
    EXPECT_EQ(Asked("/gone"), 1);
    EXPECT_EQ(Asked("/busy"), 1);
    const std::vector<std::string> rows = Lines(r.out);
    ASSERT_EQ(rows.size(), 4u);
    const bool cached[] = {true, true, false, false};
    for (size_t i = 0; i < rows.size(); ++i) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(rows[i])).object();
        ASSERT_TRUE(o.contains("cached")) << rows[i];
        EXPECT_EQ(o["cached"].toBool(), cached[i]) << rows[i];
        if (cached[i]) {
            EXPECT_EQ(o["result"].toString(), "ok") << rows[i];
            EXPECT_EQ(o["status_code"].toInt(), 200) << rows[i];
        }
    }
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(rows[0])).object()["size"].toInt(), 10);
    EXPECT_NE(r.err.find("2 OK, 0 warning, 2 broken, 0 changed, 2 from the cache"), std::string::npos) << r.err;

    // The person's report counts them too; the JSON document's summary as well.
    server.ClearRequests();
    r = Run(base + QStringList{Q(list)});
    EXPECT_NE(r.out.find(", 2 from the cache"), std::string::npos) << r.out;
    r = Run(base + QStringList{"-q", "--format", "json", Q(list)});
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object()["summary"].toObject()["cached"].toInt(), 2)
        << r.out;
    EXPECT_EQ(Asked("/a") + Asked("/b"), 0);

    // Without --cache every link is asked, and rows say nothing of a cache.
    server.ClearRequests();
    r = Run({"--max-retries", "0", "--history", Q(history), "--format", "jsonl", Q(list)});
    EXPECT_EQ(AskedPaths().size(), 4u);
    EXPECT_EQ(r.out.find("cached"), std::string::npos) << r.out;

    // Past the age, asked again.
    const std::time_t checked = std::time(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::time(nullptr) >= checked + 2; }, 5000));
    server.ClearRequests();
    r = Run(base + QStringList{"--max-cache-age", "1s", "-q", Q(list)});
    EXPECT_EQ(AskedPaths().size(), 4u) << r.err;
}

// Every link from the cache: no request, no run, exit status 0; the history keeps what it had.
TEST_F(CheckMarkdown, AListWhollyFromTheCacheSendsNoRequest) {
    const std::string list = Write("ok.md", "[A](" + server.Url("/a") + ")\n[B](" + server.Url("/b") + ")\n");
    const QStringList args{"--history", Q(Path("h.sqlite")), "--cache"};
    EXPECT_EQ(Run(args + QStringList{"-q", Q(list)}).exitCode, 0);
    server.ClearRequests();
    const RunResult r = Run(args + QStringList{Q(list)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(r.out, "2 OK, 0 warning, 0 broken, 0 changed, 2 from the cache\n");
    // The cache is off by default, and a cache without a history is a usage error.
    server.ClearRequests();
    EXPECT_EQ(Run({"--history", Q(Path("h.sqlite")), "-q", Q(list)}).exitCode, 0);
    EXPECT_EQ(server.RequestCount(), 2u);
    const RunResult none = Run({"--cache", "--history", "none", Q(list)});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(none.err.find("--cache"), std::string::npos) << none.err;
}

// The readers of text sources over real READMEs that Debian ships: every http(s) link the
// Markdown reading finds is a row in its order, with its text as a text title and its line;
// every other link is counted by its kind, and https links only with the switch on.
TEST(TextSources, RealReadmesGiveEveryLinkAsARowOrACount) {
    for (const char* name : {"glib-README.md", "libsodium-README.markdown", "pango-README.md"}) {
        const std::string text = ReadBytes(std::string(TEST_SOURCE_DIR) + "/fixtures/markdown/" + name);
        ASSERT_FALSE(text.empty()) << name;
        const TMarkdownDocument document = ReadMarkdown(text);
        for (const bool https : {true, false}) {
            SCOPED_TRACE(std::string(name) + (https ? " with https" : " without https"));
            TURLRows rows;
            TReadOptions options;
            options.HttpsLinks = https;
            const TSkippedLinks skipped = FindURLsInMarkdown(text, rows, options);
            int row = 0, httpsSkipped = 0;
            for (const TMarkdownLink& link : document.Links) {
                if (!IsCheckedLink(link.URL, https)) {
                    httpsSkipped += IsCheckedLink(link.URL, true);
                    continue;
                }
                ASSERT_LT(row, rows.Count());
                const TURLstat& r = *rows.Item(row++);
                EXPECT_EQ(r.URL, link.URL);
                EXPECT_EQ(r.Title, link.Title);
                EXPECT_EQ(r.TitleKind, TTitleKind::Text);
                EXPECT_EQ(r.Line, link.Line);
            }
            EXPECT_EQ(row, rows.Count());
            if (https) {
                EXPECT_GT(rows.Count(), 0);
            }
            EXPECT_EQ(skipped.Https, httpsSkipped);
            EXPECT_EQ(rows.Count() + skipped.Total(), static_cast<int>(document.Links.size()));
        }
    }
    // The glib README's relative links and its mailto: are counted, not rows.
    TURLRows rows;
    TReadOptions options;
    options.HttpsLinks = true;
    const TSkippedLinks glib =
        FindURLsInMarkdown(ReadBytes(std::string(TEST_SOURCE_DIR) + "/fixtures/markdown/glib-README.md"), rows, options);
    EXPECT_GE(glib.Relative, 2);  // INSTALL.md, #discussion
    EXPECT_EQ(glib.Schemes.at("mailto"), 1);
}

// The plain-text reader: the linkifier's URLs with their lines, https ones counted without the
// switch, a relative base resolving nothing (a text has no relative links).
TEST(TextSources, PlainTextGivesTheLinkifiersURLs) {
    const std::string text = "see http://a.example/x.\n\n(https://b.example/y) and <http://c.example/z>\n";
    for (const bool https : {true, false}) {
        TURLRows rows;
        TReadOptions options;
        options.HttpsLinks = https;
        options.BaseURL = "http://base.example/";
        const TSkippedLinks skipped = FindURLsInPlainText(text, rows, options);
        std::vector<std::pair<std::string, int>> got;
        for (int i = 0; i < rows.Count(); ++i) {
            got.emplace_back(rows.Item(i)->URL, rows.Item(i)->Line);
            EXPECT_EQ(rows.Item(i)->Title, "");
        }
        std::vector<std::pair<std::string, int>> expected{{"http://a.example/x", 1}};
        if (https) expected.emplace_back("https://b.example/y", 3);
        expected.emplace_back("http://c.example/z", 3);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(skipped.Https, https ? 0 : 1);
        EXPECT_EQ(skipped.Total(), https ? 0 : 1);
    }
}

// The type a name calls for.
TEST(TextSources, TheNameTellsTheType) {
    const struct {
        const char* name;
        TSourceType type;
    } cases[] = {
        {"README.md", TSourceType::Markdown},     {"a.MD", TSourceType::Markdown},
        {"g.markdown", TSourceType::Markdown},    {"n.Mkd", TSourceType::Markdown},
        {"p.mdx", TSourceType::Markdown},         {"dir.md/page", TSourceType::HTML},
        {"README.md.html", TSourceType::HTML},    {"list.WLS", TSourceType::WLS},
        {"list.wls", TSourceType::WLS},           {"urls.txt", TSourceType::HTML},
        {"md", TSourceType::HTML},                {"https://x.example/README.md", TSourceType::Markdown},
        {"page.mdown", TSourceType::HTML},
    };
    for (const auto& c : cases) EXPECT_EQ(SourceTypeOfName(c.name), c.type) << c.name;
}

TEST(CacheAge, DurationsAndTheOptions) {
    const struct {
        const char* text;
        std::optional<int64_t> seconds;
    } cases[] = {
        {"90s", 90},         {"30m", 1800},        {"12h", 43200},       {"7d", 604800},
        {"1d", 86400},       {"36500d", 3153600000}, {"36501d", std::nullopt}, {"0s", std::nullopt},
        {"90", std::nullopt}, {"s", std::nullopt},  {"1w", std::nullopt},  {"-1d", std::nullopt},
        {"1.5h", std::nullopt}, {" 1d", std::nullopt}, {"1D", std::nullopt}, {"", std::nullopt},
        {"99999999999d", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DurationSeconds(c.text), c.seconds) << c.text;

    EXPECT_EQ(ParseCheckOptions({"x.md"}).MaxCacheAge, 86400);
    EXPECT_FALSE(ParseCheckOptions({"x.md"}).Cache);
    EXPECT_EQ(ParseCheckOptions({"--cache", "--max-cache-age", "12h", "x.md"}).MaxCacheAge, 43200);
    EXPECT_THROW(ParseCheckOptions({"--max-cache-age", "12", "x.md"}), EUsage);
    EXPECT_THROW(ParseCheckOptions({"--cache", "--history", "none", "x.md"}), EUsage);
    EXPECT_THROW(ParseCheckOptions({"--history=none", "--cache", "x.md"}), EUsage);
    EXPECT_NO_THROW(ParseCheckOptions({"--cache", "--history", "h.sqlite", "x.md"}));
    EXPECT_EQ(ParseCheckOptions({"--source-type", "markdown", "-"}).SourceType, TSourceType::Markdown);
    EXPECT_EQ(ParseCheckOptions({"--source-type=text", "-"}).SourceType, TSourceType::Text);
    EXPECT_EQ(ParseCheckOptions({"--source-type", "html", "-"}).SourceType, TSourceType::HTML);
    EXPECT_THROW(ParseCheckOptions({"--source-type", "Markdown", "-"}), EUsage);
    EXPECT_TRUE(ParseCheckOptions({"--dump", "-"}).Dump);
    EXPECT_THROW(ParseCheckOptions({"--dump=yes", "-"}), EUsage);
}

}  // namespace

#endif
