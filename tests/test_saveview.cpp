// The Save and View commands through the real main window: the save dialog, the four types,
// failed saves, View's save-first rule with a fake browser, and result files read back by the
// program's own readers (and checked again against a scripted server on 127.0.0.1).
#include "AsOtherUser.h"
#include "IconResults.h"
#include "TestFiles.h"
#include "Application.h"
#include "DateTime.h"
#include "DialogRecorder.h"
#include "HttpCli.h"
#include "ScriptedHttpServer.h"
#include "USaveList.h"
#include "UURLstat.h"
#include "WinExec.h"
#include "main.h"
#include "openbrowser3.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {



// Dates in these tests are doubles from EncodeDateTime, so expected and actual values can be
// compared for exact equality.
double Utc(int y, int m, int d, int h, int n, int s) { return EncodeDateTime(y, m, d, h, n, s); }

// Each test gets a new fixture, and with it an empty folder, a new main window and a new dialog
// recorder. The settings that live in globals outlast the fixture, so SetUp fills them and
// TearDown puts them back.
class SaveView : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here ends SetUp and keeps the test body from running, so no test works
        // with paths in a folder that was never made. TearDown still runs.
        ASSERT_TRUE(dir.isValid());
        // No name ever leaves the machine: nothing resolves.
        THttpCli::Resolver = [](const std::string&) { return QList<QHostAddress>(); };
        // The title is the tail of each caption the tests compare, as in "r.html - Hrefscout", and
        // the heading of the error boxes.
        Application->SetTitle(QStringLiteral("Hrefscout"));
        form = std::make_unique<TForm1>();
        Application->SetMainForm(form.get());

        // The browser of the DDE route: records its one argument in a file per start.
        records = Path("records");
        // The script cannot make this folder itself, and BrowserCalls lists it even when no
        // browser was started.
        fs::create_directories(records);
        browser = Path("fake-browser");
        // $$ is the shell's process id, so two starts write two files. The argument goes to
        // call.N.part first and is then renamed to call.N: a reader that skips .part names never
        // sees a half-written record. printf '%s' adds no newline, so the file holds exactly the
        // bytes of the argument.
        WriteBytes(browser, "#!/bin/sh\nout='" + records + "/call.'$$\nprintf '%s' \"$1\" > \"$out.part\"\n"
                            "mv \"$out.part\" \"$out\"\n");
        ::chmod(browser.c_str(), 0700);
        DdeBrowserPath = browser;
    }
    void TearDown() override {
        // The application must let go of the window before the window is destroyed, or it would be
        // left holding a dangling pointer.
        Application->SetMainForm(nullptr);
        form.reset();
        THttpCli::Resolver = nullptr;
        DdeBrowserPath.clear();
        SourceFileName.clear();
    }

    std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
    // Puts a finished row into the list without a check being run. Rows go in through the global
    // Form1 while the tests read them through form, so both must name the same window.
    TURLstat* Add(const std::string& title, const std::string& url, int icon = 0, const std::string& status = "",
                  int32_t size = 0, double date = 0) {
        auto* r = Form1->Rows.Add();
        r->SetTitle(title);
        r->SetURL(url);
        r->StatusText = status;
        r->SetSize(size);
        r->SetLastModified(date);
        // Callers give the icon number a row should show, 0 to 3 in these tests, and ResultOfIcon
        // turns it back into the result the record stores.
        r->SetResult(ResultOfIcon(icon));
        return r;
    }
    // Puts the window in the state after a run (modified 1) or after an open or a save (modified
    // 0). Only the name is set and no file is made. The fields are written directly, so the
    // caption has to be refreshed here: links__.html with 1 gives "links__.html(更新) - Hrefscout".
    void SetResult(const std::string& name, uint8_t modified) {
        form->FResultFileName = name;
        form->FModified = modified;
        form->UpdateCaption();
    }
    QString Title() const { return form->windowTitle(); }
    // Gives the argument of each finished browser start. A directory is listed in no fixed order,
    // so the calls need not come in the order of the starts.
    std::vector<std::string> BrowserCalls() const {
        std::vector<std::string> calls;
        for (const auto& e : fs::directory_iterator(records)) {
            const std::string name = e.path().filename().string();
            if (name.find(".part") == std::string::npos) calls.push_back(ReadBytes(e.path().string()));
        }
        return calls;
    }
    // Waits (bounded) for n browser starts; with a marker start made here last, a count that
    // stays at n proves that nothing else was started.
    std::vector<std::string> WaitForBrowser(size_t n) {
        (void)QTest::qWaitFor([&] { return BrowserCalls().size() >= n; }, 10000);
        // The result of the wait is dropped on purpose. After a timeout the list is too short and
        // the caller's comparison fails, and a start too many is in the list as well, since the
        // wait ends at n or more.
        return BrowserCalls();
    }
    // An empty folder alone would prove little, as a browser might still be starting. A marker is
    // therefore started last and waited for, and the list must then hold the marker and nothing
    // else.
    void ExpectNoBrowserStarted() {
        ASSERT_EQ(SpawnProgram({browser, "marker"}), 0);
        EXPECT_EQ(WaitForBrowser(1), std::vector<std::string>{"marker"});
    }
    // Picks the save dialogs out of everything recorded, in the order they were shown. The list
    // grows through a test, so a size of 2 means one more dialog since it was 1.
    std::vector<ShownDialog> SaveDialogs() const {
        std::vector<ShownDialog> out;
        for (const auto& d : dialogs.Shown())
            if (d.kind == TDialogRequest::SaveFile) out.push_back(d);
        return out;
    }

    // Members are destroyed in reverse order, so the folder is removed only after the recorder and
    // the window are gone.
    QTemporaryDir dir;
    std::string records, browser;
    DialogRecorder dialogs;
    std::unique_ptr<TForm1> form;
};

