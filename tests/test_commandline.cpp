// The real program started as a process: a file on its command line, one window per user (a
// second start hands its file to the running one and ends), and usage errors.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = QDir(dir.path()).absolutePath();
        // A copy of the program in a folder of its own: its settings file goes beside it, not into
        // the build folder.
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/bin")));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/home")));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/runtime")));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/work")));
        ::chmod(QFile::encodeName(root + QStringLiteral("/runtime")).constData(), 0700);
        exe = root + QStringLiteral("/bin/hrefscout");
        ASSERT_TRUE(QFile::copy(QStringLiteral(HREFSCOUT_EXE), exe));
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/home/.config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    }
    void TearDown() override {
        for (QProcess* p : {&first, &second})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
    }

    void Start(QProcess& p, const QStringList& args, const QString& workFolder) {
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(workFolder);
        p.start(exe, args);
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    // Runs a start that is expected to end by itself; returns its exit status.
    int RunToEnd(QProcess& p, const QStringList& args, const QString& workFolder) {
        Start(p, args, workFolder);
        if (!p.waitForFinished(30000)) return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }
    bool Listening() {
        QLocalSocket s;
        s.connectToServer(root + QStringLiteral("/runtime/hrefscout/commands"));
        return s.waitForConnected(200);
    }
    bool WaitUntilListening() {
        return QTest::qWaitFor([&] { return Listening() || first.state() == QProcess::NotRunning; }, 30000) && Listening();
    }
    // A page to open, watched for opens: the test sees that the program opened this very file
    // (inotify reports every open of it, by any process; nothing else here opens it).
    QString MakePage(const QString& name) {
        const QString path = root + QStringLiteral("/work/") + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html><a href=\"http://127.0.0.1:9/\">x</a></html>\r\n");
        f.close();
        watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(::inotify_add_watch(watch, QFile::encodeName(path).constData(), IN_OPEN), 0);
        return path;
    }
    bool WaitForOpened() {
        return QTest::qWaitFor(
            [&] {
                alignas(inotify_event) char buffer[4096];
                return ::read(watch, buffer, sizeof buffer) > 0;
            },
            30000);
    }
    ~CommandLine() override {
        if (watch >= 0) ::close(watch);
    }

    QTemporaryDir dir;
    QString root;
    QString exe;
    QProcessEnvironment env;
    QProcess first;
    QProcess second;
    int watch = -1;
};

TEST_F(CommandLine, UnknownOptionsAndTwoFilesAreUsageErrors) {
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{QStringLiteral("-x")}, "unknown option '-x'"},
        {{QStringLiteral("--help")}, "unknown option '--help'"},
        {{QStringLiteral("a.html"), QStringLiteral("-platform")}, "unknown option '-platform'"},
        {{QStringLiteral("a.html"), QStringLiteral("b.html")}, "only one file"},
    };
    for (const auto& c : cases) {
        QProcess p;
        EXPECT_EQ(RunToEnd(p, c.args, root), 2) << c.says;
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(err.rfind("hrefscout: ", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;  // one line
    }
    EXPECT_FALSE(Listening());  // no window was started
}

TEST_F(CommandLine, AFileOnTheCommandLineIsOpenedAtStart) {
    MakePage(QStringLiteral("links.html"));
    Start(first, {QStringLiteral("links.html")}, root + QStringLiteral("/work"));
    EXPECT_TRUE(WaitForOpened());
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(CommandLine, ASecondStartHandsItsFileToTheRunningOneAsAFullPathAndEnds) {
    Start(first, {}, root);
    ASSERT_TRUE(WaitUntilListening());
    MakePage(QStringLiteral("bookmarks.html"));
    // A relative name from another working folder: only the full path reaches the same file.
    EXPECT_EQ(RunToEnd(second, {QStringLiteral("--"), QStringLiteral("./bookmarks.html")}, root + QStringLiteral("/work")), 0)
        << second.readAllStandardError().toStdString();
    EXPECT_TRUE(WaitForOpened());
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(CommandLine, ASecondStartWithoutAFileAsksTheRunningOneToTheFrontAndEnds) {
    Start(first, {}, root);
    ASSERT_TRUE(WaitUntilListening());
    EXPECT_EQ(RunToEnd(second, {}, root), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(Listening());  // the first one still owns the socket
}

TEST_F(CommandLine, AStartAfterTheFirstHasEndedRunsItself) {
    Start(first, {}, root);
    ASSERT_TRUE(WaitUntilListening());
    first.kill();  // leaves its socket file behind
    first.waitForFinished(10000);
    Start(second, {}, root);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listening(); }, 30000));
    EXPECT_EQ(second.state(), QProcess::Running);
}

}  // namespace
