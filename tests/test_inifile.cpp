// The profile functions, TIniFile, the integer reading and the per-user data protection.
#include "AsOtherUser.h"
#include "TestFiles.h"
#include "DataProtection.h"
#include "IniFile.h"
#include "StrToInt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

namespace {



class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string path = QDir(dir.path()).filePath("prog.ini").toStdString();
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const QString& n : QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            names.push_back(n.toStdString());
        return names;
    }
};

}  // namespace

TEST(StrToInt, ReadsDecimalAndHexadecimalForms) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"0", true, 0},           {"10", true, 10},          {"-30", true, -30},       {"+7", true, 7},
        {"0x1F", true, 31},       {"0X1f", true, 31},        {"$1F", true, 31},        {"$ff", true, 255},
        {"-$10", true, -16},      {"$FFFFFFFF", true, -1},   {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0}, {"$100000000", false, 0},  {"", false, 0},           {"-", false, 0},
        {"$", false, 0},          {"0x", false, 0},          {"yes", false, 0},        {"12abc", false, 0},
        {" 12", false, 0},        {"1.5", false, 0},         {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        int v = 12345;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
        EXPECT_EQ(StrToIntDef(c.text, -9), c.ok ? c.value : -9) << c.text;
    }
}

TEST_F(IniFileTest, ReadsTheFormsOfValues) {
    WriteBytes(path,
             "[Etc]\n"
             "Zero=0\nBig=150\nWord=yes\nTwo=2\nHex=0x1F\nDollar=$1F\nUpperHex=0X1f\n"
             "Spaced  =   42   \nQuoted=\"a b\"\nSingle='c'\nHalfQuoted=\"d\nEmpty=\n"
             "Neg=-30\nTrailing=12 apples\n"
             "[Proxy]\nPort=0x50\n");
    TIniFile ini(path);
    struct IntCase {
        const char* key;
        int def;
        int expected;
    } ints[] = {
        {"Zero", 10, 0},   {"Big", 10, 150},   {"Word", 10, 10},     {"Two", 10, 2},       {"Hex", 0, 31},
        {"Dollar", 0, 31}, {"UpperHex", 0, 31}, {"Spaced", 0, 42},   {"Empty", 7, 7},      {"Neg", 0, -30},
        {"Trailing", 5, 5}, {"Missing", 8, 8},
    };
    for (const IntCase& c : ints) EXPECT_EQ(ini.ReadInteger("Etc", c.key, c.def), c.expected) << c.key;

    struct BoolCase {
        const char* key;
        bool def;
        bool expected;
    } bools[] = {
        {"Word", true, true}, {"Word", false, false}, {"Two", false, true}, {"Zero", true, false},
        {"Missing", true, true}, {"Missing", false, false}, {"Neg", false, true},
    };
    for (const BoolCase& c : bools) EXPECT_EQ(ini.ReadBool("Etc", c.key, c.def), c.expected) << c.key;

    struct TextCase {
        const char* section;
        const char* key;
        const char* expected;
    } texts[] = {
        {"Proxy", "Port", "0x50"},  {"Etc", "Spaced", "42"}, {"Etc", "Quoted", "a b"}, {"Etc", "Single", "c"},
        {"Etc", "HalfQuoted", "\"d"}, {"Etc", "Empty", ""},  {"Etc", "Missing", "dflt"},
        {"Nowhere", "Port", "dflt"},
        // names are found in any letter case
        {"PROXY", "port", "0x50"},  {"proxy", "PORT", "0x50"}, {"eTC", "word", "yes"},
    };
    for (const TextCase& c : texts) EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), c.expected) << c.key;
}

TEST_F(IniFileTest, MissingFileGivesDefaultsAndIsNotCreated) {
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("A", "b", "x"), "x");
    EXPECT_EQ(ini.ReadInteger("A", "b", 50), 50);
    EXPECT_TRUE(ini.ReadBool("A", "b", true));
    EXPECT_TRUE(FolderEntries().empty());
}

