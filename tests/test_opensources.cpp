// Opening a source: the Open button and its dialog, files dropped on the window, the "-file "
// text command from another process over the command socket, busy states, the derived result
// name, the state after a failed open, and Stop during a long extraction.
#include "EventWaits.h"
#include "MainFormTest.h"
#include "ScriptedHttpServer.h"
#include "TestFiles.h"
#include "Application.h"
#include "DialogRecorder.h"
#include "FifoGuard.h"
#include "Sanitizers.h"
#include "TextCodec.h"
#include "UConfigForm.h"
#include "UURLstat.h"
#include "UsedUpDescriptors.h"
#include "about.h"
#include "fxCommRX.h"
#include "fxCommTX.h"
#include "CheckRun.h"
#include "main.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QFile>
#include <QLocalSocket>
#include <QMimeData>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string HtmlWithLinks(int n) {
    std::string html = "<HTML><BODY>\r\n";
    for (int i = 0; i < n; ++i)
        html += "<A HREF=\"http://example.com/" + std::to_string(i) + "\">Link " + std::to_string(i) + "</A><BR>\r\n";
    return html + "</BODY></HTML>\r\n";
}

// The bytes of one message on the command socket.
std::string CopyDataMessage(const std::string& data, uint32_t dwData = 0x12345678, int64_t statedLength = -1) {
    const auto cb = static_cast<uint32_t>(statedLength < 0 ? data.size() : statedLength);
    std::string m;
    for (uint32_t v : {dwData, cb})
        for (int i = 0; i < 4; ++i) m += static_cast<char>((v >> (8 * i)) & 0xFF);
    return m + data;
}

enum ChildExit { GotReplyZero = 0, NoConnect = 1, NoReply = 2, WrongReply = 3 };

// Another process sends message bytes over the socket and waits for the answer. notifyFd, when
// given, gets one byte as soon as the answer is in.
pid_t SendFromChild(const std::string& socketPath, const std::string& bytes, int notifyFd = -1, uid_t asUser = 0) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (asUser != 0 && ::setuid(asUser) != 0) ::_exit(NoConnect);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(NoConnect);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) ::_exit(NoReply);
        done += static_cast<size_t>(n);
    }
    unsigned char reply[4];
    size_t got = 0;
    while (got < 4) {
        const ssize_t n = ::read(fd, reply + got, 4 - got);
        if (n <= 0) ::_exit(NoReply);
        got += static_cast<size_t>(n);
    }
    if (notifyFd >= 0) (void)!::write(notifyFd, "r", 1);
    ::_exit(reply[0] == 0 && reply[1] == 0 && reply[2] == 0 && reply[3] == 0 ? GotReplyZero : WrongReply);
}

// Runs the event loop until the child has ended; its exit code, or -1.
int WaitChild(pid_t pid) {
    int status = 0;
    const bool ended = QTest::qWaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10000);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs fn once in every pass of the event loop (also the passes that the extraction lets run):
// it posts itself again each time, and a pass only handles what was posted before it began.
class EachPass : public QObject {
public:
    explicit EachPass(std::function<void()> fn) : FFn(std::move(fn)) { Post(); }

private:
    void Post() {
        QMetaObject::invokeMethod(this, [this] {
            FFn();
            Post();
        }, Qt::QueuedConnection);
    }
    std::function<void()> FFn;
};

class OpenSources : public MainFormTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(QString(dir.path()).indexOf('.'), -1);  // the derived names below count on it
        MainFormTest::SetUp();
    }
    std::string Base() { return QFile::encodeName(dir.path()).toStdString(); }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = Base() + "/" + name;
        const size_t slash = path.find_last_of('/');
        QDir().mkpath(QFile::decodeName(QByteArray::fromStdString(path.substr(0, slash))));
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }
    std::vector<std::string> Urls() {
        std::vector<std::string> urls;
        for (int i = 0; i < form->URLListModel->rowCount(); ++i) urls.push_back(form->URLListModel->Record(i)->URL);
        return urls;
    }
    void Drop(const std::vector<std::string>& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const auto& p : paths) urls << QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(p)));
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(10, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.get(), &drop);
    }
    bool IdleButtons() {
        return form->StartButton->isEnabled() && form->OpenButton->isEnabled() && form->SaveButton->isEnabled() &&
               form->ViewButton->isEnabled() && form->ConfigButton->isEnabled() && !form->StopButton->isEnabled() &&
               form->AboutButton->isEnabled();
    }
    // A first file loaded and "checked", so that a later open has something to keep or discard.
    void LoadFirst() {
        first = Write("first.html", HtmlWithLinks(3));
        form->OpenFiles({first});
        ASSERT_EQ(form->URLListModel->rowCount(), 3);
        form->FModified = 1;
        form->UpdateCaption();
        ASSERT_EQ(form->windowTitle(), QString::fromUtf8("first__.html(更新) - Hrefscout"));
    }

    QTemporaryDir dir{QStringLiteral("/tmp/hrefscoutsources-XXXXXX")};
    DialogRecorder dialogs;
    std::string first;
};

// ---------------------------------------------------------------------------------------------
// OpenFiles

