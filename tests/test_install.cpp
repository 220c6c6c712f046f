// What `cmake --install` puts in place, installed into a temporary prefix and checked with the
// desktop's own validators (desktop-file-validate, appstreamcli) and Qt's MIME database.
#include "AsOtherUser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the build tree's install step once for the whole suite, then lets each test inspect the
// resulting tree. The fixture keeps the prefix path and the install's result in static members,
// and a failed install stops each test before its body. Tests build paths with the fixture's
// helper, then read the files directly or hand them to outside programs, whose merged output
// becomes the failure message. The tests only read the tree, so they can run in any order, but the
// last one also changes an environment variable for the rest of the process.
const QString AppId = QStringLiteral(HREFSCOUT_APP_ID);

// An exit code of -1 means the program never started and -2 that it crashed, so comparing with 0
// catches both.
struct ToolRun {
    int exitCode = -1;
    QString output;
};

ToolRun RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    // Error text goes into the same output as normal text, so a failed check can print what the
    // tool complained about.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ToolRun r;
    if (!p.waitForStarted(10000)) {
        r.output = program + QStringLiteral(" could not be started (is its package installed?)");
        return r;
    }
    p.waitForFinished(120000);
    // QProcess gives no valid exit code after a crash, so -2 stands in for it, a value no normal
    // Unix exit (0 to 255) can have.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.output = QString::fromUtf8(p.readAll());
    return r;
}