// The file size limit makes every write past it fail, as a full disk does.
class FileSizeLimit {
public:
    // The limit holds for the whole process, so an object of this class should live only around
    // the save under test.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &FSaved);
        // A write past the limit raises SIGXFSZ, which by default ends the process. Ignored, it
        // lets the write fail with EFBIG instead, so it has to be ignored before the limit is
        // lowered.
        FHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = FSaved;
        // Only the soft limit is lowered. With the hard limit untouched, the destructor can raise
        // it again without special rights.
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &FSaved);
        // The handler comes back after the limit, so the signal is never deadly while the small
        // limit is in force.
        std::signal(SIGXFSZ, FHandler);
    }

private:
    struct rlimit FSaved {};
    void (*FHandler)(int);
};

TEST_F(SaveView, TheSaveDialogOffersTheFourTypesWithTheReportFirst) {
    const TSaveDialog& d = form->SaveDialog1;
    EXPECT_EQ(d.Title, QString::fromUtf8("結果をHTMLファイルとして保存"));
    // The four result formats, then the cleaned copy of a bookmark collection.
    EXPECT_EQ(d.Filter, QString::fromUtf8("bookmark HTML形式|*.html;*.htm|WWWCアイテムリスト形式|*.WLS|"
                                          "Hrefscout HTML形式|*.html;*.htm|CSV形式|*.txt|"
                                          "ブックマーク（フォルダを保持）|*.html;*.htm"));
    EXPECT_EQ(d.FilterIndex, 3);
    EXPECT_EQ(d.DefaultExt, QStringLiteral("HTML"));
    const int options = ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofNoReadOnlyReturn;
    EXPECT_EQ(d.Options & options, options);
    EXPECT_EQ(d.Options & ofFileMustExist, 0);
}

TEST_F(SaveView, SaveAtStartShowsAnEmptyNameAndCancellingChangesNothing) {
    // No answer is queued in the recorder, so the dialog counts as cancelled.
    form->SaveButton->click();
    ASSERT_EQ(SaveDialogs().size(), 1u);
    const ShownDialog shown = SaveDialogs()[0];
    EXPECT_EQ(shown.title, QString::fromUtf8("結果をHTMLファイルとして保存"));
    EXPECT_EQ(shown.fileName, QString());
    EXPECT_EQ(shown.filterIndex, 3);
    EXPECT_EQ(form->FResultFileName, "");
    EXPECT_EQ(Title(), QStringLiteral("Hrefscout"));

    Add("t", "http://127.0.0.1/");
    SetResult(Path("links__.html"), 1);
    form->SaveButton->click();
    ASSERT_EQ(SaveDialogs().size(), 2u);
    // With a result name set, the dialog proposes the full path, while the caption shows only the
    // last part of it.
    EXPECT_EQ(SaveDialogs()[1].fileName, QString::fromStdString(Path("links__.html")));
    EXPECT_EQ(form->FResultFileName, Path("links__.html"));
    EXPECT_EQ(form->FModified, 1);
    EXPECT_EQ(Title(), QString::fromUtf8("links__.html(更新) - Hrefscout"));
    // The proposed name is only a name: cancelling must not leave a file under it.
    EXPECT_FALSE(fs::exists(Path("links__.html")));
    EXPECT_TRUE(dialogs.Messages().empty());
}

