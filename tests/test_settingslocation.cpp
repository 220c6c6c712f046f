// Where the settings file lives: beside the program for portable use, else in the user's
// config folder, so that an installed program in a folder it cannot write keeps its settings.
#include "Application.h"
#include "DialogRecorder.h"
#include "IniFile.h"
#include "TestFiles.h"
#include "AsOtherUser.h"
#include "TestSettings.h"
#include "UConfigForm.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SettingsLocation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        saved = SettingsFolderWritable;
    }
    void TearDown() override {
        SettingsFolderWritable = saved;
        SetSettingsFileOverride(TestSettingsFile());
        configForm = nullptr;
        ::chmod(programFolder.c_str(), 0755);  // so that the temporary folder can go
    }
    std::string Path(const std::string& name) { return QDir(dir.path()).filePath(QString::fromStdString(name)).toStdString(); }
    // The writable check answers as the case says, whoever runs the test.
    void FolderIsWritable(bool writable) {
        SettingsFolderWritable = [writable](const std::string&) { return writable; };
    }

    QTemporaryDir dir;
    std::string programFolder = Path("opt");
    std::string program = Path("opt/hrefscout");
    std::string configHome = Path("home/.config");
    std::function<bool(const std::string&)> saved;
};

TEST_F(SettingsLocation, BesideTheProgramOrInTheConfigFolderByCase) {
    const struct {
        const char* name;
        bool writable;
        bool fileBeside;
        bool inConfig;
    } cases[] = {
        {"writable folder", true, false, false},
        {"writable folder that holds a file", true, true, false},
        {"read-only folder that holds a file (portable copy)", false, true, false},
        {"read-only folder without a file (installed)", false, false, true},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(Path("opt"));
        std::filesystem::remove_all(Path("home"));
        std::filesystem::create_directories(programFolder);
        if (c.fileBeside) WriteBytes(programFolder + "/hrefscout.ini", "[Etc]\n");
        FolderIsWritable(c.writable);
        const std::string expected = c.inConfig ? configHome + "/hrefscout/hrefscout.ini" : programFolder + "/hrefscout.ini";
        EXPECT_EQ(SettingsFileNameFor(program, configHome), expected) << c.name;
        // Only the config folder is made, and only when it is chosen; never the file itself.
        EXPECT_EQ(std::filesystem::is_directory(configHome + "/hrefscout"), c.inConfig) << c.name;
        EXPECT_FALSE(std::filesystem::exists(configHome + "/hrefscout/hrefscout.ini")) << c.name;
    }
}

TEST_F(SettingsLocation, TheConfigFolderIsPrivateAndAnExistingOneIsKept) {
    FolderIsWritable(false);
    std::filesystem::create_directories(programFolder);
    ASSERT_EQ(SettingsFileNameFor(program, configHome), configHome + "/hrefscout/hrefscout.ini");
    struct stat st {};
    ASSERT_EQ(::stat((configHome + "/hrefscout").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    WriteBytes(configHome + "/hrefscout/hrefscout.ini", "[Etc]\nCheckAtOnce=7\n");
    ::chmod((configHome + "/hrefscout").c_str(), 0750);
    ASSERT_EQ(SettingsFileNameFor(program, configHome), configHome + "/hrefscout/hrefscout.ini");
    EXPECT_EQ(TIniFile(configHome + "/hrefscout/hrefscout.ini").ReadInteger("Etc", "CheckAtOnce", 0), 7);
    ASSERT_EQ(::stat((configHome + "/hrefscout").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
}

// The system's own answer for a real read-only folder. Root may write anywhere, so the read-only
// cases run as a user of no rights.
TEST_F(SettingsLocation, ARealReadOnlyFolderSendsTheSettingsToTheConfigFolder) {
    std::filesystem::create_directories(programFolder);
    ASSERT_EQ(SettingsFileNameFor(program, configHome), programFolder + "/hrefscout.ini");
    HandOverToOtherUser(dir.path().toStdString());
    EXPECT_TRUE(AsOtherUser([&] {
        ASSERT_EQ(::chmod(programFolder.c_str(), 0555), 0);
        EXPECT_EQ(SettingsFileNameFor(program, configHome), configHome + "/hrefscout/hrefscout.ini");
        // A settings file already there keeps portable use, read-only or not.
        ::chmod(programFolder.c_str(), 0755);
        WriteBytes(programFolder + "/hrefscout.ini", "");
        ::chmod(programFolder.c_str(), 0555);
        EXPECT_EQ(SettingsFileNameFor(program, configHome), programFolder + "/hrefscout.ini");
    }));
}

TEST_F(SettingsLocation, TheConfigHomeIsXdgConfigHomeElseDotConfigInHome) {
    FolderIsWritable(false);  // the test binary's folder is the build folder: act as installed
    SetSettingsFileOverride("");
    const std::string home = std::getenv("HOME");
    const std::string xdg = std::getenv("XDG_CONFIG_HOME");
    const std::string own = Path("xdg");
    const struct {
        const char* xdg;  // nullptr: unset
        std::string expected;
    } cases[] = {
        {own.c_str(), own + "/hrefscout/hrefscout.ini"},
        {nullptr, home + "/.config/hrefscout/hrefscout.ini"},
        {"", home + "/.config/hrefscout/hrefscout.ini"},
        {"relative/config", home + "/.config/hrefscout/hrefscout.ini"},  // only an absolute path counts
    };
    for (const auto& c : cases) {
        if (c.xdg) ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(SettingsFileName(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    FolderIsWritable(true);
    EXPECT_EQ(SettingsFileName(), IniFileNameFor(QCoreApplication::applicationFilePath().toStdString()));
}

TEST_F(SettingsLocation, WhenNeitherPlaceCanBeWrittenOkStillShowsTheWriteFailure) {
    FolderIsWritable(false);
    std::filesystem::create_directories(programFolder);
    WriteBytes(Path("home"), "a file where the home folder should be");
    const std::string ini = SettingsFileNameFor(program, configHome);
    EXPECT_EQ(ini, configHome + "/hrefscout/hrefscout.ini");

    SetSettingsFileOverride(ini);
    DialogRecorder dialogs;
    TconfigForm dialog;
    configForm = &dialog;
    dialog.show();
    dialog.OKBtn->click();
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].text, QString::fromStdString(ini) + QString::fromUtf8(" に書き込めません"));
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