TEST_F(OpenSources, OpeningLoadsTheRowsAndPreparesSaveAndTitle) {
    LoadFirst();
    const std::string path = Write("links.html", HtmlWithLinks(5));
    form->OpenFiles({path});
    EXPECT_EQ(form->URLListModel->rowCount(), 5);
    EXPECT_EQ(SourceFileName, path);
    EXPECT_EQ(form->FResultFileName, Base() + "/links__.html");
    EXPECT_EQ(form->SaveDialog1.FileName, QString::fromStdString(Base() + "/links__.html"));
    EXPECT_EQ(form->SaveDialog1.FilterIndex, 3);
    EXPECT_EQ(form->FModified, 0);  // the unsaved results were discarded without a question
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("links__.html - Hrefscout"));
    EXPECT_EQ(form->ProgressBar->maximum(), 5);
    EXPECT_EQ(form->ProgressBar->value(), 0);
    EXPECT_EQ(form->StatusBar1->SimpleText(), QString::fromUtf8("5個の外部リンクを抜き出しました"));
    EXPECT_EQ(form->RunState, 0);
    EXPECT_TRUE(IdleButtons());
    EXPECT_FALSE(form->URLListModel->Updating());
    EXPECT_EQ(form->URLListView->model()->rowCount(), 5);
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(OpenSources, DerivedNamesAndTheSaveFilter) {
    const struct {
        std::string name;     // below the temporary folder
        std::string result;   // FResultFileName below it
        int filterIndex;
    } cases[] = {
        {"page.html", "page__.html", 3},
        {"page.htm", "page__.htm", 3},
        {"noextension", "noextension__", 3},
        {"my.folder/page.html", "my.folder/page__.html", 3},
        {".config/first.last/links.html", ".config/first.last/links__.html", 3},
        {".mozilla/noextension", ".mozilla/noextension__", 3},
        {"home/.hidden.html", "home/__.hidden.html", 3},
        {".cache/.list.WLS", ".cache/__.list.WLS", 2},
        {"list.WLS", "list__.WLS", 2},
        {"list.wls", "list__.wls", 2},
        {"list.Wls", "list__.Wls", 2},
        {"a.b.WLS", "a__.b.WLS", 2},
        {"list.WLS.html", "list__.WLS.html", 3},
        {"dir.WLS/page", "dir.WLS/page__", 3},
    };
    const std::string wls = "<NAME>T\r\n<URL>http://a/\r\n<OPTION>\r\n<TIME>no date\r\n<SIZE>1\r\n<COMMENT>\r\n";
    for (const auto& c : cases) {
        const bool isList = c.filterIndex == 2;
        const std::string path = Write(c.name, isList ? wls : HtmlWithLinks(1));
        form->OpenFiles({path});
        EXPECT_EQ(form->FResultFileName, Base() + "/" + c.result) << c.name;
        EXPECT_EQ(form->SaveDialog1.FilterIndex, c.filterIndex) << c.name;
        EXPECT_EQ(form->URLListModel->rowCount(), 1) << c.name;
        const std::string shown = c.result.substr(c.result.find_last_of('/') == std::string::npos ? 0 : c.result.find_last_of('/') + 1);
        EXPECT_EQ(form->windowTitle(), QString::fromStdString(shown) + " - Hrefscout") << c.name;
    }
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(OpenSources, ReopeningTheReportProposesItsOwnName) {
    const std::string path = Write("links.html", HtmlWithLinks(2));
    form->OpenFiles({path});
    const std::string report = Base() + "/links__.html";
    ASSERT_EQ(form->FResultFileName, report);
    form->SaveResults(report);
    for (int round = 0; round < 2; ++round) {
        form->OpenFiles({report});
        EXPECT_EQ(form->URLListModel->rowCount(), 2) << round;
        EXPECT_EQ(form->FResultFileName, report) << round;
        EXPECT_EQ(form->SaveDialog1.FileName, QString::fromStdString(report)) << round;
        EXPECT_EQ(form->SaveDialog1.FilterIndex, 3) << round;
        EXPECT_EQ(form->windowTitle(), QString::fromUtf8("links__.html - Hrefscout")) << round;
    }
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(OpenSources, BusyStatesOnlyBeep) {
    LoadFirst();
    const std::string other = Write("other.html", HtmlWithLinks(7));
    for (uint8_t state : {uint8_t(1), uint8_t(2)}) {
        form->RunState = state;
        const int beeps = Application->BeepCount();
        form->OpenFiles({other});
        form->OpenFiles({other, other});  // even the one-file warning is not reached
        EXPECT_EQ(Application->BeepCount(), beeps + 2);
        EXPECT_EQ(form->URLListModel->rowCount(), 3);
        EXPECT_EQ(SourceFileName, first);
        EXPECT_EQ(form->FModified, 1);
        EXPECT_EQ(form->RunState, state);
    }
    form->RunState = 0;
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(OpenSources, MoreOrFewerThanOneFileWarnsAndChangesNothing) {
    LoadFirst();
    const std::string a = Write("a.html", HtmlWithLinks(1));
    const std::string b = Write("b.html", HtmlWithLinks(2));
    form->OpenFiles({a, b});
    form->OpenFiles({});
    const auto shown = dialogs.Messages();
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& s : shown) {
        EXPECT_EQ(s.text, QString::fromUtf8("ファイルは一度に１つしかオープンできません"));
        EXPECT_EQ(s.type, TMsgDlgType::mtWarning);
        EXPECT_EQ(s.buttons, mbOK);
    }
    EXPECT_EQ(form->URLListModel->rowCount(), 3);
    EXPECT_EQ(SourceFileName, first);
    EXPECT_EQ(form->FModified, 1);
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("first__.html(更新) - Hrefscout"));
}

struct FailureCase {
    const char* what;
    std::string name;  // below the temporary folder
    std::string content;
    enum Make { Missing, File, Folder, Huge, Fifo } make;  // Huge: a sparse file larger than any buffer
    std::vector<QString> boxes;  // message boxes in order; "$PATH" stands for the path
};

// Test names show the case, not its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

class FailedOpen : public OpenSources, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedOpen, ShowsTheBoxesAndLeavesTheStateAsDescribed) {
    const FailureCase& c = GetParam();
    if (c.make == FailureCase::Huge && AddressSanitizerOn)
        GTEST_SKIP() << "AddressSanitizer reports a huge allocation instead of failing it";
    LoadFirst();
    const std::string path = c.make == FailureCase::Missing ? Base() + "/" + c.name : Write(c.name, c.content);
    if (c.make == FailureCase::Folder) {
        ASSERT_EQ(::unlink(path.c_str()), 0);
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    } else if (c.make == FailureCase::Huge) {
        ASSERT_EQ(::truncate(path.c_str(), off_t(1) << 43), 0);  // 8 TiB, sparse
    } else if (c.make == FailureCase::Fifo) {
        ASSERT_EQ(::unlink(path.c_str()), 0);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    dialogs.Clear();
    dialogs.PushFile(QFile::decodeName(QByteArray::fromStdString(path)));
    {
        // A pipe must be refused at once; were the open to wait, the guard ends the wait.
        TFifoGuard guard(path);
        form->OpenButton->click();
        EXPECT_FALSE(guard.Fired()) << c.what << ": the open waited";
    }

    const auto shown = dialogs.Messages();
    ASSERT_EQ(shown.size(), c.boxes.size()) << c.what;
    for (size_t i = 0; i < shown.size(); ++i) {
        QString expected = c.boxes[i];
        expected.replace(QStringLiteral("$PATH"), QFile::decodeName(QByteArray::fromStdString(path)));
        EXPECT_EQ(shown[i].text, expected) << c.what;
        EXPECT_EQ(shown[i].type, TMsgDlgType::mtError) << c.what;
    }
    // The last box is the default error report, titled with the application title.
    EXPECT_EQ(shown.back().title, QStringLiteral("Hrefscout"));

    EXPECT_EQ(form->URLListModel->rowCount(), 0);
    EXPECT_EQ(form->URLListView->model()->rowCount(), 0);
    EXPECT_FALSE(form->URLListModel->Updating());
    EXPECT_EQ(SourceFileName, path);
    EXPECT_EQ(form->RunState, 0);
    EXPECT_TRUE(IdleButtons());
    EXPECT_EQ(form->ProgressBar->maximum(), 0);
    EXPECT_EQ(form->FModified, 0);
    EXPECT_EQ(form->FResultFileName, Base() + "/first__.html");
    EXPECT_EQ(form->SaveDialog1.FileName, QString::fromStdString(Base() + "/first__.html"));
    EXPECT_EQ(form->SaveDialog1.FilterIndex, 3);
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("first__.html(更新) - Hrefscout"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailedOpen,
    ::testing::Values(
        FailureCase{"missing file", "missing.html", "", FailureCase::Missing,
                    {QString::fromUtf8("ファイルをオープンできません\r\n$PATH"), QStringLiteral("No such file or directory.")}},
        FailureCase{"a folder", "folder.html", "", FailureCase::Folder,
                    {QString::fromUtf8("ファイルをオープンできません\r\n$PATH"), QStringLiteral("Is a directory.")}},
        FailureCase{"not enough memory", "huge.html", "", FailureCase::Huge,
                    {QString::fromUtf8("メモリーを確保できません"), QStringLiteral("Out of memory.")}},
        FailureCase{"binary file", "binary.html", std::string("\x01\x02\x03\x04", 4), FailureCase::File,
                    {QStringLiteral("it is binary file.")}},
        FailureCase{"item list without <NAME>", "list.WLS", "<A HREF=\"http://a/\">A</A>", FailureCase::File,
                    {QStringLiteral("invalid file format.")}},
        FailureCase{"a named pipe", "pipe.html", "", FailureCase::Fifo,
                    {QString::fromUtf8("ファイルをオープンできません\r\n$PATH"),
                     QStringLiteral("No such device or address.")}}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return "case" + std::to_string(param.index); });

TEST_F(OpenSources, TheOpenButtonShowsItsDialog) {
    const std::string path = Write("pick.htm", HtmlWithLinks(2));
    dialogs.PushFile(QFile::decodeName(QByteArray::fromStdString(path)));
    form->OpenButton->click();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    const ShownDialog& d = dialogs.Shown()[0];
    EXPECT_EQ(d.kind, TDialogRequest::OpenFile);
    EXPECT_EQ(d.title, QString::fromUtf8("ファイルからリンクを抜き出す"));
    // The page and item list types as they always were, then the Markdown documents.
    EXPECT_EQ(d.filter, QString::fromUtf8("HTML Documents|*.HTML; *.HTM|WWWCアイテムリスト形式|*.WLS|"
                                          "Markdown|*.md;*.markdown;*.mkd;*.mdx"));
    EXPECT_EQ(d.filterIndex, 1);
    EXPECT_EQ(form->OpenDialog1.Options & (ofHideReadOnly | ofFileMustExist), ofHideReadOnly | ofFileMustExist);
    EXPECT_EQ(form->URLListModel->rowCount(), 2);
    EXPECT_EQ(SourceFileName, path);

    // Cancelled: nothing happens.
    form->OpenButton->click();
    EXPECT_EQ(dialogs.Shown().size(), 2u);
    EXPECT_EQ(form->URLListModel->rowCount(), 2);
}

// ---------------------------------------------------------------------------------------------
// Drops

TEST_F(OpenSources, ADroppedFileIsOpenedWithItsFullPath) {
    // A path far beyond 255 bytes arrives whole.
    std::string name;
    for (int i = 0; i < 6; ++i) name += std::string(60, static_cast<char>('a' + i)) + "/";
    name += "links.html";
    const std::string path = Write(name, HtmlWithLinks(4));
    ASSERT_GT(path.size(), 300u);
    Drop({path});
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->URLListModel->rowCount() == 4; }, 5000));
    EXPECT_EQ(SourceFileName, path);
    EXPECT_TRUE(dialogs.Shown().empty());
}