TEST_F(IniFileTest, LongValueReadsAsItsFirst1023Characters) {
    TIniFile ini(path);
    std::string value;
    for (int i = 0; i < 1500; ++i) value += static_cast<char>('a' + i % 26);
    ini.WriteString("External", "EditorName", value);
    EXPECT_EQ(ini.ReadString("External", "EditorName", ""), value.substr(0, 1023));
    EXPECT_NE(ReadBytes(path).find(value), std::string::npos) << "the whole value is stored";

    // A cut never leaves half a UTF-8 sequence: "あ" is three bytes.
    std::string wide = std::string(1021, 'x') + "\xE3\x81\x82" + "tail";
    ini.WriteString("External", "Wide", wide);
    EXPECT_EQ(ini.ReadString("External", "Wide", ""), std::string(1021, 'x'));
    std::string fits = std::string(1020, 'x') + "\xE3\x81\x82" + "tail";
    ini.WriteString("External", "Fits", fits);
    EXPECT_EQ(ini.ReadString("External", "Fits", ""), fits.substr(0, 1023));
}

TEST_F(IniFileTest, FileWrittenFromNothingKeepsTheOrderOfFirstWrites) {
    TIniFile ini(path);
    ini.WriteInteger("WindowState", "Left", 50);
    ini.WriteInteger("WindowState", "Top", 60);
    ini.WriteInteger("ColumnWidth", "0", 120);
    ini.WriteInteger("WindowState", "Width", 510);  // appended to its section, not the file
    ini.WriteBool("Proxy", "UseProxy", false);
    ini.WriteBool("Proxy", "NoCache", true);
    ini.WriteInteger("ColumnWidth", "1", -2);
    EXPECT_EQ(ReadBytes(path),
              "[WindowState]\nLeft=50\nTop=60\nWidth=510\n"
              "\n[ColumnWidth]\n0=120\n1=-2\n"
              "\n[Proxy]\nUseProxy=0\nNoCache=1\n");
}

TEST_F(IniFileTest, RewritesKeysInPlaceAndKeepsForeignLines) {
    WriteBytes(path,
             "; written by hand\r\n"
             "[proxy]\r\n"
             "  SERVERNAME = old.example  \r\n"
             "not a key line\r\n"
             ";Port=comment\r\n"
             "Port=8080\r\n"
             "\r\n"
             "[Other]\r\n"
             "ServerName=kept\r\n");
    TIniFile ini(path);
    ini.WriteString("Proxy", "ServerName", "new.example");
    ini.WriteString("PROXY", "UserName", "alice");
    ini.WriteString("Proxy", "port", "3128");
    EXPECT_EQ(ReadBytes(path),
              "; written by hand\r\n"
              "[proxy]\r\n"
              "SERVERNAME=new.example\r\n"
              "not a key line\r\n"
              ";Port=comment\r\n"
              "Port=3128\r\n"
              "UserName=alice\r\n"
              "\r\n"
              "[Other]\r\n"
              "ServerName=kept\r\n");
    EXPECT_EQ(ini.ReadString("Other", "ServerName", ""), "kept");
}

TEST_F(IniFileTest, EveryReadSeesTheFileAsItIsNow) {
    TIniFile ini(path);
    ini.WriteInteger("Etc", "CheckAtOnce", 5);
    EXPECT_EQ(ini.ReadInteger("Etc", "CheckAtOnce", 10), 5);
    WriteBytes(path, "[Etc]\nCheckAtOnce=7\n");
    EXPECT_EQ(ini.ReadInteger("Etc", "CheckAtOnce", 10), 7);
    ::unlink(path.c_str());
    EXPECT_EQ(ini.ReadInteger("Etc", "CheckAtOnce", 10), 10);
}

TEST_F(IniFileTest, WriteReplacesTheFileWholeAndKeepsItsMode) {
    TIniFile ini(path);
    ini.WriteString("A", "k", "1");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // A reader holding the old file keeps seeing the old contents: the new file is a new inode.
    std::ifstream held(path, std::ios::binary);
    ini.WriteString("A", "k", "2");
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    std::ostringstream old;
    old << held.rdbuf();
    EXPECT_EQ(old.str(), "[A]\nk=1\n");
    EXPECT_EQ(ReadBytes(path), "[A]\nk=2\n");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"prog.ini"}) << "no temporary file is left";
}

