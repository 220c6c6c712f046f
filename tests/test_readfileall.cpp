// Whole-file text loading: the binary test, zero bytes, and the error boxes.
#include "DialogRecorder.h"
#include "FifoGuard.h"
#include "Sanitizers.h"
#include "TextCodec.h"
#include "USaveList.h"
#include "main.h"
#include "ReadErrorBoxes.h"
#include "readFileAll.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>
#include <ostream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with its own folder and
// recorder, and the folder is deleted afterwards.
class ReadFileAllTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir.path().toStdString() + "/" + name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the caller gets the path. Binary mode keeps the bytes as given.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The one box shown: an error box with an OK button and this text.
    void ExpectOneErrorBox(const QString& text) {
        const auto shown = dialogs.Messages();
        // Stops only this helper, before shown[0] is read from an empty list; the calling test
        // goes on.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].type, TMsgDlgType::mtError);
        EXPECT_EQ(shown[0].buttons, mbOK);
        EXPECT_EQ(shown[0].text, text);
    }
    static QString OpenBox(const std::string& name) {
        return QString::fromUtf8("ファイルをオープンできません\r\n") + QString::fromStdString(name);
    }
    QTemporaryDir dir;
    DialogRecorder dialogs;
};

// How many of this process's descriptors are open on path.
int OpenDescriptorsOn(const std::string& path) {
    // Reads the links under /proc/self/fd, so it works on Linux only. The path must be absolute
    // and spelled as the kernel reports it; one that runs through a symbolic link would match
    // nothing and give 0.
    int count = 0;
    for (const QString& fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + fd);
        if (target == QString::fromStdString(path)) ++count;
    }
    return count;
}

// Takes a character and a count, so it can also produce runs of zero bytes, which a literal passed
// as a C string cannot.
std::string Repeat(char c, size_t n) { return std::string(n, c); }

struct BinaryCase {
    const char* what;
    std::string bytes;
    bool binary;
};

// Test names show the case, not its bytes.
void PrintTo(const BinaryCase& c, std::ostream* os) { *os << c.what; }

// The parameter comes through WithParamInterface because TestWithParam would bring in a second
// Test base beside the fixture's.
class BinaryTest : public ReadFileAllTest, public ::testing::WithParamInterface<BinaryCase> {};

TEST_P(BinaryTest, CountsControlBytesAmongTheFirst200) {
    const BinaryCase& c = GetParam();
    const std::string path = Write("f.txt", c.bytes);
    // Filled beforehand, so a read that appended to the string instead of replacing its content
    // would be noticed.
    std::string text = "old";
    if (c.binary) {
        try {
            ReadSourceFile(path, text, ErrorBox);
            FAIL() << c.what << ": no error";
        } catch (const ENotTextFileError& e) {
            EXPECT_STREQ(e.what(), "it is binary file") << c.what;
        }
    } else {
        ReadSourceFile(path, text, ErrorBox);
        // Zero bytes are expected back as spaces, one for one, so the length stays that of the
        // file.
        std::string expected = c.bytes;
        for (char& ch : expected)
            if (ch == '\0') ch = ' ';
        EXPECT_EQ(text, expected) << c.what;
    }
    // Holds for both outcomes: a binary file raises its error without a box, unlike a file that
    // cannot be opened.
    EXPECT_TRUE(dialogs.Shown().empty()) << c.what;
}