TEST_F(SaveView, ACompletedSaveWritesTheChosenTypeAndClearsTheMark) {
    Add("t", "http://127.0.0.1/", 1, "OK", 5);
    const struct {
        int filterIndex;
        const char* name;
        const char* firstLine;  // nullptr: no file
    } cases[] = {
        {1, "b.html", "<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n"},
        {2, "w.WLS", "<NAME>t\r\n"},
        {3, "r.html", "<HTML>\r\n"},
        {4, "c.txt", "t,http://127.0.0.1/,0,5,OK\r\n"},
        {6, "none.txt", nullptr},  // an index of no type
    };
    int shownBefore = 3;
    for (const auto& c : cases) {
        SetResult(Path("links__.html"), 1);
        dialogs.PushFile(QString::fromStdString(Path(c.name)), c.filterIndex);
        form->SaveButton->click();
        EXPECT_EQ(form->FResultFileName, Path(c.name));
        EXPECT_EQ(form->FModified, 0);
        EXPECT_EQ(Title(), QString::fromUtf8(c.name) + QStringLiteral(" - Hrefscout"));
        if (c.firstLine) {
            EXPECT_EQ(ReadBytes(Path(c.name)).substr(0, std::strlen(c.firstLine)), c.firstLine);
        } else {
            EXPECT_FALSE(fs::exists(Path(c.name)));
        }
        // The dialog keeps the type last chosen.
        EXPECT_EQ(form->SaveDialog1.FilterIndex, c.filterIndex);
        EXPECT_EQ(SaveDialogs().back().filterIndex, shownBefore);
        shownBefore = c.filterIndex;
    }
    EXPECT_TRUE(dialogs.Messages().empty());
}

// The name typed decides when its extension belongs only to other types; the selected type
// decides for a name of its own, of no known type or without an extension. The dialog keeps
// the type that was selected.
TEST_F(SaveView, ANameOfAnotherTypeWritesThatTypesFormat) {
    Add("t", "http://127.0.0.1/", 1, "OK", 5);
    const std::string bookmarks = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n", itemList = "<NAME>t\r\n",
                      report = "<HTML>\r\n", csv = "t,http://127.0.0.1/,0,5,OK\r\n";
    const struct {
        int filterIndex;
        const char* name;
        const std::string& firstLine;
    } cases[] = {
        {4, "csv-as.WLS", itemList},   {4, "csv-as.wls", itemList},    {4, "csv-as.html", report},
        {4, "csv-as.HTM", report},     {4, "csv-as.csv", csv},         {4, "csv-as.txt", csv},
        {4, "csv-as.dat", csv},        {1, "bm-as.html", bookmarks},   {1, "bm-as.htm", bookmarks},
        {1, "bm-as.WLS", itemList},    {1, "bm-as.txt", csv},          {1, "bm-as.csv", csv},
        {1, "bm-as.xml", bookmarks},   {2, "wls-as.html", report},     {2, "wls-as.txt", csv},
        {2, "wls-as.WLS", itemList},   {2, "wls-as", itemList},        {3, "rep-as.WLS", itemList},
        {3, "rep-as.CSV", csv},        {3, "rep-as.HTML", report},     {3, "rep.WLS.d", report},
    };
    for (const auto& c : cases) {
        SetResult(Path("links__.html"), 1);
        dialogs.PushFile(QString::fromStdString(Path(c.name)), c.filterIndex);
        form->SaveButton->click();
        EXPECT_EQ(form->FResultFileName, Path(c.name)) << c.name;
        EXPECT_EQ(form->FModified, 0) << c.name;
        EXPECT_EQ(ReadBytes(Path(c.name)).substr(0, c.firstLine.size()), c.firstLine) << c.filterIndex << " " << c.name;
        EXPECT_EQ(form->SaveDialog1.FilterIndex, c.filterIndex) << c.name;
    }
    // A dot of a folder is no extension.
    fs::create_directories(Path("folder.WLS"));
    SetResult(Path("links__.html"), 1);
    dialogs.PushFile(QString::fromStdString(Path("folder.WLS/results")), 4);
    form->SaveButton->click();
    EXPECT_EQ(ReadBytes(Path("folder.WLS/results")), csv);
    // View saves first through the same rule.
    SetResult(Path("links__.html"), 1);
    dialogs.PushFile(QString::fromStdString(Path("viewed.WLS")), 4);
    form->ViewButton->click();
    EXPECT_EQ(ReadBytes(Path("viewed.WLS")).substr(0, itemList.size()), itemList);
    EXPECT_TRUE(dialogs.Messages().empty());
}

