// hrefscout-check on a local site, run as a process: folders and recursive globs as sources,
// links read against each file's own place and checked on disk, root-relative links against
// --root-dir, a root folder standing for its URL, fragments of local and served pages, the
// line of every link in the CI formats, and certificates of a staging server.
#include "CheckerRun.h"
#include "ScriptedHttpServer.h"
#include "TestFiles.h"
#include "TestPki.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#ifdef HREFSCOUT_CHECK_EXE

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

class CheckSite : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        server.SetDefault("HTTP/1.0 200 OK\r\n\r\n");
        // The site: pages in sub-folders, a folder served as its index.html, fragments.
        Write("public/index.html",
              "<!DOCTYPE html>\n<title>Home</title>\n"
              "<a href=\"about/\">About</a>\n"                        // line 3: a folder with its index.html
              "<a href=\"docs/page.html#intro\">Intro</a>\n"          // 4: there
              "<a href=\"docs/page.html#nope\">Nope</a>\n"            // 5: no such place
              "<a href=\"missing.html\">Missing</a>\n"                // 6
              "<a href=\"/css/site.css\">Style</a>\n"                 // 7: root-relative
              "<a href=\"" + server.Url("/a") + "\">Remote</a>\n"     // 8
              "<a href=\"#top\">Top</a>\n");                          // 9
        Write("public/docs/page.html",
              "<!DOCTYPE html>\n<h1 id=intro>Intro</h1>\n"
              "<p><a href=\"../index.html\">Home</a>\n"               // 3
              "<a href=\"img/x.png\">Picture</a>\n"                   // 4
              "<a href=\"#intro\">Up</a> <a href=\"README.md#getting-started\">Readme</a>\n"  // 5
              "<a href=\"README.md#nowhere\">Nowhere</a>\n");          // 6
        Write("public/docs/README.md", "# Getting Started\n\nText.\n");
        Write("public/about/index.html", "<a href=\"../docs/page.html\">Docs</a>\n");
        Write("public/css/site.css", "body{}\n");
        Write("public/notes.txt", "not a page\n");
    }
    void Write(const std::string& name, const std::string& bytes) {
        QDir().mkpath(QFileInfo(Q(Path(name))).path());
        WriteBytes(Path(name), bytes);
    }
    std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }

    QProcessEnvironment Environment() const {
        QProcessEnvironment env;
        for (const char* name : {"PATH", "HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS",
                                 "LSAN_OPTIONS"})
            if (const char* v = std::getenv(name)) env.insert(QString::fromUtf8(name), QString::fromUtf8(v));
        env.insert("LANG", "C.UTF-8");
        return env;
    }
    // Runs the program in the test's folder; the test's event loop keeps serving meanwhile.
    RunResult Run(const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(HREFSCOUT_CHECK_EXE), QStringList{"--no-config"} << args);
        EXPECT_TRUE(p.waitForStarted(10000));
        return FinishRun(p);
    }
    // The rows of a JSON Lines run, by "url".
    std::map<std::string, QJsonObject> RowsByURL(const RunResult& r) {
        std::map<std::string, QJsonObject> rows;
        for (const QJsonObject& o : JsonRows(r.out)) rows[o["url"].toString().toStdString()] = o;
        return rows;
    }
    std::string FileURL(const std::string& name) const { return "file://" + Path(name); }

    QTemporaryDir dir;
    ScriptedHttpServer server;
};