TEST_F(IniFileTest, AWriteThatCannotBeDoneThrowsAndKeepsWhatWasWritten) {
    // The path is a folder: nothing can replace it (this holds for root too).
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path)));
    TIniFile asFolder(path);
    EXPECT_THROW(asFolder.WriteString("Proxy", "UseProxy", "1"), EIniFileError);

    // The folder does not exist.
    TIniFile nowhere(QDir(dir.path()).filePath("missing/prog.ini").toStdString());
    try {
        nowhere.WriteInteger("WindowState", "Left", 1);
        ADD_FAILURE() << "no error";
    } catch (const EIniFileError& e) {
        EXPECT_EQ(e.FileName(), nowhere.FileName());
    }

    // A read-only file is not replaced (the permission does not bind root, so as a user of no rights).
    HandOverToOtherUser(dir.path().toStdString());
    const std::string ro = QDir(dir.path()).filePath("ro.ini").toStdString();
    EXPECT_TRUE(AsOtherUser([&] {
        TIniFile ini(ro);
        ini.WriteString("A", "k", "1");
        ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
        EXPECT_THROW(ini.WriteString("A", "j", "2"), EIniFileError);
        EXPECT_EQ(ReadBytes(ro), "[A]\nk=1\n");
    }));
    EXPECT_EQ(ReadBytes(ro), "[A]\nk=1\n");
}

namespace {
// A socket file at path, kept while the returned descriptor is open.
int MakeSocketFile(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct NodeKind {
    std::string kind;
    std::string target;  // what a link points to; empty for other nodes
    bool operator==(const NodeKind&) const = default;
};
void PrintTo(const NodeKind& n, std::ostream* os) { *os << n.kind << (n.target.empty() ? "" : " -> " + n.target); }

NodeKind NodeOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {"missing", ""};
    if (S_ISLNK(st.st_mode)) {
        char buf[4096];
        ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
        return {"link", std::string(buf, n > 0 ? static_cast<size_t>(n) : 0)};
    }
    if (S_ISREG(st.st_mode)) return {"file", ""};
    if (S_ISDIR(st.st_mode)) return {"folder", ""};
    if (S_ISFIFO(st.st_mode)) return {"fifo", ""};
    if (S_ISSOCK(st.st_mode)) return {"socket", ""};
    return {"other", ""};
}
}  // namespace

TEST_F(IniFileTest, AFileThatExistsButCannotBeReadIsNeverReplaced) {
    // Only a missing file counts as empty. Anything else that cannot be read would lose every
    // other key if a write took it as empty, so reads give their defaults and writes fail.
    const struct {
        const char* name;
        std::function<void()> make;
        bool asUserOnly;  // a permission does not bind root
    } cases[] = {
        {"no read permission",
         [&] {
             WriteBytes(path, "[A]\nk=1\n[B]\nkeep=me\n");
             ::chmod(path.c_str(), 0200);
         },
         true},
        {"an I/O error on read", [&] { ASSERT_EQ(::symlink("/proc/self/mem", path.c_str()), 0); }, false},
        {"a named pipe (never waits for a writer)", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, false},
        {"a device", [&] { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }, false},
        {"a link that loops", [&] { ASSERT_EQ(::symlink(path.c_str(), path.c_str()), 0); }, false},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path))); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto check = [&] {
            c.make();
            const NodeKind before = NodeOf(path);
            TIniFile ini(path);
            EXPECT_EQ(ini.ReadString("A", "k", "dflt"), "dflt");
            EXPECT_EQ(ini.ReadInteger("A", "k", 7), 7);
            EXPECT_THROW(ini.WriteString("A", "k", "2"), EIniFileError);
            EXPECT_THROW(ini.WriteInteger("WindowState", "Left", 5), EIniFileError);
            EXPECT_EQ(NodeOf(path), before) << "left as it was";
            if (before.kind == "file") {
                ::chmod(path.c_str(), 0600);
                EXPECT_EQ(ReadBytes(path), "[A]\nk=1\n[B]\nkeep=me\n");
            }
            std::filesystem::remove_all(path);
            EXPECT_EQ(FolderEntries(), std::vector<std::string>{}) << "no temporary file is left";
        };
        // A permission does not bind root: those cases run as a user of no rights.
        if (c.asUserOnly) {
            HandOverToOtherUser(dir.path().toStdString());
            EXPECT_TRUE(AsOtherUser(check));
        } else {
            check();
        }
    }

    // A socket file cannot be opened at all.
    int sock = MakeSocketFile(path);
    ASSERT_GE(sock, 0);
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("A", "k", "dflt"), "dflt");
    EXPECT_THROW(ini.WriteString("A", "k", "2"), EIniFileError);
    EXPECT_EQ(NodeOf(path).kind, "socket");
    ::close(sock);
    ::unlink(path.c_str());

    // A missing file is empty and the write makes it.
    TIniFile fresh(path);
    fresh.WriteString("A", "k", "1");
    EXPECT_EQ(ReadBytes(path), "[A]\nk=1\n");
}