// A Markdown document, by the Open button and by a drop: its links with their texts as plain
// text and their lines; its result file a report beside it.
TEST_F(OpenSources, AMarkdownDocumentOpensWithItsLinksTextsAndLines) {
    const std::string markdown = "# Notes\n\nSee [x &amp;lt; *y*](http://a.example/x) and <http://b.example/y>.\n\n"
                                 "[rel](other.md) <a href=\"http://c.example/z\">raw</a>\n";
    const std::string path = Write("README.md", markdown);
    dialogs.PushFile(QFile::decodeName(QByteArray::fromStdString(path)));
    form->OpenButton->click();
    ASSERT_EQ(form->Rows.Count(), 3);
    const struct {
        const char* url;
        const char* title;
        int line;
    } expected[] = {{"http://a.example/x", "x &lt; y", 3}, {"http://b.example/y", "http://b.example/y", 3},
                    {"http://c.example/z", "raw", 5}};
    for (int i = 0; i < 3; ++i) {
        const TURLstat& r = *form->Rows.Item(i);
        EXPECT_EQ(r.URL, expected[i].url);
        EXPECT_EQ(r.Title, expected[i].title);
        EXPECT_EQ(r.TitleKind, TTitleKind::Text) << i;
        EXPECT_EQ(r.Line, expected[i].line) << i;
        EXPECT_EQ(ShownTitle(r), QString::fromUtf8(expected[i].title)) << i;
    }
    EXPECT_EQ(form->FResultFileName, Base() + "/README__.html");
    EXPECT_EQ(form->SaveDialog1.FilterIndex, 3);

    Drop({Write("guide.markdown", "[one](http://d.example/)\n")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Rows.Count() == 1; }, 5000));
    EXPECT_EQ(form->Rows.Item(0)->URL, "http://d.example/");
    EXPECT_EQ(form->Rows.Item(0)->Title, "one");
}

