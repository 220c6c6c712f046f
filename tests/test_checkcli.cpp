// The real hrefscout-check binary, run as a process with no display in its environment, against
// a scripted server on 127.0.0.1: exit statuses, the result files it writes (equal to the
// window's saves of the same run), JSON Lines, change detection from its own report read back,
// settings from a settings file under the command line, the proxy password from the
// environment, and Ctrl-C in the middle of a run.
#include "CheckHistory.h"
#include "DamagedHistory.h"
#include "FifoGuard.h"
#include "HrefscoutVersion.h"
#include "CheckerRun.h"
#include "ScriptedHttpServer.h"
#include "TestFiles.h"
#include "UURLstat.h"
#include "main.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef HREFSCOUT_CHECK_EXE

namespace {

class CheckCli : public ::testing::Test {
protected:
    // The answers differ on purpose: /a and /c carry a size and a date, /b neither. A first check
    // of /a, /b and /c therefore reports two changed rows, a number several tests expect. /gone is
    // broken under both sets of rules, while /busy is a warning under --classic and broken
    // otherwise.
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so nothing is written under an
        // invalid path.
        ASSERT_TRUE(dir.isValid());
        server.Route("/a",
                     "HTTP/1.0 200 OK\r\nContent-Length: 10\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n");
        server.Route("/b", "HTTP/1.0 200 OK\r\n\r\n");
        server.Route("/c",
                     "HTTP/1.0 200 OK\r\nContent-Length: 20\r\nLast-Modified: Mon, 03 Jan 2000 00:00:00 GMT\r\n\r\n");
        server.Route("/gone", "HTTP/1.0 404 Not Found\r\n\r\n");
        server.Route("/busy", "HTTP/1.0 503 Service Unavailable\r\n\r\n");
    }

    // Only joins the names; nothing is created or checked, so tests also use it for files and
    // folders that must be missing.
    std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }

    // A page whose anchors point at the server's paths, with the given titles (bytes).
    std::string Page(const std::vector<std::pair<std::string, std::string>>& links, const std::string& name = "page.html") {
        std::string html = "<HTML><BODY>\r\n";
        for (const auto& [path, title] : links)
            html += "<A HREF=\"" + server.Url(path) + "\">" + title + "</A><BR>\r\n";
        html += "</BODY></HTML>\r\n";
        WriteBytes(Path(name), html);
        return Path(name);
    }

    // No DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM: a server or a cron job.
    QProcessEnvironment Environment() const {
        // Starts empty instead of copying the test's own environment, so a display variable or a
        // proxy password set on the developer's machine cannot reach the program.
        QProcessEnvironment env;
        // Variables that are not set stay absent and are not passed on as empty ones. The
        // sanitizer options let a build with sanitizers behave in the child as it does in the
        // test.
        for (const char* name : {"PATH", "HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS",
                                 "LSAN_OPTIONS"})
            if (const char* v = std::getenv(name)) env.insert(QString::fromUtf8(name), QString::fromUtf8(v));
        // A fixed zone makes local times predictable: 08:49 GMT must show as 17:49 in the CSV
        // output.
        env.insert("TZ", "Asia/Tokyo");
        env.insert("LANG", "C.UTF-8");
        return env;
    }

    // Starts the program; the test's event loop keeps running (the server lives in it).
    std::unique_ptr<QProcess> Start(const QStringList& args, const QProcessEnvironment& env) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(HREFSCOUT_CHECK_EXE), args);
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }
    RunResult Finish(QProcess& p) {
        RunResult r = FinishRun(p);
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        return r;
    }
    RunResult Run(const QStringList& args) { return Run(args, Environment()); }
    RunResult Run(const QStringList& args, const QProcessEnvironment& env) {
        auto p = Start(args, env);
        return Finish(*p);
    }

    // Removes itself with its contents when the fixture is destroyed, so files of one test cannot
    // be seen by the next.
    QTemporaryDir dir;
    ScriptedHttpServer server;
};

// Reads the bytes as UTF-8. QProcess takes its arguments as QString, while paths and URLs are kept
// here as std::string.
QString Q(const std::string& s) { return QString::fromStdString(s); }

TEST_F(CheckCli, ExitStatusTellsAllOkSomeNotOkAndErrors) {
    const std::string ok = Page({{"/a", "A"}, {"/b", "B"}}, "ok.html");
    const std::string broken = Page({{"/a", "A"}, {"/gone", "Gone"}}, "broken.html");
    const std::string warning = Page({{"/a", "A"}, {"/busy", "Busy"}}, "warning.html");
    ASSERT_TRUE(QDir().mkpath(Q(Path("empty"))));
    WriteBytes(Path("bad.WLS"), "not an item list\r\n");
    WriteBytes(Path("cut.WLS"), "<NAME>A\r\n<URL>" + server.Url("/a") +
                                    "\r\n<TIME>0\r\n<SIZE>0\r\n<NAME>B\r\nno url line\r\n");
    const struct {
        const char* name;
        QStringList args;
        int exitCode;
        std::string errContains;
    } cases[] = {
        {"all ok", {"-q", Q(ok)}, 0, ""},
        {"broken", {"-q", Q(broken)}, 1, ""},
        {"warning", {"-q", Q(warning)}, 1, ""},
        {"missing source", {Q(Path("none.html"))}, 2, Path("none.html") + ": " + std::strerror(ENOENT)},
        // A folder stands for its pages; one without any is nothing to read.
        {"folder without pages", {Q(Path("empty"))}, 2, Path("empty") + ": no .html or .htm file below it"},
        {"output folder missing", {"-o", Q(Path("no/out.html")), Q(ok)}, 2, Path("no/out.html") + ": "},
        {"not an item list", {Q(Path("bad.WLS"))}, 2, Path("bad.WLS") + ": invalid file format"},
        // The reader stops at a damaged record; the rows before it are not the whole list.
        {"damaged item list", {Q(Path("cut.WLS"))}, 2, Path("cut.WLS") + ": \xe4\xb8\x8d\xe6\xad\xa3"},
        {"no source", {"-q"}, 2, "hrefscout-check: no source file given"},
        {"-j 0", {"-j", "0", Q(ok)}, 2, "hrefscout-check: -j takes a number from 1 to 99"},
        {"-j 100", {"-j", "100", Q(ok)}, 2, "hrefscout-check: -j takes a number from 1 to 99"},
        {"unknown format", {"--format", "xml", Q(ok)}, 2, "hrefscout-check: unknown format 'xml'"},
        {"unknown extension", {"-o", Q(Path("out.json")), Q(ok)}, 2, "hrefscout-check: cannot tell the format"},
        {"file format without -o", {"--format", "csv", Q(ok)}, 2, "give -o FILE"},
        {"password as argument", {"--proxy-password", "x", Q(ok)}, 2, "HREFSCOUT_PROXY_PASSWORD"},
        {"proxy user without proxy", {"--proxy-user", "u", Q(ok)}, 2, "--proxy-user needs a proxy"},
        {"bad proxy", {"--proxy", "host", Q(ok)}, 2, "--proxy takes HOST:PORT"},
        {"unknown option", {"--frobnicate", Q(ok)}, 2, "hrefscout-check: unknown option '--frobnicate'"},
        {"missing settings file", {"--settings", Q(Path("none.ini")), Q(ok)}, 2, Path("none.ini") + ": "},
    };
    for (const auto& c : cases) {
        server.ClearRequests();
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.err;
        if (c.exitCode == 2) {
            // One line naming what is wrong (usage errors add the hint to --help), and no check run.
            EXPECT_NE(r.err.find(c.errContains), std::string::npos) << c.name << ": " << r.err;
            EXPECT_EQ(r.err.rfind("hrefscout-check: ", 0), 0u) << c.name << ": " << r.err;
            EXPECT_LE(Lines(r.err).size(), 2u) << c.name << ": " << r.err;
            EXPECT_EQ(server.RequestCount(), 0u) << c.name;
        } else {
            EXPECT_EQ(r.err, "") << c.name;
        }
    }
    const RunResult usage = Run({"-j", "0", Q(ok)});
    EXPECT_NE(usage.err.find("--help"), std::string::npos) << usage.err;
}

TEST_F(CheckCli, HelpAndVersion) {
    const RunResult help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: hrefscout-check [options] SOURCE", 0), 0u) << help.out;
    for (const char* option : {"-o FILE", "--format", "-j N", "--proxy HOST:PORT", "--proxy-user", "--no-cache",
                               "--https", "--keep-query", "--get-when-head-refused", "--retry-after",
                               "--per-host N", "--fast", "--settings FILE", "-q", "HREFSCOUT_PROXY_PASSWORD"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    // The default User-Agent is the one the requests carry, of this version.
    EXPECT_NE(help.out.find("(default Hrefscout/" HREFSCOUT_VERSION ")"), std::string::npos) << help.out;
    const RunResult version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "hrefscout-check (Hrefscout) " HREFSCOUT_VERSION "\n");
}

// The program links Qt Core and Network and neither Qt Widgets nor Qt Gui.
TEST(CheckCliBinary, LinksNoWidgetsAndNoGui) {
    // readelf prints the dynamic section without running the program. It lists the libraries the
    // binary itself names, each in brackets, such as [libQt6Core.so.6]. No server is involved
    // here, so a blocking wait does no harm.
    QProcess readelf;
    readelf.start("readelf", {"-d", QStringLiteral(HREFSCOUT_CHECK_EXE)});
    ASSERT_TRUE(readelf.waitForFinished(30000));
    ASSERT_EQ(readelf.exitCode(), 0);
    const std::string dynamic = readelf.readAllStandardOutput().toStdString();
    EXPECT_NE(dynamic.find("[libQt6Core.so"), std::string::npos) << dynamic;
    EXPECT_NE(dynamic.find("[libQt6Network.so"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("libQt6Gui"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("libQt6Widgets"), std::string::npos) << dynamic;
}

TEST_F(CheckCli, HumanReportListsTheRowsNotOkThenASummary) {
    // Two of the four links are fine and must not be listed, while the other two appear in page
    // order. The one changed row is /a, which gets its first size and date; /b has neither.
    // --classic keeps the 503 a warning.
    const std::string page = Page({{"/a", "A page"}, {"/gone", "Gone page"}, {"/b", "B"}, {"/busy", "Busy"}});
    const RunResult r = Run({"--classic", Q(page)});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "");  // standard error is no terminal: no progress bar
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                                "broken  404 Not Found  " + server.Url("/gone") + "  Gone page",
                                "warning  503 Service Unavailable  " + server.Url("/busy") + "  Busy",
                                "2 OK, 1 warning, 1 broken, 1 changed",
                            }));
}