// The rows fix the limit at one tenth of the bytes looked at, which are the first 200 or the whole
// file if shorter. Exactly a tenth is still text: 20 of 200 or 1 of 10 pass, while 21 of 200 or 1
// of 9 are binary. Bytes 1, 2, 7, 8, 16, 27 and 31 count here; zero, 9 to 15 and 128 to 255 do
// not. The literal with byte 7 is split because the letters c and d would otherwise be read as
// part of the hexadecimal escape.
INSTANTIATE_TEST_SUITE_P(
    Table, BinaryTest,
    ::testing::Values(
        BinaryCase{"empty file", "", false},
        BinaryCase{"5 bytes with one byte 7", std::string("ab\x07" "cd"), true},
        BinaryCase{"20 counted bytes in the first 200", Repeat('\x01', 20) + Repeat('a', 180), false},
        BinaryCase{"21 counted bytes in the first 200", Repeat('\x08', 21) + Repeat('a', 179), true},
        BinaryCase{"21 counted bytes at the end of the first 200", Repeat('a', 179) + Repeat('\x1f', 21), true},
        BinaryCase{"control bytes after the 200th never count", Repeat('a', 200) + Repeat('\x02', 1000), false},
        BinaryCase{"20 counted in the first 200, more after", Repeat('\x10', 20) + Repeat('a', 180) + Repeat('\x10', 50), false},
        BinaryCase{"bytes 9 to 15 are text", Repeat('\t', 40) + Repeat('\n', 40) + Repeat('\x0b', 40) + Repeat('\x0c', 40) +
                                                   Repeat('\r', 20) + Repeat('\x0e', 10) + Repeat('\x0f', 10), false},
        BinaryCase{"zero bytes become spaces and never count", Repeat('\0', 150) + "text" + Repeat('\0', 50), false},
        BinaryCase{"escape 27: one in ten bytes", std::string("\x1b") + "123456789", false},
        BinaryCase{"escape 27: two in ten bytes", std::string("\x1b\x1b") + "12345678", true},
        BinaryCase{"one control byte in a 9-byte file", std::string("\x1b") + "12345678", true},
        BinaryCase{"bytes 128 to 255 are text", [] {
                       // Covers each byte from 128 up. Where char is signed these values are
                       // negative, so a plain comparison with 32 would take them for control
                       // bytes.
                       std::string s;
                       for (int b = 128; b < 256; ++b) s += static_cast<char>(b);
                       return s;
                   }(), false}),
    [](const ::testing::TestParamInfo<BinaryCase>& param) { return "case" + std::to_string(param.index); });

TEST_F(ReadFileAllTest, ShiftJISJapaneseIsText) {
    // Double-byte characters whose second byte covers the low range (0x40...) and the high one.
    const std::string sjis = EncodeCP932(QString::fromUtf8(
        "<HTML><TITLE>日本語のページ</TITLE>\r\n<A HREF=\"http://example.com/\">ソフトウェア表示ー予定</A>\r\n"
        "ａｂｃ　全角空白、句読点。〜〒"));
    // Guards against an encoder that returned little or nothing, which would make the comparison
    // below pass without testing much.
    ASSERT_GT(sjis.size(), 60u);
    const std::string path = Write("sjis.html", sjis);
    std::string text;
    ReadSourceFile(path, text, ErrorBox);
    EXPECT_EQ(text, sjis);
}

TEST_F(ReadFileAllTest, AFileFromTheFixturesReadsWhole) {
    const std::string path = std::string(TEST_SOURCE_DIR) + "/fixtures/sources/sjis.wls";
    std::string text;
    ReadSourceFile(path, text, ErrorBox);
    std::ifstream in(path, std::ios::binary);
    // The file is read a second time by other means, as raw bytes. Equality also requires that the
    // fixture has no zero bytes, since those would come back as spaces. The extra parentheses keep
    // the line from being parsed as a function declaration.
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, raw);
    EXPECT_FALSE(text.empty());
}

// The mode grants no write access, so a reader that asked for it would be refused here, unless the
// tests run as root.
TEST_F(ReadFileAllTest, AReadOnlyFileIsRead) {
    const std::string path = Write("ro.txt", "read only");
    ::chmod(path.c_str(), 0444);
    std::string text;
    ReadSourceFile(path, text, ErrorBox);
    EXPECT_EQ(text, "read only");
}

TEST_F(ReadFileAllTest, AMissingFileShowsTheBoxWithThePathAndTheErrorReachesTheCaller) {
    // The folder does not exist and its name is not ASCII, so the path must also reach the box
    // text without damage.
    const std::string path = dir.path().toStdString() + "/フォルダ/missing.html";
    // A failed read must leave the caller's string as it was; the value is checked again after the
    // error.
    std::string text = "kept";
    try {
        ReadSourceFile(path, text, ErrorBox);
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, ENOENT);
        EXPECT_STREQ(e.what(), "No such file or directory");
    }
    EXPECT_EQ(text, "kept");
    ExpectOneErrorBox(OpenBox(path));
}

TEST_F(ReadFileAllTest, TheNameIsUsedAsPassed) {
    // A relative name is not put into any folder of ours; quotes stay part of the name.
    const std::string quoted = "\"" + Write("q.html", "x") + "\"";
    std::string text;
    EXPECT_THROW(ReadSourceFile(quoted, text, ErrorBox), EInOutError);
    ExpectOneErrorBox(OpenBox(quoted));
}

TEST_F(ReadFileAllTest, AFolderCannotBeOpenedAndShowsTheBox) {
    // A folder dropped on the window or named in a command is a file that cannot be opened.
    const std::string folder = dir.path().toStdString();
    std::string text = "kept";
    try {
        ReadSourceFile(folder, text, ErrorBox);
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        // On Linux open() for reading succeeds on a folder, so this code cannot come from opening
        // alone; the reader has to notice the folder afterwards.
        EXPECT_EQ(e.ErrorCode, EISDIR);
    }
    EXPECT_EQ(text, "kept");
    ExpectOneErrorBox(OpenBox(folder));
    EXPECT_EQ(OpenDescriptorsOn(folder), 0);
}