TEST_F(OpenSources, TwoDroppedFilesWarnAndChangeNothing) {
    LoadFirst();
    Drop({Write("a.html", HtmlWithLinks(1)), Write("b.html", HtmlWithLinks(2))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.Messages().size() == 1; }, 5000));
    EXPECT_EQ(dialogs.Messages()[0].text, QString::fromUtf8("ファイルは一度に１つしかオープンできません"));
    EXPECT_EQ(form->URLListModel->rowCount(), 3);
    EXPECT_EQ(SourceFileName, first);
}

TEST_F(OpenSources, ADropWhileBusyOnlyBeeps) {
    LoadFirst();
    form->RunState = 2;
    const int beeps = Application->BeepCount();
    Drop({Write("a.html", HtmlWithLinks(1))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Application->BeepCount() == beeps + 1; }, 5000));
    form->RunState = 0;
    EXPECT_EQ(form->URLListModel->rowCount(), 3);
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(OpenSources, AFailedDropGoesToTheDefaultErrorReport) {
    const std::string path = Write("bin.html", std::string("\x02\x02", 2));
    Drop({path});
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.Messages().size() == 1; }, 5000));
    EXPECT_EQ(dialogs.Messages()[0].text, QStringLiteral("it is binary file."));
    EXPECT_EQ(dialogs.Messages()[0].title, QStringLiteral("Hrefscout"));
}

// ---------------------------------------------------------------------------------------------
// A source opened while the requests of a stopped run are still finishing

// Stop aborts the requests in flight; each still completes a moment later. A file dropped or
// opened before then gets rows of its own: no late completion writes into them, and none looks
// for a row that is gone (which raised an error box).
TEST_F(OpenSources, AFileOpenedWhileStoppedRequestsFinishKeepsItsRowsUntouched) {
    ScriptedHttpServer server;
    std::string page = "<HTML><BODY>\r\n";
    for (int i = 0; i < 3; ++i) {
        const std::string path = "/held" + std::to_string(i);
        server.Route(path, "HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\n", 400);
        page += "<A HREF=\"" + server.Url(path) + "\">Held " + std::to_string(i) + "</A>\r\n";
    }
    const std::string held = Write("held.html", page + "</BODY></HTML>\r\n");
    const std::string next = Write("next.html", HtmlWithLinks(1));
    // A drop opens its file once the drag has ended, from the event queue: dropped as Stop is
    // pressed, it opens before the aborted requests complete. The command of a second start
    // (and the Open dialog) opens at once.
    const struct {
        const char* how;
        bool beforeStop;
        std::function<void()> open;
    } ways[] = {
        {"dropped", true, [&] { Drop({next}); }},
        {"opened", false, [&] { form->OpenFiles({next}); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        form->OpenFiles({held});
        ASSERT_EQ(form->URLListModel->rowCount(), 3);
        server.ClearRequests();
        form->StartButton->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.RequestCount() == 3; }, 10000));
        if (way.beforeStop) way.open();
        form->StopButton->click();
        ASSERT_FALSE(form->Run->Clients().empty()) << "the aborted requests are still finishing";
        if (!way.beforeStop) way.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return SourceFileName == next; }, 10000));
        ASSERT_EQ(form->URLListModel->rowCount(), 1);
        // The moment a late completion would reach the rows: every aborted request gone, or an
        // error box up.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->Run->Clients().empty() || !dialogs.Messages().empty(); }, 10000));
        QCoreApplication::processEvents();

        EXPECT_TRUE(dialogs.Messages().empty());
        EXPECT_TRUE(form->Run->Clients().empty());
        ASSERT_EQ(form->URLListModel->rowCount(), 1);
        const TURLstat* row = form->URLListModel->Record(0);
        EXPECT_EQ(row->URL, "http://example.com/0");
        EXPECT_EQ(row->Result, TCheckResult::Unchecked);
        EXPECT_EQ(row->StatusCode, 0);
        EXPECT_EQ(row->StatusText, "");
        EXPECT_EQ(row->Mark, TChangeMark::None);
        EXPECT_EQ(form->StatusBar1->SimpleText(), QString::fromUtf8("1個の外部リンクを抜き出しました"));
        EXPECT_EQ(form->RunState, 0);
        EXPECT_TRUE(IdleButtons());
        dialogs.Clear();
    }
}

// ---------------------------------------------------------------------------------------------
// Stop during a long extraction

