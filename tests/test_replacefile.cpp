// Replacing a file whole, as the result files, the settings file and the registry store do:
// links are written through, the old file's mode and owner stay, a folder that takes no new
// file is written in place, and neither a failure nor a kill leaves a temporary file behind.
#include "AsOtherUser.h"
#include "IniFile.h"
#include "Registry.h"
#include "ReplaceFile.h"
#include "TestFiles.h"
#include "USaveList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A folder of the test's own, open for others to pass through (a child may run as OtherUser).
class Scratch {
public:
    Scratch() {
        char tmpl[] = "/tmp/hrefscout-replace-XXXXXX";
        if (::mkdtemp(tmpl)) FPath = tmpl;
        ::chmod(FPath.c_str(), 0755);
    }
    ~Scratch() {
        std::error_code ec;
        fs::permissions(FPath, fs::perms::all, ec);
        for (auto& e : fs::recursive_directory_iterator(FPath, ec)) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(FPath, ec);
    }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One user of the replacement: where its file lives in a folder, and how it writes a text.
struct User {
    const char* name;
    // The file the user writes when its folder is `folder` (for the registry the store is always
    // at the same place below the config home, which the test points at the folder's parent).
    std::function<std::string(const std::string& folder)> file;
    std::function<void(const std::string& file, const std::string& text)> write;
    bool writesInPlace;  // the registry counts a store in a read-only folder as read-only
};

std::string RegistryFolderOf(const std::string& folder) {
    ::setenv("XDG_CONFIG_HOME", fs::path(folder).parent_path().c_str(), 1);
    return TRegistry::StoreFileName();
}

const User Users[] = {
    {"result file", [](const std::string& folder) { return folder + "/result.html"; },
     [](const std::string& file, const std::string& text) {
         TResultFile f(file);
         f.WriteLine(text);
         f.Close();
     },
     true},
    {"settings file", [](const std::string& folder) { return folder + "/hrefscout.ini"; },
     [](const std::string& file, const std::string& text) { WritePrivateProfileString("Test", "Key", text, file); },
     true},
    {"registry store",
     [](const std::string& folder) {
         const std::string store = RegistryFolderOf(folder);
         EXPECT_EQ(fs::path(store).parent_path().string(), folder);
         return store;
     },
     [](const std::string&, const std::string& text) {
         TRegistry reg;
         if (!reg.OpenKey("Software\\Test", true)) throw ERegistryException("cannot open the key");
         reg.WriteString("Key", text);
     },
     false},
};

class ReplaceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        FConfig = config ? config : "";
    }
    void TearDown() override {
        ::setenv("XDG_CONFIG_HOME", FConfig.c_str(), 1);
        TReplaceFile::SetUnnamedTemporaryFiles(true);
    }
    // A folder "registry" inside a fresh scratch folder (the registry's store folder name).
    std::string Folder(const Scratch& s) {
        const std::string folder = s.Path() + "/registry";
        fs::create_directories(folder);
        return folder;
    }
    std::string FConfig;
};

TEST_F(ReplaceFileTest, ALinkIsWrittenThroughAndStaysALink) {
    for (const User& u : Users) {
        Scratch s;
        const std::string folder = Folder(s);
        const std::string file = u.file(folder);
        // The real file lies in another folder, named by a relative link.
        WriteBytes(s.Path() + "/elsewhere/real", "REGEDIT4\r\n\r\n");  // an empty store, for the registry
        ASSERT_EQ(::symlink("../elsewhere/real", file.c_str()), 0) << u.name;
        u.write(file, "through-the-link");
        struct stat st {};
        ASSERT_EQ(::lstat(file.c_str(), &st), 0) << u.name;
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << u.name;
        EXPECT_NE(ReadBytes(s.Path() + "/elsewhere/real").find("through-the-link"), std::string::npos) << u.name;
        EXPECT_EQ(Entries(s.Path() + "/elsewhere"), std::vector<std::string>{"real"}) << u.name;
    }
}

