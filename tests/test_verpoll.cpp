// The registration tool and the registry it writes: the REGEDIT4 text form, the file-backed
// TRegistry (locking, atomic rewrites, read-only stores, injected failures), RegisterProgram
// in-process, and the built verpoll run as a child process with its own HOME.
#include "HrefscoutVersion.h"
#include "TestFiles.h"
#include "RegEdit4.h"
#include "RegisterProgram.h"
#include "Registry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

// ---------------------------------------------------------------------------------------------
// REGEDIT4 text form

struct StringCase {
    const char* label;
    std::string value;
    // Holds the text that follows the equals sign in the file, before any line ending, so it can
    // go to RegEdit4ParseString unchanged.
    std::string data;
};

// Only a control byte such as a line feed, carriage return or zero forces the hex(1) form;
// Shift_JIS bytes above 0x7F stay inside the quotes. In hex form a closing 00 is added: "a", line
// feed, "b" becomes 61,0a,62,00.
TEST(RegEdit4Data, StringsAreQuotedWithEscapesOrHexWhenTheyHoldLineBreaks) {
    const StringCase cases[] = {
        {"plain", "Hrefscout", "\"Hrefscout\""},
        {"empty", "", "\"\""},
        {"quotes", "say \"hi\"", "\"say \\\"hi\\\"\""},
        {"backslashes", "C:\\dir\\", "\"C:\\\\dir\\\\\""},
        {"backslash before quote", "\\\"", "\"\\\\\\\"\""},
        {"shift_jis bytes", "\x83\x6E\x83\x8C", "\"\x83\x6E\x83\x8C\""},
        {"line break", "a\nb", "hex(1):61,0a,62,00"},
        {"carriage return", "\r", "hex(1):0d,00"},
        {"zero byte", std::string("a\0b", 3), "hex(1):61,00,62,00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(RegEdit4StringData(c.value), c.data);
        // what is written reads back as it was, up to a zero byte as a string value ends there
        const auto back = RegEdit4ParseString(c.data);
        ASSERT_TRUE(back.has_value());
        // Without a zero byte find gives npos and substr keeps the whole value. For the bytes a,
        // 0, b it gives 1, so only "a" is expected back although the written data holds all three
        // bytes.
        EXPECT_EQ(*back, c.value.substr(0, c.value.find('\0')));
    }
}

// An empty optional means the text was refused. Blanks after the closing quote are tolerated but
// other text is not, the type word may be in either case, and only the two string types hex(1) and
// hex(2) are read as strings; plain hex and dword are refused. The final 00 is dropped, so
// 41,42,00 gives "AB".
TEST(RegEdit4Data, StringParsingTakesOnlyWellFormedStrings) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"\"x\"  ", "x"},
        {"\"a\\qb\"", "a\\qb"},  // an unknown escape stays as written
        {"hex(1):41,42,00", "AB"},
        {"HEX(2):25,50,25,00", "%P%"},
        {"hex(1):41,\\\n  42,00", "AB"},  // continued over two lines
        {"\"unterminated", std::nullopt},
        {"\"x\" junk", std::nullopt},
        {"dword:00000001", std::nullopt},
        {"hex:41,00", std::nullopt},
        {"hex(1):4g", std::nullopt},
        {"hex(1):41,", std::nullopt},
    };
    for (const auto& [data, expected] : cases) {
        SCOPED_TRACE(data);
        EXPECT_EQ(RegEdit4ParseString(data), expected);
    }
}

// Writing pads to eight digits: 1341 is 5*256 + 3*16 + 13, hence 0000053d. Reading is looser and
// takes a single digit, capitals and a trailing blank, but nine digits, no digits or a stray
// letter refuse the whole value.
TEST(RegEdit4Data, DwordsAreEightLowercaseHexDigits) {
    EXPECT_EQ(RegEdit4DwordData(1341), "dword:0000053d");
    EXPECT_EQ(RegEdit4DwordData(0), "dword:00000000");
    EXPECT_EQ(RegEdit4DwordData(0xFFFFFFFFu), "dword:ffffffff");
    const std::pair<std::string, std::optional<std::uint32_t>> cases[] = {
        {"dword:0000053d", 1341},  {"DWORD:0000053D", 1341},     {"dword:1", 1},
        {"dword:ffffffff ", 0xFFFFFFFFu}, {"dword:", std::nullopt}, {"dword:123456789", std::nullopt},
        {"dword:12x4", std::nullopt}, {"\"12\"", std::nullopt},
    };
    for (const auto& [data, expected] : cases) {
        SCOPED_TRACE(data);
        EXPECT_EQ(RegEdit4ParseDword(data), expected);
    }
}

TEST(RegEdit4Document, KeepsForeignContentAndOrderAndWritesCrLf) {
    // written by some other tool: LF endings, comments, other types, other roots, odd spacing
    const std::string foreign =
        "REGEDIT4\n"
        "; exported by hand\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Zeta]\n"
        "@=\"default\"\n"
        "\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Beta]\n"
        "\"Bin\"=hex:01,02,03,\\\n"
        "  04,05\n"
        "; a note inside a key\n"
        "\"Q\\\"uote\\\\d\" = \"v\"\n"
        "something unreadable\n"
        "[HKEY_CURRENT_USER\\Software\\Alpha]\n"
        "\"Count\"=dword:00000010\n";
    // What normalising changes: line endings become CR LF, two blank lines between keys shrink to
    // one, a missing blank line before a key is added, and the blanks around an equals sign go.
    // What it must not change: order, comments, the indented continuation line and the line that
    // could not be understood.
    const std::string expected =
        "REGEDIT4\r\n"
        "; exported by hand\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Zeta]\r\n"
        "@=\"default\"\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Beta]\r\n"
        "\"Bin\"=hex:01,02,03,\\\r\n"
        "  04,05\r\n"
        "; a note inside a key\r\n"
        "\"Q\\\"uote\\\\d\"=\"v\"\r\n"
        "something unreadable\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Alpha]\r\n"
        "\"Count\"=dword:00000010\r\n"
        "\r\n";
    const TRegEdit4Document doc = TRegEdit4Document::Parse(foreign);
    EXPECT_EQ(doc.Text(), expected);
    // Normalised text has to come back byte for byte. ParsedStore relies on this to tell whether a
    // store on disk is in the writer's own form.
    EXPECT_EQ(TRegEdit4Document::Parse(expected).Text(), expected);

    ASSERT_EQ(doc.Keys.size(), 3u);
    EXPECT_EQ(doc.Keys[1].Path, "HKEY_CURRENT_USER\\Software\\Beta");
    // Paths and names are matched without regard to case, and the name is given unescaped: the
    // file's Q\"uote\\d is looked up as q"UOTE\d. The entry found keeps the spelling of the file.
    const TRegEdit4Entry* quoted = doc.FindValue("hkey_current_user\\software\\BETA", "q\"UOTE\\d");
    ASSERT_NE(quoted, nullptr);
    EXPECT_EQ(quoted->Name, "Q\"uote\\d");
    EXPECT_EQ(RegEdit4ParseString(quoted->Data), "v");
    // The empty name stands for the key's default value, which the file writes as an at sign.
    const TRegEdit4Entry* def = doc.FindValue("HKEY_LOCAL_MACHINE\\Software\\Zeta", "");
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->Data, "\"default\"");
}