// The progress bar goes to standard error only when it is a terminal, and -q silences it.
TEST_F(CheckCli, AProgressBarShowsOnATerminalUnlessQuiet) {
    const std::string page = Page({{"/a", "A"}, {"/b", "B"}, {"/c", "C"}});
    for (bool quiet : {false, true}) {
        int master = -1, slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
        p.start(QStringLiteral(HREFSCOUT_CHECK_EXE), quiet ? QStringList{"-q", Q(page)} : QStringList{Q(page)});
        ASSERT_TRUE(p.waitForStarted(10000));
        const RunResult r = Finish(p);
        ::close(slave);
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        std::string terminal;
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) terminal.append(buffer, static_cast<size_t>(n));
        ::close(master);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, "3 OK, 0 warning, 0 broken, 0 changed\n");  // a first run: nothing known before
        if (quiet) {
            EXPECT_EQ(terminal, "");
        } else {
            EXPECT_EQ(terminal.rfind("\r[", 0), 0u) << terminal;
            EXPECT_NE(terminal.find("] 0/3   0% "), std::string::npos) << terminal;
            EXPECT_NE(terminal.find("[##############################] 3/3 100% "), std::string::npos) << terminal;
            EXPECT_EQ(terminal.back(), '\n') << terminal;
        }
    }
}

// The window's save of the same run, with the time of saving masked in the bookmark file.
std::string WithoutSaveTime(const std::string& bytes) {
    // Both files of a comparison go through this, so ADD_DATE="1700000000" and a value a second
    // later both read ADD_DATE="T". Text without such an attribute comes back unchanged.
    return std::regex_replace(bytes, std::regex("ADD_DATE=\"[0-9]+\""), "ADD_DATE=\"T\"");
}

// The program checks the source first, then a window in this process opens the same file and
// checks it against the same answers. Outputs are named cli- and window-, so neither run
// overwrites the source or the other's file.
TEST_F(CheckCli, EachFileFormatEqualsTheWindowsSaveByteForByte) {
    // The program's own report as the source: sizes and dates known before, Japanese texts.
    std::string report = ReadBytes(std::string(TEST_SOURCE_DIR) + "/fixtures/sources/report.html");
    ASSERT_FALSE(report.empty());
    for (size_t at = report.find("http://example.com/"); at != std::string::npos;
         at = report.find("http://example.com/", at))
        report.replace(at, 19, server.Url("/"));
    server.Route("/a.html",
                 "HTTP/1.0 200 OK\r\nContent-Length: 10\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n");
    server.Route("/jp.html",
                 "HTTP/1.0 200 OK\r\nContent-Length: 1234\r\nLast-Modified: Mon, 03 Jan 2000 00:00:00 GMT\r\n\r\n");
    server.Route("/old", "HTTP/1.0 404 Not Found\r\n\r\n");
    const std::string source = Path("links.html");
    WriteBytes(source, report);

    // The program takes the format from the file name or from --format, the window from the filter
    // of its save dialog. filterIndex names the filter that belongs to the same format; out.txt
    // and out.csv share number 4.
    const struct {
        const char* file;
        const char* format;  // nullptr: from the name
        int filterIndex;
    } formats[] = {
        {"out.html", nullptr, 3}, {"out.WLS", nullptr, 2},   {"out.txt", nullptr, 4},
        {"out.csv", nullptr, 4},  {"marks.htm", "bookmarks", 1},
    };
    for (const auto& f : formats) {
        QStringList args{"-q", "--classic", "-o", Q(Path(std::string("cli-") + f.file))};
        if (f.format) args << "--format" << f.format;
        // Each format is a separate run of the program, while the window below checks once and
        // saves that one run five times. They can be equal only because the server repeats its
        // answers.
        const RunResult r = Run(args << Q(source));
        EXPECT_EQ(r.exitCode, 1) << f.file << r.err;  // /old is broken
    }

    auto form = std::make_unique<TForm1>();
    form->OpenFiles({source});
    // If the addresses in the fixture were not understood, the run would have nothing to compare,
    // so the three rows are checked before it starts.
    ASSERT_EQ(form->Rows.Count(), 3);
    form->StartButtonClick();
    // The status text is the sign that the run has ended. Waiting with the loop running serves the
    // window and the server alike, as both live in this thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusBar1->SimpleText() == QStringLiteral("Done"); }, 10000));
    for (const auto& f : formats) {
        // Sets what a user would choose in the dialog; it has to be set before SaveResults, which
        // is called here without showing the dialog.
        form->SaveDialog1.FilterIndex = f.filterIndex;
        form->SaveResults(Path(std::string("window-") + f.file));
        const std::string cli = ReadBytes(Path(std::string("cli-") + f.file));
        // Without this, two empty texts would compare as equal and the test would pass with
        // nothing saved.
        ASSERT_FALSE(cli.empty()) << f.file;
        EXPECT_EQ(WithoutSaveTime(cli), WithoutSaveTime(ReadBytes(Path(std::string("window-") + f.file)))) << f.file;
    }
}

TEST_F(CheckCli, JsonLinesHoldTheFieldsOfEveryRow) {
    server.Route("/q", "HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\n");
    const std::string page = Page({
        {"/a", "Plain"},
        {"/gone", "\x93\xfa\x96\x7b"},  // Shift_JIS bytes
        {"/busy", "\xe6\x97\xa5\xe6\x9c\xac"},  // UTF-8 bytes
        {"/q", "Say \"hi\" \\ there\x01"},
    });
    for (bool toFile : {false, true}) {
        QStringList args{"--classic", "--format", "jsonl"};
        if (toFile) args << "-o" << Q(Path("out.jsonl"));
        const RunResult r = Run(args << Q(page));
        EXPECT_EQ(r.exitCode, 1);
        const std::string text = toFile ? ReadBytes(Path("out.jsonl")) : r.out;
        if (toFile) {
            EXPECT_EQ(r.out, "");
        }
        const std::vector<std::string> lines = Lines(text);
        ASSERT_EQ(lines.size(), 4u) << text;
        EXPECT_EQ(text.back(), '\n');
        const struct {
            const char* title;
            const char* path;
            int code;
            const char* statusText;
            int size;
            const char* date;  // nullptr: null
            const char* result;
            bool changed;
        } expected[] = {
            {"Plain", "/a", 200, "OK", 10, "1994-11-06T08:49:37Z", "ok", true},
            {"日本", "/gone", 404, "Not Found", 0, nullptr, "broken", false},
            {"日本", "/busy", 503, "Service Unavailable", 0, nullptr, "warning", false},
            {"Say \"hi\" \\ there\x01", "/q", 200, "OK", 7, nullptr, "ok", true},
        };
        for (size_t i = 0; i < 4; ++i) {
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(lines[i]), &error);
            ASSERT_EQ(error.error, QJsonParseError::NoError) << lines[i];
            const QJsonObject o = doc.object();
            EXPECT_EQ(o.keys(), (QStringList{"added", "changed", "error", "final_url", "folder", "last_modified", "line",
                                             "result", "size", "source", "status_code", "status_text", "title",
                                             "url"}))
                << lines[i];
            EXPECT_EQ(o["title"].toString().toStdString(), expected[i].title) << i;
            EXPECT_EQ(o["line"].toInt(), static_cast<int>(i) + 2) << "each anchor on a line of its own after the head";
            EXPECT_EQ(o["url"].toString().toStdString(), server.Url(expected[i].path)) << i;
            EXPECT_EQ(o["status_code"].toInt(), expected[i].code) << i;
            EXPECT_EQ(o["status_text"].toString().toStdString(), expected[i].statusText) << i;
            EXPECT_EQ(o["size"].toInt(), expected[i].size) << i;
            if (expected[i].date)
                EXPECT_EQ(o["last_modified"].toString().toStdString(), expected[i].date) << i;
            else
                EXPECT_TRUE(o["last_modified"].isNull()) << i;
            EXPECT_EQ(o["result"].toString().toStdString(), expected[i].result) << i;
            EXPECT_EQ(o["changed"].toBool(), expected[i].changed) << i;
            // A page has no folders and no dates of adding.
            EXPECT_TRUE(o["folder"].isNull()) << i;
            EXPECT_TRUE(o["added"].isNull()) << i;
        }
        // A control character is escaped, the texts stay readable UTF-8.
        EXPECT_NE(lines[3].find("there\\u0001\""), std::string::npos) << lines[3];
        EXPECT_NE(lines[1].find("\"title\":\"日本\""), std::string::npos) << lines[1];
    }
}

TEST_F(CheckCli, AReportReadBackMarksWhatChangedSinceTheRunThatWroteIt) {
    // Today's defaults count a change only in a value known before; the window's rule (--classic)
    // also counts a date where none was known.
    const struct {
        const char* name;
        QStringList mode;
        bool changed[3];
        const char* changedCount;
    } modes[] = {
        {"today's defaults", {}, {true, false, false}, "1 changed"},
        {"--classic", {"--classic"}, {true, false, true}, "2 changed"},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        SetUp();
        const std::string page = Page({{"/a", "A"}, {"/c", "C"}, {"/b", "B"}});
        ASSERT_EQ(Run(QStringList{"-q", "-o", Q(Path("report.html"))} << m.mode << Q(page)).exitCode, 0);
        // /a grows, /b gets a date, /c stays as it was.
        server.Route("/a",
                     "HTTP/1.0 200 OK\r\nContent-Length: 11\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n");
        server.Route("/b", "HTTP/1.0 200 OK\r\nLast-Modified: Tue, 01 Feb 2022 10:00:00 GMT\r\n\r\n");
        const RunResult r = Run(QStringList{"--format", "jsonl"} << m.mode << Q(Path("report.html")));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 3u) << r.out;
        for (size_t i = 0; i < 3; ++i) {
            const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(lines[i])).object();
            EXPECT_EQ(o["changed"].toBool(), m.changed[i]) << lines[i];
        }
        // The report not yet rewritten still marks them; rewritten in place by a run, none.
        EXPECT_EQ(Run(QStringList{} << m.mode << Q(Path("report.html"))).out,
                  std::string("3 OK, 0 warning, 0 broken, ") + m.changedCount + "\n");
        ASSERT_EQ(Run(QStringList{"-q", "-o", Q(Path("report.html"))} << m.mode << Q(Path("report.html"))).exitCode, 0);
        EXPECT_EQ(Run(QStringList{} << m.mode << Q(Path("report.html"))).out, "3 OK, 0 warning, 0 broken, 0 changed\n");
    }
}

