// hrefscout-check --notify: the real binary, run as a process against a scripted server on
// 127.0.0.1 and a session bus of the test's own whose notification daemon records what arrives.
// A run that changed pages or broke links sends one notification with the counts and the titles;
// a run with nothing new sends none; a missing bus or daemon is one line on standard error and
// changes neither the exit status nor the output. The watch service's own command runs here as
// the user manager would run it.
#include "PrivateSessionBus.h"
#include "ScriptedHttpServer.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifdef HREFSCOUT_CHECK_EXE

namespace {

struct RunResult {
    int exitCode = -1;
    std::string out, err;
};

QString Q(const std::string& s) { return QString::fromStdString(s); }

class CheckNotify : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(bus.Started()) << "dbus-daemon (package dbus) is needed";
        QDir().mkpath(Q(Path("runtime")));  // a runtime folder without the user's bus socket
        QDir().mkpath(Q(Path("home")));
    }

    std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }

    // A page whose anchors point at the server's paths, with the given titles.
    std::string Page(const std::vector<std::pair<std::string, std::string>>& links, const std::string& path) {
        std::string html = "<HTML><BODY>\r\n";
        for (const auto& [link, title] : links) html += "<A HREF=\"" + server.Url(link) + "\">" + title + "</A><BR>\r\n";
        html += "</BODY></HTML>\r\n";
        WriteBytes(path, html);
        return path;
    }

    // A cron job or a user service: no display; the session bus only when asked for. The desktop
    // speaks Japanese, the notification's own language.
    QProcessEnvironment Environment(bool withBus) const {
        QProcessEnvironment env;
        for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* v = std::getenv(name)) env.insert(QString::fromUtf8(name), QString::fromUtf8(v));
        env.insert("HOME", Q(Path("home")));
        env.insert("XDG_RUNTIME_DIR", Q(Path("runtime")));
        env.insert("TZ", "Asia/Tokyo");
        env.insert("LANG", "C.UTF-8");
        env.insert("LANGUAGE", "ja");
        if (withBus) env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(bus.Address()));
        return env;
    }

    // Runs a program to its end while the test's event loop serves the server and the daemon.
    RunResult Run(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        RunResult r;
        if (!p.waitForStarted(10000)) return r;
        const bool ended = QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 120000);
        EXPECT_TRUE(ended);
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        // A Notify the program made before it ended has been answered by now; nothing more comes.
        QTest::qWait(0);
        r.exitCode = p.exitCode();
        r.out = p.readAllStandardOutput().toStdString();
        r.err = p.readAllStandardError().toStdString();
        return r;
    }
    RunResult Check(const QStringList& args, const QProcessEnvironment& env) {
        return Run(QStringLiteral(HREFSCOUT_CHECK_EXE), args, env);
    }

    QTemporaryDir dir;
    ScriptedHttpServer server;
    PrivateSessionBus bus;
};

TEST_F(CheckNotify, HelpTellsTheOptionsAndTheBus) {
    const RunResult help = Check({"--help"}, Environment(false));
    EXPECT_EQ(help.exitCode, 0);
    for (const char* text : {"--notify", "--previous FILE", "DBUS_SESSION_BUS_ADDRESS", "$XDG_RUNTIME_DIR/bus"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
}

// Three runs of a nightly watch: the first finds a link broken, the second a page whose text
// changed and a link that broke since, the third nothing new.
TEST_F(CheckNotify, PagesThatChangedAndLinksThatBrokeAreNotifiedOnce) {
    server.RouteSequence("/one", {"HTTP/1.0 200 OK\r\n\r\n<p>first words</p>", "HTTP/1.0 200 OK\r\n\r\n<p>other words</p>"});
    server.Route("/two", "HTTP/1.0 200 OK\r\n\r\n<p>the same words</p>");
    server.RouteSequence("/three", {"HTTP/1.0 200 OK\r\n\r\n<p>here</p>", "HTTP/1.0 404 Not Found\r\n\r\n"});
    server.Route("/gone", "HTTP/1.0 404 Not Found\r\n\r\n");
    const std::string list = Page({{"/one", "One"}, {"/two", "Two"}, {"/three", "Three &amp; more"}, {"/gone", "Gone"}},
                                  Path("list.html"));
    const std::string report = Path("report.html");
    const QStringList args = {"-q", "--content", "--notify", "--history", Q(Path("history.sqlite")),
                              "--previous", Q(report), "-o", Q(report), Q(list)};
    ASSERT_TRUE(bus.StartDaemon());
    const auto& calls = bus.Daemon().calls;

    RunResult r = Check(args, Environment(true));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].summary, QString::fromUtf8("list.html: リンク切れ 1件"));
    EXPECT_EQ(calls[0].body, QStringLiteral("Gone"));
    EXPECT_EQ(calls[0].appName, QStringLiteral("Hrefscout"));
    EXPECT_EQ(calls[0].hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("org.example.Hrefscout"));
    EXPECT_TRUE(calls[0].actions.isEmpty()) << "no window to bring up";

    r = Check(args, Environment(true));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].summary, QString::fromUtf8("list.html: 更新 1件, リンク切れ 1件"));
    EXPECT_EQ(calls[1].body, QStringLiteral("One\nThree & more"));

    r = Check(args, Environment(true));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(calls.size(), 2) << calls.back().summary.toStdString();
    EXPECT_EQ(r.err, "");
}