// The real dialog (no recorder): a name typed without an extension gets the selected type's,
// also after the type was changed in the dialog, and so is written in that type's format; the
// HTML types get the default "HTML".
TEST_F(SaveView, ANameTypedWithoutAnExtensionGetsTheSelectedTypes) {
    Add("t", "http://127.0.0.1/", 1, "OK", 5);
    const std::string bookmarks = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n", itemList = "<NAME>t\r\n",
                      report = "<HTML>\r\n", csv = "t,http://127.0.0.1/,0,5,OK\r\n";
    const struct {
        int filterIndex;  // selected when the dialog opens
        int switchTo;     // chosen in the dialog's type box; 0: none
        const char* typed;
        const char* written;
        const std::string& firstLine;
    } cases[] = {
        {4, 0, "typed-csv", "typed-csv.txt", csv},
        {2, 0, "typed-wls", "typed-wls.WLS", itemList},
        {3, 0, "typed-report", "typed-report.HTML", report},
        {1, 0, "typed-bookmarks", "typed-bookmarks.HTML", bookmarks},
        {3, 4, "switched-csv", "switched-csv.txt", csv},
        {4, 2, "switched-wls", "switched-wls.WLS", itemList},
        {4, 3, "switched-report", "switched-report.HTML", report},
        {4, 0, "own.WLS", "own.WLS", itemList},
    };
    SetDialogHook(nullptr);
    for (const auto& c : cases) {
        SetResult(Path("links__.html"), 1);
        form->SaveDialog1.FilterIndex = c.filterIndex;
        bool answered = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dlg = qobject_cast<QFileDialog*>(w);
                if (!dlg || !dlg->isVisible() || answered) continue;
                auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                auto* types = dlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                if (!name || !types) continue;
                // As the user picks a type: the arrow keys on the type box.
                for (int i = 0; c.switchTo > 0 && types->currentIndex() != c.switchTo - 1 && i < 8; ++i)
                    QTest::keyClick(types, types->currentIndex() < c.switchTo - 1 ? Qt::Key_Down : Qt::Key_Up);
                name->setText(QString::fromUtf8(c.typed));
                answered = true;
                QMetaObject::invokeMethod(dlg, "accept", Qt::QueuedConnection);
            }
        });
        poll.start(20);
        form->SaveButton->click();
        poll.stop();
        ASSERT_TRUE(answered) << c.typed;
        EXPECT_EQ(form->FResultFileName, Path(c.written)) << c.typed;
        EXPECT_EQ(ReadBytes(Path(c.written)).substr(0, c.firstLine.size()), c.firstLine) << c.typed;
        EXPECT_EQ(form->SaveDialog1.FilterIndex, c.switchTo > 0 ? c.switchTo : c.filterIndex) << c.typed;
    }
}

// The dialog refuses a read-only file: it says so and asks again; the file stays as it was.
TEST_F(SaveView, TheDialogAsksAgainForAReadOnlyFile) {
    // Root's rights would write the read-only file anyway: the form works as a user of no rights.
    HandOverToOtherUser(dir.path().toStdString());
    // The folder was handed over first, so this user can create rw.html in it and only the mode
    // 0444 stands in the way of ro.html.
    EXPECT_TRUE(AsOtherUser([&] {
        Add("t", "http://127.0.0.1/", 1, "OK", 5);
        SetResult(Path("links__.html"), 1);
        WriteBytes(Path("ro.html"), "keep");
        ::chmod(Path("ro.html").c_str(), 0444);
        // The recorder uses its queued answers in order: the read-only file, OK for the warning,
        // then a file that can be written. One click on Save takes all three.
        dialogs.PushFile(QString::fromStdString(Path("ro.html")), 3);
        dialogs.PushResult(mrOk);  // the warning
        dialogs.PushFile(QString::fromStdString(Path("rw.html")), 3);
        form->SaveButton->click();
        ASSERT_EQ(SaveDialogs().size(), 2u);
        ASSERT_EQ(dialogs.Messages().size(), 1u);
        EXPECT_EQ(dialogs.Messages()[0].type, TMsgDlgType::mtWarning);
        EXPECT_TRUE(dialogs.Messages()[0].text.startsWith(QString::fromStdString(Path("ro.html"))));
        EXPECT_EQ(ReadBytes(Path("ro.html")), "keep");
        EXPECT_EQ(ReadBytes(Path("rw.html")).substr(0, 8), "<HTML>\r\n");
        EXPECT_EQ(form->FResultFileName, Path("rw.html"));
        EXPECT_EQ(Title(), QStringLiteral("rw.html - Hrefscout"));

        // Cancelled after the refusal: nothing changes.
        SetResult(Path("links__.html"), 1);
        dialogs.PushFile(QString::fromStdString(Path("ro.html")), 3);
        form->SaveButton->click();
        // Two dialogs from the first click and two from this one. The second of this pair has no
        // queued answer and so is cancelled.
        EXPECT_EQ(SaveDialogs().size(), 4u);
        EXPECT_EQ(form->FResultFileName, Path("links__.html"));
        EXPECT_EQ(form->FModified, 1);
        EXPECT_EQ(ReadBytes(Path("ro.html")), "keep");
    }));
    EXPECT_EQ(ReadBytes(Path("ro.html")), "keep");
}