TEST_F(CheckCli, SettingsComeFromTheSettingsFileAndTheCommandLineWins) {
    // The delayed answers keep connections open long enough to overlap. Without the delay, four at
    // once could be over so quickly that the server never sees four open together.
    for (int i = 0; i < 4; ++i) server.Route("/slow" + std::to_string(i), "HTTP/1.0 200 OK\r\n\r\n", 500);
    const std::string page = Page({{"/slow0", "0"}, {"/slow1", "1"}, {"/slow2", "2"}, {"/slow3", "3"}});
    // The scripted server is entered as the proxy, so requests still arrive at it but in the form
    // meant for a proxy. CheckAtOnce=4 and NoCache=0 are the two values the command line overrides
    // in the second case.
    WriteBytes(Path("hrefscout.ini"), "[Etc]\r\nCheckAtOnce=4\r\n[Proxy]\r\nUseProxy=1\r\nServerName=127.0.0.1\r\nPort=" +
                                          std::to_string(server.Port()) + "\r\nNoCache=0\r\n");
    const struct {
        const char* name;
        QStringList extra;
        int maxOpen;
        bool noCache;
    } cases[] = {
        {"settings file alone", {}, 4, false},
        {"-j 1 and --no-cache win", {"-j", "1", "--no-cache"}, 1, true},
    };
    for (const auto& c : cases) {
        server.ClearRequests();
        // The highest number of open connections is kept by the server over several runs; without
        // the reset the second case would still see the 4 of the first.
        server.ResetMaxOpenConnections();
        const RunResult r = Run(QStringList{"-q", "--settings", Q(Path("hrefscout.ini"))} << c.extra << Q(page));
        EXPECT_EQ(r.exitCode, 0) << c.name << r.err;
        EXPECT_EQ(server.MaxOpenConnections(), c.maxOpen) << c.name;
        ASSERT_EQ(server.Requests().size(), 4u) << c.name;
        for (const std::string& request : server.Requests()) {
            // Through the proxy of the settings file: the request line holds the whole URL.
            EXPECT_EQ(request.rfind("HEAD http://127.0.0.1:", 0), 0u) << c.name << request;
            EXPECT_EQ(request.find("Pragma: no-cache") != std::string::npos, c.noCache) << c.name << request;
        }
    }
}

// The switches of the check page reach the engine: what goes on the wire and which links
// become rows.
TEST_F(CheckCli, CheckSwitchesReachTheRun) {
    // A route without a method answers the HEAD request here, and one that starts with GET answers
    // GET, so /h refuses the first and accepts the second. Only the path with its query is routed:
    // when the query is dropped, /q is not found and the row fails.
    server.Route("/q?x=1", "HTTP/1.0 200 OK\r\n\r\n");
    server.Route("/h", "HTTP/1.0 405 Method Not Allowed\r\n\r\n");
    server.Route("GET /h", "HTTP/1.0 200 OK\r\n\r\n");
    const std::string page = Page({{"/q?x=1#f", "Q"}, {"/h", "H"}});
    {
        // An https link (to a closed port: a failed row) is a row only with --https.
        std::string html = ReadBytes(page);
        html.insert(html.find("</BODY>"), "<A HREF=\"https://127.0.0.1:1/s\">S</A>\r\n");
        WriteBytes(page, html);
    }
    // Request lines are listed in sorted order. The https link never shows among them, because it
    // goes to port 1 and not to this server; it can be seen only as the third row. That failed row
    // is also why the second case still exits with 1.
    const struct {
        const char* name;
        QStringList extra;
        std::vector<std::string> requestLines;
        int rows;
        int exitCode;
    } cases[] = {
        {"all off", {}, {"HEAD /h HTTP/1.0", "HEAD /q HTTP/1.0"}, 2, 1},
        {"query, GET, https",
         {"--keep-query", "--get-when-head-refused", "--https"},
         {"GET /h HTTP/1.0", "HEAD /h HTTP/1.0", "HEAD /q?x=1 HTTP/1.0"},
         3,
         1},
    };
    for (const auto& c : cases) {
        server.ClearRequests();
        const RunResult r = Run(QStringList{"-q", "--classic", "-j", "1", "--format", "jsonl"} << c.extra << Q(page));
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << r.err;
        EXPECT_EQ(static_cast<int>(Lines(r.out).size()), c.rows) << c.name << r.out;
        std::vector<std::string> lines;
        for (const std::string& request : server.Requests()) lines.push_back(request.substr(0, request.find("\r\n")));
        // Sorting leaves the order of the requests out of the comparison, so a case says what was
        // sent and not when.
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, c.requestLines) << c.name;
    }
}