TEST(RegEdit4Document, ContinuationsStopAtABlankLineAndStayThatWay) {
    // a hex value left hanging on its continuation mark: the blank line ends it, and the text
    // written for it must read back the same rather than swallow the line after it
    const std::string text = "REGEDIT4\r\n\r\n[K]\r\n\"A\"=hex:01,\\\r\n\r\n 02\r\n\"B\"=hex:03,\\";
    const TRegEdit4Document doc = TRegEdit4Document::Parse(text);
    ASSERT_EQ(doc.Keys.size(), 1u);
    // The three entries are the hanging A, the line " 02" kept as something that is not a value,
    // and B, whose continuation mark is the last byte of the text. The blank line is not an entry
    // of its own, yet it is written again after A.
    ASSERT_EQ(doc.Keys[0].Entries.size(), 3u);
    EXPECT_EQ(doc.Keys[0].Entries[0].Data, "hex:01,\\");
    EXPECT_FALSE(doc.Keys[0].Entries[1].IsValue);
    EXPECT_EQ(doc.Keys[0].Entries[2].Data, "hex:03,\\");
    const std::string once = doc.Text();
    // B is followed by two blank lines: one ends its open continuation, the other closes the key
    // as usual. With only one, the next key's text could be taken into B's data when read again.
    EXPECT_EQ(once, "REGEDIT4\r\n\r\n[K]\r\n\"A\"=hex:01,\\\r\n\r\n 02\r\n\"B\"=hex:03,\\\r\n\r\n\r\n");
    EXPECT_EQ(TRegEdit4Document::Parse(once).Text(), once);
}