TEST_F(OpenSources, StopEndsALongExtractionAfterTheCurrentAnchorWithTheRowsKept) {
    const int total = 20000;
    const std::string path = Write("long.html", HtmlWithLinks(total));
    int rowsAtStop = -1;
    bool stopWasEnabled = false;
    bool openWasDisabled = false;
    auto watcher = std::make_unique<EachPass>([&] {
        if (rowsAtStop < 0 && form->Rows.Count() >= 500) {
            rowsAtStop = form->Rows.Count();
            stopWasEnabled = form->StopButton->isEnabled();
            openWasDisabled = !form->OpenButton->isEnabled();
            form->StopButton->click();
        }
    });
    form->OpenFiles({path});
    watcher.reset();

    ASSERT_GE(rowsAtStop, 500);
    EXPECT_TRUE(stopWasEnabled);
    EXPECT_TRUE(openWasDisabled);
    // The anchor being read when Stop came still becomes a row; nothing after it.
    EXPECT_EQ(form->URLListModel->rowCount(), rowsAtStop + 1);
    EXPECT_EQ(form->URLListModel->Record(rowsAtStop)->URL, "http://example.com/" + std::to_string(rowsAtStop));
    EXPECT_EQ(form->StatusBar1->SimpleText(),
              QString::number(rowsAtStop + 1) + QString::fromUtf8("個の外部リンクを抜き出しました"));
    EXPECT_EQ(form->RunState, 0);
    EXPECT_TRUE(IdleButtons());
    EXPECT_EQ(form->ProgressBar->maximum(), rowsAtStop + 1);
    EXPECT_EQ(form->FResultFileName, Base() + "/long__.html");
    EXPECT_EQ(form->URLListView->model()->rowCount(), rowsAtStop + 1);
}

TEST_F(OpenSources, DuringAnExtractionTheProgressBarShowsWhereTheSearchForEachAnchorBegan) {
    const int anchors = 200;
    const std::string html = HtmlWithLinks(anchors);
    const std::string path = Write("long.html", html);
    // Where the search that found each anchor began: 0, then two bytes into each "</A".
    std::vector<int> expected{0};
    for (size_t at = html.find("</A"); expected.size() < static_cast<size_t>(anchors); at = html.find("</A", at + 1))
        expected.push_back(static_cast<int>(at + 2));
    std::vector<int> positions;
    auto watcher = std::make_unique<EachPass>([&] {
        if (form->RunState != 1) return;
        positions.push_back(form->ProgressBar->value());
        // Messages that take their time: the next anchor lets messages run again.
        QTest::qSleep(2);
    });
    form->OpenFiles({path});
    watcher.reset();
    EXPECT_EQ(form->ProgressBar->maximum(), anchors);  // the row count, once loaded
    // The first pass is the comment removal's (no comment: one pass), at position 0.
    ASSERT_EQ(positions.size(), expected.size() + 1);
    EXPECT_EQ(positions[0], 0);
    positions.erase(positions.begin());
    EXPECT_EQ(positions, expected);
}

// ---------------------------------------------------------------------------------------------
// The text command

class Commands : public OpenSources {
protected:
    void SetUp() override {
        OpenSources::SetUp();
        ASSERT_TRUE(form->fxCommRX1->Listening());
        socketPath = QFile::encodeName(TfxCommRX::SocketPath()).toStdString();
    }
    std::string socketPath;
};

TEST_F(Commands, TheSocketIsPrivate) {
    struct stat st {};
    ASSERT_EQ(::lstat(socketPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string folder = socketPath.substr(0, socketPath.find_last_of('/'));
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(folder, std::string(std::getenv("XDG_RUNTIME_DIR")) + "/hrefscout");
}

TEST_F(Commands, AFileCommandFromAnotherProcessLoadsTheFileAfterTheSenderIsReleased) {
    LoadFirst();
    const std::string path = Write("sent.html", HtmlWithLinks(5000));
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_NONBLOCK), 0);
    // Seen from inside the extraction: has the sender got its answer yet?
    bool answeredDuringExtraction = false;
    auto watcher = std::make_unique<EachPass>([&] {
        if (form->RunState != 1 || answeredDuringExtraction) return;
        // The answer left before loading began; the sender only needs a moment to take it.
        pollfd p{pipeFds[0], POLLIN, 0};
        char c;
        if (::poll(&p, 1, 5000) == 1 && ::read(pipeFds[0], &c, 1) == 1) answeredDuringExtraction = true;
    });
    const pid_t child = SendFromChild(socketPath, CopyDataMessage("-file " + path), pipeFds[1]);
    EXPECT_EQ(WaitChild(child), GotReplyZero);
    ASSERT_TRUE(QTest::qWaitFor([&] { return SourceFileName == path && form->RunState == 0; }, 10000));
    watcher.reset();
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    EXPECT_TRUE(answeredDuringExtraction);
    EXPECT_EQ(form->URLListModel->rowCount(), 5000);
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("sent__.html - Hrefscout"));
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(Commands, CommandsWaitWhileAModalWindowIsOpenAndComeInOrderAfterIt) {
    auto about = std::make_unique<TAboutBox>();
    AboutBox = about.get();
    auto config = std::make_unique<TconfigForm>();
    configForm = config.get();
    const std::string one = Write("one.html", HtmlWithLinks(7));
    const std::string two = Write("two.html", HtmlWithLinks(4));
    const std::string saved = Base() + "/saved.html";
    struct Case {
        const char* what;
        TDialogRequest::Kind kind;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"Save dialog", TDialogRequest::SaveFile, [&] { form->SaveButton->click(); }},
        {"configuration dialog", TDialogRequest::Modal, [&] { form->ConfigButton->click(); }},
        {"About box", TDialogRequest::Modal, [&] { form->AboutButton->click(); }},
        {"message box", TDialogRequest::Message, [&] { form->OpenFiles({one, two}); }},
        // The chosen file's extraction lets events in; the commands still wait for its end.
        {"Open dialog", TDialogRequest::OpenFile, [&] { form->OpenButton->click(); }},
    };
    const std::string chosen = Write("chosen.html", HtmlWithLinks(3000));
    for (const Case& c : cases) {
        LoadFirst();
        form->URLListModel->Record(1)->StatusText = "checked";
        dialogs.Clear();
        bool unchangedWhileOpen = false;
        dialogs.Push([&](TDialogRequest& req) {
            EXPECT_EQ(req.kind, c.kind) << c.what;
            // Two senders while the window is open: both are answered at once.
            EXPECT_EQ(WaitChild(SendFromChild(socketPath, CopyDataMessage("-file " + one))), GotReplyZero) << c.what;
            EXPECT_EQ(WaitChild(SendFromChild(socketPath, CopyDataMessage("-file " + two))), GotReplyZero) << c.what;
            unchangedWhileOpen = SourceFileName == first && form->URLListModel->rowCount() == 3;
            if (req.fileName) *req.fileName = QString::fromStdString(req.kind == TDialogRequest::SaveFile ? saved : chosen);
            return req.kind == TDialogRequest::Modal ? mrCancel : mrOk;
        });
        c.open();
        EXPECT_TRUE(unchangedWhileOpen) << c.what;
        ASSERT_EQ(dialogs.Shown().size(), 1u) << c.what;
        if (c.kind == TDialogRequest::SaveFile) {
            // The confirmed Save wrote the list that was there when its dialog opened.
            std::ifstream in(saved, std::ios::binary);
            const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_NE(report.find("http://example.com/2"), std::string::npos) << c.what;
            EXPECT_EQ(report.find("http://example.com/3"), std::string::npos) << c.what;
            EXPECT_NE(report.find("checked"), std::string::npos) << c.what;
        }
        // After the window has closed, both commands are handled, in the order they came.
        ASSERT_TRUE(QTest::qWaitFor([&] { return SourceFileName == two && form->RunState == 0; }, 10000)) << c.what;
        EXPECT_EQ(form->URLListModel->rowCount(), 4) << c.what;
        EXPECT_TRUE(form->FWaitingCommands.empty()) << c.what;
    }
    configForm = nullptr;
    AboutBox = nullptr;
}