// The file a link reaches is rewritten in place, as the kernel opens it through the link: no
// other file is renamed over where the link pointed (a second name of the file sees the bytes).
TEST_F(ReplaceFileTest, ALinkIsOpenedThroughNotResolvedAndRenamedOver) {
    for (bool unnamed : {true, false}) {
        TReplaceFile::SetUnnamedTemporaryFiles(unnamed);
        Scratch s;
        WriteBytes(s.Path() + "/elsewhere/real", "old");
        ASSERT_EQ(::link((s.Path() + "/elsewhere/real").c_str(), (s.Path() + "/elsewhere/second").c_str()), 0);
        ASSERT_EQ(::symlink("elsewhere/real", (s.Path() + "/link").c_str()), 0);
        struct stat before {};
        ASSERT_EQ(::stat((s.Path() + "/elsewhere/real").c_str(), &before), 0);
        ReplaceFileWith(s.Path() + "/link", "new");
        struct stat after {};
        ASSERT_EQ(::stat((s.Path() + "/elsewhere/real").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << unnamed;
        EXPECT_EQ(ReadBytes(s.Path() + "/elsewhere/second"), "new") << unnamed;
        EXPECT_EQ(Entries(s.Path() + "/elsewhere"), (std::vector<std::string>{"real", "second"})) << unnamed;
    }
    TReplaceFile::SetUnnamedTemporaryFiles(true);
}

TEST_F(ReplaceFileTest, ALinkToAFileNotYetThereMakesThatFile) {
    Scratch s;
    const std::string folder = Folder(s);
    ASSERT_EQ(::symlink("new.html", (folder + "/link.html").c_str()), 0);
    ReplaceFileWith(folder + "/link.html", "made");
    EXPECT_EQ(ReadBytes(folder + "/new.html"), "made");
    struct stat st {};
    ASSERT_EQ(::lstat((folder + "/link.html").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Mode, owner and group of the old file stay (owner and group can be handed over only by root;
// a user keeps the mode).
TEST_F(ReplaceFileTest, TheOldFilesModeOwnerAndGroupStay) {
    const bool root = ::geteuid() == 0;
    for (bool unnamed : {true, false}) {
        TReplaceFile::SetUnnamedTemporaryFiles(unnamed);
        for (const User& u : Users) {
            Scratch s;
            const std::string folder = Folder(s);
            const std::string file = u.file(folder);
            WriteBytes(file, "");
            ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
            if (root) {
                ASSERT_EQ(::chown(file.c_str(), OtherUser, OtherGroup), 0);
            }
            u.write(file, "kept-mode");
            struct stat st {};
            ASSERT_EQ(::stat(file.c_str(), &st), 0) << u.name;
            EXPECT_EQ(st.st_mode & 07777, 0640u) << u.name << " unnamed " << unnamed;
            if (root) {
                EXPECT_EQ(st.st_uid, OtherUser) << u.name << " unnamed " << unnamed;
                EXPECT_EQ(st.st_gid, OtherGroup) << u.name << " unnamed " << unnamed;
            }
            EXPECT_NE(ReadBytes(file).find("kept-mode"), std::string::npos) << u.name;
            EXPECT_EQ(Entries(folder).size(), 1u + (std::string(u.name) == "registry store")) << u.name;  // + lock
        }
    }
}

// A folder that takes no new file, holding a file that may be written: the file is written in
// place (same inode, new bytes). Permissions must bind the writer, so it runs as another user.
TEST_F(ReplaceFileTest, AWritableFileInAReadOnlyFolderIsWrittenInPlace) {
    for (const User& u : Users) {
        Scratch s;
        const std::string folder = Folder(s);
        const std::string file = u.file(folder);
        u.write(file, "old");
        const std::string earlier = ReadBytes(file);
        ::chmod(file.c_str(), 0644);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(file.c_str(), OtherUser, OtherGroup), 0);
            ASSERT_EQ(::chown(folder.c_str(), OtherUser, OtherGroup), 0);
        }
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        const bool ok = AsOtherUser([&] { u.write(file, "in-place"); });
        ::chmod(folder.c_str(), 0755);
        if (!u.writesInPlace) {
            // The registry's store in a read-only folder is read-only, as its lock file needs the folder.
            EXPECT_FALSE(ok) << u.name;
            EXPECT_EQ(ReadBytes(file), earlier) << u.name;
            continue;
        }
        EXPECT_TRUE(ok) << u.name;
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << u.name;
        EXPECT_NE(ReadBytes(file).find("in-place"), std::string::npos) << u.name;
        EXPECT_EQ(ReadBytes(file).find("old"), std::string::npos) << u.name;
        EXPECT_EQ(Entries(folder), std::vector<std::string>{fs::path(file).filename().string()}) << u.name;
    }
}

// A read-only folder without the file: nothing can be saved, and the error says why.
TEST_F(ReplaceFileTest, AReadOnlyFolderWithoutTheFileRefusesTheSave) {
    Scratch s;
    const std::string folder = Folder(s);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), OtherUser, OtherGroup), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const bool ok = AsOtherUser([&] {
        try {
            ReplaceFileWith(folder + "/new.html", "x");
        } catch (const EInOutError& e) {
            if (e.ErrorCode == EACCES) throw;
        }
    });
    ::chmod(folder.c_str(), 0755);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Entries(folder).empty());
}

// A write that fails part-way (the file size limit here; a full disk fails the same way) keeps
// the old file and leaves no temporary file, with unnamed and with named temporary files.
TEST_F(ReplaceFileTest, AFailedWriteKeepsTheOldFileAndLeavesNothingBehind) {
    const std::string big(256 * 1024, 'v');
    for (bool unnamed : {true, false}) {
        TReplaceFile::SetUnnamedTemporaryFiles(unnamed);
        for (const User& u : Users) {
            Scratch s;
            const std::string folder = Folder(s);
            const std::string file = u.file(folder);
            u.write(file, "old");
            const std::string earlier = ReadBytes(file);
            const auto entries = Entries(folder);
            struct rlimit saved {};
            ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
            const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit small = saved;
            small.rlim_cur = 64 * 1024;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
            std::string error;
            try {
                u.write(file, big);
            } catch (const std::exception& e) {
                error = e.what();
            }
            ::setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, oldHandler);
            EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << u.name << ": " << error;
            EXPECT_EQ(ReadBytes(file), earlier) << u.name;
            EXPECT_EQ(Entries(folder), entries) << u.name << " unnamed " << unnamed;
        }
    }
}