// The first line decides: a newer format's header, a wrong number or a key with no header before
// it all throw, so a caller never gets a half-understood document.
TEST(RegEdit4Document, RefusesTextThatIsNotRegedit4) {
    for (const char* text : {"Windows Registry Editor Version 5.00\r\n\r\n", "[HKEY_CURRENT_USER\\X]\r\n",
                             "REGEDIT5\r\n"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(TRegEdit4Document::Parse(text), ERegEdit4Error);
    }
    // Empty text is the exception and counts as a document without keys, which is written out as
    // the header and a blank line. A UTF-8 byte order mark and blanks after the header are
    // accepted and dropped.
    EXPECT_TRUE(TRegEdit4Document::Parse("").Keys.empty());
    EXPECT_EQ(TRegEdit4Document::Parse("").Text(), "REGEDIT4\r\n\r\n");
    EXPECT_EQ(TRegEdit4Document::Parse("\xEF\xBB\xBFREGEDIT4  \n").Text(), "REGEDIT4\r\n\r\n");
}

// A key counts as existing when a stored path equals it or continues it after a backslash. With
// only Software\A\B stored, Software\A exists, but Soft does not, because the match ends inside a
// name, and neither does a path with a trailing backslash.
TEST(RegEdit4Document, KeysExistThroughTheirSubkeysWithoutCase) {
    const TRegEdit4Document doc = TRegEdit4Document::Parse("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\A\\B]\r\n");
    EXPECT_TRUE(doc.KeyExists("HKEY_CURRENT_USER\\Software\\A\\B"));
    EXPECT_TRUE(doc.KeyExists("hkey_current_user\\SOFTWARE\\a"));
    EXPECT_TRUE(doc.KeyExists("HKEY_CURRENT_USER"));
    EXPECT_FALSE(doc.KeyExists("HKEY_CURRENT_USER\\Software\\A\\B\\C"));
    EXPECT_FALSE(doc.KeyExists("HKEY_CURRENT_USER\\Software\\A\\"));
    EXPECT_FALSE(doc.KeyExists("HKEY_CURRENT_USER\\Soft"));
}

std::vector<std::string> PathsOf(const TRegEdit4Document& doc) {
    std::vector<std::string> paths;
    for (const auto& k : doc.Keys) paths.push_back(k.Path);
    return paths;
}

// Placement keeps a subtree together in the file. For R\V\new the nearest ancestor is R\V, whose
// subtree ends with R\V\x\y at index 2, so the new key takes index 3 and R\W moves to 4. With no
// ancestor the key goes to the end.
TEST(RegEdit4Document, NewKeysGoAfterTheirNearestAncestorsSubtree) {
    struct Case {
        const char* label;
        std::vector<std::string> before;
        std::string add;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"empty file", {}, "R\\A", {"R\\A"}},
        {"after the parent's last subkey, before a sibling subtree",
         {"R\\V", "R\\V\\x", "R\\V\\x\\y", "R\\W"},
         "R\\V\\new",
         {"R\\V", "R\\V\\x", "R\\V\\x\\y", "R\\V\\new", "R\\W"}},
        {"grandparent only", {"R\\V", "R\\W"}, "R\\V\\a\\b", {"R\\V", "R\\V\\a\\b", "R\\W"}},
        {"no ancestor at all", {"R\\V"}, "Q\\Z", {"R\\V", "Q\\Z"}},
        {"existing key: nothing added", {"R\\V", "R\\W"}, "r\\v", {"R\\V", "R\\W"}},
        {"key known only through subkeys goes before them", {"R\\V\\a", "R\\V\\b"}, "R\\V", {"R\\V", "R\\V\\a", "R\\V\\b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TRegEdit4Document doc;
        // The starting keys are pushed in directly, so that the order under test comes from the
        // one AddKey call and not from earlier ones.
        for (const auto& p : c.before) doc.Keys.push_back({p, {}});
        doc.AddKey(c.add);
        EXPECT_EQ(PathsOf(doc), c.after);
    }
    TRegEdit4Document doc;
    // A key is written as one bracketed line, so a line break in its path would split it; an empty
    // path is refused as well.
    EXPECT_THROW(doc.AddKey("R\\bad\nname"), ERegEdit4Error);
    EXPECT_THROW(doc.AddKey(""), ERegEdit4Error);
}

// SetValue takes data already in file form, quotes included, which is why the integer goes through
// RegEdit4DwordData first. Comments and neighbouring entries stay where they are.
TEST(RegEdit4Document, SetValueReplacesInPlaceOrAppends) {
    TRegEdit4Document doc = TRegEdit4Document::Parse(
        "REGEDIT4\r\n\r\n[K]\r\n\"A\"=\"1\"\r\n; note\r\n\"B\"=\"2\"\r\n\r\n[K\\Sub]\r\n\"C\"=\"3\"\r\n");
    doc.SetValue("k", "a", "\"one\"");                // existing: replaced where it stands, name kept
    doc.SetValue("K", "New", RegEdit4DwordData(7));  // new: appended to the key
    doc.SetValue("K\\Other", "D", "\"4\"");          // missing key: made after K's subtree
    // K\Other lands behind K\Sub because that is where K's subtree ends. A keeps its capital
    // although it was set as "a".
    EXPECT_EQ(doc.Text(),
              "REGEDIT4\r\n\r\n[K]\r\n\"A\"=\"one\"\r\n; note\r\n\"B\"=\"2\"\r\n\"New\"=dword:00000007\r\n"
              "\r\n[K\\Sub]\r\n\"C\"=\"3\"\r\n"
              "\r\n[K\\Other]\r\n\"D\"=\"4\"\r\n\r\n");
    EXPECT_THROW(doc.SetValue("K", "line\nbreak", "\"x\""), ERegEdit4Error);
}

// An import applies entries from top to bottom, so the last of several equal names wins. Both
// reading and writing therefore address the last one.
TEST(RegEdit4Document, RepeatedKeysAndValuesActAsAnImportWouldLeaveThem) {
    TRegEdit4Document doc =
        TRegEdit4Document::Parse("REGEDIT4\r\n\r\n[K]\r\n\"A\"=\"first\"\r\n\r\n[X]\r\n\r\n[K]\r\n\"A\"=\"last\"\r\n");
    EXPECT_EQ(RegEdit4ParseString(doc.FindValue("K", "A")->Data), "last");
    doc.SetValue("K", "A", "\"new\"");
    doc.SetValue("K", "B", "\"b\"");
    // The first [K] still says "first": SetValue changed A in the last [K] and added B there. Had
    // it changed the earlier entry, FindValue would go on returning the old value.
    EXPECT_EQ(doc.Text(), "REGEDIT4\r\n\r\n[K]\r\n\"A\"=\"first\"\r\n\r\n[X]\r\n\r\n[K]\r\n\"A\"=\"new\"\r\n\"B\"=\"b\"\r\n\r\n");
}

// ---------------------------------------------------------------------------------------------
// Helpers for stores in a private home


bool FileExists(const std::string& path) {
    struct stat st {};
    // This is true for folders as well as files, which lets tests ask about the whole config
    // folder. It is false whenever stat fails, whatever the reason.
    return ::stat(path.c_str(), &st) == 0;
}

// The smallest store in which a registration writes anything: without the Verpoll key
// RegisterProgram leaves the store alone. It is already in the writer's normal form, so it can be
// compared byte for byte.
const std::string VerpollOnly = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Verpoll]\r\n\r\n";
// These paths begin with the root's name, as the document and the fault hook use them. TRegistry's
// own methods take the path without the root.
const std::string AuthorPath = "HKEY_CURRENT_USER\\Software\\Verpoll\\maintainers@hrefscout.example.org";
// Built from AuthorPath, so it has to stay below it: constants in one source file are initialised
// in the order they are written.
const std::string ProgramPath = AuthorPath + "\\Hrefscout";

// What one run writes into a store that holds only the scheme's key.
const std::string FirstRunStore =
    "REGEDIT4\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Verpoll]\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Verpoll\\maintainers@hrefscout.example.org]\r\n"
    "\"Author\"=\"Hrefscout maintainers\"\r\n"
    "\"DisplayHost\"=\"hrefscout.example.org\"\r\n"
    "\"InfoURL\"=\"https://hrefscout.example.org/verpoll.txt\"\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Verpoll\\maintainers@hrefscout.example.org\\Hrefscout]\r\n"
    "\"DistinctName\"=\"Hrefscout\"\r\n"
    "\"Build\"=" + RegEdit4DwordData(HREFSCOUT_BUILD_NUMBER) + "\r\n"
    "\r\n";

// A store with someone else's author entry: another InfoURL, a foreign key after it.
const std::string ForeignAuthorStore =
    "REGEDIT4\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Verpoll]\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Verpoll\\maintainers@hrefscout.example.org]\r\n"
    "\"Author\"=\"Someone Else\"\r\n"
    "\"DisplayHost\"=\"mirror.example.net\"\r\n"
    "\"InfoURL\"=\"http://mirror.example.net/other.txt\"\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Zzz]\r\n"
    "\"Keep\"=hex:00,01\r\n"
    "\r\n";

// Every test gets its own home and config folder; the store lives below it.
class StoreTest : public ::testing::Test {
protected:
    // The fixture points both variables at the private folder before any test body runs, so no
    // test reaches the user's own registry store. The config folder itself is deliberately not
    // created, since several tests check that it stays absent.
    void SetUp() override {
        ASSERT_TRUE(FHome.isValid());
        FHomePath = QDir(FHome.path()).absolutePath().toStdString();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* old = std::getenv(name);
            // The old value is kept before it is replaced. An empty optional marks a variable that
            // was not set, which is different from one set to an empty text.
            FSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        ::setenv("HOME", FHomePath.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", ConfigHome().c_str(), 1);
    }
    // The hook and the environment belong to the whole process, so both must be put back here or
    // they would leak into the next test. The chmod calls simply fail when a test made no store.
    void TearDown() override {
        TRegistry::SetFaultHook(nullptr);
        // give the folder back its write bits so the temporary folder can go
        ::chmod(Folder().c_str(), 0700);
        ::chmod(Store().c_str(), 0600);
        for (const auto& [name, value] : FSaved) {
            if (value) ::setenv(name, value->c_str(), 1);
            else ::unsetenv(name);
        }
    }

    // This differs from the .config folder below HOME, so a test can tell whether the store's
    // place came from XDG_CONFIG_HOME or from the fallback.
    std::string ConfigHome() const { return FHomePath + "/cfg"; }
    std::string Folder() const { return ConfigHome() + "/registry"; }
    std::string Store() const { return Folder() + "/HKEY_CURRENT_USER.reg"; }
    std::string StoreText() const { return ReadBytes(Store()); }
    // Puts a store in place without going through TRegistry, replacing one that is there. Binary
    // mode keeps the line endings as given, and the unnamed stream is closed at the end of its
    // statement, so the bytes can be read by the next step or a child process.
    void WriteStore(const std::string& text) const {
        QDir().mkpath(QString::fromStdString(Folder()));
        std::ofstream(Store(), std::ios::binary) << text;
    }

    // The parsed store, which must be well formed and exactly as our writer makes it.
    TRegEdit4Document ParsedStore() const {
        const std::string text = StoreText();
        TRegEdit4Document doc = TRegEdit4Document::Parse(text);
        // A mismatch is recorded but the document is still returned, so the caller's own checks
        // run too. Use this only after TRegistry has written the store or when the text put there
        // was already normalised.
        EXPECT_EQ(doc.Text(), text);
        return doc;
    }
    // The result is empty both when the value is missing and when it is there but is not a string.
    std::optional<std::string> StringValue(const std::string& path, const std::string& name) const {
        const TRegEdit4Document doc = ParsedStore();
        const TRegEdit4Entry* e = doc.FindValue(path, name);
        return e ? RegEdit4ParseString(e->Data) : std::nullopt;
    }

    // Its destructor removes the folder and runs after TearDown, when the folder can be written
    // again.
    QTemporaryDir FHome;
    std::string FHomePath;
    // The names are string literals, so keeping bare pointers to them is enough; the values are
    // copied because setenv may replace the text getenv pointed to.
    std::vector<std::pair<const char*, std::optional<std::string>>> FSaved;
};

// ---------------------------------------------------------------------------------------------
// TRegistry over the store

using RegistryTest = StoreTest;

// The place is worked out at each call, so a change of the environment shows at once. A relative
// XDG_CONFIG_HOME is treated like one that is not set, as the XDG base directory rules ask, and
// HOME decides.
TEST_F(RegistryTest, StoreFileFollowsTheConfigHome) {
    EXPECT_EQ(TRegistry::StoreFileName(), Store());
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_EQ(TRegistry::StoreFileName(), FHomePath + "/.config/registry/HKEY_CURRENT_USER.reg");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(TRegistry::StoreFileName(), FHomePath + "/.config/registry/HKEY_CURRENT_USER.reg");
}

// Each write is in the file when the call returns; the store is read here while the key is still
// open, with no close or flush in between.
TEST_F(RegistryTest, WritesGoStraightToTheStoreAndReadBack) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Test", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Test");
    reg.WriteString("Name", "a \"quoted\" C:\\path");
    EXPECT_EQ(StoreText(), "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Test]\r\n"
                           "\"Name\"=\"a \\\"quoted\\\" C:\\\\path\"\r\n\r\n");
    // Integers are stored as 32 unsigned bits: -2 becomes 0xfffffffe, and ReadInteger turns it
    // back into -2.
    reg.WriteInteger("Count", -2);
    reg.WriteString("Name", "again");  // rewritten where it stands
    EXPECT_EQ(StoreText(), "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Test]\r\n"
                           "\"Name\"=\"again\"\r\n\"Count\"=dword:fffffffe\r\n\r\n");

    // A second object has to find the values through the file, and with other letter case in both
    // path and names.
    TRegistry other(KEY_READ);
    ASSERT_TRUE(other.OpenKey("\\software\\TEST", false));
    EXPECT_EQ(other.ReadString("name"), "again");
    EXPECT_EQ(other.ReadInteger("Count"), -2);
    EXPECT_TRUE(other.ValueExists("COUNT"));
    EXPECT_FALSE(other.ValueExists("Missing"));
    // A missing string reads as empty while a missing integer throws, so ValueExists is the way to
    // tell an empty string from none. Reading a value as the wrong type throws in either
    // direction.
    EXPECT_EQ(other.ReadString("Missing"), "");
    EXPECT_THROW(other.ReadInteger("Name"), ERegistryException);
    EXPECT_THROW(other.ReadInteger("Missing"), ERegistryException);
    EXPECT_THROW(other.ReadString("Count"), ERegistryException);

    struct stat st {};
    ASSERT_EQ(::stat(Store().c_str(), &st), 0);
    // The folder and file were made by the write itself, and both are open to their owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(RegistryTest, KeyTextsResolveLikeTheClassLibrary) {
    TRegistry reg;
    // CreateKey makes the key and the ones above it but does not open it, so the relative path
    // that follows still starts from the root.
    reg.CreateKey("\\Software\\A\\B");
    EXPECT_FALSE(reg.HasCurrentKey());
    ASSERT_TRUE(reg.OpenKey("Software", false));  // relative to the root while nothing is open
    EXPECT_TRUE(reg.KeyExists("A"));               // relative to the open key
    ASSERT_TRUE(reg.OpenKey("A\\B", false));
    EXPECT_EQ(reg.CurrentPath(), "Software\\A\\B");
    ASSERT_TRUE(reg.OpenKey("\\Software", false));
    EXPECT_EQ(reg.CurrentPath(), "Software");
    EXPECT_TRUE(reg.KeyExists("\\"));
    // A doubled backslash, a trailing one and a control character make a path unusable. OpenKey
    // and KeyExists answer false to it, even when asked to create, while CreateKey has no result
    // to give and throws.
    for (const char* bad : {"\\Software\\\\A", "\\Software\\A\\", "\\Soft\nware"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(reg.OpenKey(bad, true));
        EXPECT_FALSE(reg.KeyExists(bad));
        EXPECT_THROW(reg.CreateKey(bad), ERegistryException);
    }
    EXPECT_EQ(reg.CurrentPath(), "Software");  // a failed open leaves the open key as it was
}

TEST_F(RegistryTest, ReadingAMissingStoreCreatesNothing) {
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("\\Software\\Verpoll", false));
    EXPECT_FALSE(reg.OpenKeyReadOnly("\\Software\\Verpoll"));
    EXPECT_FALSE(reg.KeyExists("\\Software"));
    EXPECT_TRUE(reg.OpenKey("\\", false));  // the root is always there
    // Checking the config folder covers everything below it: looking for keys leaves neither a
    // folder nor a lock file behind.
    EXPECT_FALSE(FileExists(ConfigHome()));
}