// A change counts only in a value known before: the first size a page reports (every page of a
// list checked for the first time) is no news; a size that differs from the report's is.
TEST_F(CheckNotify, TheFirstSizeOfAPageIsNoNewsAChangedOneIs) {
    server.RouteSequence("/a", {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n", "HTTP/1.0 200 OK\r\nContent-Length: 11\r\n\r\n"});
    const std::string list = Page({{"/a", "A"}, {"/gone", "Gone"}}, Path("list.html"));
    const std::string report = Path("report.html");
    ASSERT_TRUE(bus.StartDaemon());
    const QStringList args = {"-q", "--notify", "--history", "none", "--previous", Q(report), "-o", Q(report), Q(list)};
    RunResult r = Check(args, Environment(true));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    ASSERT_EQ(bus.Daemon().calls.size(), 1);
    EXPECT_EQ(bus.Daemon().calls[0].summary, QString::fromUtf8("list.html: リンク切れ 1件"));
    r = Check(args, Environment(true));
    ASSERT_EQ(bus.Daemon().calls.size(), 2);
    // Without a history every broken link counts again.
    EXPECT_EQ(bus.Daemon().calls[1].summary, QString::fromUtf8("list.html: 更新 1件, リンク切れ 1件"));
    EXPECT_EQ(bus.Daemon().calls[1].body, QStringLiteral("A\nGone"));
}

// A desktop in another language gets the window's English words.
TEST_F(CheckNotify, TheNotificationSpeaksTheDesktopsLanguage) {
    const std::string list = Page({{"/gone", "Gone"}}, Path("list.html"));
    ASSERT_TRUE(bus.StartDaemon());
    QProcessEnvironment env = Environment(true);
    env.insert("LANGUAGE", "en");
    env.insert("LANG", "en_US.UTF-8");
    const RunResult r = Check({"-q", "--notify", "--history", "none", Q(list)}, env);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    ASSERT_EQ(bus.Daemon().calls.size(), 1);
    EXPECT_EQ(bus.Daemon().calls[0].summary, QStringLiteral("list.html: 1 broken"));
}

// Without a session bus, or with no notification service on it, one line tells that nothing was
// sent; the exit status and what was written are those of the same run without --notify. With
// nothing to tell there is nothing to say either.
TEST_F(CheckNotify, WithoutABusOrADaemonOneLineSaysSoAndNothingElseChanges) {
    server.Route("/a", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n");
    server.Route("/plain", "HTTP/1.0 200 OK\r\n\r\n");  // no size, no date: never a change
    const std::string broken = Page({{"/a", "A"}, {"/gone", "Gone"}}, Path("broken.html"));
    const std::string fine = Page({{"/plain", "Plain"}}, Path("fine.html"));
    const RunResult plain = Check({"-q", "--format", "jsonl", Q(broken)}, Environment(false));
    EXPECT_EQ(plain.exitCode, 1);
    ASSERT_FALSE(plain.out.empty());

    const struct {
        const char* name;
        bool withBus;
        std::string source;
        int exitCode;
        std::string err;  // "*": one line about the daemon
    } cases[] = {
        {"no bus", false, broken, 1, "hrefscout-check: --notify: no session bus; nothing sent\n"},
        {"no daemon on the bus", true, broken, 1, "*"},
        {"no bus, nothing to tell", false, fine, 0, ""},
    };
    for (const auto& c : cases) {
        const RunResult r =
            Check({"-q", "--notify", "--history", "none", "--format", "jsonl", Q(c.source)}, Environment(c.withBus));
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
        if (c.source == broken) {
            EXPECT_EQ(r.out, plain.out) << c.name;
        }
        if (c.err == "*") {
            EXPECT_EQ(r.err.rfind("hrefscout-check: --notify: ", 0), 0u) << r.err;
            EXPECT_EQ(r.err.find("; nothing sent\n"), r.err.size() - 15) << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        } else {
            EXPECT_EQ(r.err, c.err) << c.name;
        }
    }
}

// The user's bus socket in the runtime folder is a session bus too, as under a user manager that
// sets no address.
TEST_F(CheckNotify, TheUsersBusSocketInTheRuntimeFolderIsFound) {
    PrivateSessionBus userBus(QStringLiteral("unix:path=") + Q(Path("runtime/bus")));
    ASSERT_TRUE(userBus.Started());
    ASSERT_TRUE(userBus.StartDaemon());
    const std::string list = Page({{"/gone", "Gone"}}, Path("list.html"));
    const RunResult r = Check({"-q", "--notify", "--history", "none", Q(list)}, Environment(false));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(userBus.Daemon().calls.size(), 1);
    EXPECT_EQ(userBus.Daemon().calls[0].body, QStringLiteral("Gone"));
}

// A run stopped by SIGTERM (systemctl stop, a shutdown) ends without a notification: its rows
// stopped in flight read as broken, which is no news.
TEST_F(CheckNotify, ARunStoppedByASignalSendsNothing) {
    server.RouteNever("/never");
    const std::string list = Page({{"/never", "Never"}}, Path("list.html"));
    ASSERT_TRUE(bus.StartDaemon());
    QProcess p;
    p.setProcessEnvironment(Environment(true));
    p.start(QStringLiteral(HREFSCOUT_CHECK_EXE), {"-q", "--notify", "--history", "none", Q(list)});
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.RequestCount() > 0; }, 30000));
    p.terminate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 30000));
    QTest::qWait(0);
    EXPECT_EQ(p.exitCode(), 130) << p.readAllStandardError().toStdString();
    EXPECT_EQ(bus.Daemon().calls.size(), 0);
}