TEST_F(Commands, TheTextEndsAtTheFirstZeroByteAndDwDataIsNotLookedAt) {
    const std::string path = Write("zero.html", HtmlWithLinks(2));
    const std::string data = "-file " + path + std::string("\0garbage", 8);
    EXPECT_EQ(WaitChild(SendFromChild(socketPath, CopyDataMessage(data, 0xFFFFFFFFu))), GotReplyZero);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->URLListModel->rowCount() == 2; }, 5000));
    EXPECT_EQ(SourceFileName, path);
}

TEST_F(Commands, OtherCommandsAreIgnoredButTheWindowIsRaised) {
    LoadFirst();
    const std::string path = Write("x.html", HtmlWithLinks(1));
    form->show();
    QWidget other;
    other.show();
    for (const std::string& text : {"-FILE " + path, "-File " + path, std::string("-file"), "file " + path, "open " + path, std::string()}) {
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; }, 5000));
        EXPECT_EQ(WaitChild(SendFromChild(socketPath, CopyDataMessage(text))), GotReplyZero) << text;
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == form.get(); }, 5000)) << text;
        EXPECT_EQ(SourceFileName, first) << text;
        EXPECT_EQ(form->URLListModel->rowCount(), 3) << text;
    }
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(Commands, ACommandDuringACheckRunIsIgnoredButTheWindowIsRaised) {
    LoadFirst();
    const std::string path = Write("x.html", HtmlWithLinks(1));
    form->show();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; }, 5000));
    form->RunState = 2;
    form->UpdateButtons();
    const int beeps = Application->BeepCount();
    EXPECT_EQ(WaitChild(SendFromChild(socketPath, CopyDataMessage("-file " + path))), GotReplyZero);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == form.get(); }, 5000));
    EXPECT_TRUE(QueueDrained());
    EXPECT_EQ(SourceFileName, first);
    EXPECT_EQ(form->URLListModel->rowCount(), 3);
    EXPECT_EQ(Application->BeepCount(), beeps);  // ignored, not even a beep
    form->RunState = 0;
    form->UpdateButtons();
}

TEST_F(Commands, ACommandDuringAnExtractionIsAnsweredAndIgnored) {
    const std::string path = Write("long.html", HtmlWithLinks(5000));
    const std::string other = Write("other.html", HtmlWithLinks(1));
    const int beeps = Application->BeepCount();
    int childExit = -1;
    bool sentDuringExtraction = false;
    auto watcher = std::make_unique<EachPass>([&] {
        if (form->RunState != 1 || sentDuringExtraction) return;
        sentDuringExtraction = true;
        // The answer comes from inside the extraction, whose message points handle the command.
        childExit = WaitChild(SendFromChild(socketPath, CopyDataMessage("-file " + other)));
    });
    form->OpenFiles({path});
    watcher.reset();
    EXPECT_TRUE(QueueDrained());
    EXPECT_TRUE(sentDuringExtraction);
    EXPECT_EQ(childExit, GotReplyZero);
    EXPECT_EQ(SourceFileName, path);
    EXPECT_EQ(form->URLListModel->rowCount(), 5000);
    EXPECT_EQ(form->FResultFileName, Base() + "/long__.html");
    EXPECT_EQ(Application->BeepCount(), beeps);  // ignored, not even a beep
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(Commands, TwoBlanksMakeTheSecondPartOfTheName) {
    const std::string path = Write(" spaced.html", HtmlWithLinks(2));
    char* old = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(Base().c_str()), 0);
    EXPECT_EQ(WaitChild(SendFromChild(socketPath, CopyDataMessage("-file  spaced.html"))), GotReplyZero);
    const bool loaded = QTest::qWaitFor([&] { return form->URLListModel->rowCount() == 2; }, 5000);
    EXPECT_EQ(::chdir(old), 0);
    std::free(old);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(SourceFileName, " spaced.html");
    (void)path;
}

TEST_F(Commands, AQuotedNameKeepsItsQuotesAndFails) {
    const std::string path = Write("q.html", HtmlWithLinks(2));
    const std::string quoted = "\"" + path + "\"";
    EXPECT_EQ(WaitChild(SendFromChild(socketPath, CopyDataMessage("-file " + quoted))), GotReplyZero);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.Messages().size() == 2; }, 5000));
    EXPECT_EQ(dialogs.Messages()[0].text,
              QString::fromUtf8("ファイルをオープンできません\r\n") + QString::fromStdString(quoted));
    EXPECT_EQ(dialogs.Messages()[1].text, QStringLiteral("No such file or directory."));
    EXPECT_EQ(SourceFileName, quoted);
}