// A file that cannot be opened reads as empty text. A check that a line is present then fails, but
// a check that something is absent holds, so pair an absence check with a presence check on the
// same text, as the tests here do.
QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A manual page as installed: compressed with gzip, read back through gzip itself.
QString ReadManPage(const QString& path) {
    // The -c option writes to standard output and leaves the installed .gz in place; plain -d
    // would replace it and break other tests that look for it.
    const ToolRun r = RunTool(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
    // Since error text is merged into the output, it is dropped on failure rather than passed off
    // as page text.
    return r.exitCode == 0 ? r.output : QString();
}

class Installed : public ::testing::Test {
protected:
    // GoogleTest calls this once before the suite's first test, so the members it fills must be
    // static.
    static void SetUpTestSuite() {
        prefixDir = new QTemporaryDir();
        prefix = prefixDir->path();
        // The prefix given here overrides the one configured in the build tree, for this run only.
        install = RunTool(QStringLiteral(CMAKE_COMMAND_PATH),
                          {QStringLiteral("--install"), QStringLiteral(HREFSCOUT_BINARY_DIR), QStringLiteral("--prefix"), prefix});
    }
    // Deleting the QTemporaryDir also removes the directory and what was installed in it.
    static void TearDownTestSuite() { delete prefixDir; }
    // A fatal failure in SetUp makes GoogleTest skip the test body, so a broken install shows its
    // own output instead of a string of missing files.
    void SetUp() override { ASSERT_EQ(install.exitCode, 0) << install.output.toStdString(); }
    static QString At(const QString& relative) { return prefix + QLatin1Char('/') + relative; }

    static inline QTemporaryDir* prefixDir = nullptr;
    static inline QString prefix;
    static inline ToolRun install;
};

TEST_F(Installed, EveryFileIsInItsPlace) {
    for (const QString& exe :
         {QStringLiteral("bin/hrefscout"), QStringLiteral("bin/verpoll"), QStringLiteral("bin/hrefscout-check")}) {
        const QFileInfo info(At(exe));
        EXPECT_TRUE(info.isFile() && info.isExecutable()) << exe.toStdString();
    }
    const QStringList files = {
        QStringLiteral("share/hrefscout/readme.html"),
        QStringLiteral("share/hrefscout/readme-en.html"),
        QStringLiteral("share/applications/") + AppId + QStringLiteral(".desktop"),
        QStringLiteral("share/mime/packages/") + AppId + QStringLiteral(".xml"),
        QStringLiteral("share/metainfo/") + AppId + QStringLiteral(".metainfo.xml"),
        QStringLiteral("share/icons/hicolor/scalable/apps/") + AppId + QStringLiteral(".svg"),
        QStringLiteral("share/man/man1/hrefscout.1.gz"),
        QStringLiteral("share/man/ja/man1/hrefscout.1.gz"),
        QStringLiteral("share/man/man1/verpoll.1.gz"),
        QStringLiteral("share/man/man1/hrefscout-check.1.gz"),
        QStringLiteral("share/doc/hrefscout/copyright"),
        QStringLiteral("share/doc/hrefscout/changelog.gz"),
        QStringLiteral("lib/systemd/user/hrefscout-check-watch.service"),
        QStringLiteral("lib/systemd/user/hrefscout-check-watch.timer"),
    };
    for (const QString& f : files) EXPECT_TRUE(QFileInfo(At(f)).isFile()) << f.toStdString();
    for (int size : {48, 256}) {
        // One arg() call fills both %1 places, so 48 gives "48x48".
        const QString png = QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + AppId + QStringLiteral(".png");
        const QImage image(At(png));
        // A missing or undecodable image loads as a null QImage of size 0x0, so this one
        // comparison covers presence, format and dimensions.
        EXPECT_EQ(image.size(), QSize(size, size)) << png.toStdString();
    }
    EXPECT_TRUE(ReadManPage(At(QStringLiteral("share/man/man1/hrefscout.1.gz"))).startsWith(QStringLiteral(".TH HREFSCOUT 1")));
    const QString japanese = ReadManPage(At(QStringLiteral("share/man/ja/man1/hrefscout.1.gz")));
    // The header must begin a line but, unlike in the English pages, need not be the first one.
    EXPECT_TRUE(japanese.contains(QStringLiteral("\n.TH HREFSCOUT 1"))) << japanese.left(200).toStdString();
    EXPECT_TRUE(japanese.contains(QString::fromUtf8(".SH 名前")));
    EXPECT_TRUE(ReadManPage(At(QStringLiteral("share/man/man1/verpoll.1.gz"))).startsWith(QStringLiteral(".TH VERPOLL 1")));
    EXPECT_TRUE(ReadManPage(At(QStringLiteral("share/man/man1/hrefscout-check.1.gz")))
                    .startsWith(QStringLiteral(".TH HREFSCOUT-CHECK 1")));
}

TEST_F(Installed, TheDesktopEntryPassesDesktopFileValidate) {
    const QString entry = At(QStringLiteral("share/applications/") + AppId + QStringLiteral(".desktop"));
    const ToolRun r = RunTool(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_FALSE(r.output.contains(QStringLiteral("error"))) << r.output.toStdString();
    const QString text = ReadText(entry);
    for (const QString& line : {QStringLiteral("Exec=hrefscout %f"), QStringLiteral("Icon=") + AppId,
                                QStringLiteral("MimeType=application/x-wwwc-item-list;"),
                                QStringLiteral("Categories=Network;WebDevelopment;"), QStringLiteral("Name[ja]="),
                                QStringLiteral("Comment[ja]=")})
        EXPECT_TRUE(text.contains(line)) << line.toStdString();
    // Never a candidate for viewing web pages: where no browser is the default, the desktop
    // would make the program the browser, and it would open its own links in place of its results.
    for (const char* type : {"text/html", "application/xhtml+xml", "x-scheme-handler/http", "x-scheme-handler/https"})
        EXPECT_FALSE(text.contains(QString::fromLatin1(type))) << type;
}

// The nightly watch: a user service and its timer, parsed by systemd itself where it is there,
// and installed disabled (nothing links the timer into a target; the user enables it).
TEST_F(Installed, TheWatchUnitsParseAndAreNotEnabled) {
    const QString units = At(QStringLiteral("lib/systemd/user"));
    const QString service = units + QStringLiteral("/hrefscout-check-watch.service");
    const QString timer = units + QStringLiteral("/hrefscout-check-watch.timer");
    // Without systemd-analyze on the PATH only the parsing step is skipped; the text and directory
    // checks below still run.
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (!analyze.isEmpty()) {
        const ToolRun r = RunTool(analyze, {QStringLiteral("verify"), QStringLiteral("--man=no"), service, timer});
        EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
        // Output must be empty as well, so a warning printed alongside exit code 0 still fails.
        EXPECT_EQ(r.output, QString()) << r.output.toStdString();
    }
    const QString serviceText = ReadText(service);
    // The newlines around an entry pin the whole line, so "Type=oneshot" with anything after it
    // would not match. The ExecStart command is matched in three pieces, leaving the shell text
    // between them free to change.
    for (const char* line : {"[Service]\n", "\nType=oneshot\n", "\nSuccessExitStatus=1\n", "\nExecStart=/bin/sh -c '",
                             " hrefscout-check --content --notify --previous ", "/hrefscout/watch.html\"'\n"})
        EXPECT_TRUE(serviceText.contains(QString::fromLatin1(line))) << line;
    EXPECT_FALSE(serviceText.contains(QStringLiteral("[Install]"))) << "only the timer is enabled";
    const QString timerText = ReadText(timer);
    // OnCalendar has no closing newline here, so the schedule can change without touching the
    // test.
    for (const char* line : {"[Timer]\n", "\nOnCalendar=", "\nPersistent=true\n", "[Install]\nWantedBy=timers.target\n"})
        EXPECT_TRUE(timerText.contains(QString::fromLatin1(line))) << line;
    // The listing includes directories, so a timers.target.wants directory made by enabling the
    // timer would show up as an extra entry. QDir sorts by name, which puts .service before
    // .timer.
    EXPECT_EQ(QDir(units).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("hrefscout-check-watch.service"), QStringLiteral("hrefscout-check-watch.timer")}));
}