// A named pipe, a socket or a device is no text file: each is refused like a folder, at once,
// without waiting in open() for a writer that never comes.
TEST_F(ReadFileAllTest, AFileThatIsNotARegularFileIsRefusedWithoutWaiting) {
    const std::string fifo = dir.path().toStdString() + "/pipe.html";
    // The pipe has no writer, so a plain blocking open for reading would wait on it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = dir.path().toStdString() + "/socket.html";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // The path field of a socket address is a short fixed array. The strict comparison leaves room
    // for the closing zero that the copy below includes, and a very long temporary folder name
    // stops the test here.
    ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // Binding is what creates the socket file; nothing needs to listen on it, since the reader
    // should refuse it by its kind.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const struct {
        const char* what;
        std::string path;
    } cases[] = {{"named pipe", fifo}, {"socket", socketPath}, {"character device", "/dev/null"}};
    for (const auto& c : cases) {
        // The recorder keeps boxes across the loop, and ExpectOneErrorBox wants exactly one, so
        // each case starts with an empty list.
        dialogs.Clear();
        TFifoGuard guard(fifo);
        std::string text = "kept";
        try {
            ReadSourceFile(c.path, text, ErrorBox);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EInOutError& e) {
            // The code is the same for all three kinds. Linux gives it by itself only when a
            // socket is opened; a pipe or /dev/null can be opened for reading, so there the reader
            // must raise it.
            EXPECT_EQ(e.ErrorCode, ENXIO) << c.what;
        }
        EXPECT_FALSE(guard.Fired()) << c.what << ": the read waited on the pipe";
        EXPECT_EQ(text, "kept") << c.what;
        ExpectOneErrorBox(OpenBox(c.path));
        if (c.path != "/dev/null") {  // the test's own streams are open on it
            EXPECT_EQ(OpenDescriptorsOn(c.path), 0) << c.what;
        }
    }
    ::close(sock);
}

TEST_F(ReadFileAllTest, AFileLargerThanMemoryShowsTheBoxAfterClosingAndTheErrorReachesTheCaller) {
    if (AddressSanitizerOn) GTEST_SKIP() << "AddressSanitizer reports a huge allocation instead of failing it";
    // A sparse file of 8 TiB: its size is real, no buffer can hold it.
    const std::string path = Write("huge.html", "");
    // The cast comes before the shift because 1 shifted by 43 does not fit an int. Truncating
    // upwards sets the size without writing data, so the file takes almost no disk space.
    if (::truncate(path.c_str(), off_t(1) << 43) != 0) GTEST_SKIP() << "the file system holds no file this large";
    // Starts at -1 so that a box that was never shown cannot be mistaken for a count of 0.
    int openWhileShown = -1;
    // Runs in place of the dialog while the read is still in progress, the one moment at which the
    // order of closing and showing can be observed.
    dialogs.Push([&](TDialogRequest&) {
        openWhileShown = OpenDescriptorsOn(path);
        return static_cast<int>(mrOk);
    });
    std::string text = "kept";
    EXPECT_THROW(ReadSourceFile(path, text, ErrorBox), std::bad_alloc);
    EXPECT_EQ(text, "kept");
    ExpectOneErrorBox(QString::fromUtf8("メモリーを確保できません"));
    EXPECT_EQ(openWhileShown, 0);  // the file was closed before the box
    EXPECT_EQ(OpenDescriptorsOn(path), 0);
}

TEST_F(ReadFileAllTest, TheFileIsClosedAfterEveryRead) {
    const std::string text = Write("t.txt", "text");
    const std::string binary = Write("b.txt", "\x01\x02");
    {
        // The inner block closes this stream again before the reads, so the zero counts at the end
        // concern the reader's descriptors alone.
        std::ifstream held(text);
        ASSERT_EQ(OpenDescriptorsOn(text), 1);  // the count sees an open file
    }
    std::string out;
    ReadSourceFile(text, out, ErrorBox);
    // Both of its bytes are control bytes, so the reader leaves by an exception after opening the
    // file; the descriptor has to be released on that path too.
    EXPECT_THROW(ReadSourceFile(binary, out, ErrorBox), ENotTextFileError);
    EXPECT_EQ(OpenDescriptorsOn(text), 0);
    EXPECT_EQ(OpenDescriptorsOn(binary), 0);
}

}  // namespace