TEST_F(Commands, AnOversizedMessageIsDroppedWithoutAnAnswer) {
    const std::string big(TfxCommRX::MaxDataSize + 1, 'a');
    EXPECT_EQ(WaitChild(SendFromChild(socketPath, CopyDataMessage(big))), NoReply);
    // A stated length past the bound is refused before its data comes.
    EXPECT_EQ(WaitChild(SendFromChild(socketPath, CopyDataMessage("-file x", 0, 0xFFFFFFFFu))), NoReply);
    // The receiver goes on working.
    const std::string path = Write("after.html", HtmlWithLinks(1));
    EXPECT_EQ(WaitChild(SendFromChild(socketPath, CopyDataMessage("-file " + path))), GotReplyZero);
    EXPECT_TRUE(QTest::qWaitFor([&] { return SourceFileName == path; }, 5000));
}

TEST_F(Commands, PeersOfAnotherUserAreRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    const std::string path = Write("x.html", HtmlWithLinks(1));
    // Open the folders up to the root and the socket itself, so that only the peer check
    // stands in the way; everything is put back afterwards.
    std::vector<std::pair<std::string, mode_t>> opened;
    for (std::string folder = socketPath.substr(0, socketPath.find_last_of('/')); !folder.empty();
         folder = folder.substr(0, folder.find_last_of('/'))) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        if ((st.st_mode & 0011) != 0011) {
            opened.emplace_back(folder, st.st_mode & 07777);
            ASSERT_EQ(::chmod(folder.c_str(), (st.st_mode & 07777) | 0011), 0);
        }
    }
    ASSERT_EQ(::chmod(socketPath.c_str(), 0666), 0);
    const int result = WaitChild(SendFromChild(socketPath, CopyDataMessage("-file " + path), -1, 65534));
    ::chmod(socketPath.c_str(), 0600);
    for (const auto& [folder, mode] : opened) ::chmod(folder.c_str(), mode);
    EXPECT_EQ(result, NoReply);
    EXPECT_TRUE(QueueDrained());
    EXPECT_TRUE(SourceFileName.empty());
    EXPECT_EQ(form->URLListModel->rowCount(), 0);
}

TEST(CommandSocket, TheFirstRunningProgramOwnsTheSocket) {
    auto first = std::make_unique<TfxCommRX>();
    ASSERT_TRUE(first->Listening());
    TfxCommRX second;
    EXPECT_FALSE(second.Listening());
    first.reset();
    TfxCommRX third;
    EXPECT_TRUE(third.Listening());
}

TEST(CommandSocket, ASocketLeftBehindIsTakenOver) {
    const QByteArray path = QFile::encodeName(TfxCommRX::SocketPath());
    QDir().mkpath(QFileInfo(TfxCommRX::SocketPath()).path());
    // A socket file whose program has ended: bound, never listened on, closed.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
    ::unlink(path.constData());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    TfxCommRX receiver;
    EXPECT_TRUE(receiver.Listening());
}

// Without a runtime folder the socket goes into a folder of the shared temporary folder named
// for the user. Anyone can take that name first: then the user still gets a socket of their
// own, in a folder of their own, and a second start finds it and hands its file over.
TEST(CommandSocket, ANameTakenInTheSharedFolderLeavesTheUserASocketOfTheirOwn) {
    const std::string uid = std::to_string(::geteuid());
    const struct {
        const char* what;
        std::function<bool(const std::string& name, const std::string& own)> take;  // false: skip
        bool ownFolder;  // whether the socket lives in the folder of that name
    } cases[] = {
        {"the name is free", [](const std::string&, const std::string&) { return true; }, true},
        {"a folder of ours", [](const std::string& name, const std::string&) { return ::mkdir(name.c_str(), 0700) == 0; },
         true},
        {"a plain file", [](const std::string& name, const std::string&) {
             WriteBytes(name, "x");
             return true;
         }, false},
        {"a link to a folder", [](const std::string& name, const std::string& own) {
             return ::mkdir(own.c_str(), 0700) == 0 && ::symlink(own.c_str(), name.c_str()) == 0;
         }, false},
        {"another user's folder", [](const std::string& name, const std::string&) {
             if (::geteuid() != 0) return false;  // only root can give a folder away
             return ::mkdir(name.c_str(), 0755) == 0 && ::chown(name.c_str(), 65534, 65534) == 0;
         }, false},
    };
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    const std::string cacheBefore = std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "";
    const bool hadCache = std::getenv("XDG_CACHE_HOME") != nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir shared, cache;
        ASSERT_TRUE(shared.isValid() && cache.isValid());
        const std::string name = shared.path().toStdString() + "/hrefscout-" + uid;
        if (!c.take(name, shared.path().toStdString() + "/elsewhere")) continue;
        ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("XDG_CACHE_HOME", (cache.path().toStdString() + "/deeper/cache").c_str(), 1);
        TfxCommRX::SetSharedTempFolder(QFile::encodeName(shared.path()));
        {
            const std::string path = QFile::encodeName(TfxCommRX::SocketPath()).toStdString();
            EXPECT_EQ(path, (c.ownFolder ? name : cache.path().toStdString() + "/deeper/cache/hrefscout-" + uid) +
                                "/hrefscout/commands");
            TfxCommRX receiver;
            EXPECT_TRUE(receiver.Listening());
            std::vector<std::string> received;
            receiver.OnCommReceived = [&](QObject*, const std::string& text) { received.push_back(text); };
            const pid_t child = ::fork();
            if (child == 0) {
                std::string error;
                ::_exit(SendCommand("-file /x", error) == TCommSendResult::Delivered ? 0 : 1);
            }
            EXPECT_EQ(WaitChild(child), 0) << "a second start hands its file over";
            EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }, 5000));
            EXPECT_EQ(received, std::vector<std::string>{"-file /x"});
            struct stat st {};
            EXPECT_EQ(::lstat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, ::geteuid());
        }
        TfxCommRX::SetSharedTempFolder(QByteArray());
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        if (hadCache) ::setenv("XDG_CACHE_HOME", cacheBefore.c_str(), 1);
        else ::unsetenv("XDG_CACHE_HOME");
    }
}