// An earlier report given with --previous is what the rows are compared with, URL by URL, while
// the rows themselves (titles, order, new links) come from the list; before the first report
// there is nothing to compare with.
TEST_F(CheckNotify, PreviousResultsAreComparedWithTheListsRows) {
    // /c is new to the list: today's defaults count no change where nothing was known before (also
    // on the first run, whose --previous file is not there yet); the window's rule (--classic)
    // counts its size.
    const struct {
        const char* name;
        QStringList mode;
        bool changed[3];
    } modes[] = {
        {"today's defaults", {}, {false, true, false}},
        {"--classic", {"--classic"}, {true, true, false}},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        server.RouteSequence("/a", {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n", "HTTP/1.0 200 OK\r\nContent-Length: 12\r\n\r\n"});
        server.Route("/b", "HTTP/1.0 200 OK\r\nContent-Length: 20\r\n\r\n");
        server.Route("/c", "HTTP/1.0 200 OK\r\nContent-Length: 30\r\n\r\n");
        const std::string report = Path("report.html");
        QFile::remove(Q(report));
        std::string list = Page({{"/a", "A"}, {"/b", "B"}}, Path("list.html"));
        RunResult r = Check(QStringList{"--previous", Q(report), "-o", Q(report)} << m.mode << Q(list), Environment(false));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.err.find("hrefscout-check: " + report + ": not there yet; nothing to compare with\n"), std::string::npos)
            << r.err;
        ASSERT_TRUE(QFileInfo::exists(Q(report)));

        // The list gains /c; /a grew since the report.
        list = Page({{"/c", "C"}, {"/a", "A"}, {"/b", "B"}}, Path("list.html"));
        r = Check(QStringList{"--previous", Q(report), "--format", "jsonl"} << m.mode << Q(list), Environment(false));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> expected = {"\"url\":\"" + server.Url("/c") + "\"", "\"url\":\"" + server.Url("/a") + "\"",
                                                   "\"url\":\"" + server.Url("/b") + "\""};
        size_t at = 0;
        for (size_t i = 0; i < 3; ++i) {
            const size_t end = r.out.find('\n', at);
            ASSERT_NE(end, std::string::npos) << r.out;
            const std::string line = r.out.substr(at, end - at);
            EXPECT_NE(line.find(expected[i]), std::string::npos) << line;
            EXPECT_NE(line.find(m.changed[i] ? "\"changed\":true" : "\"changed\":false"), std::string::npos) << line;
            at = end + 1;
        }
    }

    // What cannot be read as results is a usage error, not an empty comparison.
    QDir().mkpath(Q(Path("folder")));
    const std::string list = Page({{"/c", "C"}, {"/a", "A"}, {"/b", "B"}}, Path("list.html"));
    const RunResult r = Check({"-q", "--previous", Q(Path("folder")), Q(list)}, Environment(false));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(Path("folder") + ": "), std::string::npos) << r.err;
}