TEST_F(RegistryTest, KeysOpenedForReadingRefuseWrites) {
    WriteStore(VerpollOnly);
    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Verpoll", false));
    EXPECT_THROW(reg.WriteString("X", "y"), ERegistryException);
    reg.Access = KEY_ALL_ACCESS;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Verpoll", false));
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Verpoll"));
    // OpenKeyReadOnly also lowers Access on the object, so a later OpenKey would ask for reading
    // only until Access is set again.
    EXPECT_EQ(reg.Access, static_cast<std::uint32_t>(KEY_READ));
    EXPECT_THROW(reg.WriteInteger("X", 1), ERegistryException);
    reg.CloseKey();
    EXPECT_THROW(reg.WriteString("X", "y"), ERegistryException);
    EXPECT_EQ(StoreText(), VerpollOnly);
}

// OpenKey asks for write access by default, so on such a store it answers false even for a key
// that exists. OpenKeyReadOnly finds the same key, and a caller that only wants to look has to use
// it.
TEST_F(RegistryTest, ReadOnlyStoresOpenForReadingOnlyAndStayAsTheyAre) {
    struct Case {
        const char* label;
        bool folder;  // make the folder read-only, else the file
    };
    for (const Case c : {Case{"read-only file", false}, Case{"read-only folder", true}}) {
        SCOPED_TRACE(c.label);
        WriteStore(ForeignAuthorStore);
        ::chmod((c.folder ? Folder() : Store()).c_str(), c.folder ? 0555 : 0444);
        TRegistry reg;
        EXPECT_FALSE(reg.OpenKey("\\Software\\Verpoll", false));
        EXPECT_TRUE(reg.OpenKeyReadOnly("\\Software\\Verpoll"));
        EXPECT_EQ(reg.ReadString("Missing"), "");
        // The read-only open above left Access at KEY_READ. Raising it again makes sure that the
        // refusals below come from the store and not from the object's own access.
        reg.Access = KEY_ALL_ACCESS;
        EXPECT_FALSE(reg.OpenKey("\\Software\\New", true));
        EXPECT_THROW(reg.CreateKey("\\Software\\New"), ERegistryException);
        EXPECT_EQ(StoreText(), ForeignAuthorStore);
        // The list holds the store alone, so the refused attempts left no lock file and no
        // temporary file.
        EXPECT_EQ(QDir(QString::fromStdString(Folder())).entryList(QDir::Files), QStringList({"HKEY_CURRENT_USER.reg"}));
        ::chmod(Folder().c_str(), 0700);
        ::chmod(Store().c_str(), 0600);
    }
}