TEST_F(CheckSite, AFolderIsItsPagesEachLinkReadAgainstItsOwnFileAndCheckedOnDisk) {
    const RunResult r = Run({"-q", "--check-fragments", "--format", "jsonl", "-o", "-", "public"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::vector<QJsonObject> rows = JsonRows(r.out);
    // The pages in the order of their names; the text file is no page.
    std::vector<std::string> sources;
    for (const QJsonObject& o : rows) {
        const std::string source = o["source"].toString().toStdString();
        if (sources.empty() || sources.back() != source) sources.push_back(source);
    }
    EXPECT_EQ(sources, (std::vector<std::string>{"public/about/index.html", "public/docs/page.html", "public/index.html"}));
    const struct {
        std::string url;
        const char* result;
        QJsonValue status;
        QJsonValue error;
        int line;
    } expected[] = {
        {FileURL("public/docs/page.html"), "ok", 200, QJsonValue::Null, 1},
        {FileURL("public/index.html"), "ok", 200, QJsonValue::Null, 3},
        {FileURL("public/docs/img/x.png"), "broken", QJsonValue::Null, "missing_file", 4},
        {FileURL("public/docs/page.html#intro"), "ok", 200, QJsonValue::Null, 4},
        {FileURL("public/docs/README.md#getting-started"), "ok", 200, QJsonValue::Null, 5},
        {FileURL("public/docs/README.md#nowhere"), "broken", 200, "missing_fragment", 6},
        {FileURL("public/about/"), "ok", 200, QJsonValue::Null, 3},
        {FileURL("public/docs/page.html#nope"), "broken", 200, "missing_fragment", 5},
        {FileURL("public/missing.html"), "broken", QJsonValue::Null, "missing_file", 6},
        {server.Url("/a"), "ok", 200, QJsonValue::Null, 8},
        {FileURL("public/index.html#top"), "ok", 200, QJsonValue::Null, 9},
    };
    std::map<std::string, QJsonObject> byURL = RowsByURL(r);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.url);
        ASSERT_TRUE(byURL.count(e.url)) << r.out;
        const QJsonObject& o = byURL[e.url];
        EXPECT_EQ(o["result"].toString().toStdString(), e.result);
        EXPECT_EQ(o["status_code"], e.status);
        EXPECT_EQ(o["error"], e.error);
        EXPECT_EQ(o["line"].toInt(), e.line);
    }
    EXPECT_NE(byURL[FileURL("public/missing.html")]["status_text"].toString().toStdString().find("File not found"),
              std::string::npos);
    // The one request is the remote link's; the root-relative link is counted, not checked.
    EXPECT_EQ(server.RequestCount(), 1u);
    const RunResult summary = Run({"--check-fragments", "--format", "jsonl", "-o", Q(Path("out.jsonl")), "public"});
    EXPECT_NE(summary.err.find("; 1 root-relative link skipped: use --root-dir"), std::string::npos) << summary.err;
}