TEST(CommandSocket, MessagesReachTheHandlerAndAreAnsweredWithZero) {
    TfxCommRX receiver;
    ASSERT_TRUE(receiver.Listening());
    std::vector<std::string> received;
    receiver.OnCommReceived = [&](QObject* sender, const std::string& text) {
        EXPECT_EQ(sender, &receiver);
        received.push_back(text);
    };
    const std::string path = QFile::encodeName(TfxCommRX::SocketPath()).toStdString();
    // Two messages on one connection, the second split oddly; cbData bounds the text.
    const std::string bytes = CopyDataMessage("one") + CopyDataMessage("two and more", 1, 3) + "xyz";
    EXPECT_EQ(WaitChild(SendFromChild(path, bytes)), GotReplyZero);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }, 5000));
    EXPECT_EQ(received[0], "one");
    EXPECT_EQ(received[1], "two");
    // Without a handler a message is still answered.
    receiver.OnCommReceived = nullptr;
    EXPECT_EQ(WaitChild(SendFromChild(path, CopyDataMessage("three"))), GotReplyZero);
}

// A child that opens idle connections and reports it on `ready`, closes them when `go` gives
// a byte, then sends one message and waits for its answer. Exit code 0 when all of that
// happened; it runs with the descriptor limit it was given back.
pid_t IdlePeersThenMessage(const std::string& socketPath, int idlePeers, const std::string& bytes, rlimit limit,
                           int ready, int go) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    auto open = [&](int code) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(code);
        return fd;
    };
    std::vector<int> idle;
    for (int i = 0; i < idlePeers; ++i) idle.push_back(open(10));
    char c = 'r';
    if (::write(ready, &c, 1) != 1 || ::read(go, &c, 1) != 1) ::_exit(11);
    for (const int peer : idle) ::close(peer);
    const int fd = open(12);
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) ::_exit(13);
    char reply[4];
    size_t got = 0;
    while (got < 4) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20000) != 1) ::_exit(14);
        const ssize_t n = ::read(fd, reply + got, 4 - got);
        if (n <= 0) ::_exit(14);
        got += static_cast<size_t>(n);
    }
    ::_exit(0);
}

TEST(CommandSocket, OutOfDescriptorsTheListenerWaitsAndGoesOnWhenTheyAreFree) {
    // The sanitizers' runtime checks memory through a pipe of its own: with no descriptor left
    // it takes sound objects for broken ones and stops the run.
    if (AddressSanitizerOn) GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
    TfxCommRX receiver;
    ASSERT_TRUE(receiver.Listening());
    receiver.IdleTimeoutMs = 60000;  // only the peers themselves free the descriptors here
    std::vector<std::string> received;
    receiver.OnCommReceived = [&](QObject*, const std::string& text) { received.push_back(text); };
    const std::string path = QFile::encodeName(TfxCommRX::SocketPath()).toStdString();
    int ready[2], go[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC | O_NONBLOCK), 0);
    ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);

    // Leave this process three free descriptors under a lowered limit; idle connections take
    // them all, and accepting the next one fails.
    TUsedUpDescriptors usedUp;
    usedUp.Free(3);
    const pid_t child =
        IdlePeersThenMessage(path, 6, CopyDataMessage("-file /data/x.html"), usedUp.SavedLimit(), ready[1], go[0]);
    char c;
    const bool connected = QTest::qWaitFor([&] { return ::read(ready[0], &c, 1) == 1; }, 10000);
    // Three peers taken; the accept after them in the same pass found no descriptor.
    const bool full = QTest::qWaitFor(
        [&] { return receiver.findChildren<QLocalSocket*>().size() == 3; }, 10000);
    // Give a listener that gives up on a failed accept the time to do so (it may take another
    // pass of the event loop); a sound one never does, and the wait ends at its bound.
    struct stat st {};
    const auto socketKept = [&] { return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode); };
    (void)QTest::qWaitFor([&] { return !socketKept() || !receiver.Listening(); }, 500);
    usedUp.Release();
    EXPECT_EQ(usedUp.FillError(), EMFILE);
    EXPECT_TRUE(connected);
    EXPECT_TRUE(full);
    EXPECT_TRUE(socketKept());
    EXPECT_TRUE(receiver.Listening());

    // The idle peers go; the connections still queued are taken and the message arrives.
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, 10000));
    EXPECT_EQ(WaitChild(child), 0);
    EXPECT_EQ(received, std::vector<std::string>{"-file /data/x.html"});
    for (const int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
    EXPECT_EQ(WaitChild(SendFromChild(path, CopyDataMessage("-file again"))), GotReplyZero);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }, 5000));
    EXPECT_EQ(received[1], "-file again");
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
}

TEST(CommandSocket, APeerThatSendsNothingIsDroppedAndOneThatTalksIsNot) {
    TfxCommRX receiver;
    ASSERT_TRUE(receiver.Listening());
    receiver.IdleTimeoutMs = 200;
    std::vector<std::string> received;
    receiver.OnCommReceived = [&](QObject*, const std::string& text) { received.push_back(text); };
    const std::string path = QFile::encodeName(TfxCommRX::SocketPath()).toStdString();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int partial = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::connect(partial, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Half a message, then silence: dropped as well.
    const std::string bytes = CopyDataMessage("-file /data/y.html");
    ASSERT_EQ(::write(partial, bytes.data(), 5), 5);
    for (const int fd : {silent, partial}) {
        char c;
        const bool closed = QTest::qWaitFor([&] {
            pollfd p{fd, POLLIN, 0};
            return ::poll(&p, 1, 0) == 1 && ::read(fd, &c, 1) == 0;
        }, 10000);
        EXPECT_TRUE(closed) << fd;
        ::close(fd);
    }
    EXPECT_TRUE(received.empty());
    // A sender that delivers its message in time is answered.
    EXPECT_EQ(WaitChild(SendFromChild(path, CopyDataMessage("-file z"))), GotReplyZero);
    EXPECT_EQ(received, std::vector<std::string>{"-file z"});
}

}  // namespace