// If unreadable text were treated as an empty store, the next write would replace the user's file
// with a nearly empty one. Each path that could write is therefore tried on it.
TEST_F(RegistryTest, AStoreThatCannotBeReadIsNeverOverwritten) {
    const std::string broken = "not a registry file\r\n";
    WriteStore(broken);
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("\\Software", true));
    EXPECT_FALSE(reg.OpenKeyReadOnly("\\Software"));
    EXPECT_FALSE(reg.KeyExists("\\Software"));
    // The root opens without any key being looked up, even here, so the write below gets as far as
    // the store and is refused there.
    ASSERT_TRUE(reg.OpenKey("\\", false));
    EXPECT_THROW(reg.WriteString("X", "y"), ERegistryException);
    EXPECT_THROW(reg.CreateKey("\\Software"), ERegistryException);
    EXPECT_EQ(StoreText(), broken);
}

// 0640 is chosen because it differs from the 0600 a new store gets: a rewrite that forgot to carry
// the mode over would show.
TEST_F(RegistryTest, TheStoreKeepsItsModeAcrossRewrites) {
    WriteStore(VerpollOnly);
    ::chmod(Store().c_str(), 0640);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Verpoll", false));
    reg.WriteString("X", "y");
    struct stat st {};
    ASSERT_EQ(::stat(Store().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // no temporary file is left beside it
    EXPECT_EQ(QDir(QString::fromStdString(Folder())).entryList(QDir::Files),
              QStringList({"HKEY_CURRENT_USER.reg", "HKEY_CURRENT_USER.reg.lock"}));
}

TEST_F(RegistryTest, AnInjectedFailureStopsThatStepAndKeepsEarlierValues) {
    WriteStore(VerpollOnly);
    std::vector<std::string> seen;
    // The hook is told the operation, the full key path with its root, and the value name;
    // returning true makes that step fail. Each call is recorded before the answer is given, so
    // the failing step is in the list too.
    TRegistry::SetFaultHook([&](const std::string& op, const std::string& key, const std::string& value) {
        seen.push_back(op + " " + key + " " + value);
        return op == "write" && value == "Second";
    });
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Verpoll\\K", true));
    reg.WriteString("First", "1");
    EXPECT_THROW(reg.WriteString("Second", "2"), ERegistryException);
    EXPECT_EQ(StringValue("HKEY_CURRENT_USER\\Software\\Verpoll\\K", "First"), "1");
    EXPECT_EQ(StringValue("HKEY_CURRENT_USER\\Software\\Verpoll\\K", "Second"), std::nullopt);
    // Opening a missing key with create allowed asks the hook twice, first for "open" and then for
    // "create". Key operations pass an empty value name, which leaves the blank at the end of
    // those lines.
    EXPECT_EQ(seen, (std::vector<std::string>{"open HKEY_CURRENT_USER\\Software\\Verpoll\\K ",
                                              "create HKEY_CURRENT_USER\\Software\\Verpoll\\K ",
                                              "write HKEY_CURRENT_USER\\Software\\Verpoll\\K First",
                                              "write HKEY_CURRENT_USER\\Software\\Verpoll\\K Second"}));

    // A failed create shows as false from OpenKey and as an exception from CreateKey. A key that
    // exists never reaches the create step, so it still opens under this hook.
    TRegistry::SetFaultHook([](const std::string& op, const std::string&, const std::string&) { return op == "create"; });
    EXPECT_FALSE(reg.OpenKey("\\Software\\Verpoll\\L", true));
    EXPECT_THROW(reg.CreateKey("\\Software\\Verpoll\\L"), ERegistryException);
    EXPECT_TRUE(reg.OpenKey("\\Software\\Verpoll\\K", true));  // exists: opened, not created
    TRegistry::SetFaultHook([](const std::string& op, const std::string&, const std::string&) { return op == "open"; });
    EXPECT_FALSE(reg.OpenKey("\\Software\\Verpoll\\K", false));
    // A read-only open is not stopped by a failing "open", so a test can fail the full open and
    // still let the read-only one succeed.
    EXPECT_TRUE(reg.OpenKeyReadOnly("\\Software\\Verpoll\\K"));
}

// Six writers with fifteen values each rewrite the same file ninety times. A writer that read the
// store before another's change and saved after it would drop that change, and the count at the
// end would miss it.
TEST_F(RegistryTest, ConcurrentWritersLoseNothingAndReadersNeverSeeAHalfFile) {
    constexpr int Writers = 6;
    constexpr int ValuesEach = 15;
    WriteStore(VerpollOnly);
    std::atomic<bool> done{false};
    std::atomic<int> badSnapshots{0};
    std::atomic<int> snapshots{0};
    const std::string store = Store();
    // The reader takes no lock and relies on the store being replaced whole.
    std::thread reader([&] {
        while (!done) {
            const std::string text = ReadBytes(store);
            ++snapshots;
            try {
                // Parsing alone would not notice each cut: text ending after a value line still
                // parses, but is written back with the closing blank line and so differs. An empty
                // file parses too and comes back as the header.
                if (TRegEdit4Document::Parse(text).Text() != text) ++badSnapshots;
            } catch (const std::exception&) {
                ++badSnapshots;
            }
        }
    });
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int w = 0; w < Writers; ++w) {
        writers.emplace_back([w, &failures] {
            // An exception leaving a thread's function would end the whole test program, so it is
            // caught and counted instead.
            try {
                TRegistry reg;
                if (!reg.OpenKey("\\Software\\Verpoll\\W" + std::to_string(w), true)) ++failures;
                // The number names its writer and value: writer 3, value 7 stores 307. As there
                // are fewer than 100 values each, no two writers store the same number.
                for (int i = 0; i < ValuesEach; ++i) reg.WriteInteger("V" + std::to_string(i), w * 100 + i);
            } catch (const std::exception&) {
                ++failures;
            }
        });
    }
    // The writers are joined first so the reader watches until the last write; then the flag has
    // to be set before joining the reader, which would otherwise loop for good.
    for (auto& t : writers) t.join();
    done = true;
    reader.join();

    EXPECT_EQ(failures, 0);
    EXPECT_EQ(badSnapshots, 0) << "of " << snapshots << " snapshots";
    const TRegEdit4Document doc = ParsedStore();
    for (int w = 0; w < Writers; ++w)
        for (int i = 0; i < ValuesEach; ++i) {
            const TRegEdit4Entry* e = doc.FindValue("HKEY_CURRENT_USER\\Software\\Verpoll\\W" + std::to_string(w), "V" + std::to_string(i));
            ASSERT_NE(e, nullptr) << w << "/" << i;
            EXPECT_EQ(RegEdit4ParseDword(e->Data), static_cast<std::uint32_t>(w * 100 + i));
        }
}

// ---------------------------------------------------------------------------------------------
// RegisterProgram in-process

using RegisterProgramTest = StoreTest;

TEST_F(RegisterProgramTest, WritesTheAuthorEntryAndTheProgramsSubkey) {
    WriteStore(VerpollOnly);
    // The expected text takes its build from HREFSCOUT_BUILD_NUMBER, so the number given here has
    // to agree with it.
    EXPECT_TRUE(RegisterProgram("Hrefscout", 1341, "Hrefscout"));
    EXPECT_EQ(StoreText(), FirstRunStore);
}

// True means that no step failed, not that something was written: a missing scheme key is a normal
// end. VerpollNot shows that a key which merely begins with the right name does not count.
TEST_F(RegisterProgramTest, WithoutTheSchemesKeyNothingIsWritten) {
    EXPECT_TRUE(RegisterProgram("Hrefscout", 1341, "Hrefscout"));
    EXPECT_FALSE(FileExists(ConfigHome()));
    const std::string other = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\VerpollNot]\r\n\r\n";
    WriteStore(other);
    EXPECT_TRUE(RegisterProgram("Hrefscout", 1341, "Hrefscout"));
    EXPECT_EQ(StoreText(), other);
}