// --keep-alive (today's default): the links of one host go over kept HTTP/1.1 connections;
// --no-keep-alive (and the window's settings) one HTTP/1.0 connection per link.
TEST_F(CheckCli, KeepAliveSharesConnectionsAndCanBeSwitchedOff) {
    // The server has to keep its side open as well; if it closed after each answer, four
    // connections would be counted whatever the program asked for.
    server.SetKeepAlive(true);
    for (const char* path : {"/k0", "/k1", "/k2", "/k3"}) server.Route(path, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n");
    const std::string page = Page({{"/k0", "0"}, {"/k1", "1"}, {"/k2", "2"}, {"/k3", "3"}});
    // When both switches are given the later one wins, and --keep-alive also overrides what
    // --classic sets. The number of connections and the HTTP version go together: one shared
    // connection with 1.1, or four with 1.0.
    const struct {
        QStringList extra;
        std::size_t connections;
        const char* version;
    } cases[] = {
        {{"--keep-alive"}, 1, "HTTP/1.1"},
        {{"--keep-alive", "--no-keep-alive"}, 4, "HTTP/1.0"},
        {{}, 1, "HTTP/1.1"},  // today's default
        {{"--no-keep-alive"}, 4, "HTTP/1.0"},
        {{"--classic"}, 4, "HTTP/1.0"},  // the window's
        {{"--classic", "--keep-alive"}, 1, "HTTP/1.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra.join(' ').toStdString());
        server.ClearRequests();
        // With -j 1 the links are checked one after the other. Several at once could each open a
        // connection of their own, and the expected single connection would no longer follow from
        // keep-alive alone.
        const RunResult r = Run(QStringList{"-q", "-j", "1"} << c.extra << Q(page));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(server.RequestCount(), 4u);
        EXPECT_EQ(server.Connections(), c.connections);
        for (const std::string& request : server.Requests())
            EXPECT_NE(request.find(std::string(c.version) + "\r\n"), std::string::npos) << request;
    }
}

TEST_F(CheckCli, TheProxyPasswordComesFromTheEnvironment) {
    const std::string page = Page({{"/a", "A"}});
    QProcessEnvironment env = Environment();
    env.insert("HREFSCOUT_PROXY_PASSWORD", "s3cret");
    // The scripted server acts as the proxy, so the header meant for the proxy can be read from
    // its request log.
    const RunResult r = Run({"-q", "--proxy", Q(server.HostPort()), "--proxy-user", "user", Q(page)}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(server.Requests().size(), 1u);
    // Basic authentication sends "user:password" in Base64, so the header is worked out here from
    // the two parts given to the program.
    const std::string expected = "Proxy-Authorization: Basic " + QByteArray("user:s3cret").toBase64().toStdString();
    EXPECT_NE(server.Requests()[0].find(expected), std::string::npos) << server.Requests()[0];
    // The password may appear neither in the report nor in a message, also not as part of a longer
    // text.
    EXPECT_EQ(r.out.find("s3cret"), std::string::npos);
    EXPECT_EQ(r.err.find("s3cret"), std::string::npos);
}

// A write that fails (the file size limit here; a full disk fails the same way) leaves the
// earlier result file as it was.
TEST_F(CheckCli, AnUnwritableOutputExitsWithTwoAndKeepsTheOldFile) {
    const std::string page = Page({{"/a", "A"}, {"/b", "B"}, {"/c", "C"}});
    const std::string earlier = "earlier report";
    WriteBytes(Path("out.html"), earlier);
    QProcess p;
    p.setProcessEnvironment(Environment());
    // Runs in the child before the program is executed. The limit and the ignored signal both
    // survive the exec, so the program starts with them, and the test process itself is not
    // affected.
    p.setChildProcessModifier([] {
        // By default this signal ends a process that writes beyond the limit. Ignored, the write
        // fails with EFBIG instead, and that is the error the program has to report.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small {};
        // A report with three links is longer than 64 bytes, so writing it has to fail part of the
        // way through.
        small.rlim_cur = small.rlim_max = 64;
        ::setrlimit(RLIMIT_FSIZE, &small);
    });
    p.start(QStringLiteral(HREFSCOUT_CHECK_EXE), {"-q", "-o", Q(Path("out.html")), Q(page)});
    ASSERT_TRUE(p.waitForStarted(10000));
    const RunResult r = Finish(p);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "hrefscout-check: " + Path("out.html") + ": " + std::strerror(EFBIG) + "\n");
    EXPECT_EQ(ReadBytes(Path("out.html")), earlier);
    // Three requests show that the check itself was done and that the failure came at the writing.
    EXPECT_EQ(server.RequestCount(), 3u);
}

// Ctrl-C (or SIGTERM) stops the run as the Stop button does and writes what was checked.
TEST_F(CheckCli, ASignalMidRunStopsWritesWhatWasCheckedAndExitsWith130) {
    // These paths take the request and give no answer, so the run stays in the middle for as long
    // as the test needs.
    for (int i = 1; i <= 4; ++i) server.RouteNever("/hang" + std::to_string(i));
    const std::string page = Page({{"/a", "A"}, {"/hang1", "1"}, {"/hang2", "2"}, {"/hang3", "3"}, {"/hang4", "4"}});
    for (int sig : {SIGINT, SIGTERM}) {
        server.ClearRequests();
        ::unlink(Path("out.jsonl").c_str());
        // With -j 1 the state at two requests is known: /a is done, /hang1 is waiting and the
        // other three have not started. The five expected results follow from that. The old output
        // is removed first, so the lines read below come from this signal's run.
        auto p = Start({"-q", "-j", "1", "--format", "jsonl", "-o", Q(Path("out.jsonl")), Q(page)}, Environment());
        // One at a time: /hang1 goes out only after /a completed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.RequestCount() == 2; }, 20000)) << sig;
        ASSERT_EQ(::kill(static_cast<pid_t>(p->processId()), sig), 0);
        const RunResult r = Finish(*p);
        EXPECT_EQ(r.exitCode, 130) << sig << r.err;
        const std::vector<std::string> lines = Lines(ReadBytes(Path("out.jsonl")));
        ASSERT_EQ(lines.size(), 5u) << sig;
        // The whole list is written and not just the finished part: the request cut off by the
        // signal counts as broken, and links that were not started are unchecked.
        const char* results[] = {"ok", "broken", "unchecked", "unchecked", "unchecked"};
        for (size_t i = 0; i < 5; ++i) {
            const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(lines[i])).object();
            EXPECT_EQ(o["result"].toString().toStdString(), results[i]) << sig << " " << lines[i];
        }
        EXPECT_NE(lines[1].find("Connection aborted on request"), std::string::npos) << lines[1];
        // Still two requests: after the signal no further link may be started.
        EXPECT_EQ(server.RequestCount(), 2u);
    }
}

// A target that is not a regular file is written into as it is, as any Unix tool does: a
// device, a FIFO, /dev/stdout on a pipe; "-" is standard output. Nothing is put in its place.
TEST_F(CheckCli, OutputIntoADeviceAFifoOrStandardOutputWritesIntoIt) {
    const std::string page = Page({{"/a", "A"}, {"/b", "B"}});
    const std::string fifo = Path("out.pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string csv = "A," + server.Url("/a") + ",1994/11/06 17:49,10,OK\r\nB," + server.Url("/b") +
                            ",0,0,OK\r\n";
    const struct {
        const char* name;
        QStringList args;
        std::string out;  // standard output
        bool intoFifo;
    } cases[] = {
        {"-o -", {"--format", "csv", "-o", "-"}, csv, false},
        {"-o - with no format", {"-o", "-"}, "2 OK, 0 warning, 0 broken, 0 changed\n", false},
        {"/dev/stdout on a pipe", {"--format", "csv", "-o", "/dev/stdout"}, csv, false},
        {"/dev/null", {"--format", "csv", "-o", "/dev/null"}, "", false},
        {"a FIFO", {"--format", "csv", "-o", Q(fifo)}, "", true},
    };
    for (const auto& c : cases) {
        // The reading end is open before the program writes, so its open does not wait.
        const int reader = c.intoFifo ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        const RunResult r = Run(QStringList{"-q"} << c.args << Q(page));
        EXPECT_EQ(r.exitCode, 0) << c.name << r.err;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        if (reader >= 0) {
            std::string got;
            char buffer[4096];
            for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
            ::close(reader);
            EXPECT_EQ(got, csv) << c.name;
        }
        struct stat st {};
        ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << c.name;
        ASSERT_EQ(::stat("/dev/null", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << c.name;
    }
    EXPECT_FALSE(QFileInfo::exists(Q(Path("-"))));
}

// A signal while the source is still being read ends the program without writing: the rows
// read so far are not the list, and the earlier result file stays whole. Here the signal is
// already pending (blocked by the parent) when the program starts.
TEST_F(CheckCli, ASignalWhileReadingWritesNothing) {
    const std::string page = Page({{"/a", "A"}, {"/b", "B"}, {"/c", "C"}});
    const std::string earlier = "the earlier run's complete report";
    WriteBytes(Path("base.html"), earlier);
    QProcess p;
    p.setProcessEnvironment(Environment());
    // The signal mask and pending signals survive the exec. SIGTERM is blocked first, so raise()
    // leaves it pending instead of ending the child, and the program finds it waiting from its
    // first moment. That takes the timing out of the test.
    p.setChildProcessModifier([] {
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &term, nullptr);
        ::raise(SIGTERM);
    });
    p.start(QStringLiteral(HREFSCOUT_CHECK_EXE), {"-q", "-o", Q(Path("base.html")), Q(page)});
    ASSERT_TRUE(p.waitForStarted(10000));
    const RunResult r = Finish(p);
    // The same status as a signal in the middle of a run, but here with a message, the old report
    // untouched and no request sent.
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_EQ(r.err, "hrefscout-check: " + page + ": interrupted while reading; nothing written\n");
    EXPECT_EQ(ReadBytes(Path("base.html")), earlier);
    EXPECT_EQ(server.RequestCount(), 0u);
}

// A settings file must be a file: a folder, a FIFO (whose open would wait for a writer) or a
// device is a usage error like a missing one, and nothing is checked.
TEST_F(CheckCli, ASettingsFileThatIsNoRegularFileIsAUsageError) {
    const std::string page = Page({{"/a", "A"}});
    const std::string fifo = Path("settings.pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TFifoGuard guard(fifo);
    // A folder is reported with the system's own text, while a FIFO and a device share a fixed
    // one. The message is compared as a whole, so a second line would fail too.
    const struct {
        std::string settings, text;
    } cases[] = {
        {dir.path().toStdString(), std::strerror(EISDIR)},
        {fifo, "Not a regular file"},
        {"/dev/null", "Not a regular file"},
    };
    for (const auto& c : cases) {
        server.ClearRequests();
        const RunResult r = Run({"-q", "--settings", Q(c.settings), Q(page)});
        EXPECT_EQ(r.exitCode, 2) << c.settings;
        EXPECT_EQ(r.err, "hrefscout-check: " + c.settings + ": " + c.text + "\n");
        EXPECT_EQ(server.RequestCount(), 0u) << c.settings;
    }
    EXPECT_FALSE(guard.Fired());
}

// The request lines of the run, sorted, and whether every request carried a header line.
std::vector<std::string> RequestLines(const ScriptedHttpServer& server) {
    // A request line ends at the first CRLF. Repeated requests stay in the list, so three attempts
    // show as three equal lines.
    std::vector<std::string> lines;
    for (const std::string& request : server.Requests()) lines.push_back(request.substr(0, request.find("\r\n")));
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Today's defaults and each option, by what goes on the wire, the rows and the exit status.
TEST_F(CheckCli, OptionLinesAgainstTheWireAndTheExitStatus) {
    // /h accepts only GET, /q exists only with its query, and /hang gives no answer. /busy comes
    // from SetUp and answers 503 however often it is asked, so the number of its lines is the
    // number of attempts.
    server.Route("/q?x=1", "HTTP/1.0 200 OK\r\n\r\n");
    server.Route("/h", "HTTP/1.0 405 Method Not Allowed\r\n\r\n");
    server.Route("GET /h", "HTTP/1.0 200 OK\r\n\r\n");
    server.RouteNever("/hang");
    const std::string page = Page({{"/q?x=1#f", "Q"}, {"/h", "H"}, {"/busy", "Busy"}});
    const std::string hang = Page({{"/hang", "Hang"}}, "hang.html");
    // headers has a default, so cases that do not look at headers can leave it out. In the first
    // case /busy stands three times, one request and two retries. With --include "/[hq]" and
    // --exclude "/h", both /q and /h are let in and /h is taken out again.
    const struct {
        const char* name;
        QStringList args;
        std::vector<std::string> requestLines;
        std::vector<std::string> results;
        int exitCode;
        std::vector<std::string> headers = {};  // in every request
    } cases[] = {
        {"today's defaults: query, GET after a refused HEAD, 5xx asked twice more and broken",
         {},
         {"GET /h HTTP/1.1", "HEAD /busy HTTP/1.1", "HEAD /busy HTTP/1.1", "HEAD /busy HTTP/1.1", "HEAD /h HTTP/1.1",
          "HEAD /q?x=1 HTTP/1.1"},
         {"ok", "ok", "broken"},
         1},
        {"--classic",
         {"--classic"},
         {"HEAD /busy HTTP/1.0", "HEAD /h HTTP/1.0", "HEAD /q HTTP/1.0"},
         {"broken", "broken", "warning"},  // the query dropped: /q is not there
         1},
        {"--max-retries 0", {"--max-retries", "0", "--exclude", "/h$"}, {"HEAD /busy HTTP/1.1", "HEAD /q?x=1 HTTP/1.1"},
         {"ok", "broken"}, 1},
        {"--max-retries 1 under --classic",
         {"--classic", "--max-retries", "1", "--include", "busy"},
         {"HEAD /busy HTTP/1.0", "HEAD /busy HTTP/1.0"},
         {"warning"},
         1},
        {"--exclude twice", {"--exclude", "busy", "--exclude", "^http://[^/]*/h"}, {"HEAD /q?x=1 HTTP/1.1"}, {"ok"}, 0},
        {"--include, --exclude wins", {"--include", "/[hq]", "--exclude", "/h"}, {"HEAD /q?x=1 HTTP/1.1"}, {"ok"}, 0},
        {"--accept takes a 503", {"--accept", "200..299,503", "--max-retries", "0", "--include", "busy"},
         {"HEAD /busy HTTP/1.1"}, {"ok"}, 0},
        {"--accept without 200", {"--accept", "503", "--include", "q"}, {"HEAD /q?x=1 HTTP/1.1"}, {"broken"}, 1},
        {"--user-agent and --header",
         {"--user-agent", "ci-bot/2", "--header", "Authorization: Bearer t0k", "--header", "X-Run: 7", "--include",
          "q"},
         {"HEAD /q?x=1 HTTP/1.1"},
         {"ok"},
         0,
         {"\r\nUser-Agent: ci-bot/2\r\n", "\r\nAuthorization: Bearer t0k\r\n", "\r\nX-Run: 7\r\n"}},
        {"no options: the program's agent", {"--include", "q"}, {"HEAD /q?x=1 HTTP/1.1"}, {"ok"}, 0,
         {"\r\nUser-Agent: Hrefscout/1.35\r\n"}},
    };
    for (const auto& c : cases) {
        server.ClearRequests();
        // The case's own options come after the common ones. JSON Lines give one result per row in
        // page order, while the request lines are compared sorted.
        const RunResult r = Run(QStringList{"-q", "-j", "1", "--format", "jsonl"} << c.args << Q(page));
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.err;
        EXPECT_EQ(RequestLines(server), c.requestLines) << c.name;
        std::vector<std::string> results;
        for (const std::string& line : Lines(r.out))
            results.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line))["result"].toString().toStdString());
        // The rule for a 503 is apart from the number of attempts: --classic with one retry asks
        // twice and still reports a warning, and without --classic no retry at all still gives
        // broken.
        EXPECT_EQ(results, c.results) << c.name << "\n" << r.out;
        for (const std::string& request : server.Requests())
            for (const std::string& header : c.headers)
                EXPECT_NE(request.find(header), std::string::npos) << c.name << "\n" << request;
    }

    // --timeout bounds each request: a server that never answers is a timeout, not a hang.
    const RunResult timedOut = Run({"-q", "--timeout", "1", "--max-retries", "0", "--format", "jsonl", Q(hang)});
    EXPECT_EQ(timedOut.exitCode, 1) << timedOut.err;
    // The page has a single link, so the whole output is one JSON object and needs no splitting.
    // As no answer came, there is an error name and no status code.
    const QJsonObject row = QJsonDocument::fromJson(QByteArray::fromStdString(timedOut.out)).object();
    EXPECT_EQ(row["error"].toString(), QStringLiteral("timeout")) << timedOut.out;
    EXPECT_TRUE(row["status_code"].isNull()) << timedOut.out;
}

// A bad value is a usage error: exit 2, one line that names the option, no request.
TEST_F(CheckCli, BadOptionValuesAreOneLineUsageErrors) {
    const std::string page = Page({{"/a", "A"}});
    // The values sit at the edges of what is allowed: 11 where 10 is the most, 99 below the first
    // status code, a range that runs backwards, a list that ends in a comma. The source is a good
    // page, so the option alone can be the cause of status 2.
    const struct {
        QStringList args;
        std::string text;
    } cases[] = {
        {{"--timeout", "0"}, "--timeout takes seconds"},
        {{"--timeout", "soon"}, "--timeout takes seconds"},
        {{"--accept", "99"}, "--accept takes status codes"},
        {{"--accept", "300..200"}, "--accept takes status codes"},
        {{"--accept", "200,"}, "--accept takes status codes"},
        {{"--header", "NoColon"}, "--header takes 'Name: value'"},
        {{"--header", "Bad Name: v"}, "--header takes 'Name: value'"},
        {{"--user-agent", ""}, "--user-agent takes one line"},
        {{"--max-retries", "11"}, "--max-retries takes a number from 0 to 10"},
        {{"--exclude", "(unclosed"}, "--exclude: '(unclosed' is no regular expression"},
        {{"--include", ""}, "option --include needs a regular expression"},
        {{"--classic=1"}, "option --classic takes no value"},
    };
    for (const auto& c : cases) {
        server.ClearRequests();
        const RunResult r = Run(QStringList{"-q"} << c.args << Q(page));
        EXPECT_EQ(r.exitCode, 2) << c.text;
        EXPECT_EQ(r.err.rfind("hrefscout-check: ", 0), 0u) << r.err;
        // at(0) throws when nothing was printed, which fails the test cleanly, where [0] would
        // read past the end.
        EXPECT_NE(Lines(r.err).at(0).find(c.text), std::string::npos) << r.err;
        EXPECT_EQ(server.RequestCount(), 0u) << c.text;
    }
}

// A run with nothing to check says why and exits with 2, instead of "0 OK" and success.
TEST_F(CheckCli, NothingToCheckIsExitTwoWithTheReason) {
    WriteBytes(Path("https.html"), "<A HREF=\"https://127.0.0.1:1/a\">A</A><A HREF=\"https://127.0.0.1:1/b\">B</A>\r\n");
    WriteBytes(Path("none.html"), "<P>no links</P>\r\n");
    WriteBytes(Path("relative.html"), "<A HREF=\"a.html\">A</A><A HREF=\"/b\">B</A><A HREF=\"../c\">C</A>"
                                      "<A HREF=\"#top\">Top</A>\r\n");
    WriteBytes(Path("rooted.html"), "<A HREF=\"/b\">B</A><A HREF=\"/c/\">C</A>\r\n");
    WriteBytes(Path("mixed.html"), "<A HREF=\"a.html\">A</A><A HREF=\"https://127.0.0.1:1/s\">S</A>"
                                   "<A HREF=\"mailto:x@example.com\">M</A><A HREF=\"ftp://127.0.0.1:1/f\">F</A>"
                                   "<A HREF=\"mailto:y@example.com\">M</A>\r\n");
    const std::string page = Page({{"/a", "A"}, {"/b", "B"}});
    const struct {
        QStringList args;
        std::string line;
    } cases[] = {
        {{"--classic", Q(Path("https.html"))}, "hrefscout-check: nothing to check: 2 https links skipped: use --https\n"},
        {{Q(Path("none.html"))}, "hrefscout-check: nothing to check: no http:// or https:// link found\n"},
        {{"--classic", Q(Path("none.html"))},
         "hrefscout-check: nothing to check: no http:// link found (https links are checked only with --https)\n"},
        {{"--exclude", ".", Q(page)}, "hrefscout-check: nothing to check: 2 links skipped by --exclude/--include\n"},
        // A local page's relative links are its site's files; its root-relative ones need the root.
        {{Q(Path("rooted.html"))}, "hrefscout-check: nothing to check: 2 root-relative links skipped: use --root-dir\n"},
        {{"--classic", Q(Path("relative.html"))},
         "hrefscout-check: nothing to check: 4 relative links skipped: no base URL (use --base-url)\n"},
        {{"--classic", Q(Path("mixed.html")), Q(page), "--exclude", "."},
         "hrefscout-check: nothing to check: 1 relative link skipped: no base URL (use --base-url); 1 https link "
         "skipped: use --https; 3 links of other schemes skipped (ftp 1, mailto 2); 2 links skipped by "
         "--exclude/--include\n"},
    };
    for (const auto& c : cases) {
        server.ClearRequests();
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.line;
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(server.RequestCount(), 0u);
    }
}

// --base-url: the relative links of a local page are read against it, a <base href> of the
// page wins over it, and what still cannot be checked is counted on the summary line.
TEST_F(CheckCli, RelativeLinksOfALocalPageAreReadAgainstTheBaseURL) {
    server.SetDefault("HTTP/1.0 200 OK\r\n\r\n");
    WriteBytes(Path("relative.html"), "<A HREF=\"a.html\">A</A><A HREF=\"/b\">B</A><A HREF=\"../c?x=1\">C</A>"
                                      "<A HREF=\"mailto:x@example.com\">M</A>\r\n");
    WriteBytes(Path("based.html"), "<HEAD><BASE HREF=\"" + server.Url("/other/") + "\"></HEAD>"
                                   "<A HREF=\"a.html\">A</A><A HREF=\"/b\">B</A>\r\n");
    const struct {
        std::string source;
        std::vector<std::string> requestLines;
    } cases[] = {
        {Path("relative.html"), {"HEAD /b HTTP/1.1", "HEAD /dir/c?x=1 HTTP/1.1", "HEAD /dir/sub/a.html HTTP/1.1"}},
        {Path("based.html"), {"HEAD /b HTTP/1.1", "HEAD /other/a.html HTTP/1.1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        server.ClearRequests();
        const RunResult r = Run({"-j", "1", "--base-url", Q(server.Url("/dir/sub/")), "-o", Q(Path("out.jsonl")),
                                 "--format", "jsonl", Q(c.source)});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(RequestLines(server), c.requestLines);
    }
    // What was left out goes on the one summary line.
    const RunResult r = Run({"-j", "1", "--base-url", Q(server.Url("/dir/sub/")), "-o", Q(Path("out.jsonl")),
                             "--format", "jsonl", Q(Path("relative.html"))});
    EXPECT_EQ(r.err, "3 OK, 0 warning, 0 broken, 0 changed; 1 link of other schemes skipped (mailto 1)\n");
    // Without a base a page's relative links are files beside it (here missing), its <base href>
    // still wins, and what cannot be checked is counted.
    server.ClearRequests();
    const RunResult noBase = Run({"-o", Q(Path("out.jsonl")), "--format", "jsonl", Q(Path("based.html")),
                                  Q(Path("relative.html"))});
    EXPECT_EQ(noBase.exitCode, 1) << noBase.err;
    EXPECT_EQ(noBase.err, "2 OK, 0 warning, 2 broken, 0 changed; 1 root-relative link skipped: use --root-dir; "
                          "1 link of other schemes skipped (mailto 1)\n");
    EXPECT_EQ(RequestLines(server), (std::vector<std::string>{"HEAD /b HTTP/1.1", "HEAD /other/a.html HTTP/1.1"}));

    const struct {
        QStringList args;
        std::string text;
    } refused[] = {
        {{"--base-url", "dir/"}, "--base-url takes an http:// or https:// URL, not 'dir/'"},
        {{"--base-url", "file:///tmp/"}, "--base-url takes an http:// or https:// URL"},
        {{"--base-url", "http:///x"}, "--base-url takes an http:// or https:// URL"},
        {{"--classic", "--base-url", "http://127.0.0.1/"}, "--base-url needs pages read as a browser reads them"},
    };
    for (const auto& c : refused) {
        server.ClearRequests();
        const RunResult bad = Run(QStringList{"-q"} << c.args << Q(Path("relative.html")));
        EXPECT_EQ(bad.exitCode, 2) << c.text;
        EXPECT_NE(Lines(bad.err).at(0).find(c.text), std::string::npos) << bad.err;
        EXPECT_EQ(server.RequestCount(), 0u);
    }
}

// A page answered by the server with the given Content-Type header.
std::string PageAnswer(const std::string& body, const std::string& contentType = "text/html") {
    // Content-Length is taken from the body's bytes. A page shorter than its stated length is
    // refused, so a length written by hand would break tests whenever a body changes.
    return "HTTP/1.0 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// An http:// SOURCE is fetched with GET (through the run's client: its headers go with it) and
// its links are read against the page's URL after redirects, unless a <BASE HREF> names another.
TEST_F(CheckCli, AURLSourceIsFetchedAndItsLinksReadAgainstItsURL) {
    server.SetDefault("HTTP/1.0 200 OK\r\n\r\n");
    // Routed for GET, the method used to fetch the page. The links are checked with HEAD and get
    // the default answer, so the exit status stays 0 and the addresses are what is tested.
    server.Route("GET /site/index.html", PageAnswer("<A HREF=\"a.html\">A</A><A HREF=\"/b\">B</A><A HREF=\"" +
                                                    server.Url("/c") + "\">C</A><A HREF=\"../d#x\">D</A>"
                                                    "<A HREF=\"mailto:x@example.com\">M</A>"));
    // The Location is relative to the server, and the page behind it has a relative link. That
    // link must be read against /site/new/, the folder of the final address, and not against
    // /moved.
    server.Route("GET /moved", "HTTP/1.0 301 Moved Permanently\r\nLocation: /site/new/index.html\r\n\r\n");
    server.Route("GET /site/new/index.html", PageAnswer("<A HREF=\"x.html\">X</A>"));
    server.Route("GET /based.html", PageAnswer("<HTML><HEAD><BASE HREF=\"" + server.Url("/other/") +
                                               "\"></HEAD><BODY><A HREF=\"y.html\">Y</A></BODY></HTML>"));
    // In the first case the page's folder is /site/, so "a.html" becomes /site/a.html and "../d#x"
    // becomes /d#x. A row keeps the fragment of its link, and its source is the address exactly as
    // typed, query and fragment included.
    const struct {
        std::string source;
        std::vector<std::string> urls;
    } cases[] = {
        {server.Url("/site/index.html?v=1#top"),
         {server.Url("/site/a.html"), server.Url("/b"), server.Url("/c"), server.Url("/d#x")}},
        {server.Url("/moved"), {server.Url("/site/new/x.html")}},
        {server.Url("/based.html"), {server.Url("/other/y.html")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        server.ClearRequests();
        const RunResult r = Run({"-q", "--header", "X-Run: 7", "--format", "jsonl", Q(c.source)});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> urls;
        for (const std::string& line : Lines(r.out)) {
            const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
            urls.push_back(o["url"].toString().toStdString());
            EXPECT_EQ(o["source"].toString().toStdString(), c.source);
        }
        EXPECT_EQ(urls, c.urls) << r.out;
        // The page has to be fetched before any of its links is known, so its GET is the first
        // request in the log. The fragment is for the reader's side and must not be sent.
        const std::vector<std::string>& requests = server.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.front().rfind("GET ", 0), 0u) << requests.front();
        EXPECT_EQ(requests.front().find('#'), std::string::npos) << requests.front();
        for (const std::string& request : requests) EXPECT_NE(request.find("\r\nX-Run: 7\r\n"), std::string::npos) << request;
    }
    // The summary counts what the page's links left out.
    const RunResult r = Run({"-o", Q(Path("out.jsonl")), "--format", "jsonl", Q(server.Url("/site/index.html"))});
    // The start and the end of the line are checked and the number of changed rows between them is
    // left open.
    EXPECT_EQ(r.err.rfind("4 OK, 0 warning, 0 broken, ", 0), 0u) << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find(" changed; 1 link of other schemes skipped (mailto 1)\n"), std::string::npos) << r.err;
}

// A page that cannot be had is exit 2 with one line naming the URL and the reason; nothing
// after it is checked.
TEST_F(CheckCli, AURLSourceThatCannotBeFetchedIsExitTwoWithTheReason) {
    // /short states 100 bytes and sends 18, which do hold one complete link. A page that was cut
    // off must be refused all the same, since links after the cut would be missing without notice.
    server.Route("GET /nopage", "HTTP/1.0 404 Not Found\r\n\r\n");
    server.Route("GET /loop", "HTTP/1.0 302 Found\r\nLocation: /loop\r\n\r\n");
    server.RouteEndless("GET /big", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n");
    server.RouteClose("GET /cut");
    server.Route("GET /short", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n<A HREF=\"/a\">A</A>");
    const std::string page = Page({{"/a", "A"}});
    // Port 1 on this machine has no listener, so the connection is refused; 111 is the number
    // Linux gives that error.
    const struct {
        std::string url;
        std::string reason;
    } cases[] = {
        {server.Url("/nopage"), "404 Not Found"},
        {server.Url("/loop"), "too many redirects (more than 10)"},
        {server.Url("/big"), "the page is larger than 64 MiB"},
        {server.Url("/cut"), "the server closed the connection without an answer"},
        {server.Url("/short"), "the connection closed before the page ended"},
        {"http://127.0.0.1:1/", "Connection refused (Error #111)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        server.ClearRequests();
        // The second source is good. It shows that one page that cannot be had stops the whole
        // run: nothing is written and its link gets no HEAD request.
        const RunResult r = Run({"-q", "--format", "jsonl", Q(c.url), Q(page)});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, "hrefscout-check: " + c.url + ": " + c.reason + "\n");
        EXPECT_EQ(r.out, "");
        for (const std::string& request : server.Requests()) EXPECT_EQ(request.rfind("HEAD ", 0), std::string::npos);
    }
}

// The charset of the page's Content-Type header wins over a wrong <meta>: Shift_JIS and EUC-JP
// titles come out right in both readings.
TEST_F(CheckCli, AURLSourcesCharsetComesFromItsContentTypeHeader) {
    server.SetDefault("HTTP/1.0 200 OK\r\n\r\n");
    // The three strings are the same word in three encodings, so both pages must lead to this one
    // UTF-8 title.
    const std::string nihongo = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";  // UTF-8
    const std::string sjis = "\x93\xfa\x96\x7b\x8c\xea";
    const std::string eucjp = "\xc6\xfc\xcb\xdc\xb8\xec";
    // The META element names the other page's charset. Were it followed, the title would come out
    // garbled, so a right title proves that the header was used.
    server.Route("GET /sjis.html", PageAnswer("<META CHARSET=\"euc-jp\"><A HREF=\"" + server.Url("/s") + "\">" + sjis + "</A>",
                                              "text/html; charset=Shift_JIS"));
    // Written without a space and with the value in quotes, a second valid form of the parameter
    // that has to be understood too.
    server.Route("GET /euc.html", PageAnswer("<META CHARSET=\"shift_jis\"><A HREF=\"" + server.Url("/e") + "\">" + eucjp + "</A>",
                                             "text/html;charset=\"EUC-JP\""));
    for (const char* path : {"/sjis.html", "/euc.html"}) {
        // The default and --classic read pages in different ways, so the rule is checked for both.
        for (const QStringList& mode : {QStringList{}, QStringList{"--classic"}}) {
            SCOPED_TRACE(std::string(path) + " " + mode.join(' ').toStdString());
            const RunResult r = Run(QStringList{"-q", "--format", "jsonl"} << mode << Q(server.Url(path)));
            EXPECT_EQ(r.exitCode, 0) << r.err;
            const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
            EXPECT_EQ(o["title"].toString().toStdString(), nihongo) << r.out;
        }
    }
}

// Several sources in one run, globs the shell left alone, and standard input: the rows in
// order, each with its source.
TEST_F(CheckCli, SeveralSourcesGlobsAndStandardInput) {
    Page({{"/a", "A"}}, "site/1.html");
    Page({{"/b", "B"}, {"/gone", "Gone"}}, "site/2.html");
    const std::string third = Page({{"/c", "C"}}, "third.html");
    const std::string stdinPage = "<A HREF=\"" + server.Url("/b") + "\">From stdin</A>\r\n";
    // Started by hand instead of with Run, because the page for "-" must be written while the
    // program runs. QProcess uses no shell, so the program receives the pattern with its star and
    // has to expand it itself.
    auto p = Start({"-q", "--format", "jsonl", Q(Path("site/*.html")), "-", Q(third)}, Environment());
    p->write(QByteArray::fromStdString(stdinPage));
    // Ends the child's standard input. Without it the program would go on waiting for the rest of
    // the page.
    p->closeWriteChannel();
    const RunResult r = Finish(*p);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // Sources follow the command line, the files of a pattern their names, and links their page.
    // /b stands twice: the same address from two sources gives two rows, each with its own source.
    const std::pair<std::string, std::string> expected[] = {
        {"/a", Path("site/1.html")}, {"/b", Path("site/2.html")}, {"/gone", Path("site/2.html")},
        {"/b", "standard input"},   {"/c", third},
    };
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), std::size(expected)) << r.out;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(lines[i])).object();
        EXPECT_EQ(o["url"].toString().toStdString(), server.Url(expected[i].first)) << lines[i];
        EXPECT_EQ(o["source"].toString().toStdString(), expected[i].second) << lines[i];
    }
    const RunResult none = Run({"-q", Q(Path("nothing/*.html"))});
    // A pattern without a match is an error and no empty list, so a mistyped path cannot pass as a
    // successful check.
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.err, "hrefscout-check: " + Path("nothing/*.html") + ": no file matches\n");
}

// Each machine format read by a real parser: Python's json, xml.etree for JUnit's required
// elements, the workflow-command line format, a Markdown table.
TEST_F(CheckCli, EachCiFormatReadsWithARealParser) {
    server.RouteClose("/cut");
    const std::string page = Page({{"/a", "A & <b>"}, {"/gone", "Gone"}, {"/cut", "Cut"}, {"/b", "B|bar"}});
    const std::string checker = Path("check.py");
    WriteBytes(checker, R"PY(
import json, re, sys, xml.etree.ElementTree as ET
fmt, path, page = sys.argv[1], sys.argv[2], sys.argv[3]
text = open(path, encoding='utf-8').read()
if fmt == 'json':
    d = json.loads(text)
    rows = d['rows']
    assert [r['result'] for r in rows] == ['ok', 'broken', 'broken', 'ok'], rows
    assert rows[1]['status_code'] == 404 and rows[1]['error'] is None, rows[1]
    assert rows[2]['status_code'] is None and rows[2]['error'] == 'cut_short', rows[2]
    assert all(r['source'] == page for r in rows)
    assert d['summary'] == {'total': 4, 'ok': 2, 'warning': 0, 'broken': 2, 'unchecked': 0, 'changed': 0}, d['summary']
elif fmt == 'junit':
    root = ET.fromstring(text)
    assert root.tag == 'testsuites'
    suites = root.findall('testsuite')
    assert len(suites) == 1
    s = suites[0]
    for attr in ('name', 'tests', 'failures', 'errors'):
        assert attr in s.attrib, attr
    assert s.get('tests') == '4' and s.get('failures') == '2', s.attrib
    cases = s.findall('testcase')
    assert len(cases) == 4
    for c in cases:
        assert 'name' in c.attrib and 'classname' in c.attrib
    failed = [c for c in cases if c.find('failure') is not None]
    assert [c.get('name').rsplit('/', 1)[1] for c in failed] == ['gone', 'cut'], failed
    assert failed[0].find('failure').get('message') == '404 Not Found'
    assert 'A & <b>' not in text or '&amp;' in text
elif fmt == 'github':
    lines = text.splitlines()
    pat = re.compile(r'^::(error|warning|notice)( [a-z]+=[^,:]*(,[a-z]+=[^,:]*)*)?::.*$')
    for l in lines:
        assert pat.match(l), l
    errors = [l for l in lines if l.startswith('::error ')]
    assert len(errors) == 2, lines
    assert errors[0].startswith('::error file=' + page.replace(':', '%3A').replace(',', '%2C') + ',line=3,'), errors[0]
    assert errors[1].split(',')[1] == 'line=4', errors[1]
    assert lines[-1].startswith('::notice ') and '2 OK, 0 warning, 2 broken' in lines[-1], lines[-1]
elif fmt == 'markdown':
    rows = [l for l in text.splitlines() if l.startswith('|')]
    assert rows[0].startswith('| Result |') and re.match(r'^\|(-+\|)+$', rows[1]), rows
    body = rows[2:]
    assert len(body) == 2, body
    for r in body:
        cells = re.split(r'(?<!\\)\|', r)[1:-1]
        assert len(cells) == 5, r
    assert '2 OK, 0 warning, 2 broken' in text
print('ok')
)PY");
    for (const char* format : {"json", "junit", "github", "markdown"}) {
        const RunResult r = Run({"-q", "--max-retries", "0", "--format", format, "-o", "-", Q(page)});
        EXPECT_EQ(r.exitCode, 1) << format << r.err;
        WriteBytes(Path(std::string("out.") + format), r.out);
        QProcess python;
        python.start("python3", {Q(checker), format, Q(Path(std::string("out.") + format)), Q(page)});
        ASSERT_TRUE(python.waitForFinished(60000)) << format;
        EXPECT_EQ(python.exitCode(), 0) << format << "\n"
                                        << python.readAllStandardError().toStdString() << "\n"
                                        << r.out;
    }
}

// Unless -q, a summary line goes to standard error, also when the results go to a file.
TEST_F(CheckCli, ASummaryLineGoesToStandardErrorUnlessQuiet) {
    const std::string page = Page({{"/a", "A"}, {"/gone", "Gone"}});
    const RunResult loud = Run({"-o", Q(Path("out.html")), Q(page)});
    EXPECT_EQ(loud.exitCode, 1);
    EXPECT_EQ(loud.err, "1 OK, 0 warning, 1 broken, 0 changed\n");
    const RunResult quiet = Run({"-q", "-o", Q(Path("out.html")), Q(page)});
    EXPECT_EQ(quiet.err, "");
}

// Pages read by content: the ETag and digest go into the report, come back with it, make the
// next request conditional and the mark tell a changed text; every run goes into the history,
// which then says since when a link is broken.
TEST_F(CheckCli, ContentChecksKeepTheirValidatorsAndTheHistory) {
    // The first request for a path gets the first answer and the next one the second: /p1 is then
    // confirmed as unchanged with 304, while /p2 has other words. /p2 sends no ETag, so its change
    // can be found only by comparing the text.
    server.RouteSequence("/p1", {"HTTP/1.0 200 OK\r\nETag: \"v1\"\r\n\r\n<p>first page</p>",
                                 "HTTP/1.0 304 Not Modified\r\n\r\n"});
    server.RouteSequence("/p2", {"HTTP/1.0 200 OK\r\n\r\n<p>old words</p>", "HTTP/1.0 200 OK\r\n\r\n<p>new words</p>"});
    const std::string page = Page({{"/p1", "One"}, {"/p2", "Two"}, {"/gone", "Gone"}});
    const std::string history = Path("history.sqlite");
    const std::string report = Path("report.html");
    // The first run fills both stores: the report with the ETag and digest, the history with its
    // first entry.
    RunResult r = Run({"-q", "--content", "--history", Q(history), "-o", Q(report), Q(page)});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string bytes = ReadBytes(report);
    // An ETag includes its quotes, which have to be escaped inside the attribute. Unescaped, the
    // value would end at once and the next run could not send it back.
    EXPECT_NE(bytes.find("\" ETAG=\"&quot;v1&quot;\" CONTENT_DIGEST=\"sha256:"), std::string::npos) << bytes;

    server.ClearRequests();
    // Reads the report as its source and writes no file, so the report keeps what the first run
    // stored.
    r = Run({"--content", "--history", Q(history), "--format", "jsonl", Q(report)});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // Stays empty when no such request was made, and the check below then fails and shows it. The
    // request is a GET, since a digest needs the page's text.
    std::string p1Request;
    for (const std::string& request : server.Requests())
        if (request.rfind("GET /p1 ", 0) == 0) p1Request = request;
    EXPECT_NE(p1Request.find("\r\nIf-None-Match: \"v1\"\r\n"), std::string::npos) << p1Request;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    const QJsonObject p1 = QJsonDocument::fromJson(QByteArray::fromStdString(lines[0])).object();
    const QJsonObject p2 = QJsonDocument::fromJson(QByteArray::fromStdString(lines[1])).object();
    // The server answered 304, but the row shows 200: the page is there and has not changed. Its
    // ETag and digest are carried over from the report.
    EXPECT_EQ(p1["status_code"].toInt(), 200) << lines[0];
    EXPECT_EQ(p1["etag"].toString().toStdString(), "\"v1\"");
    EXPECT_FALSE(p1["changed"].toBool());
    EXPECT_TRUE(p1["content_digest"].toString().startsWith("sha256:"));
    EXPECT_TRUE(p2["changed"].toBool()) << lines[1];
    // Content is the only reason given, as neither a size nor a date is known for this page.
    EXPECT_EQ(p2["changed_by"].toArray().size(), 1);
    EXPECT_EQ(p2["changed_by"].toArray()[0].toString().toStdString(), "content");
    EXPECT_TRUE(p2["etag"].isNull());

    // These two runs leave --content out. The history is used for --since-broken, and its date
    // shows in the human report as well as in JSON Lines.
    r = Run({"--since-broken", "--history", Q(history), Q(report)});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find(server.Url("/gone") + "  Gone  broken since "), std::string::npos) << r.out;
    r = Run({"--since-broken", "--history", Q(history), "--format", "jsonl", Q(report)});
    const std::vector<std::string> since = Lines(r.out);
    ASSERT_EQ(since.size(), 3u);
    // A row that is not broken still has the field, with null in it.
    EXPECT_TRUE(QJsonDocument::fromJson(QByteArray::fromStdString(since[0])).object()["broken_since"].isNull());
    EXPECT_TRUE(QJsonDocument::fromJson(QByteArray::fromStdString(since[2])).object()["broken_since"].isString())
        << since[2];
    EXPECT_EQ(since[0].find("\"etag\""), std::string::npos) << "without --content no content fields";

    TCheckHistory kept(history);
    const std::vector<THistoryCheck> checks = kept.Checks(server.Url("/p2"));
    // Four runs used this history, and each added a check. The text changed in the second run,
    // which stands at index 2, so the list goes from the newest to the oldest.
    ASSERT_EQ(checks.size(), 4u);
    EXPECT_EQ(checks[2].ChangedBy, "content");
    // The stored texts are without markup. The last two runs did not read by content and must not
    // have replaced them.
    EXPECT_EQ(kept.Texts(server.Url("/p2")).Previous, "old words");
    EXPECT_EQ(kept.Texts(server.Url("/p2")).Last, "new words");
    EXPECT_EQ(kept.Checks(server.Url("/gone"))[0].Result, "broken");
}