// A process killed while it writes leaves the old file and nothing else: the new bytes are in a
// file without a name until they are complete.
TEST_F(ReplaceFileTest, AKillDuringTheWriteLeavesNothingBehind) {
    const struct {
        const char* what;
        std::function<void(const std::string& file, int ready)> work;  // signals `ready`, then waits
    } writers[] = {
        {"replacement",
         [](const std::string& file, int ready) {
             TReplaceFile f(file);
             f.Write(std::string(4 << 20, 'n'));
             (void)!::write(ready, "w", 1);
             ::pause();
         }},
        {"result file",
         [](const std::string& file, int ready) {
             TResultFile f(file);
             for (int i = 0; i < 40000; ++i) f.WriteLine(std::string(100, 'r'));  // past the buffer
             (void)!::write(ready, "w", 1);
             ::pause();
         }},
    };
    for (const auto& w : writers) {
        Scratch s;
        const std::string file = s.Path() + "/out.html";
        WriteBytes(file, "old");
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipeFds[0]);
            try {
                w.work(file, pipeFds[1]);
            } catch (...) {
            }
            ::_exit(1);
        }
        ASSERT_GT(pid, 0);
        ::close(pipeFds[1]);
        char c = 0;
        const ssize_t n = ::read(pipeFds[0], &c, 1);  // the child has written megabytes
        ::close(pipeFds[0]);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_EQ(n, 1) << w.what << ": the child failed before writing";
        EXPECT_TRUE(WIFSIGNALED(status)) << w.what;
        EXPECT_EQ(ReadBytes(file), "old") << w.what;
        EXPECT_EQ(Entries(s.Path()), std::vector<std::string>{"out.html"}) << w.what;
    }
}