TEST_F(CheckSite, RootRelativeLinksAreReadAgainstTheRootFolder) {
    Write("public/broken.html", "<a href=\"/css/site.css\">S</a>\n<a href=\"/css/gone.css\">G</a>\n<a href=\"/about\">A</a>\n");
    const RunResult r = Run({"-q", "--root-dir", "public", "--format", "jsonl", "-o", "-", "public/broken.html"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    std::map<std::string, QJsonObject> byURL = RowsByURL(r);
    EXPECT_EQ(byURL[FileURL("public/css/site.css")]["result"].toString(), "ok") << r.out;
    EXPECT_EQ(byURL[FileURL("public/css/gone.css")]["error"].toString(), "missing_file") << r.out;
    EXPECT_EQ(byURL[FileURL("public/about")]["result"].toString(), "ok") << "a folder with its index.html";
    EXPECT_EQ(server.RequestCount(), 0u);
    const RunResult noRoot = Run({"-q", "--root-dir", "nowhere", "public/broken.html"});
    EXPECT_EQ(noRoot.exitCode, 2);
    EXPECT_NE(noRoot.err.find("--root-dir nowhere: "), std::string::npos) << noRoot.err;
}

TEST_F(CheckSite, AnUnreadableFileIsBrokenWithItsOwnKind) {
    // A file that opens but cannot be read, whoever runs the test; and one without permission.
    std::vector<std::string> unreadable = {"file:///proc/self/mem"};
    std::string page = "<a href=\"file:///proc/self/mem\">M</a>\n";
    if (::geteuid() != 0) {
        Write("public/secret.html", "x");
        ::chmod(Path("public/secret.html").c_str(), 0);
        page += "<a href=\"secret.html\">S</a>\n";
        unreadable.push_back(FileURL("public/secret.html"));
    }
    Write("public/links.html", page);
    const RunResult r = Run({"-q", "--format", "jsonl", "-o", "-", "public/links.html"});
    ::chmod(Path("public/secret.html").c_str(), 0644);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    std::map<std::string, QJsonObject> byURL = RowsByURL(r);
    for (const std::string& url : unreadable) {
        SCOPED_TRACE(url);
        const QJsonObject o = byURL[url];
        EXPECT_EQ(o["error"].toString(), "unreadable_file") << r.out;
        EXPECT_EQ(o["result"].toString(), "broken");
        EXPECT_TRUE(o["status_text"].toString().startsWith("File cannot be read")) << r.out;
    }
}

TEST_F(CheckSite, RecursiveGlobsTakeAnyNumberOfFoldersInNameOrder) {
    const struct {
        const char* glob;
        std::vector<std::string> sources;
    } cases[] = {
        {"public/**/*.html", {"public/about/index.html", "public/docs/page.html", "public/index.html"}},
        {"public/**/index.html", {"public/about/index.html", "public/index.html"}},
        {"public/**/page.html", {"public/docs/page.html"}},
        {"public/d*/**/*.md", {"public/docs/README.md"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.glob);
        const RunResult r = Run({"-q", "--format", "jsonl", "-o", "-", c.glob});
        std::vector<std::string> sources;
        for (const QJsonObject& o : JsonRows(r.out)) {
            const std::string source = o["source"].toString().toStdString();
            if (sources.empty() || sources.back() != source) sources.push_back(source);
        }
        if (std::string(c.glob).ends_with(".md")) {
            // The Markdown file was found; read as a page it has no links: nothing to check.
            EXPECT_EQ(r.exitCode, 2) << r.err;
            EXPECT_NE(r.err.find("nothing to check"), std::string::npos) << r.err;
            continue;
        }
        EXPECT_EQ(sources, c.sources) << r.err;
    }
    const RunResult none = Run({"-q", "public/**/*.xml"});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(none.err.find("public/**/*.xml: no file matches"), std::string::npos) << none.err;
}

// With --base-url and --root-dir the folder is the site before it is published: its files stand
// for their URLs, links into the site are its files, links out of it requests.
TEST_F(CheckSite, ARootFolderStandsForTheSitesURL) {
    Write("public/links.html", "<a href=\"https://www.example.org/docs/page.html#intro\">In</a>\n"
                               "<a href=\"docs/none.html\">Gone</a>\n"
                               "<a href=\"/about/\">About</a>\n"
                               "<a href=\"" + server.Url("/out") + "\">Out</a>\n");
    // A page in a sub-folder reads its links against its own place in the site.
    Write("public/docs/more.html", "<a href=\"page.html#intro\">Beside</a>\n");
    const RunResult r = Run({"-q", "--root-dir", "public", "--base-url", "https://www.example.org/", "--check-fragments",
                             "--format", "jsonl", "-o", "-", "public/links.html", "public/docs/more.html"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    std::map<std::string, QJsonObject> byURL = RowsByURL(r);
    EXPECT_EQ(byURL["https://www.example.org/docs/page.html#intro"]["result"].toString(), "ok") << r.out;
    EXPECT_EQ(byURL["https://www.example.org/docs/page.html#intro"]["source"].toString(), "public/docs/more.html");
    EXPECT_EQ(byURL["https://www.example.org/docs/none.html"]["error"].toString(), "missing_file") << r.out;
    EXPECT_EQ(byURL["https://www.example.org/about/"]["result"].toString(), "ok") << r.out;
    EXPECT_EQ(byURL[server.Url("/out")]["result"].toString(), "ok") << r.out;
    EXPECT_EQ(server.RequestCount(), 1u) << "only the link out of the site is requested";
}

// A served page is read with GET once for all the fragments pointing into it; its status stays.
TEST_F(CheckSite, FragmentsOfAServedPageComeFromOneRead) {
    const std::string page = "<!DOCTYPE html><h2 id=here>Here</h2><a name=old></a><p id=\"caf\xC3\xA9\">x</p>";
    server.Route("GET /guide.html", "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                        std::to_string(page.size()) + "\r\n\r\n" + page);
    server.Route("GET /file.pdf", "HTTP/1.0 200 OK\r\nContent-Type: application/pdf\r\n\r\n%PDF");
    // More pages than go at once: each read once, those that fail to come left as they were.
    std::string more;
    for (int i = 0; i < 14; ++i) {
        const std::string path = "/more" + std::to_string(i) + ".html";
        if (i == 5) {
            server.Route("GET " + path, "HTTP/1.0 500 Busy\r\n\r\n");
        } else {
            server.Route("GET " + path, "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p id=p" + std::to_string(i) + ">");
        }
        more += "<a href=\"" + server.Url(path) + "#p" + std::to_string(i) + "\">m</a> <a href=\"" + server.Url(path) +
                "#q\">q</a>\n";
    }
    const std::string u = server.Url("/guide.html");
    Write("links.html", "<a href=\"" + u + "#here\">1</a>\n<a href=\"" + u + "#gone\">2</a>\n<a href=\"" + u +
                            "#old\">3</a>\n<a href=\"" + u + "#top\">4</a>\n<a href=\"" + u + "#caf%C3%A9\">5</a>\n"
                            "<a href=\"" + server.Url("/file.pdf") + "#page=2\">6</a>\n" + more);
    const RunResult r = Run({"-q", "--check-fragments", "--format", "jsonl", "-o", "-", "links.html"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    std::map<std::string, QJsonObject> byURL = RowsByURL(r);
    for (const char* ok : {"#here", "#old", "#top", "#caf%C3%A9"}) EXPECT_EQ(byURL[u + ok]["result"].toString(), "ok") << ok;
    const QJsonObject gone = byURL[u + "#gone"];
    EXPECT_EQ(gone["result"].toString(), "broken") << r.out;
    EXPECT_EQ(gone["error"].toString(), "missing_fragment");
    EXPECT_EQ(gone["status_code"].toInt(), 200);
    EXPECT_EQ(gone["line"].toInt(), 2);
    EXPECT_EQ(byURL[server.Url("/file.pdf") + "#page=2"]["result"].toString(), "ok") << "no HTML: no places to look for";
    int gets = 0;
    for (const std::string& request : server.Requests()) gets += request.rfind("GET /guide.html ", 0) == 0;
    EXPECT_EQ(gets, 1);
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        const std::string moreURL = server.Url("/more" + std::to_string(i) + ".html");
        int reads = 0;
        for (const std::string& request : server.Requests())
            reads += request.rfind("GET /more" + std::to_string(i) + ".html ", 0) == 0;
        EXPECT_EQ(reads, 1);
        EXPECT_EQ(byURL[moreURL + "#p" + std::to_string(i)]["result"].toString(), "ok");
        EXPECT_EQ(byURL[moreURL + "#q"]["error"].toString(), i == 5 ? "" : "missing_fragment");
    }
    // Without the option no page is read for its fragments.
    server.ClearRequests();
    EXPECT_EQ(Run({"-q", "links.html"}).exitCode, 0);
    for (const std::string& request : server.Requests()) EXPECT_NE(request.rfind("GET ", 0), 0u) << request;
}

TEST_F(CheckSite, EveryBrokenLinkHasItsFileAndLineInTheCiFormats) {
    for (const char* reader : {"--classic", "--browser-html"}) {
        SCOPED_TRACE(reader);
        const RunResult github = Run({"-q", reader, "--root-dir", "public", "--format", "github", "-o", "-", "public/index.html"});
        EXPECT_NE(github.out.find("::error file=public/index.html,line=6,title=broken link::"), std::string::npos)
            << github.out;
        const RunResult junit = Run({"-q", reader, "--root-dir", "public", "--format", "junit", "-o", "-", "public/index.html"});
        EXPECT_NE(junit.out.find("<testcase name=\"" + FileURL("public/missing.html") +
                                 "\" classname=\"public/index.html\" file=\"public/index.html\" line=\"6\">"),
                  std::string::npos)
            << junit.out;
        EXPECT_NE(junit.out.find("type=\"missing_file\""), std::string::npos) << junit.out;
        const RunResult markdown = Run({"-q", reader, "--root-dir", "public", "--format", "markdown", "-o", "-", "public/index.html"});
        EXPECT_NE(markdown.out.find("| public/index.html:6 |"), std::string::npos) << markdown.out;
    }
}

// A staging server with a certificate of its own: refused by default, accepted with --insecure
// (said once), trusted through its authority with --cacert.
TEST_F(CheckSite, AStagingServersCertificate) {
    ASSERT_TRUE(QSslSocket::supportsSsl());
    Pki pki;
    ASSERT_TRUE(pki.Ok);
    QSslConfiguration selfSigned = pki.ServerConfig(true);
    ScriptedHttpServer self(&selfSigned);
    self.SetDefault("HTTP/1.0 200 OK\r\n\r\n");
    QSslConfiguration signedConf = pki.ServerConfig(false);
    ScriptedHttpServer staging(&signedConf);
    staging.SetDefault("HTTP/1.0 200 OK\r\n\r\n");
    const std::string selfURL = "https://127.0.0.1:" + std::to_string(self.Port()) + "/";
    const std::string stagingURL = "https://127.0.0.1:" + std::to_string(staging.Port()) + "/";
    Write("self.html", "<a href=\"" + selfURL + "\">S</a>\n");
    Write("staging.html", "<a href=\"" + stagingURL + "\">S</a>\n");
    WriteBytes(Path("ca.pem"), pki.Ca.toPem().toStdString());
    WriteBytes(Path("empty.pem"), "no certificate\n");

    const RunResult refused = Run({"--format", "jsonl", "-o", "-", "self.html", "staging.html"});
    EXPECT_EQ(refused.exitCode, 1);
    for (const QJsonObject& o : JsonRows(refused.out)) EXPECT_EQ(o["error"].toString(), "tls") << refused.out;

    const RunResult insecure = Run({"--insecure", "--format", "jsonl", "-o", "-", "self.html", "staging.html"});
    EXPECT_EQ(insecure.exitCode, 0) << insecure.out << insecure.err;
    const std::string said = "hrefscout-check: --insecure: the certificates of https:// servers are not checked\n";
    EXPECT_EQ(insecure.err.rfind(said, 0), 0u) << insecure.err;
    EXPECT_EQ(insecure.err.find(said, 1), std::string::npos) << "said once";

    const RunResult trusted = Run({"-q", "--cacert", "ca.pem", "--format", "jsonl", "-o", "-", "staging.html", "self.html"});
    EXPECT_EQ(trusted.exitCode, 1) << trusted.err;
    std::map<std::string, QJsonObject> byURL = RowsByURL(trusted);
    EXPECT_EQ(byURL[stagingURL]["result"].toString(), "ok") << trusted.out;
    EXPECT_EQ(byURL[selfURL]["error"].toString(), "tls") << "only what the authority signed";

    const RunResult bad = Run({"-q", "--cacert", "empty.pem", "staging.html"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("--cacert empty.pem: no PEM certificate in the file"), std::string::npos) << bad.err;
}

}  // namespace

#endif

namespace {

// Many files are read side by side; what comes out is what reading them one after another
// gives: the rows in the sources' order with their sources and lines, and the first file that
// cannot be read named, as the only one.
TEST_F(CheckSite, ManyFilesGiveTheirRowsInTheirOrderAndTheFirstFailure) {
    QStringList files;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "many/p" + std::to_string(100 + i) + ".html";
        Write(name, "<title>p</title>\n\n<a href=\"" + server.Url("/a" + std::to_string(i)) + "\">first</a>\n<a href=\"" +
                        server.Url("/b" + std::to_string(i)) + "\">second</a>\n");
        files << Q(name);
    }
    const RunResult r = Run(QStringList{"-q", "--format", "jsonl", "-o", "-"} << files);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<QJsonObject> rows = JsonRows(r.out);
    ASSERT_EQ(rows.size(), 80u);
    for (int i = 0; i < 40; ++i) {
        for (int k = 0; k < 2; ++k) {
            const QJsonObject& row = rows[static_cast<size_t>(2 * i + k)];
            EXPECT_EQ(row["url"].toString().toStdString(), server.Url((k == 0 ? "/a" : "/b") + std::to_string(i)));
            EXPECT_EQ(row["source"].toString(), files[i]);
            EXPECT_EQ(row["line"].toInt(), 3 + k);
        }
    }
    // Two files that are no text: the run stops at the first of them, whichever was read first.
    WriteBytes(Path("many/p110.html"), std::string("\x01\x02\x03\x04\x05\x06", 6));
    WriteBytes(Path("many/p130.html"), std::string("\x01\x02\x03\x04\x05\x06", 6));
    const RunResult bad = Run(QStringList{"-q", "--format", "jsonl", "-o", "-"} << files);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("many/p110.html"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.err.find("many/p130.html"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.out, "");
}

}  // namespace