// The history keeps the result each run reported: under today's rules a 5xx answer is broken,
// so --since-broken tells since when; under --classic it stays the window's warning.
TEST_F(CheckCli, TheHistoryKeepsTheResultTheRunReported) {
    const std::string page = Page({{"/busy", "Busy"}, {"/a", "A"}});
    const std::string history = Path("history.sqlite");
    // The history file does not exist yet, so the date in broken_since can come only from this
    // very run. It must be in the history before the rows are written.
    RunResult r = Run({"-q", "--max-retries", "0", "--since-broken", "--history", Q(history), "--format", "jsonl", Q(page)});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    const QJsonObject busy = QJsonDocument::fromJson(QByteArray::fromStdString(lines[0])).object();
    EXPECT_EQ(busy["result"].toString().toStdString(), "broken");
    EXPECT_TRUE(busy["broken_since"].isString()) << lines[0];
    {
        // The block closes this connection to the history before the program opens the same file
        // for the next run.
        TCheckHistory kept(history);
        EXPECT_EQ(kept.Checks(server.Url("/busy"))[0].Result, "broken");
        EXPECT_EQ(kept.Checks(server.Url("/a"))[0].Result, "ok");
    }
    r = Run({"-q", "--classic", "--since-broken", "--history", Q(history), Q(page)});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    TCheckHistory kept(history);
    // Index 0 is the newest check, the one made under --classic. The entry of the first run keeps
    // its own result.
    EXPECT_EQ(kept.Checks(server.Url("/busy"))[0].Result, "warning");
}