TEST_F(Installed, TheMetadataPassesAppstreamcliValidate) {
    const QString metainfo = At(QStringLiteral("share/metainfo/") + AppId + QStringLiteral(".metainfo.xml"));
    // With --no-net the result does not depend on the network or on remote addresses answering.
    const ToolRun r = RunTool(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    const QString text = ReadText(metainfo);
    EXPECT_TRUE(text.contains(QStringLiteral("<id>") + AppId + QStringLiteral("</id>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<launchable type=\"desktop-id\">") + AppId + QStringLiteral(".desktop</launchable>")));
}

TEST_F(Installed, TheItemListTypeIsKnownByItsExtensionInEitherCase) {
    // Qt reads the installed package from XDG_DATA_DIRS at its first lookup, which this is.
    ::setenv("XDG_DATA_DIRS", (At(QStringLiteral("share")) + QStringLiteral(":/usr/share")).toUtf8().constData(), 1);
    QMimeDatabase db;
    for (const char* name : {"links.WLS", "links.wls", "links.Wls"}) {
        // MatchExtension looks at the name alone, so these files need not exist.
        const QMimeType type = db.mimeTypeForFile(QString::fromLatin1(name), QMimeDatabase::MatchExtension);
        EXPECT_EQ(type.name().toStdString(), "application/x-wwwc-item-list") << name;
        EXPECT_TRUE(type.inherits(QStringLiteral("text/plain"))) << name;
    }
}

// Installed under a prefix (no staging folder), the item-list type and the program that opens it
// are in the prefix's caches, which the desktop reads: the type is known at once, as after the
// package's install.
TEST_F(Installed, ThePrefixsCachesKnowTheItemListType) {
    EXPECT_TRUE(QFileInfo(At(QStringLiteral("share/mime/mime.cache"))).isFile()) << install.output.toStdString();
    const QString globs = ReadText(At(QStringLiteral("share/mime/globs2")));
    EXPECT_TRUE(globs.contains(QStringLiteral(":application/x-wwwc-item-list:*.wls\n"))) << globs.toStdString();
    EXPECT_TRUE(globs.contains(QStringLiteral(":application/x-wwwc-item-list:*.WLS:cs\n"))) << globs.toStdString();
    const QString apps = ReadText(At(QStringLiteral("share/applications/mimeinfo.cache")));
    EXPECT_TRUE(apps.contains(QStringLiteral("\napplication/x-wwwc-item-list=") + AppId + QStringLiteral(".desktop;")))
        << apps.toStdString();
}

// Into a staging folder (DESTDIR, as cpack installs to build the package) no cache is made: the
// package must not carry one, the machine it goes to makes its own.
TEST(StagedInstall, MakesNoCaches) {
    QTemporaryDir staging;
    ASSERT_TRUE(staging.isValid());
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESTDIR"), staging.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(CMAKE_COMMAND_PATH),
            {QStringLiteral("--install"), QStringLiteral(HREFSCOUT_BINARY_DIR), QStringLiteral("--prefix"), QStringLiteral("/usr")});
    ASSERT_TRUE(p.waitForFinished(120000));
    const std::string output = p.readAll().toStdString();
    ASSERT_EQ(p.exitCode(), 0) << output;
    const QString share = staging.path() + QStringLiteral("/usr/share/");
    EXPECT_TRUE(QFileInfo(share + QStringLiteral("mime/packages/") + AppId + QStringLiteral(".xml")).isFile()) << output;
    EXPECT_TRUE(QFileInfo(share + QStringLiteral("applications/") + AppId + QStringLiteral(".desktop")).isFile()) << output;
    EXPECT_EQ(QDir(share + QStringLiteral("mime")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("packages")})
        << output;
    EXPECT_FALSE(QFileInfo::exists(share + QStringLiteral("applications/mimeinfo.cache"))) << output;
}

// `sudo cmake --install build` runs as root: the install manifest that CMake writes into the build
// folder is left to the folder's owner, who can write it again (as their next cpack does). A link
// in its place is not followed.
TEST(InstallAsRoot, LeavesTheManifestToTheBuildFoldersOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "only an install as root makes the manifest another user's";
    QTemporaryDir build;
    ASSERT_TRUE(build.isValid());
    const std::string folder = build.path().toStdString();
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    HandOverToOtherUser(folder);
    const auto afterInstall = [&] {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DESTDIR"), build.path() + QStringLiteral("/staging"));  // no caches
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(CMAKE_COMMAND_PATH),
                {QStringLiteral("-DHREFSCOUT_DATADIR=share"), QStringLiteral("-DHREFSCOUT_BUILD_DIR=") + build.path(),
                 QStringLiteral("-P"), QStringLiteral(TEST_SOURCE_DIR "/../desktop/after-install.cmake")});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    };
    afterInstall();
    const std::string manifest = folder + "/install_manifest.txt";
    struct stat st {};
    ASSERT_EQ(::lstat(manifest.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, OtherUser);
    EXPECT_EQ(st.st_gid, OtherGroup);
    EXPECT_TRUE(AsOtherUser([&] {
        QFile f(QString::fromStdString(manifest));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << f.errorString().toStdString();
    }));

    // A link planted in the manifest's place: what it points to stays root's.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const std::string target = elsewhere.path().toStdString() + "/root-file";
    { QFile f(QString::fromStdString(target)); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }
    ASSERT_EQ(::unlink(manifest.c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), manifest.c_str()), 0);
    afterInstall();
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
}

}  // namespace