TEST_F(SaveView, AFailedSaveKeepsTheEarlierFileAndShowsTheIOError) {
    // The rows must make a file well past the limit used below. Titles and addresses alone come to
    // at least 25 characters a row, over 50000 for 2000 rows, against a limit of 32768 bytes, so
    // the save breaks off in the middle and not at the first write.
    for (int i = 0; i < 2000; ++i) Add("title " + std::to_string(i), "http://127.0.0.1/" + std::to_string(i), 3, "Not Found");
    SetResult(Path("links__.html"), 1);
    dialogs.PushFile(QString::fromStdString(Path("result.html")), 3);
    form->SaveButton->click();
    const std::string earlier = ReadBytes(Path("result.html"));
    ASSERT_GT(earlier.size(), 100000u);
    EXPECT_EQ(Title(), QStringLiteral("result.html - Hrefscout"));

    // A new run, then a save over the same file that fails part-way.
    form->FModified = 1;
    form->UpdateCaption();
    // Type 1 differs from the type 3 saved before, so even a partly replaced file could not pass
    // for the earlier one.
    dialogs.PushFile(QString::fromStdString(Path("result.html")), 1);
    {
        // The inner block lifts the limit before the checks, which may write output of their own.
        FileSizeLimit limit(32 * 1024);
        form->SaveButton->click();
    }
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].text, QString::fromUtf8(std::strerror(EFBIG)) + ".");
    EXPECT_EQ(dialogs.Messages()[0].title, QStringLiteral("Hrefscout"));
    EXPECT_EQ(dialogs.Messages()[0].type, TMsgDlgType::mtError);
    // The failed save leaves the earlier file byte for byte as it was, and the mark stays set, so
    // the results still count as unsaved.
    EXPECT_EQ(ReadBytes(Path("result.html")), earlier);
    EXPECT_EQ(form->FResultFileName, Path("result.html"));
    EXPECT_EQ(form->FModified, 1);
    EXPECT_EQ(Title(), QString::fromUtf8("result.html(更新) - Hrefscout"));

    // A folder that is gone: the new name stands, the title is not rebuilt.
    dialogs.Clear();
    // The folder "gone" is never made, so the file cannot be created and the error is ENOENT.
    dialogs.PushFile(QString::fromStdString(Path("gone/result.html")), 3);
    form->SaveButton->click();
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].text, QString::fromUtf8(std::strerror(ENOENT)) + ".");
    // The name is taken over before the file is written, so it stays after a failure. The caption
    // still names result.html because it is refreshed only after a save that worked.
    EXPECT_EQ(form->FResultFileName, Path("gone/result.html"));
    EXPECT_EQ(form->FModified, 1);
    EXPECT_EQ(Title(), QString::fromUtf8("result.html(更新) - Hrefscout"));
    EXPECT_EQ(ReadBytes(Path("result.html")), earlier);
    // Nothing half-written anywhere.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"fake-browser", "result.html"}));
}

// A FIFO or a device is no file to save to: the save shows the cannot-write box and leaves
// the node as it was.
TEST_F(SaveView, SavingOntoAFifoShowsTheCannotWriteBox) {
    Add("t", "http://127.0.0.1/", 1, "OK", 5);
    SetResult(Path("links__.html"), 1);
    const std::string fifo = Path("pipe.html");
    // Opening a FIFO for writing normally blocks until someone reads from it, and nobody does
    // here. A save that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    dialogs.PushFile(QString::fromStdString(fifo), 3);
    form->SaveButton->click();
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].text, QStringLiteral("Not a regular file."));
    EXPECT_EQ(dialogs.Messages()[0].type, TMsgDlgType::mtError);
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    // A save that put a new file in place of the old by renaming would have turned the node into a
    // regular file.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(form->FModified, 1);
}