// Without --content and --since-broken no history is kept; --history none keeps none either way.
// A history another program holds is said in one line, and the check goes on.
TEST_F(CheckCli, TheHistoryIsUsedOnlyWhenAskedAndALockedOneDoesNotStopTheRun) {
    const std::string page = Page({{"/a", "A"}});
    QProcessEnvironment env = Environment();
    // Moves the default place of the history into the test's folder, so the user's own history is
    // neither read nor written.
    env.insert("XDG_DATA_HOME", QString::fromStdString(Path("data")));
    const std::string defaultFile = Path("data") + "/hrefscout/history.sqlite";
    // The order matters: the first two runs must leave no file behind, and the third, the only one
    // of them to ask for content with no other place named, creates it.
    EXPECT_EQ(Run({"-q", Q(page)}, env).exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(defaultFile)));
    EXPECT_EQ(Run({"-q", "--content", "--history", "none", Q(page)}, env).exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(defaultFile)));
    EXPECT_EQ(Run({"-q", "--content", Q(page)}, env).exitCode, 0);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(defaultFile)));

    TCheckHistory holder(defaultFile);
    // An open run keeps the history locked, as a second program in the middle of writing would. It
    // stays open while the child runs, until the rollback below.
    holder.BeginRun();
    const RunResult r = Run({"-q", "--content", Q(page)}, env);
    EXPECT_EQ(r.exitCode, 0);
    // The user is told even with -q, because the history lacks this run; the check itself is
    // complete and its status stays 0.
    EXPECT_NE(r.err.find("in use by another program"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the run is not kept in the history"), std::string::npos) << r.err;
    holder.RollbackRun();
}

// The person's lines name the failure where no answer came: a refused connection is no 404.
TEST_F(CheckCli, ThePersonsLinesNameTheFailureWhereNoAnswerCame) {
    // A port that was just free: nothing listens there.
    int port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const std::string refused = "http://127.0.0.1:" + std::to_string(port) + "/x";
    WriteBytes(Path("refused.html"), "<A HREF=\"" + refused + "\">R</A>\r\n<A HREF=\"" + server.Url("/gone") + "\">G</A>\r\n");
    const RunResult r = Run({"--max-retries", "0", Q(Path("refused.html"))});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0].rfind("broken  refused ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("  " + refused + "  R"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "broken  404 Not Found  " + server.Url("/gone") + "  G");
}

// A title the page writes with character references is text in the checker's own formats,
// under both readers; the window's formats keep the bytes the window writes.
TEST_F(CheckCli, TitlesAreTextInTheMachineFormatsUnderBothReaders) {
    const std::string page = Page({{"/gone", "Tom &amp; Jerry &lt;3"}});
    for (const char* reader : {"--classic", "--browser-html"}) {
        SCOPED_TRACE(reader);
        const struct {
            const char* format;
            std::string has;  // in the output
        } cases[] = {
            {"", "  Tom & Jerry <3\n"},
            {"jsonl", "\"title\":\"Tom & Jerry <3\""},
            {"json", "\"title\":\"Tom & Jerry <3\""},
            {"junit", " (Tom &amp; Jerry &lt;3)</failure>"},
            {"markdown", "| Tom & Jerry \\<3 |"},
            {"csv", "Tom &amp; Jerry &lt;3," + server.Url("/gone") + ","},
        };
        for (const auto& c : cases) {
            QStringList args{"-q", reader};
            if (*c.format) args << "--format" << c.format << "-o" << "-";
            const RunResult r = Run(args << Q(page));
            EXPECT_EQ(r.exitCode, 1) << c.format << r.err;
            EXPECT_NE(r.out.find(c.has), std::string::npos) << c.format << "\n" << r.out;
            EXPECT_EQ(r.out.find("&amp;amp;"), std::string::npos) << c.format << "\n" << r.out;
        }
    }
}

// Under today's defaults a change counts only in a value known before: a first run of a new
// list marks nothing, also with a --previous file that is not there yet. The window's rule
// (--classic) counts a size or date that becomes known.
TEST_F(CheckCli, AFirstRunCountsAChangeOnlyInAValueKnownBefore) {
    const std::string page = Page({{"/a", "A"}, {"/b", "B"}, {"/c", "C"}});
    const struct {
        const char* name;
        QStringList args;
        const char* summary;
    } cases[] = {
        {"today's defaults", {}, "3 OK, 0 warning, 0 broken, 0 changed\n"},
        {"--previous not there yet", {"--previous", Q(Path("none.html"))}, "3 OK, 0 warning, 0 broken, 0 changed\n"},
        {"--classic", {"--classic"}, "3 OK, 0 warning, 0 broken, 2 changed\n"},
        {"--classic --previous not there yet", {"--classic", "--previous", Q(Path("none.html"))},
         "3 OK, 0 warning, 0 broken, 2 changed\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = Run(QStringList{"-q"} << c.args << Q(page));
        EXPECT_EQ(r.exitCode, 0) << c.name << r.err;
        EXPECT_EQ(r.out, c.summary) << c.name;
    }
}

// The program's own streams named as files are written into through their descriptors: a log
// that standard output (or another descriptor) appends to keeps its earlier lines.
TEST_F(CheckCli, OwnStreamsNamedAsFilesAreWrittenIntoNotReplaced) {
    const std::string page = Page({{"/a", "A"}});
    const std::string csv = "A," + server.Url("/a") + ",1994/11/06 17:49,10,OK\r\n";
    const std::string log = Path("log.txt");
    const struct {
        const char* output;
        int fd;  // the descriptor that appends to the log
    } cases[] = {
        {"/dev/stdout", STDOUT_FILENO}, {"/dev/fd/1", STDOUT_FILENO},   {"/proc/self/fd/1", STDOUT_FILENO},
        {"/dev/stderr", STDERR_FILENO}, {"/proc/self/fd/2", STDERR_FILENO}, {"/dev/fd/5", 5},
        {"/proc/self/fd/5", 5},
    };
    for (const auto& c : cases) {
        WriteBytes(log, "earlier line\n");
        struct stat before {};
        ASSERT_EQ(::stat(log.c_str(), &before), 0);
        QProcess p;
        p.setProcessEnvironment(Environment());
        const int fd = c.fd;
        p.setChildProcessModifier([log, fd] {
            const int opened = ::open(log.c_str(), O_WRONLY | O_APPEND);
            if (opened >= 0 && opened != fd) {
                ::dup2(opened, fd);
                ::close(opened);
            }
        });
        p.start(QStringLiteral(HREFSCOUT_CHECK_EXE), {"-q", "--format", "csv", "-o", c.output, Q(page)});
        ASSERT_TRUE(p.waitForStarted(10000));
        const RunResult r = Finish(p);
        EXPECT_EQ(r.exitCode, 0) << c.output << r.err;
        EXPECT_EQ(ReadBytes(log), "earlier line\n" + csv) << c.output;
        struct stat after {};
        ASSERT_EQ(::stat(log.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.output << ": the log was replaced";
    }
    // A descriptor that is not open is no file to make.
    const RunResult closed = Run({"-q", "--format", "csv", "-o", "/dev/fd/9", Q(page)});
    EXPECT_EQ(closed.exitCode, 2);
    EXPECT_NE(closed.err.find("/dev/fd/9: "), std::string::npos) << closed.err;
}

// A name that is a symbolic link is written through the link, into the file it reaches; that
// file is rewritten, not replaced by another one renamed over where the link pointed.
TEST_F(CheckCli, AnOutputNameThatIsALinkIsWrittenThroughNotRenamedOver) {
    const std::string page = Page({{"/a", "A"}});
    QDir().mkpath(Q(Path("real")));
    WriteBytes(Path("real/out.csv"), "old\n");
    ASSERT_EQ(::link(Path("real/out.csv").c_str(), Path("real/other-name.csv").c_str()), 0);
    ASSERT_EQ(::symlink("real/out.csv", Path("link.csv").c_str()), 0);
    struct stat before {};
    ASSERT_EQ(::stat(Path("real/out.csv").c_str(), &before), 0);
    const RunResult r = Run({"-q", "-o", Q(Path("link.csv")), Q(page)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string csv = "A," + server.Url("/a") + ",1994/11/06 17:49,10,OK\r\n";
    EXPECT_EQ(ReadBytes(Path("real/out.csv")), csv);
    EXPECT_EQ(ReadBytes(Path("real/other-name.csv")), csv) << "the file was replaced, not written";
    struct stat after {};
    ASSERT_EQ(::stat(Path("real/out.csv").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(::lstat(Path("link.csv").c_str(), &after), 0);
    EXPECT_TRUE(S_ISLNK(after.st_mode));
}

// A damaged history is moved aside only when it is the default one; a file named with
// --history is the user's and is refused, left as it is.
TEST_F(CheckCli, OnlyTheDefaultHistoryIsMovedAsideWhenDamaged) {
    const std::string page = Page({{"/a", "A"}});
    QProcessEnvironment env = Environment();
    env.insert("XDG_DATA_HOME", QString::fromStdString(Path("data")));
    const std::string defaultFile = Path("data") + "/hrefscout/history.sqlite";
    const struct {
        const char* name;
        std::string file;  // empty: the default one
        bool textFile;
    } cases[] = {
        {"a named text file", Path("notes.txt"), true},
        {"a named history damaged in the middle", Path("named.sqlite"), false},
        {"the default history damaged in the middle", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = c.file.empty() ? defaultFile : c.file;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        if (c.textFile)
            WriteBytes(file, "my own notes\n");
        else
            MakeDamagedInTheMiddle(file);
        const std::string before = ReadBytes(file);
        QStringList args{"-q", "--content"};
        if (!c.file.empty()) args << "--history" << Q(c.file);
        const RunResult r = Run(args << Q(page), env);
        if (c.file.empty()) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_NE(r.err.find("was damaged, moved aside to " + defaultFile + ".damaged-"), std::string::npos) << r.err;
            EXPECT_EQ(TCheckHistory(defaultFile).Checks(server.Url("/a")).size(), 1u);
            continue;
        }
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(file + ": is not a check history or is damaged; it is left as it is"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadBytes(file), before);
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
            EXPECT_EQ(entry.path().string().find(".damaged-"), std::string::npos) << entry.path();
    }
}

// The run's end removes the links that no run of the last 50 saw and that were not checked in
// the last 90 days; the links of the run stay for --since-broken.
TEST_F(CheckCli, ARunsEndTrimsTheHistory) {
    const std::string page = Page({{"/a", "A"}, {"/gone", "Gone"}});
    const std::string history = Path("history.sqlite");
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    {
        TCheckHistory h(history);
        THistoryCheck check;
        check.Time = 1;
        check.Result = "broken";
        h.Add("http://unlisted.example/", check);
        check.Time = now - 91 * 86400;
        for (int run = 0; run < TCheckHistory::KeepRuns; ++run) h.Add(server.Url("/gone"), check);
    }
    const RunResult r = Run({"-q", "--since-broken", "--history", Q(history), "--format", "jsonl", Q(page)});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find("\"broken_since\":\""), std::string::npos) << r.out;
    TCheckHistory kept(history);
    EXPECT_TRUE(kept.Checks("http://unlisted.example/").empty());
    EXPECT_EQ(kept.Checks(server.Url("/gone")).size(), size_t{TCheckHistory::KeepRuns} + 1);
    EXPECT_EQ(kept.Checks(server.Url("/a")).size(), 1u);
}

}  // namespace

#endif