TEST_F(RegisterProgramTest, KeysThatOpenOnlyForReadingStillCountAsThere) {
    // the scheme's key and the author entry open for reading only: both are found, so the run
    // goes on to the program's subkey, which a read-only store refuses
    WriteStore(ForeignAuthorStore);
    ::chmod(Store().c_str(), 0444);
    EXPECT_FALSE(RegisterProgram("Hrefscout", 1341, "Hrefscout"));
    EXPECT_EQ(StoreText(), ForeignAuthorStore);
}

// The steps run in the order Author, DisplayHost, InfoURL, DistinctName, Build, and the first
// failure ends them. Nothing is rolled back, so each case lists what had been written by then.
TEST_F(RegisterProgramTest, AFailureEndsTheRunAndKeepsWhatWasWritten) {
    struct Case {
        const char* label;
        bool authorPresent;
        // The single step to refuse, compared with all three hook arguments; failValue stays empty
        // for a key operation because the hook gets no value name then.
        std::string failOp, failKey, failValue;
        std::vector<std::string> authorValues;  // present afterwards (all author values when present before)
        std::vector<std::string> programValues;
        // Kept apart from programValues because a key can exist with only some of its values: when
        // Build fails, the subkey is there with DistinctName alone.
        bool programKey;
    };
    const Case cases[] = {
        {"program subkey cannot be created, author entry there", true, "create", ProgramPath, "", {}, {}, false},
        {"program subkey cannot be created, author entry new", false, "create", ProgramPath, "",
         {"Author", "DisplayHost", "InfoURL"}, {}, false},
        {"author entry cannot be created", false, "create", AuthorPath, "", {}, {}, false},
        {"InfoURL cannot be written", false, "write", AuthorPath, "InfoURL", {"Author", "DisplayHost"}, {}, false},
        {"Build cannot be written", false, "write", ProgramPath, "Build",
         {"Author", "DisplayHost", "InfoURL"}, {"DistinctName"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WriteStore(c.authorPresent ? ForeignAuthorStore : VerpollOnly);
        TRegistry::SetFaultHook([&](const std::string& op, const std::string& key, const std::string& value) {
            return op == c.failOp && key == c.failKey && value == c.failValue;
        });
        EXPECT_FALSE(RegisterProgram("Hrefscout", 1341, "Hrefscout"));
        TRegistry::SetFaultHook(nullptr);

        // With the author entry already there, creating the subkey is the first step that would
        // write, so the store must be unchanged to the byte and the value lists are not needed.
        if (c.authorPresent) {
            EXPECT_EQ(StoreText(), ForeignAuthorStore);
            continue;
        }
        const TRegEdit4Document doc = ParsedStore();
        for (const char* name : {"Author", "DisplayHost", "InfoURL"}) {
            const bool expected = std::find(c.authorValues.begin(), c.authorValues.end(), name) != c.authorValues.end();
            EXPECT_EQ(doc.FindValue(AuthorPath, name) != nullptr, expected) << name;
        }
        for (const char* name : {"DistinctName", "Build"}) {
            const bool expected = std::find(c.programValues.begin(), c.programValues.end(), name) != c.programValues.end();
            EXPECT_EQ(doc.FindValue(ProgramPath, name) != nullptr, expected) << name;
        }
        EXPECT_EQ(doc.KeyExists(ProgramPath), c.programKey);
    }
}

// ---------------------------------------------------------------------------------------------
// The built verpoll as a child process

#ifdef VERPOLL_EXE

struct RunResult {
    int exitCode = -1;
    QByteArray output;
};

using VerpollTest = StoreTest;

// Starts verpoll with only a path, the home and the config home: no display, no Qt platform.
QProcess* StartVerpoll(const std::string& home, const std::string& configHome, const QStringList& args = {}) {
    auto* p = new QProcess;
    // This environment starts empty and does not inherit the test's own, so the child sees only
    // what is put in here.
    QProcessEnvironment env;
    env.insert("PATH", "/usr/bin:/bin");
    env.insert("HOME", QString::fromStdString(home));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(configHome));
    // Passed on so that a child built with AddressSanitizer runs under the same options as the
    // tests.
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env.insert("ASAN_OPTIONS", asan);
    p->setProcessEnvironment(env);
    // Standard output and error come back as one text, so the check that nothing was said covers
    // both.
    p->setProcessChannelMode(QProcess::MergedChannels);
    // This returns without waiting for the child to end, so several can run at once. The process
    // belongs to the caller until Finish takes it over.
    p->start(VERPOLL_EXE, args);
    return p;
}

RunResult Finish(QProcess* p) {
    RunResult r;
    // The wait is limited to 30 seconds so that a hung child fails the test rather than stopping
    // the whole run. The exit code means something only after a normal end, hence the check that
    // follows.
    EXPECT_TRUE(p->waitForFinished(30000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    r.exitCode = p->exitCode();
    r.output = p->readAll();
    // Finish owns the process from here and each one may be passed to it only once; the output was
    // copied into the result before this.
    delete p;
    return r;
}

class VerpollRun : public VerpollTest {
protected:
    // Runs verpoll once; it must end with 0 and say nothing, whatever happened.
    void Run(const QStringList& args = {}) {
        // Exit code 0 and silence are expected even when registration fails, so a test learns what
        // happened only by looking at the store afterwards.
        const RunResult r = Finish(StartVerpoll(FHomePath, ConfigHome(), args));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.output, QByteArray());
    }
};

TEST_F(VerpollRun, WithoutTheSchemesKeyTheStoreIsUntouched) {
    Run();
    EXPECT_FALSE(FileExists(ConfigHome())) << "not even the folder is made";

    const std::string stores[] = {
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n\"X\"=\"1\"\r\n\r\n",
        // hand-made: LF endings and a comment, which a rewrite would normalise
        "REGEDIT4\n; mine\n[HKEY_CURRENT_USER\\Software\\VerpollX]\n",
        // not a store we can read: the scheme's key cannot be found in it, and it is not replaced
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Verpoll]\r\n",
    };
    for (const auto& text : stores) {
        SCOPED_TRACE(text);
        WriteStore(text);
        Run();
        EXPECT_EQ(StoreText(), text);
    }
}

TEST_F(VerpollRun, RegistersAuthorAndProgramInAFreshSchemeKey) {
    WriteStore(VerpollOnly);
    Run();
    EXPECT_EQ(StoreText(), FirstRunStore);

    // The test process has the same home settings as the child, so its own TRegistry opens the
    // store the child wrote.
    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Verpoll\\maintainers@hrefscout.example.org\\Hrefscout", false));
    EXPECT_EQ(reg.ReadString("DistinctName"), "Hrefscout");
    EXPECT_EQ(reg.ReadInteger("Build"), HREFSCOUT_BUILD_NUMBER);
}

TEST_F(VerpollRun, ReadsNoArguments) {
    WriteStore(VerpollOnly);
    // These look like options and a file name, yet the store must come out exactly as from a run
    // without arguments.
    Run({"--help", "-file", "x", "/?"});
    EXPECT_EQ(StoreText(), FirstRunStore);
}

TEST_F(VerpollRun, KeepsAnExistingAuthorEntryAndStillAddsTheProgram) {
    WriteStore(ForeignAuthorStore);
    Run();
    // The three foreign author values stay as they were. The program's key is placed right after
    // its parent, before the unrelated Zzz key, whose binary data is carried over unread.
    EXPECT_EQ(StoreText(),
              "REGEDIT4\r\n"
              "\r\n"
              "[HKEY_CURRENT_USER\\Software\\Verpoll]\r\n"
              "\r\n"
              "[HKEY_CURRENT_USER\\Software\\Verpoll\\maintainers@hrefscout.example.org]\r\n"
              "\"Author\"=\"Someone Else\"\r\n"
              "\"DisplayHost\"=\"mirror.example.net\"\r\n"
              "\"InfoURL\"=\"http://mirror.example.net/other.txt\"\r\n"
              "\r\n"
              "[HKEY_CURRENT_USER\\Software\\Verpoll\\maintainers@hrefscout.example.org\\Hrefscout]\r\n"
              "\"DistinctName\"=\"Hrefscout\"\r\n"
              "\"Build\"=" + RegEdit4DwordData(HREFSCOUT_BUILD_NUMBER) + "\r\n" +
              "\r\n"
              "[HKEY_CURRENT_USER\\Software\\Zzz]\r\n"
              "\"Keep\"=hex:00,01\r\n"
              "\r\n");
}

// Covers the run from outside: the child cannot write, but must still end quietly with 0. Without
// an author entry the first refused step is making that entry, so the program's subkey is not
// reached.
TEST_F(VerpollRun, WhenTheProgramsSubkeyCannotBeMadeNothingIsWritten) {
    struct Case {
        const char* label;
        std::string store;
        bool folder;  // read-only folder, else read-only file
    };
    const Case cases[] = {
        {"author entry there, read-only file", ForeignAuthorStore, false},
        {"author entry there, read-only folder", ForeignAuthorStore, true},
        {"no author entry, read-only file", VerpollOnly, false},
        {"no author entry, read-only folder", VerpollOnly, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WriteStore(c.store);
        ::chmod((c.folder ? Folder() : Store()).c_str(), c.folder ? 0555 : 0444);
        // The mode is restored after each round, because the next WriteStore has to replace the
        // same file.
        Run();
        EXPECT_EQ(StoreText(), c.store);
        ::chmod(Folder().c_str(), 0700);
        ::chmod(Store().c_str(), 0600);
    }
}

TEST_F(VerpollRun, ASecondRunRewritesTheProgramAndLeavesTheAuthorAlone) {
    WriteStore(VerpollOnly);
    Run();
    // someone changed everything since
    std::string changed = FirstRunStore;
    auto replace = [&](const std::string& from, const std::string& to) {
        const auto at = changed.find(from);
        // In a lambda this leaves only the lambda, so the test goes on after a text that was not
        // found; the failure is recorded with the text searched for.
        ASSERT_NE(at, std::string::npos) << from;
        changed.replace(at, from.size(), to);
    };
    replace("\"Author\"=\"Hrefscout maintainers\"", "\"Author\"=\"Renamed\"");
    replace("\"InfoURL\"=\"https://hrefscout.example.org/verpoll.txt\"", "\"InfoURL\"=\"https://elsewhere.example.org/\"");
    replace("\"DistinctName\"=\"Hrefscout\"", "\"DistinctName\"=\"Old\"");
    replace("\"Build\"=" + RegEdit4DwordData(HREFSCOUT_BUILD_NUMBER), "\"Build\"=dword:00000001");
    // DisplayHost was left alone; the other four values now differ from what a first run writes,
    // two in the author's key and both in the program's.
    WriteStore(changed);

    Run();
    // The expected store starts from a first run's text, so DistinctName and Build are back to
    // their proper values, and only the author's two changes are put in again.
    std::string expected = FirstRunStore;
    // The count is the length of the text being replaced: 9 letters, a blank and 11 letters make
    // 21. It has to change together with that text, as does the 41 below.
    expected.replace(expected.find("Hrefscout maintainers"), 21, "Renamed");
    expected.replace(expected.find("https://hrefscout.example.org/verpoll.txt"), 41, "https://elsewhere.example.org/");
    EXPECT_EQ(StoreText(), expected);
}

TEST_F(VerpollRun, RunsAtOnceWithOtherWritersAndLosesNothing) {
    WriteStore(VerpollOnly);
    constexpr int Runs = 4;
    constexpr int Values = 20;
    std::vector<QProcess*> runs;
    // All the children are started before the test begins its own writes, so their rewrites of the
    // store can overlap with these.
    for (int i = 0; i < Runs; ++i) runs.push_back(StartVerpoll(FHomePath, ConfigHome()));
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\Verpoll\\neighbour@example.org", true));
        for (int i = 0; i < Values; ++i) reg.WriteInteger("V" + std::to_string(i), i);
    }
    for (auto* p : runs) {
        const RunResult r = Finish(p);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.output, QByteArray());
    }
    const TRegEdit4Document doc = ParsedStore();
    EXPECT_EQ(RegEdit4ParseString(doc.FindValue(AuthorPath, "Author")->Data), "Hrefscout maintainers");
    EXPECT_EQ(RegEdit4ParseString(doc.FindValue(ProgramPath, "DistinctName")->Data), "Hrefscout");
    EXPECT_EQ(doc.FindValue(ProgramPath, "Build")->Data, RegEdit4DwordData(HREFSCOUT_BUILD_NUMBER));
    for (int i = 0; i < Values; ++i)
        EXPECT_NE(doc.FindValue("HKEY_CURRENT_USER\\Software\\Verpoll\\neighbour@example.org", "V" + std::to_string(i)), nullptr) << i;
    // however the runs interleaved, each key was written out once and each value once
    for (const auto& key : doc.Keys) {
        std::vector<std::string> names;
        for (const auto& e : key.Entries) names.push_back(e.Name);
        // Sorting puts equal names next to each other, which is what adjacent_find needs to report
        // a value written twice.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << key.Path;
    }
    // The four are the scheme's key, the author's, the program's and the neighbour's; a key
    // written out twice by two runs would raise the count.
    EXPECT_EQ(doc.Keys.size(), 4u);
}

#endif  // VERPOLL_EXE

}  // namespace