TEST_F(SaveView, ViewWithoutAResultFileDoesNothing) {
    form->ViewButton->click();
    // With an empty result name View stops before the save dialog and shows no message either.
    EXPECT_TRUE(dialogs.Shown().empty());
    ExpectNoBrowserStarted();
}

TEST_F(SaveView, ViewAfterARunSavesFirstThenShowsTheFileJustWritten) {
    Add("t", "http://127.0.0.1/", 1, "OK");
    // The mark is what makes View save first. With it cleared, View goes straight to the browser,
    // as the later tests show.
    SetResult(Path("links__.html"), 1);
    dialogs.PushFile(QString::fromStdString(Path("links__.html")), 3);
    form->ViewButton->click();
    ASSERT_EQ(SaveDialogs().size(), 1u);
    EXPECT_EQ(ReadBytes(Path("links__.html")).substr(0, 8), "<HTML>\r\n");
    EXPECT_EQ(Title(), QStringLiteral("links__.html - Hrefscout"));
    // The browser gets the full path as one argument, without a scheme in front.
    EXPECT_EQ(WaitForBrowser(1), std::vector<std::string>{Path("links__.html")});
    EXPECT_TRUE(dialogs.Messages().empty());
}

TEST_F(SaveView, ViewWithACancelledOrFailedSaveShowsNothing) {
    Add("t", "http://127.0.0.1/");
    SetResult(Path("links__.html"), 1);
    form->ViewButton->click();  // the dialog is cancelled
    EXPECT_EQ(SaveDialogs().size(), 1u);
    EXPECT_EQ(form->FModified, 1);

    // The second way to fail: a name is chosen but its folder does not exist. The mark is still
    // set from the cancelled try, so View asks again.
    dialogs.PushFile(QString::fromStdString(Path("gone/links__.html")), 3);
    form->ViewButton->click();
    EXPECT_EQ(SaveDialogs().size(), 2u);
    EXPECT_EQ(dialogs.Messages().size(), 1u);
    // One check at the end covers both tries, since a browser started by either would have left
    // its record beside the marker.
    ExpectNoBrowserStarted();
}

TEST_F(SaveView, ViewRightAfterAnOpenShowsTheProposedNameAtOnce) {
    WriteBytes(Path("links.html"), "<A HREF=\"http://127.0.0.1/a\">a</A>\r\n");
    // Opening links.html makes links__.html the proposed result name and leaves the mark clear, so
    // the result never lands on the source file by default.
    form->OpenFiles({Path("links.html")});
    ASSERT_EQ(form->URLListModel->rowCount(), 1);
    ASSERT_EQ(form->FModified, 0);
    form->ViewButton->click();
    EXPECT_TRUE(SaveDialogs().empty());
    // The browser is given the proposed name even though this test never writes a file under it.
    EXPECT_EQ(WaitForBrowser(1), std::vector<std::string>{Path("links__.html")});
}

TEST_F(SaveView, ViewHandsASavedTextFileOnUnchanged) {
    Add("t", "http://127.0.0.1/");
    SetResult(Path("links__.html"), 1);
    dialogs.PushFile(QString::fromStdString(Path("links.txt")), 4);
    form->SaveButton->click();
    form->ViewButton->click();
    // The one dialog belongs to Save. That save cleared the mark, so View asks nothing and passes
    // on the .txt path just saved.
    EXPECT_EQ(SaveDialogs().size(), 1u);
    EXPECT_EQ(WaitForBrowser(1), std::vector<std::string>{Path("links.txt")});
}

// ---------------------------------------------------------------------------------------------
// Result files read back by the program's own readers

struct Expected {
    // The title is kept as raw bytes, since some rows hold text that is not ASCII.
    std::string title, url;
    int32_t size;
    // Zero stands for a row without a date.
    double date;
};