// The error texts stay those of each user.
TEST_F(ReplaceFileTest, FailuresKeepEachUsersErrorText) {
    Scratch s;
    try {
        TResultFile f(s.Path() + "/missing/out.html");
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, ENOENT);
        EXPECT_STREQ(e.what(), std::strerror(ENOENT));
    }
    try {
        WritePrivateProfileString("S", "K", "v", s.Path());
        ADD_FAILURE() << "no error";
    } catch (const EIniFileError& e) {
        EXPECT_EQ(std::string(e.what()), "cannot write " + s.Path() + ": is a folder");
    }
    try {
        WritePrivateProfileString("S", "K", "v", s.Path() + "/missing/x.ini");
        ADD_FAILURE() << "no error";
    } catch (const EIniFileError& e) {
        EXPECT_EQ(std::string(e.what()), "cannot write " + s.Path() + "/missing/x.ini: " + std::strerror(ENOENT));
    }
}

// A device, a FIFO or a socket is never replaced by a plain file: the replacement refuses it
// and the node stays what it was.
TEST_F(ReplaceFileTest, ATargetThatIsNotARegularFileIsRefused) {
    Scratch s;
    const std::string fifo = s.Path() + "/pipe.html";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = s.Path() + "/link.html";
    ASSERT_EQ(::symlink("pipe.html", link.c_str()), 0);
    for (const std::string& target : {fifo, link}) {
        try {
            TResultFile f(target);
            f.Write("new");
            f.Close();
            ADD_FAILURE() << target << ": no error";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode, EINVAL) << target;
            EXPECT_STREQ(e.what(), NotARegularFileText) << target;
        }
        struct stat st {};
        ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << target;
    }
    EXPECT_EQ(Entries(s.Path()), (std::vector<std::string>{"link.html", "pipe.html"}));
}

// A writer killed while its temporary file had a name (between giving the file its name and
// renaming it over the target, or while writing where no unnamed files exist) leaves a hidden
// copy; the next replacement of the same file removes it. A temporary file that a live writer
// still holds, another file's, a link, and names of another form stay.
TEST_F(ReplaceFileTest, TheNextWriteRemovesTemporaryFilesThatAKilledWriterLeft) {
    Scratch s;
    const std::string file = s.Path() + "/out.html";
    WriteBytes(file, "old");
    // A writer killed in the middle, on a file system without unnamed files.
    {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipeFds[0]);
            TReplaceFile::SetUnnamedTemporaryFiles(false);
            try {
                TReplaceFile f(file);
                f.Write(std::string(1 << 20, 'n'));
                (void)!::write(pipeFds[1], "w", 1);
                ::pause();
            } catch (...) {
            }
            ::_exit(1);
        }
        ASSERT_GT(pid, 0);
        ::close(pipeFds[1]);
        char c = 0;
        const ssize_t n = ::read(pipeFds[0], &c, 1);
        ::close(pipeFds[0]);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ASSERT_EQ(n, 1);
    }
    ASSERT_EQ(Entries(s.Path()).size(), 2u);  // out.html and the killed writer's copy
    // A complete copy as a kill between link and rename leaves it.
    WriteBytes(s.Path() + "/.out.html.Ab12Cd", "complete new file");
    // What stays.
    const std::string held = s.Path() + "/.out.html.Zz99Yy";
    WriteBytes(held, "a live writer's");
    const int heldFd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(heldFd, 0);
    ASSERT_EQ(::flock(heldFd, LOCK_EX), 0);
    WriteBytes(s.Path() + "/.other.html.Ab12Cd", "another file's");
    WriteBytes(s.Path() + "/.out.html.bak", "not a temporary name");
    WriteBytes(s.Path() + "/.out.html.Ab12C-", "not a temporary name");
    ASSERT_EQ(::symlink("out.html", (s.Path() + "/.out.html.Qq11Ww").c_str()), 0);

    ReplaceFileWith(file, "new");
    ::close(heldFd);
    EXPECT_EQ(ReadBytes(file), "new");
    EXPECT_EQ(Entries(s.Path()), (std::vector<std::string>{".other.html.Ab12Cd", ".out.html.Ab12C-", ".out.html.Qq11Ww",
                                                           ".out.html.Zz99Yy", ".out.html.bak", "out.html"}));
}

}  // namespace