namespace {
constexpr uid_t NobodyUser = 65534;

// Runs work in a child process; as root the child first becomes an unprivileged user, so that
// permissions bind it. The child's exit code: 0 when work returned true.
int InChild(const std::function<bool()>& work, uid_t asUser) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(asUser) != 0 || ::setuid(asUser) != 0))
            ::_exit(3);
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
}  // namespace

// A settings file that is a link is written through only to a file of the user who runs the
// program; a link to a file not yet there only when the link is the user's.
TEST_F(IniFileTest, ALinkIsWrittenThroughOnlyToAFileOfTheUser) {
    const std::string target = QDir(dir.path()).filePath("target").toStdString();
    const struct {
        const char* name;
        std::function<void()> make;
        bool written;
        bool rootOnly;  // giving a file away needs root
    } cases[] = {
        {"a link to a file of ours", [&] { WriteBytes(target, "[A]\nk=1\n"); }, true, false},
        {"a link to a file of another user",
         [&] {
             WriteBytes(target, "[A]\nk=1\n");
             ASSERT_EQ(::chown(target.c_str(), NobodyUser, NobodyUser), 0);
         },
         false, true},
        {"another user's link to a file not yet there",
         [&] { ASSERT_EQ(::lchown(path.c_str(), NobodyUser, NobodyUser), 0); }, false, true},
        {"our link to a file not yet there", [] {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && ::geteuid() != 0) continue;
        ASSERT_EQ(::symlink("target", path.c_str()), 0);
        c.make();
        const bool existed = std::filesystem::exists(target);
        const std::string before = existed ? ReadBytes(target) : std::string();
        TIniFile ini(path);
        if (c.written) {
            ini.WriteString("B", "j", "2");
            EXPECT_NE(ReadBytes(target).find("[B]\nj=2\n"), std::string::npos);
        } else {
            EXPECT_THROW(ini.WriteString("B", "j", "2"), EIniFileError);
            EXPECT_EQ(std::filesystem::exists(target), existed);
            if (existed) {
                EXPECT_EQ(ReadBytes(target), before);
            }
        }
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), std::filesystem::file_type::symlink);
        std::filesystem::remove(path);
        std::filesystem::remove(target);
    }
}

// Writers take turns by a lock on the folder; a write that cannot take it fails rather than
// going on unguarded.
TEST_F(IniFileTest, AWriteThatCannotTakeTheLockFails) {
    const std::string folder = QDir(dir.path()).filePath("locked").toStdString();
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string file = folder + "/prog.ini";
    WriteBytes(file, "[A]\nk=1\n");
    // Write and search permission, no read: the folder cannot be opened to lock it.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), NobodyUser, NobodyUser), 0);
        ASSERT_EQ(::chown(file.c_str(), NobodyUser, NobodyUser), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0300), 0);
    const int code = InChild(
        [&] {
            try {
                TIniFile(file).WriteString("A", "j", "2");
            } catch (const EIniFileError& e) {
                return std::string(e.what()).find("lock") != std::string::npos;
            }
            return false;
        },
        NobodyUser);
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(code, 0) << "the write reports the lock it could not take";
    EXPECT_EQ(ReadBytes(file), "[A]\nk=1\n");
}

TEST_F(IniFileTest, LineBreaksInNamesAndValuesAreRefused) {
    // Written raw, a line break would end the line: the rest would become a key of its own
    // (ahead of a later key of that name) or a new section.
    WriteBytes(path, "[Proxy]\nServerName=old\n");
    TIniFile ini(path);
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"Proxy", "ServerName", "host\nPassword=x"}, {"Proxy", "ServerName", "host\rPassword=x"},
        {"Proxy", "ServerName", "host\r\n[Etc]"},   {"Proxy", "ServerName", "\n"},
        {"Proxy", "Server\nName", "host"},           {"Pro\nxy", "ServerName", "host"},
        {"Proxy\r", "ServerName", "host"},           {"Proxy", "ServerName\r", "host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.section) + "/" + c.key + "=" + c.value));
        try {
            ini.WriteString(c.section, c.key, c.value);
            ADD_FAILURE() << "no error";
        } catch (const EIniFileError& e) {
            EXPECT_EQ(e.FileName(), path);
        }
        EXPECT_EQ(ReadBytes(path), "[Proxy]\nServerName=old\n");
    }
    // Other control characters and blanks inside a value are the value's own.
    ini.WriteString("Proxy", "ServerName", "a\tb c");
    EXPECT_EQ(ini.ReadString("Proxy", "ServerName", ""), "a\tb c");
}