TEST_F(SaveView, AReportReadBackGivesTitlesURLsSizesAndDates) {
    // The rows cover the edges: no date, a date before 1970, a negative size, and 2038-01-19
    // 03:14:07, the last second that fits a signed 32-bit count from 1970.
    const std::vector<Expected> rows = {
        {"plain", "http://127.0.0.1/a", 1234, Utc(1999, 3, 15, 0, 0, 0)},
        {"\x93\xfa\x96\x7b\x8c\xea", "http://127.0.0.1/b?x=1#y", 0, 0},
        {"seconds", "http://127.0.0.1/c", 7, Utc(2024, 2, 29, 23, 59, 59)},
        {"before 1970", "http://127.0.0.1/d", 1, Utc(1969, 7, 20, 20, 17, 40)},
        {"negative size", "http://127.0.0.1/e", -1, Utc(2038, 1, 19, 3, 14, 7)},
    };
    for (size_t i = 0; i < rows.size(); ++i)
        Add(rows[i].title, rows[i].url, static_cast<int>(i % 4), "status", rows[i].size, rows[i].date);
    // The writer is called directly, without the dialog, so only the file format is under test
    // here.
    SaveAsReport(form->Rows, Path("r.html"));
    form->OpenFiles({Path("r.html")});
    // The count also shows that opening replaces the list: the rows added above are still in it at
    // that moment and must not be counted twice.
    ASSERT_EQ(form->URLListModel->rowCount(), static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const TURLstat* r = form->URLListModel->Record(static_cast<int>(i));
        EXPECT_EQ(r->Title, rows[i].title) << i;
        EXPECT_EQ(r->URL, rows[i].url) << i;
        EXPECT_EQ(r->Size, rows[i].size) << i;
        EXPECT_EQ(r->LastModified, rows[i].date) << i;  // the very same double
    }
}

TEST_F(SaveView, AnItemListReadBackGivesTitlesURLsSizesAndTheMinutes) {
    const std::vector<Expected> rows = {
        {"plain", "http://127.0.0.1/a", 1234, Utc(1999, 3, 15, 0, 0, 0)},
        {"\x93\xfa\x96\x7b\x8c\xea, comma", "http://127.0.0.1/b?x=1#y", 0, 0},
        {"seconds", "http://127.0.0.1/c", 7, Utc(2024, 2, 29, 23, 59, 59)},
        {"failed", "http://127.0.0.1/d", 99, Utc(2000, 1, 1, 0, 0, 0)},
    };
    const int icons[] = {1, 0, 2, 3};
    for (size_t i = 0; i < rows.size(); ++i) Add(rows[i].title, rows[i].url, icons[i], "st", rows[i].size, rows[i].date);
    SaveAsWWWCList(form->Rows, Path("w.WLS"));
    form->OpenFiles({Path("w.WLS")});
    ASSERT_EQ(form->URLListModel->rowCount(), static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const TURLstat* r = form->URLListModel->Record(static_cast<int>(i));
        EXPECT_EQ(r->Title, rows[i].title) << i;
        EXPECT_EQ(r->URL, rows[i].url) << i;
        EXPECT_EQ(r->Size, rows[i].size) << i;
        if (rows[i].date == 0) {
            EXPECT_EQ(r->LastModified, 0) << i;
        } else {
            // The minute printed, with 0 seconds.
            const TDateTimeFields f = DecodeDateTime(rows[i].date);
            // The item list prints no seconds, so 23:59:59 comes back as 23:59:00. The expected
            // value is built from the decoded fields and not by rounding the double.
            EXPECT_EQ(r->LastModified, EncodeDateTime(f.year, f.month, f.day, f.hour, f.minute, 0)) << i;
        }
    }
}

// A checked list saved as a report, read back and checked again against the same server shows
// no change mark: the dates come back as the very seconds the server sent.
TEST_F(SaveView, ACheckedListReadBackAndCheckedAgainShowsNoChange) {
    ScriptedHttpServer server;
    // The dates include both edges of the 32-bit count, 2038-01-19 03:14:07 and 1969-12-31
    // 23:59:59. The second is -1 in seconds from 1970, a value that timegm also returns for an
    // error.
    const char* dates[] = {"Sat, 01 Jan 2000 00:00:00 GMT", "Mon, 15 Mar 1999 09:05:01 GMT",
                           "Thu, 29 Feb 2024 23:59:59 GMT", "Tue, 19 Jan 2038 03:14:07 GMT",
                           "Wed, 31 Dec 1969 23:59:59 GMT", "Fri, 13 Sep 2024 17:42:23 GMT",
                           "Sun, 07 Jul 2013 07:07:07 GMT", "Tue, 30 Jun 2015 23:59:58 GMT"};
    int i = 0;
    for (const char* date : dates) {
        const std::string path = "/p" + std::to_string(i);
        server.Route(path, "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(1000 + i) +
                               "\r\nLast-Modified: " + date + "\r\n\r\n");
        Add("page " + std::to_string(i), server.Url(path));
        ++i;
    }
    server.Route("/gone", "HTTP/1.0 404 Not Found\r\n\r\n");
    Add("gone", server.Url("/gone"));
    const int rows = form->URLListModel->rowCount();
    SetResult(Path("links__.html"), 0);

    // The status text "Done" marks the end of a run. An ASSERT inside a lambda leaves only the
    // lambda, so after a timeout the test goes on and its later checks fail.
    auto run = [&] {
        form->StartButton->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusBar1->SimpleText() == QStringLiteral("Done"); }, 15000));
    };
    run();
    // The last row answers 404 without a date and is left out. The other rows must have one, or
    // the second run would compare zero with zero and prove nothing.
    for (int r = 0; r < rows - 1; ++r) ASSERT_NE(form->URLListModel->Record(r)->LastModified, 0) << r;

    SetResult(Path("links__.html"), 1);
    dialogs.PushFile(QString::fromStdString(Path("result.html")), 3);
    form->SaveButton->click();
    form->OpenFiles({Path("result.html")});
    ASSERT_EQ(form->URLListModel->rowCount(), rows);
    // The first run left "Done" in the status bar. It is cleared so that the wait in the second
    // run cannot be met by the old text.
    form->StatusBar1->SetSimpleText(QString());
    run();
    for (int r = 0; r < rows; ++r) {
        // Icon 4 is the one for a row without a change mark. The 404 row has to show it too, as
        // the same failure twice is no change.
        EXPECT_EQ(form->URLListModel->MarkIcon(r), 4) << form->URLListModel->CellText(r, 0);
    }
    EXPECT_EQ(form->URLListModel->ResultIcon(rows - 1), 3);
}

