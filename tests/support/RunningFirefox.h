#pragma once
// A Firefox of Debian's, headless, on a profile of its own that imports a bookmark file with the
// browser's own HTML import when it first starts. It runs until the test ends.
#include "BookmarkTree.h"
#include "BrowserBookmarks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <fstream>
#include <string>

inline std::string BookmarkFixture(const std::string& name) {
    return std::string(TEST_SOURCE_DIR) + "/fixtures/bookmarks/" + name;
}

class TRunningFirefox {
public:
    // profile: the profile's folder (made when missing); empty: one of the browser's own home.
    explicit TRunningFirefox(const std::string& importFile = BookmarkFixture("firefox-import.html"),
                             const QString& profile = QString()) {
        FProgram = QStandardPaths::findExecutable(QStringLiteral("firefox-esr"));
        if (FProgram.isEmpty() || !FHome.isValid()) return;
        FProfile = profile.isEmpty() ? FHome.filePath(QStringLiteral("profile")) : profile;
        QDir().mkpath(FProfile);
        std::ofstream(QFile::encodeName(FProfile + QStringLiteral("/user.js")).toStdString(), std::ios::binary)
            << "user_pref(\"browser.places.importBookmarksHTML\", true);\n"
               "user_pref(\"browser.bookmarks.file\", \"" + importFile + "\");\n"
               "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
               "user_pref(\"app.update.enabled\", false);\n"
               "user_pref(\"network.proxy.type\", 0);\n"
               "user_pref(\"browser.startup.page\", 0);\n"
               "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), FHome.path());
        environment.insert(QStringLiteral("MOZ_HEADLESS"), QStringLiteral("1"));
        FProcess.setProcessEnvironment(environment);
        FProcess.setProgram(FProgram);
        FProcess.setArguments({QStringLiteral("--headless"), QStringLiteral("--no-remote"), QStringLiteral("--profile"), FProfile,
                               QStringLiteral("about:blank")});
        FProcess.setStandardErrorFile(FHome.filePath(QStringLiteral("firefox.log")));
        FProcess.setStandardOutputFile(QProcess::nullDevice());
        FProcess.start();
        FProcess.waitForStarted(10000);
    }
    ~TRunningFirefox() { Stop(); }
    TRunningFirefox(const TRunningFirefox&) = delete;
    TRunningFirefox& operator=(const TRunningFirefox&) = delete;

    bool Installed() const { return !FProgram.isEmpty(); }
    QString Places() const { return FProfile + QStringLiteral("/places.sqlite"); }
    // The import is done when a bookmark of this title is in the database (read through a copy).
    bool WaitForImport(const std::string& lastTitle = "On the bar") {
        for (int i = 0; i < 600 && FProcess.state() == QProcess::Running; ++i) {
            if (QFileInfo(Places()).isFile()) {
                try {
                    const auto tree = ReadFirefoxBookmarks(QFile::encodeName(Places()).toStdString(), {});
                    bool found = false;
                    ForEachBookmark(*tree, [&](const TBookmarkNode& link, const std::vector<std::string>&) {
                        found = found || link.Title.find(lastTitle) != std::string::npos;
                    });
                    if (found) return true;
                } catch (const EBookmarkSource&) {
                }
            }
            QThread::msleep(100);
        }
        return false;
    }
    bool Running() const { return FProcess.state() == QProcess::Running; }
    // Ends the browser (its profile stays).
    void Stop() {
        if (FProcess.state() == QProcess::NotRunning) return;
        FProcess.terminate();
        if (!FProcess.waitForFinished(10000)) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }

private:
    QString FProgram;
    QTemporaryDir FHome;
    QString FProfile;
    QProcess FProcess;
};