// The service's command line, taken from the unit file and run by a shell as the user manager
// runs it (a "$$" in a unit is a "$" for the program): it reads the list from the user's config
// folder, writes the report to the user's data folder and notifies of what changed since.
TEST_F(CheckNotify, TheWatchServiceChecksTheUsersListAndNotifies) {
    const std::string unit = ReadBytes(std::string(TEST_SOURCE_DIR) + "/../desktop/hrefscout-check-watch.service");
    const std::string key = "\nExecStart=/bin/sh -c '";
    const size_t start = unit.find(key);
    ASSERT_NE(start, std::string::npos) << unit;
    const size_t end = unit.find("'\n", start + key.size());
    ASSERT_NE(end, std::string::npos);
    std::string script = unit.substr(start + key.size(), end - start - key.size());
    for (size_t at = script.find("$$"); at != std::string::npos; at = script.find("$$", at + 1)) script.erase(at, 1);

    server.RouteSequence("/news", {"HTTP/1.0 200 OK\r\n\r\n<p>monday</p>", "HTTP/1.0 200 OK\r\n\r\n<p>tuesday</p>"});
    server.Route("/still", "HTTP/1.0 200 OK\r\n\r\n<p>still</p>");
    ASSERT_TRUE(bus.StartDaemon());
    QProcessEnvironment env = Environment(true);
    env.insert("PATH", QFileInfo(QStringLiteral(HREFSCOUT_CHECK_EXE)).absolutePath() + QStringLiteral(":/usr/bin:/bin"));
    Page({{"/news", "News"}, {"/still", "Still"}}, Path("home/.config/hrefscout/watch.html"));

    RunResult r = Run(QStringLiteral("/bin/sh"), {"-c", Q(script)}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string report = Path("home/.local/share/hrefscout/watch-report.html");
    EXPECT_NE(ReadBytes(report).find("CONTENT_DIGEST=\"sha256:"), std::string::npos) << r.err;
    EXPECT_TRUE(QFileInfo::exists(Q(Path("home/.local/share/hrefscout/history.sqlite"))));
    EXPECT_EQ(bus.Daemon().calls.size(), 0);
    EXPECT_NE(r.err.find("2 OK, 0 warning, 0 broken"), std::string::npos) << "the summary goes to the journal: " << r.err;

    r = Run(QStringLiteral("/bin/sh"), {"-c", Q(script)}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(bus.Daemon().calls.size(), 1);
    EXPECT_EQ(bus.Daemon().calls[0].summary, QString::fromUtf8("watch.html: 更新 1件"));
    EXPECT_EQ(bus.Daemon().calls[0].body, QStringLiteral("News"));

    // The XDG folders the user manager has win over the ones under HOME.
    env.insert("XDG_CONFIG_HOME", Q(Path("config")));
    env.insert("XDG_DATA_HOME", Q(Path("data")));
    Page({{"/still", "Still"}}, Path("config/hrefscout/watch.html"));
    r = Run(QStringLiteral("/bin/sh"), {"-c", Q(script)}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(QFileInfo::exists(Q(Path("data/hrefscout/watch-report.html"))));
    EXPECT_TRUE(QFileInfo::exists(Q(Path("data/hrefscout/history.sqlite"))));

    // No list yet: the run fails with the reason, and the unit shows as failed.
    env.insert("XDG_CONFIG_HOME", Q(Path("nothing")));
    r = Run(QStringLiteral("/bin/sh"), {"-c", Q(script)}, env);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("nothing/hrefscout/watch.html"), std::string::npos) << r.err;
}

}  // namespace

#endif