// Dates before 1901-12-13 and after 2038-01-19 are kept by every file that reads back: checked
// again, the same dates from the server mark no row changed. (An item list keeps the minute, so
// the dates here have no seconds.)
TEST_F(SaveView, DatesBeyond32BitSecondsReadBackAndShowNoChange) {
    ScriptedHttpServer server;
    // The dates lie on both sides of the 32-bit range. 2038-01-19 03:15:00 is only 53 seconds past
    // its end, so a count that wraps would already show there.
    const char* dates[] = {"Fri, 01 Jan 2100 00:00:00 GMT", "Mon, 01 Jan 1900 12:34:00 GMT",
                           "Fri, 29 Dec 1899 20:30:00 GMT", "Sun, 15 Jun 1800 12:00:00 GMT",
                           "Tue, 19 Jan 2038 03:15:00 GMT", "Fri, 31 Dec 9999 14:59:00 GMT"};
    const struct {
        const char* name;
        int filterIndex;
    } formats[] = {{"report.html", 3}, {"bookmarks.html", 1}, {"list.WLS", 2}};
    // Each format goes through the full round of check, save, open and check again, starting from
    // an emptied list.
    for (const auto& fmt : formats) {
        form->Rows.Clear();
        int i = 0;
        for (const char* date : dates) {
            const std::string path = "/far" + std::to_string(i++);
            server.Route(path, std::string("HTTP/1.0 200 OK\r\nLast-Modified: ") + date + "\r\n\r\n");
            Add(path, server.Url(path));
        }
        const int rows = form->URLListModel->rowCount();
        SetResult(Path("links__.html"), 0);
        auto run = [&] {
            form->StatusBar1->SetSimpleText(QString());
            form->StartButton->click();
            ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusBar1->SimpleText() == QStringLiteral("Done"); }, 15000));
        };
        run();
        // These are the dates as the first run stored them from the server. The file has to give
        // back exactly these doubles.
        std::vector<double> first;
        for (int r = 0; r < rows; ++r) {
            first.push_back(form->URLListModel->Record(r)->LastModified);
            ASSERT_NE(first.back(), 0) << fmt.name << " " << r;
        }

        SetResult(Path("links__.html"), 1);
        dialogs.PushFile(QString::fromStdString(Path(fmt.name)), fmt.filterIndex);
        form->SaveButton->click();
        form->OpenFiles({Path(fmt.name)});
        ASSERT_EQ(form->URLListModel->rowCount(), rows) << fmt.name;
        for (int r = 0; r < rows; ++r) {
            const TURLstat* record = form->URLListModel->Record(r);
            // The last digit of the address finds the date, so /far3 is compared with first[3]
            // whatever row it came back in. This works only while there are at most ten dates.
            EXPECT_EQ(record->LastModified, first[static_cast<size_t>(record->URL.back() - '0')])
                << fmt.name << " " << record->Title;
        }
        // The second run compares the server's dates with those read from the file, so a date
        // changed by the format would show here as a change mark.
        run();
        for (int r = 0; r < rows; ++r) {
            EXPECT_EQ(form->URLListModel->MarkIcon(r), 4) << fmt.name << " " << form->URLListModel->CellText(r, 0);
        }
    }
}

}  // namespace