// ---- data protection ----

class DataProtectionTest : public ::testing::Test {
protected:
    void SetUp() override { ::unlink(DataProtectionKeyFile().c_str()); }
    void TearDown() override { ::unlink(DataProtectionKeyFile().c_str()); }
};

TEST_F(DataProtectionTest, ProtectedTextOpensToTheSecret) {
    for (std::string secret : {std::string("p@ss:word"), std::string(), std::string("日本語パスワード"),
                               std::string(300, 'z')}) {
        std::string sealed = ProtectText(secret);
        EXPECT_TRUE(IsProtectedText(sealed));
        EXPECT_EQ(sealed.find(secret.empty() ? "\x01" : secret), std::string::npos);
        EXPECT_EQ(sealed.find_first_of("\r\n=;[]\""), sealed.find('=')) << "only Base64 padding may use '='";
        ASSERT_TRUE(UnprotectText(sealed).has_value());
        EXPECT_EQ(*UnprotectText(sealed), secret);
    }
    EXPECT_NE(ProtectText("same"), ProtectText("same")) << "a new nonce each time";
}

TEST_F(DataProtectionTest, KeyFileIsTheUsersOwn) {
    ProtectText("x");
    struct stat st {};
    ASSERT_EQ(::stat(DataProtectionKeyFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string folder = DataProtectionKeyFile().substr(0, DataProtectionKeyFile().rfind('/'));
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(xdg, nullptr);
    EXPECT_EQ(DataProtectionKeyFile().rfind(xdg, 0), 0u);
}

// Without a home folder (no HOME, no XDG_CONFIG_HOME, no password entry) there is no key to
// open with: a protected text gives nothing and raises no error.
TEST_F(DataProtectionTest, WithoutAHomeFolderATextGivesNothing) {
    const std::string sealed = ProtectText("secret");
    constexpr uid_t Unlisted = 54321;  // a user id without a password entry
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as a user without a password entry";
    if (::getpwuid(Unlisted)) GTEST_SKIP() << "this system has a password entry for the test's user id";
    const int code = InChild(
        [&] {
            ::unsetenv("HOME");
            ::unsetenv("XDG_CONFIG_HOME");
            return !UnprotectText(sealed).has_value();
        },
        Unlisted);
    EXPECT_EQ(code, 0) << "exit code of the child (134: it was aborted by an uncaught error)";
}

TEST_F(DataProtectionTest, TextsThatCannotBeOpenedGiveNothing) {
    std::string sealed = ProtectText("secret");
    // Another user's key: a text sealed under a different key.
    ::unlink(DataProtectionKeyFile().c_str());
    std::string foreign = ProtectText("secret");
    EXPECT_FALSE(UnprotectText(sealed).has_value());
    EXPECT_TRUE(UnprotectText(foreign).has_value());

    std::string damaged = foreign;
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == 'A' ? 'B' : 'A';
    const std::string cases[] = {
        damaged, "secret", std::string(ProtectedPrefix), std::string(ProtectedPrefix) + "!!notbase64",
        std::string(ProtectedPrefix) + "QUJD",  // shorter than nonce and tag
        foreign.substr(0, foreign.size() / 2),
    };
    for (const std::string& c : cases) EXPECT_FALSE(UnprotectText(c).has_value()) << c;

    // No key at all, and a key that others can read, open nothing.
    ASSERT_EQ(::chmod(DataProtectionKeyFile().c_str(), 0644), 0);
    EXPECT_FALSE(UnprotectText(foreign).has_value());
    ::unlink(DataProtectionKeyFile().c_str());
    EXPECT_FALSE(UnprotectText(foreign).has_value());
}
