// The browser launcher against a desktop made by this test: a fake browser script that records
// how it was started and with which arguments, the default for text/html and http in private
// XDG folders. No real browser can be reached: the system's application folders are hidden.
#include "ListExtras.h"
#include "TestFiles.h"
#include "TestSettings.h"
#include "Application.h"
#include "DdeMan.h"
#include "DialogRecorder.h"
#include "URLListModel.h"
#include "URLListView.h"
#include "Shell.h"
#include "UConfigForm.h"
#include "UopenURL.h"
#include "WinExec.h"
#include "about.h"
#include "openbrowser3.h"
#include "UURLstat.h"
#include "main.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Set in the child copy of this program that runs with no browser associated.
const char NoBrowserVariable[] = "HREFSCOUT_TEST_NO_BROWSER";
// An array and not a pointer, because LaunchedByShell takes its length with sizeof, which counts
// the terminating zero as well.
const char DesktopFileName[] = "hrefscout-fake-browser.desktop";
// A second application, whose command puts an option between the program and the document.
const char OptionsDesktopFileName[] = "hrefscout-options-browser.desktop";
// A content type that only this test uses, so its entry can have an association of its own while
// text/html stays with the fake browser.
const char OptionsType[] = "text/x-hrefscout-options";
const char EnvDesktopFileName[] = "hrefscout-env-browser.desktop";
const char EnvType[] = "text/x-hrefscout-env";

// Only the presence of the variable counts: getenv gives a non-null pointer for an empty value
// too.
bool NoBrowserChild() {
    return std::getenv(NoBrowserVariable) != nullptr;
}

// Set in the child copy whose browser entries start their program through a shell or a
// sandbox launcher: the program alone is not the browser there.
const char WrappedBrowserVariable[] = "HREFSCOUT_TEST_WRAPPED_BROWSER";
const char ShellEntryName[] = "hrefscout-sh-browser.desktop";
const char SandboxEntryName[] = "hrefscout-sandbox-browser.desktop";

bool InWrappedBrowserChild() {
    return std::getenv(WrappedBrowserVariable) != nullptr;
}

// Set in the child copy whose desktop makes this very program the browser, as a desktop with
// no browser of its own would make the program whose entry lists web pages. Should the
// program be started as the browser, it runs only SelfStarted.Records, which leaves a record
// in the folder that the second variable names.
const char SelfBrowserVariable[] = "HREFSCOUT_TEST_SELF_BROWSER";
const char SelfRecordsVariable[] = "HREFSCOUT_TEST_SELF_RECORDS";
const char SelfEntryName[] = "hrefscout-self.desktop";

bool InSelfBrowserChild() {
    return std::getenv(SelfBrowserVariable) != nullptr;
}


// The desktop of this test program, made before GIO first reads anything.
struct Desktop {
    fs::path root;          // the private HOME that the test main made
    fs::path browser;       // the fake browser (in a folder with a blank)
    fs::path plainBrowser;  // the same script at a path without a blank
    fs::path records;       // one file per start of the browser
    fs::path systemData;    // stands in for XDG_DATA_DIRS: only the MIME database
    fs::path systemConfig;  // stands in for XDG_CONFIG_DIRS: empty
};

// Empty until DesktopEnvironment::SetUp has run. Tests may read it, but static initialisers and
// the parameter lists of the suites below are evaluated earlier and would see empty paths.
Desktop TheDesktop;

// Builds one of four desktops, chosen by the environment variables above: no browser, this program
// as the browser, wrapped browsers, or the ordinary one with three entries. The folders, the
// hidden system data and the recording scripts are common to all four. The variables set here hold
// for the whole process and pass on to whatever it starts.
class DesktopEnvironment : public ::testing::Environment {
public:
    // HOME must be set, since a path cannot be made from a null pointer. The XDG variables have to
    // be in place before the first association is looked up.
    void SetUp() override {
        Desktop& d = TheDesktop;
        d.root = fs::path(std::getenv("HOME"));
        d.browser = d.root / "Fake Browser" / "bin" / "fake-browser";
        d.records = d.root / "records";
        d.systemData = d.root / "system-data";
        d.systemConfig = d.root / "system-config";
        // The script's output redirection creates a file but no folder, so without this folder no
        // start would ever be recorded.
        fs::create_directories(d.records);
        fs::create_directories(d.systemData);
        fs::create_directories(d.systemConfig);
        // Content types need the MIME database; the applications beside it stay out of sight.
        if (fs::exists("/usr/share/mime")) fs::create_directory_symlink("/usr/share/mime", d.systemData / "mime");
        ::setenv("XDG_DATA_DIRS", d.systemData.c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", d.systemConfig.c_str(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (d.root / "no-bus").string()).c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("GIO_LAUNCHED_DESKTOP_FILE");

        // Records "how" (the desktop file when the shell launched it, else "direct") and then
        // each argument, every field ended by a zero byte; renamed into place when complete.
        WriteBytes(d.browser,
                  "#!/bin/sh\n"
                  "out='" + (d.records / "call").string() + ".'$$\n"
                  "{ printf '%s\\0' \"${GIO_LAUNCHED_DESKTOP_FILE:-direct}\"; printf '%s\\0' \"$@\"; } > \"$out.part\"\n"
                  "mv \"$out.part\" \"$out\"\n");
        // A script can be started only with the execute bit set. This comes before the copies
        // below, which take over the permissions along with the content.
        fs::permissions(d.browser, fs::perms::owner_all);
        d.plainBrowser = d.root / "bin" / "options-browser";
        fs::create_directories(d.plainBrowser.parent_path());
        fs::copy_file(d.browser, d.plainBrowser, fs::copy_options::overwrite_existing);
        // Leaving here means no desktop entry and no mimeapps.list is written, and that is what
        // makes a desktop without a browser. The two scripts exist all the same.
        if (NoBrowserChild()) return;

        const char* dataHome = std::getenv("XDG_DATA_HOME");
        const char* configHome = std::getenv("XDG_CONFIG_HOME");
        ASSERT_TRUE(dataHome && configHome);
        if (InSelfBrowserChild()) {
            // Started as the browser, this program is a new process that runs SetUp again. It then
            // finds the variable already set and keeps it, so its record lands in the folder of
            // the process that started it, where the test is looking, and not in one of its own.
            if (!std::getenv(SelfRecordsVariable)) ::setenv(SelfRecordsVariable, d.records.c_str(), 1);
            // The program path stands in double quotes so that a blank in it does not split it.
            // The filter in front of %u limits such a start to the single test that leaves a
            // record, so it cannot run the whole suite or start further children.
            WriteBytes(fs::path(dataHome) / "applications" / SelfEntryName,
                       "[Desktop Entry]\nType=Application\nName=This Program\n"
                       "Exec=\"" + QCoreApplication::applicationFilePath().toStdString() +
                           "\" --gtest_filter=SelfStarted.Records %u\n"
                           "MimeType=text/html;x-scheme-handler/http;\n");
            // The section names the default application for each type, so HTML documents and http
            // addresses both lead to this program and both routes of OpenURL meet it.
            WriteBytes(fs::path(configHome) / "mimeapps.list",
                       std::string("[Default Applications]\ntext/html=") + SelfEntryName +
                           "\nx-scheme-handler/http=" + SelfEntryName + "\n");
            return;
        }
        // Here the two types go to different programs, so one child can test both kinds of
        // wrapper: HTML documents lead to the shell, http addresses to the sandbox launcher.
        if (InWrappedBrowserChild()) {
            // HTML documents: "sh -c SCRIPT sh %u", the script handing its one argument on to the
            // recording browser. http: a sandbox-style launcher, "sandbox run ... @@u %u @@".
            const fs::path bin = d.root / "sandbox-bin";
            fs::create_directories(bin);
            // The copy is the recording script under the name "sandbox". Its folder goes to the
            // front of PATH below, so the bare name in the Exec line finds it, and its record then
            // holds the launcher's whole argument list.
            fs::copy_file(d.browser, bin / "sandbox", fs::copy_options::overwrite_existing);
            ::setenv("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str(), 1);
            // In "sh -c SCRIPT sh %u" the second "sh" becomes $0 and the URL $1. Without that word
            // the URL itself would become $0, and "$@", which starts at $1, would hand the browser
            // nothing.
            WriteBytes(fs::path(dataHome) / "applications" / ShellEntryName,
                       "[Desktop Entry]\nType=Application\nName=Shell Browser\n"
                       "Exec=sh -c 'exec \"" + d.browser.string() + "\" \"$@\"' sh %u\n"
                       "MimeType=text/html;\n");
            // The arguments around %u belong to the launcher: "@@u" and "@@" enclose the URL. A
            // start with only the program and the URL would lose them, and the test compares the
            // complete list.
            WriteBytes(fs::path(dataHome) / "applications" / SandboxEntryName,
                       "[Desktop Entry]\nType=Application\nName=Sandbox Browser\n"
                       "Exec=sandbox run --branch=stable --file-forwarding org.example.Browser @@u %u @@\n"
                       "MimeType=x-scheme-handler/http;\n");
            WriteBytes(fs::path(configHome) / "mimeapps.list",
                       std::string("[Default Applications]\ntext/html=") + ShellEntryName +
                           "\nx-scheme-handler/http=" + SandboxEntryName + "\n");
            return;
        }
        // The quotes in Exec are needed because the path contains "Fake Browser": unquoted, it
        // would be split at the blank and name no program.
        WriteBytes(fs::path(dataHome) / "applications" / DesktopFileName,
                  "[Desktop Entry]\nType=Application\nName=Fake Browser\n"
                  "Exec=\"" + d.browser.string() + "\" %u\n"
                  "MimeType=text/html;x-scheme-handler/http;\n");
        // This path goes in without quotes, which holds only while the private HOME has no blank.
        // ClassesRootAnswersFromTheAssociations asserts that before relying on it.
        WriteBytes(fs::path(dataHome) / "applications" / OptionsDesktopFileName,
                  "[Desktop Entry]\nType=Application\nName=Options Browser\n"
                  "Exec=" + d.plainBrowser.string() + " --new-window %u\n"
                  "MimeType=" + OptionsType + ";\n");
        // The value in "HINT=a=b" contains a second equals sign, so whoever skips the assignments
        // after "env" has to treat the whole word as one. The first word that is no assignment is
        // the program.
        WriteBytes(fs::path(dataHome) / "applications" / EnvDesktopFileName,
                  "[Desktop Entry]\nType=Application\nName=Env Browser\n"
                  "Exec=env HINT=a=b MOZ_X=1 " + d.plainBrowser.string() + " --new-window %u\n"
                  "MimeType=" + EnvType + ";\n");
        // The last two lines tie the test's own types to their entries, so looking these up never
        // changes what text/html or http gives.
        WriteBytes(fs::path(configHome) / "mimeapps.list",
                  std::string("[Default Applications]\ntext/html=") + DesktopFileName +
                      "\nx-scheme-handler/http=" + DesktopFileName + "\n" + OptionsType + "=" +
                      OptionsDesktopFileName + "\n" + EnvType + "=" + EnvDesktopFileName + "\n");
    }
};

// The variable exists for its initialiser, which registers the environment before main runs the
// tests. GoogleTest takes ownership of the object and deletes it, so nothing here may.
[[maybe_unused]] const auto* const TheEnvironment = ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

// One recorded start. The arguments leave out the program's own name, and an empty "how" means
// that no complete field was found in the record.
struct Call {
    std::string how;  // "direct", or the desktop file that the shell launched
    std::vector<std::string> args;
};

// Finished records only: "call.123" counts, while "call.123.part" is still being written and is
// passed over. "call.self.123", left when this program is started as the browser, counts too. The
// folder is read in no particular order, so several records do not tell which start came first.
std::vector<fs::path> CallFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(TheDesktop.records)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("call.", 0) == 0 && name.find(".part") == std::string::npos) files.push_back(entry.path());
    }
    return files;
}

// Removes half-written records as well. A start still on its way can leave its record after this,
// so a test first waits for the starts it expects and clears then.
void ClearCalls() {
    for (const auto& entry : fs::directory_iterator(TheDesktop.records)) fs::remove(entry.path());
}

// Waits (bounded) until n starts of the fake browser are recorded, and returns them.
std::vector<Call> WaitForCalls(size_t n) {
    (void)QTest::qWaitFor([n] { return CallFiles().size() >= n; }, 10000);
    // The outcome of the wait is dropped on purpose. After ten seconds the list may be shorter
    // than n, and records beyond n are returned too, so callers check the size themselves.
    std::vector<Call> calls;
    for (const fs::path& file : CallFiles()) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string bytes = text.str();
        std::vector<std::string> fields;
        size_t start = 0;
        // Each field ends at its zero byte, so empty arguments survive: "direct\0a b\0\0" gives
        // "direct", "a b" and "". Splitting at blanks or line ends could not tell one argument
        // with a blank from two. Bytes after the last zero are ignored.
        for (size_t zero = bytes.find('\0'); zero != std::string::npos; zero = bytes.find('\0', start)) {
            fields.push_back(bytes.substr(start, zero - start));
            start = zero + 1;
        }
        Call call;
        // front() on an empty vector is undefined. A record without a field still adds an empty
        // Call, so the number of calls stays the number of files.
        if (!fields.empty()) {
            call.how = fields.front();
            call.args.assign(fields.begin() + 1, fields.end());
        }
        calls.push_back(call);
    }
    return calls;
}

// EXPECT and not ASSERT, because the ASSERT macros return without a value and work only in void
// functions. When nothing was recorded the caller gets an empty Call, whose fields then fail its
// comparisons instead of crashing.
Call WaitForOneCall() {
    const std::vector<Call> calls = WaitForCalls(1);
    EXPECT_EQ(calls.size(), 1u);
    return calls.empty() ? Call{} : calls.front();
}

// Compares the end of the recorded path with the file name. The name has 30 characters and sizeof
// gives 31, hence the "- 1". The length test comes first and matters: "direct" has 6 characters,
// and 6 - 30 would wrap round to a huge position, for which compare throws.
bool LaunchedByShell(const Call& call) {
    return call.how.size() > sizeof DesktopFileName &&
           call.how.compare(call.how.size() - (sizeof DesktopFileName - 1), std::string::npos, DesktopFileName) == 0;
}

// Nothing was started by what came before: a marker start is the only one recorded.
void ExpectNothingStarted() {
    // A marker avoids waiting for a time in which nothing happens. An unwanted start shows either
    // as a second record or as one whose arguments are not "marker". The records must be empty
    // before the call, and the marker's record stays behind, so a test that goes on counting calls
    // ClearCalls next. The ASSERTs leave only this function, not the test that called it.
    ASSERT_EQ(SpawnProgram({TheDesktop.browser.string(), "marker"}), 0);
    const std::vector<Call> calls = WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, std::vector<std::string>{"marker"});
}

// Gives each test an empty program folder, the fake browser as DdeBrowserPath and no old records.
// Program folder and browser path are global to the process, so TearDown resets them for the tests
// that follow.
class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        // In a child the associations lead elsewhere, so the expectations on the fake browser
        // would not hold. GoogleTest runs TearDown after a skip too, so TearDown must not depend
        // on anything set below this line.
        if (NoBrowserChild() || InWrappedBrowserChild() || InSelfBrowserChild())
            GTEST_SKIP() << "the desktop of this run has another browser";
        ASSERT_TRUE(folder.isValid());
        ClearCalls();
        // The folder is new for each test, which is what lets FolderEmpty show that a probe file
        // was deleted again.
        SetProgramFolder(folder.path().toStdString());
        DdeBrowserPath = TheDesktop.browser.string();
    }
    void TearDown() override {
        SetProgramFolder(std::string());
        DdeBrowserPath.clear();
        ClearCalls();
    }
    // Only joins the names. Nothing is created, so it serves for files that must not exist as
    // well.
    std::string InFolder(const std::string& name) const { return folder.path().toStdString() + "/" + name; }
    bool FolderEmpty() const { return fs::is_empty(folder.path().toStdString()); }

    QTemporaryDir folder;
    DialogRecorder dialogs;
};

// ---- the program associated with ".htm" documents

TEST_F(Launcher, FindAssociatedProgramAsksWithAProbeInTheProgramFolderAndDeletesIt) {
    // A text that can be no answer: were the output left untouched, the comparison would fail.
    std::string path = "stale";
    FindAssociatedProgram("", path);
    EXPECT_EQ(path, TheDesktop.browser.string());
    EXPECT_TRUE(FolderEmpty());

    // A file of the probe's name is replaced and gone afterwards; a document that does not
    // exist is asked about through the probe as well.
    WriteBytes(InFolder("~~~~~~~~.htm"), "left behind");
    // The name ends in ".txt", yet the answer is the HTML browser, since a document that does not
    // exist is replaced by the ".htm" probe and its own ending plays no part.
    FindAssociatedProgram(InFolder("never-saved.txt"), path);
    EXPECT_EQ(path, TheDesktop.browser.string());
    EXPECT_TRUE(FolderEmpty());
}

TEST_F(Launcher, FindAssociatedProgramAsksAboutAnExistingDocumentItself) {
    WriteBytes(InFolder("page.html"), "<html></html>");
    WriteBytes(InFolder("notes.hrefscout-unknown"), "x");
    std::string path;
    FindAssociatedProgram(InFolder("page.html"), path);
    EXPECT_EQ(path, TheDesktop.browser.string());
    // An existing file of unknown type is asked about itself, so there is no answer. The path from
    // the call before must be overwritten with an empty text, not kept.
    FindAssociatedProgram(InFolder("notes.hrefscout-unknown"), path);
    EXPECT_EQ(path, "");
    EXPECT_TRUE(fs::exists(InFolder("page.html")));
    EXPECT_FALSE(fs::exists(InFolder("~~~~~~~~.htm")));
}

TEST_F(Launcher, AProgramFolderThatCannotTakeTheProbeStillGivesTheBrowser) {
    // The probe cannot be written to a folder that does not exist. FolderEmpty below also shows
    // that the folders on the way to it were not created.
    SetProgramFolder(InFolder("missing/folder"));
    std::string path;
    FindAssociatedProgram("", path);
    EXPECT_EQ(path, TheDesktop.browser.string());
    EXPECT_TRUE(FolderEmpty());
}

TEST_F(Launcher, StartUpSetsDdeBrowserPath) {
    // SetUp has already stored the expected path, so without this the test would pass even if
    // InitializeOpenbrowser3 did nothing.
    DdeBrowserPath.clear();
    InitializeOpenbrowser3();
    EXPECT_EQ(DdeBrowserPath, TheDesktop.browser.string());
    EXPECT_TRUE(FolderEmpty());
}

TEST_F(Launcher, ClassesRootAnswersFromTheAssociations) {
    std::string value = "stale";
    // The look-up takes two steps, as in a registry: the ending gives the type's name, and that
    // name with "\shell\open\command" gives the command. In the command the entry's %u appears as
    // "%1". Upper and lower case make no difference to the key.
    ReadClassesRootValue(".htm", value);
    EXPECT_EQ(value, "text/html");
    ReadClassesRootValue("text/html\\shell\\open\\command", value);
    EXPECT_EQ(value, "\"" + TheDesktop.browser.string() + "\" %1");
    ReadClassesRootValue("TEXT/HTML\\Shell\\Open\\Command", value);
    EXPECT_EQ(value, "\"" + TheDesktop.browser.string() + "\" %1");
    // In turn: an ending without a type, a type without an application, a command key with no type
    // before it, a type without the command part, and an empty key. Each has to empty the value,
    // or a reader would go on with the previous answer.
    for (const char* missing : {".hrefscout-unknown", "image/x-hrefscout\\shell\\open\\command", "\\shell\\open\\command",
                                "text/html", ""}) {
        ReadClassesRootValue(missing, value);
        EXPECT_EQ(value, "") << missing;
    }

    // The path comes back without the quotes and without the "%1" that the command above carries.
    TBrowser browser;
    browser.ReadDefaultBrowser();
    EXPECT_EQ(browser.BrowserPath(), TheDesktop.browser.string());

    // The program stands in quotes even without a blank in its path, so that the options after
    // it are not taken for part of the browser's path.
    ASSERT_EQ(TheDesktop.plainBrowser.string().find(' '), std::string::npos);
    ReadClassesRootValue(std::string(OptionsType) + "\\shell\\open\\command", value);
    EXPECT_EQ(value, "\"" + TheDesktop.plainBrowser.string() + "\" --new-window %1");
    // The way back: the quotes mark where the program ends, so "--new-window" does not become part
    // of the path.
    EXPECT_EQ(BrowserPathFromCommand(value), TheDesktop.plainBrowser.string());

    // A program started through "env NAME=value ..." is the program env runs.
    ReadClassesRootValue(std::string(EnvType) + "\\shell\\open\\command", value);
    EXPECT_EQ(value, "\"" + TheDesktop.plainBrowser.string() + "\" --new-window %1");
}

// ---- the DDE route

TEST_F(Launcher, OpenURLByDefaultGoesByDDEWithBlanksAsPercent20) {
    // The two blanks arrive as two "%20", and "direct" shows that the browser was started by its
    // path and not through its desktop entry.
    OpenURL("http://127.0.0.1/a b c.html");
    const Call call = WaitForOneCall();
    EXPECT_EQ(call.how, "direct");
    EXPECT_EQ(call.args, std::vector<std::string>{"http://127.0.0.1/a%20b%20c.html"});
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(Launcher, DdeRouteAsksForAMissingLocalFileAsWell) {
    // The browser is asked to open the path and reports it itself.
    OpenURL(InFolder("never saved__.html"));
    const Call call = WaitForOneCall();
    ASSERT_EQ(call.args.size(), 1u);
    // Holds only while the temporary folder's own path has no blank, as OpenURL replaces blanks in
    // the whole text and not just in the file name.
    EXPECT_EQ(call.args[0], InFolder("never%20saved__.html"));
}

TEST_F(Launcher, DdeRouteWithoutBrowserReportsTheErrorAndOpensNothing) {
    Application->SetTitle(QStringLiteral("Hrefscout"));
    // An empty path and the path of a file that is not there must give the same single error. The
    // dialogs are cleared in each round, so the count of one belongs to that round alone.
    for (const std::string& path : {std::string(), InFolder("no-such-browser")}) {
        dialogs.Clear();
        DdeBrowserPath = path;
        Guarded([] { OpenURL("http://127.0.0.1/"); });
        const auto shown = dialogs.Messages();
        ASSERT_EQ(shown.size(), 1u) << path;
        EXPECT_EQ(shown[0].text, QStringLiteral("Das angegebene Browserprogramm exitiert nicht!"));
        EXPECT_EQ(shown[0].title, QStringLiteral("Hrefscout"));
        EXPECT_EQ(shown[0].type, TMsgDlgType::mtError);
    }
    ExpectNothingStarted();
}

TEST_F(Launcher, DdeRouteWithABrowserPathThatIsNoProgram) {
    // A folder is no file of that name: the error as for a missing program.
    dialogs.Clear();
    DdeBrowserPath = folder.path().toStdString();
    Guarded([] { OpenURL("http://127.0.0.1/"); });
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].text, QStringLiteral("Das angegebene Browserprogramm exitiert nicht!"));

    // A file that exists but cannot be started answers neither before nor after the start:
    // nothing is shown and nothing happens.
    dialogs.Clear();
    WriteBytes(InFolder("not-a-browser"), "#!/bin/sh\n");
    // Without the execute bit the file passes a test for existence but cannot be started, which
    // sets this case apart from the folder above.
    fs::permissions(InFolder("not-a-browser"), fs::perms::owner_read | fs::perms::owner_write);
    DdeBrowserPath = InFolder("not-a-browser");
    Guarded([] { OpenURL("http://127.0.0.1/"); });
    EXPECT_TRUE(dialogs.Shown().empty());
    ExpectNothingStarted();
}

// Activating gets an answer but leaves no record: after both requests the only start recorded is
// the one for the URL. That URL keeps its single comma, "a,b", because the double comma is what
// ends it. After CloseLink a request gets no answer, and with no program behind the service
// SetLink itself already fails.
TEST_F(Launcher, DdeConversationActivatesWithoutStartingAndOpensOnce) {
    TDdeClientConv conv;
    conv.ServiceApplication = TheDesktop.browser.string();
    EXPECT_TRUE(conv.SetLink("Netscape", "WWW_Activate"));
    EXPECT_TRUE(conv.RequestData("0xFFFFFFFF").has_value());
    EXPECT_TRUE(conv.SetLink("iexplore", "WWW_OpenURL"));
    EXPECT_TRUE(conv.RequestData("http://127.0.0.1/a,b,,0xFFFFFFFF,0x3").has_value());
    conv.CloseLink();
    EXPECT_FALSE(conv.RequestData("http://127.0.0.1/c,,0xFFFFFFFF,0x3").has_value());
    EXPECT_EQ(WaitForOneCall().args, std::vector<std::string>{"http://127.0.0.1/a,b"});

    TDdeClientConv none;
    none.ServiceApplication = InFolder("no-such-browser");
    EXPECT_FALSE(none.SetLink("Netscape", "WWW_OpenURL"));
    EXPECT_FALSE(none.RequestData("http://127.0.0.1/,,0xFFFFFFFF,0x3").has_value());
}

TEST(DdeItem, TheURLOfAnOpenURLItem) {
    EXPECT_EQ(DdeOpenURLItemURL("http://a/b,c,,0xFFFFFFFF,0x3"), "http://a/b,c");
    EXPECT_EQ(DdeOpenURLItemURL(",,0xFFFFFFFF,0x3"), "");
    EXPECT_EQ(DdeOpenURLItemURL("http://a/,,0x1"), "http://a/");
    EXPECT_EQ(DdeOpenURLItemURL("http://a/"), "http://a/");
}

TEST_F(Launcher, OpenURLFollowsTheDDESettingInForceAtEachCall) {
    // Gives the form a settings file in the test's own folder. The last line of the test puts the
    // common test file back for the tests that follow.
    SetSettingsFileOverride(InFolder("hrefscout.ini"));
    {
        TconfigForm form;
        configForm = &form;
        // The same URL is opened twice with only the check box changed in between, so a setting
        // read once and remembered would fail here. The blank tells the routes apart: the shell
        // route keeps it, the DDE route sends "%20".
        form.UseDDECheckBox->setChecked(false);
        OpenURL("http://127.0.0.1/a b.html");
        const Call byShell = WaitForOneCall();
        EXPECT_TRUE(LaunchedByShell(byShell)) << byShell.how;
        EXPECT_EQ(byShell.args, std::vector<std::string>{"http://127.0.0.1/a b.html"});
        ClearCalls();

        form.UseDDECheckBox->setChecked(true);
        OpenURL("http://127.0.0.1/a b.html");
        const Call byDde = WaitForOneCall();
        EXPECT_EQ(byDde.how, "direct");
        EXPECT_EQ(byDde.args, std::vector<std::string>{"http://127.0.0.1/a%20b.html"});
    }
    // The form was local to the block that has just ended, so the pointer has to be cleared before
    // anything looks at it again.
    configForm = nullptr;
    SetSettingsFileOverride(TestSettingsFile());
}

// ---- the shell route

TEST_F(Launcher, ShellRouteHandsTheURLUnchangedToTheShell) {
    OpenURLByShell("http://127.0.0.1/a b.html");
    const Call call = WaitForOneCall();
    EXPECT_TRUE(LaunchedByShell(call)) << call.how;
    EXPECT_EQ(call.args, std::vector<std::string>{"http://127.0.0.1/a b.html"});
}

TEST_F(Launcher, ShellRouteOpensAnExistingLocalFile) {
    WriteBytes(InFolder("result__.html"), "<html></html>");
    OpenURLByShell(InFolder("result__.html"));
    const Call call = WaitForOneCall();
    EXPECT_TRUE(LaunchedByShell(call)) << call.how;
    EXPECT_EQ(call.args, std::vector<std::string>{InFolder("result__.html")});
}

TEST_F(Launcher, ShellRouteOpensNothingAndShowsNothingForAMissingFile) {
    // The same file is named as a plain path and as a file URL, and neither form may reach the
    // browser. The DDE route differs here: it passes a file that does not exist on to the browser.
    OpenURLByShell(InFolder("never-saved__.html"));
    OpenURLByShell("file://" + InFolder("never-saved__.html"));
    EXPECT_TRUE(dialogs.Shown().empty());
    ExpectNothingStarted();
}

TEST_F(Launcher, WhenTheShellCannotOpenTheRegistrysBrowserIsStarted) {
    // No application is registered for this scheme, so the shell route falls back on the open
    // command for HTML and starts its program directly. The blank stays a blank, as only OpenURL's
    // DDE route replaces it.
    OpenURLByShell("hrefscout-none://127.0.0.1/a b");
    const Call call = WaitForOneCall();
    EXPECT_EQ(call.how, "direct");
    EXPECT_EQ(call.args, std::vector<std::string>{"hrefscout-none://127.0.0.1/a b"});
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(Launcher, ShellCodes) {
    // Left uninitialised on purpose: the comparison with "" holds only if the call writes an empty
    // string when it fails.
    char result[MAX_PATH];
    EXPECT_EQ(FindExecutableA("never.htm", folder.path().toUtf8().constData(), result), SE_ERR_FNF);
    EXPECT_STREQ(result, "");
    // A file that does not exist and a scheme nobody handles give different codes. The verb counts
    // too: "print" has no association although the same URL could be opened.
    EXPECT_EQ(ShellExecuteA(nullptr, "open", InFolder("never.htm").c_str(), nullptr, nullptr, SW_HIDE), SE_ERR_FNF);
    EXPECT_EQ(ShellExecuteA(nullptr, "open", "hrefscout-none://x", nullptr, nullptr, SW_HIDE), SE_ERR_NOASSOC);
    EXPECT_EQ(ShellExecuteA(nullptr, "print", "http://127.0.0.1/", nullptr, nullptr, SW_HIDE), SE_ERR_NOASSOC);
    WriteBytes(InFolder("page.htm"), "<html></html>");
    // The relative name is found through the folder argument, not through the current directory.
    // Results above 32 mean success.
    EXPECT_GT(ShellExecuteA(nullptr, "open", "page.htm", nullptr, folder.path().toUtf8().constData(), SW_HIDE), 32);
    // Waiting here also lets the browser finish its record before TearDown clears the folder;
    // otherwise it could turn up in the next test.
    EXPECT_EQ(WaitForCalls(1).size(), 1u);
}

TEST_F(Launcher, TBrowserURLKeepsTheLastText) {
    TBrowser browser;
    browser.SetURL("http://127.0.0.1/");
    browser.SetURL("http://127.0.0.1/");
    EXPECT_EQ(browser.URL(), "http://127.0.0.1/");
    browser.SetURL("");
    EXPECT_EQ(browser.URL(), "");
}

// ---- whatever a URL holds, it arrives as one argument and never as an option

TEST_F(Launcher, AHostileURLArrivesAsOneArgumentOnEveryRoute) {
    // Simply put between quotes in a command line, this text would end its own argument after the
    // "x" and pass --flag as a separate one. The backslash before a quote and the one at the very
    // end test the escaping as well, since a trailing backslash could swallow the closing quote.
    const std::string hostile = "http://127.0.0.1/x\" --flag \"y\\\" z\\";

    DdeOpenURL(TheDesktop.browser.string(), "Netscape", hostile);
    EXPECT_EQ(WaitForOneCall().args, std::vector<std::string>{hostile});
    ClearCalls();

    TBrowser browser;
    browser.ReadDefaultBrowser();
    browser.SetURL(hostile);
    browser.RunBrowser();
    EXPECT_EQ(WaitForOneCall().args, std::vector<std::string>{hostile});
    ClearCalls();

    OpenURLByShell(hostile);
    const Call byShell = WaitForOneCall();
    EXPECT_TRUE(LaunchedByShell(byShell)) << byShell.how;
    EXPECT_EQ(byShell.args, std::vector<std::string>{hostile});
    ClearCalls();

    // OpenURL turns the blanks into "%20"; the quotes stay inside the one argument.
    OpenURL(hostile);
    // Three blanks become three "%20", while quotes and backslashes arrive as they were.
    EXPECT_EQ(WaitForOneCall().args, std::vector<std::string>{"http://127.0.0.1/x\"%20--flag%20\"y\\\"%20z\\"});
}

TEST_F(Launcher, AURLThatLooksLikeAnOptionArrivesAsARelativeName) {
    // A leading "-" would make the browser read the text as a switch. With "./" in front it can
    // only be a name, and the same must hold on the TBrowser route below.
    DdeOpenURL(TheDesktop.browser.string(), "iexplore", "--flag");
    EXPECT_EQ(WaitForOneCall().args, std::vector<std::string>{"./--flag"});
    ClearCalls();

    TBrowser browser;
    browser.ReadDefaultBrowser();
    browser.SetURL("-new-window");
    browser.RunBrowser();
    EXPECT_EQ(WaitForOneCall().args, std::vector<std::string>{"./-new-window"});
}

// ---- the list's double-click

TEST_F(Launcher, DoubleClickOpensTheSelectedRowsURLColumn) {
    TURLRows rows;
    TURLListModel model(rows);
    QTreeView list;
    SetUpURLListView(&list, &model);
    for (const char* url : {"http://127.0.0.1/first", "http://127.0.0.1/second page"}) {
        TURLstat* row = rows.Add();
        row->SetTitle("title");
        row->SetSize(1);
        row->SetLastModified(36526.0);
        row->SetURL(url);
    }
    // Neither a list without a selected row nor a null list may start anything. Both are covered
    // by the one marker check that follows.
    OpenSelectedRowURL(&list);
    OpenSelectedRowURL(nullptr);
    ExpectNothingStarted();
    ClearCalls();

    // The index counts from zero, so this is the second URL, and its blank shows that the list
    // goes through OpenURL and its "%20".
    SelectRow(&list, 1);
    OpenSelectedRowURL(&list);
    EXPECT_EQ(WaitForOneCall().args, std::vector<std::string>{"http://127.0.0.1/second%20page"});
}

TEST_F(Launcher, DoubleClickOnARowOfTheMainWindowOpensItsURL) {
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (const char* url : {"http://127.0.0.1/one", "http://127.0.0.1/two#top"}) {
        auto* r = Form1->Rows.Add();
        r->SetTitle("title");
        r->SetURL(url);
    }
    QTreeView* view = form.URLListView;
    int dbl = 0;
    // Counts what the view itself reports, so a failure of the simulated mouse can be told from a
    // double-click that opened nothing.
    QObject::connect(form.URLListView, &QAbstractItemView::doubleClicked, [&] { ++dbl; });
    const QPoint at = view->visualRect(view->model()->index(1, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(dbl, 1);
    // The URL exactly as the row holds it, fragment and all.
    EXPECT_EQ(WaitForOneCall().args, std::vector<std::string>{"http://127.0.0.1/two#top"});
    EXPECT_TRUE(dialogs.Messages().empty());
}

// Enter opens the selected row as a double-click does: the row shown on that line of the
// filtered list, not the row at that position in the rows.
TEST_F(Launcher, EnterOpensTheSelectedRowOfTheFilteredList) {
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (const char* url : {"http://127.0.0.1/one", "http://127.0.0.1/two", "http://127.0.0.1/three"}) {
        auto* r = Form1->Rows.Add();
        r->SetTitle("title");
        r->SetURL(url);
    }
    QTreeView* view = form.URLListView;
    view->setFocus();
    view->setCurrentIndex(QModelIndex());
    QTest::keyClick(view, Qt::Key_Return);  // nothing selected: nothing opened
    ExpectNothingStarted();
    ClearCalls();
    form.ListExtras->SearchEdit->setText(QStringLiteral("THREE"));
    ASSERT_EQ(view->model()->rowCount(), 1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(WaitForOneCall().args, std::vector<std::string>{"http://127.0.0.1/three"});
    ClearCalls();
    QTest::keyClick(view, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(WaitForOneCall().args, std::vector<std::string>{"http://127.0.0.1/three"});
    EXPECT_TRUE(dialogs.Messages().empty());
}

// ---- no browser associated at all: a child copy of this program whose desktop has none

TEST(NoBrowser, RunsInAChildWithoutAssociation) {
    // The children run this same program, so the check keeps a child from starting another one.
    if (NoBrowserChild() || InSelfBrowserChild()) GTEST_SKIP() << "this is a child";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(NoBrowserVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=NoBrowserChild.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Exit code 0 alone proves little: GoogleTest also returns it when the tests were skipped or
    // the filter matched none. So the one OK line is counted, and a skip line is ruled out below.
    EXPECT_EQ(output.count(QStringLiteral("[       OK ] NoBrowserChild.")), 1) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("SKIPPED ] NoBrowserChild."))) << output.toStdString();
}

TEST(NoBrowserChild, EmptyPathNoProbeLeftAndTheDdeRouteReports) {
    if (!NoBrowserChild()) GTEST_SKIP() << "runs only in the child of NoBrowser";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SetProgramFolder(folder.path().toStdString());
    std::string path = "stale";
    FindAssociatedProgram("", path);
    EXPECT_EQ(path, "");
    InitializeOpenbrowser3();
    EXPECT_EQ(DdeBrowserPath, "");
    // The probe has to be gone even though it found no program.
    EXPECT_TRUE(fs::is_empty(folder.path().toStdString()));

    std::string command = "stale";
    ReadClassesRootValue("text/html\\shell\\open\\command", command);
    EXPECT_EQ(command, "");
    TBrowser browser;
    browser.ReadDefaultBrowser();
    EXPECT_EQ(browser.BrowserPath(), "");

    DialogRecorder dialogs;
    Guarded([] { OpenURL("http://127.0.0.1/"); });
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].text, QStringLiteral("Das angegebene Browserprogramm exitiert nicht!"));
    // A plain TEST has no TearDown, so the program folder is reset here, before the temporary
    // folder is deleted.
    SetProgramFolder(std::string());
}

// ---- the desktop's browser is this program itself: a child copy of this program with such a
// desktop. Nothing is started; the status bar says why.

TEST(SelfBrowser, RunsInAChildWhoseBrowserIsThisProgram) {
    if (NoBrowserChild() || InWrappedBrowserChild() || InSelfBrowserChild()) GTEST_SKIP() << "this is a child";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(SelfBrowserVariable), QStringLiteral("1"));
    // Only the child's own SetUp should set this, to its own records folder. A value inherited
    // from here would send the records to another place.
    env.remove(QString::fromLatin1(SelfRecordsVariable));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SelfBrowserChild.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The number equals the tests of the SelfBrowserChild fixture and changes with them.
    EXPECT_EQ(output.count(QStringLiteral("[       OK ] SelfBrowserChild.")), 3) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("SKIPPED ] SelfBrowserChild."))) << output.toStdString();
}

// What this program does when it is started as the browser: a record of the start.
TEST(SelfStarted, Records) {
    const char* records = std::getenv(SelfRecordsVariable);
    if (!records) GTEST_SKIP() << "runs only when this program was started as the browser";
    // The name starts with "call." so that CallFiles counts it, and the process id keeps several
    // starts apart. The length 5 takes in the terminating zero of "self", which WaitForCalls needs
    // to see a complete field: it reads "self" with no arguments.
    WriteBytes(fs::path(records) / ("call.self." + std::to_string(::getpid())), std::string("self", 5));
}

class SelfBrowserChild : public ::testing::Test {
protected:
    void SetUp() override {
        if (!InSelfBrowserChild()) GTEST_SKIP() << "runs only in the child of SelfBrowser";
        ASSERT_TRUE(folder.isValid());
        SetProgramFolder(folder.path().toStdString());
        SetSettingsFileOverride(folder.path().toStdString() + "/hrefscout.ini");
        ClearCalls();
        // Takes DdeBrowserPath from this child's desktop, so it becomes the path of this program.
        // The program folder has to be set before, since the probe is written there.
        InitializeOpenbrowser3();
    }
    void TearDown() override {
        // The notice may capture locals of the test by reference, and configForm may point to a
        // local form. Both are gone once the test body has returned, so neither pointer may
        // outlive it.
        SetOpenURLNotice(nullptr);
        configForm = nullptr;
        SetProgramFolder(std::string());
        SetSettingsFileOverride(TestSettingsFile());
        DdeBrowserPath.clear();
    }
    QTemporaryDir folder;
    DialogRecorder dialogs;
};

TEST_F(SelfBrowserChild, TheDesktopsBrowserIsThisProgram) {
    EXPECT_TRUE(IsThisProgram(DdeBrowserPath)) << DdeBrowserPath;
    EXPECT_TRUE(IsThisProgram(ShellProgramFor("http://127.0.0.1/", nullptr)));
    // The counterparts: another program and an empty path must not be taken for this one, or
    // OpenURL would refuse ordinary browsers.
    EXPECT_FALSE(IsThisProgram(TheDesktop.browser.string()));
    EXPECT_FALSE(IsThisProgram(""));
}

TEST_F(SelfBrowserChild, NeitherRouteStartsThisProgramAndTheNoticeSaysWhy) {
    TconfigForm form;
    configForm = &form;
    // Each route finds its program in its own way, so the refusal is checked once for each.
    // Exactly one notice and no dialog are expected.
    for (const bool dde : {true, false}) {
        SCOPED_TRACE(dde ? "DDE route" : "shell route");
        form.UseDDECheckBox->setChecked(dde);
        std::vector<QString> notices;
        SetOpenURLNotice([&](const QString& text) { notices.push_back(text); });
        OpenURL("http://127.0.0.1:9/ok/1");
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_TRUE(notices[0].contains(QString::fromUtf8("Hrefscout自身"))) << notices[0].toStdString();
        EXPECT_TRUE(dialogs.Messages().empty());
        ExpectNothingStarted();
        // Removes the marker's record; otherwise the second round would find two records and fail.
        ClearCalls();
    }
}

TEST_F(SelfBrowserChild, TheRowsDoubleClickAndTheHelpButtonSayItInTheStatusBar) {
    // The test sets no notice of its own, so a text in the status bar shows that the form has
    // connected itself to OpenURL's notice.
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* r = Form1->Rows.Add();
    r->SetTitle("title");
    r->SetURL("http://127.0.0.1:9/ok/1");
    QTreeView* view = form.URLListView;
    const QPoint at = view->visualRect(view->model()->index(0, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(form.StatusBar1->SimpleText().contains(QString::fromUtf8("Hrefscout自身")))
        << form.StatusBar1->SimpleText().toStdString();
    EXPECT_EQ(form.URLListModel->rowCount(), 1) << "the results stay";

    // Empties the bar first, since the text left by the double-click would satisfy the next check
    // even if the Help button did nothing.
    form.StatusBar1->SetSimpleText(QString());
    TAboutBox about;
    about.HelpButtonClick(nullptr);
    EXPECT_TRUE(form.StatusBar1->SimpleText().contains(QString::fromUtf8("Hrefscout自身")))
        << form.StatusBar1->SimpleText().toStdString();
    EXPECT_TRUE(dialogs.Messages().empty());
    ExpectNothingStarted();
}

// ---- browsers whose program alone is a shell or a sandbox launcher: a child copy of this
// program with such a desktop

TEST(WrappedBrowser, RunsInAChildWithShellAndSandboxEntries) {
    if (NoBrowserChild() || InWrappedBrowserChild() || InSelfBrowserChild()) GTEST_SKIP() << "this is a child";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(WrappedBrowserVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=WrappedBrowserChild.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // As with the other children, this number follows the tests of the WrappedBrowserChild
    // fixture.
    EXPECT_EQ(output.count(QStringLiteral("[       OK ] WrappedBrowserChild.")), 3) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("SKIPPED ] WrappedBrowserChild."))) << output.toStdString();
}

class WrappedBrowserChild : public ::testing::Test {
protected:
    void SetUp() override {
        if (!InWrappedBrowserChild()) GTEST_SKIP() << "runs only in the child of WrappedBrowser";
        ASSERT_TRUE(folder.isValid());
        SetProgramFolder(folder.path().toStdString());
        // Sets DdeBrowserPath from the entry for HTML documents, which in this child is the shell.
        // Tests that need another program replace it.
        InitializeOpenbrowser3();
        ClearCalls();
    }
    void TearDown() override {
        SetProgramFolder(std::string());
        DdeBrowserPath.clear();
    }
    std::string InFolder(const std::string& name) const { return folder.path().toStdString() + "/" + name; }

    QTemporaryDir folder;
    DialogRecorder dialogs;
};

TEST_F(WrappedBrowserChild, AShellEntryGetsTheURLAsItsArgumentNeverAsAScript) {
    // What the desktop reports as the browser's program is the shell.
    ASSERT_EQ(fs::path(DdeBrowserPath).filename(), "sh") << DdeBrowserPath;
    // Were the shell to read the URL as script text, the command in it would create the file
    // "ran". ${IFS} stands in for the blank before the file name, so the URL holds no blank for
    // OpenURL to replace and must arrive exactly as written.
    const std::string url = "http://127.0.0.1/a?b=1&c=$(touch${IFS}" + InFolder("ran") + ")'\"";
    OpenURL(url);
    EXPECT_EQ(WaitForOneCall().args, std::vector<std::string>{url});
    ClearCalls();

    // View: the saved report goes to the browser, and the shell never runs it.
    const std::string report = InFolder("links__.html");
    // The first line is a valid shell command. Started as "sh links__.html", the shell would run
    // it and create "ran"; handed to the recording browser, the file is only a name.
    WriteBytes(report, "touch " + InFolder("ran") + "\n<HTML></HTML>\n");
    OpenURL(report);
    EXPECT_EQ(WaitForOneCall().args, std::vector<std::string>{report});
    ClearCalls();

    // A URL that looks like an option stays a name.
    DdeOpenURL(DdeBrowserPath, "iexplore", "-x");
    EXPECT_EQ(WaitForOneCall().args, std::vector<std::string>{"./-x"});
    // One check at the end serves all three starts, since each of the first two would have left
    // this file if its text had been run.
    EXPECT_FALSE(fs::exists(InFolder("ran")));
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(WrappedBrowserChild, ASandboxEntryGetsItsWholeCommandWithTheURLInItsPlace) {
    // Start-up chose the shell, the program for HTML documents, so the launcher is set by hand.
    // Its full path still has to be matched with the entry that names it only as "sandbox".
    DdeBrowserPath = (TheDesktop.root / "sandbox-bin" / "sandbox").string();
    const std::string url = "http://127.0.0.1/page name.html";
    OpenURL(url);
    const Call call = WaitForOneCall();
    EXPECT_EQ(call.how, "direct");
    EXPECT_EQ(call.args, (std::vector<std::string>{"run", "--branch=stable", "--file-forwarding", "org.example.Browser",
                                                   "@@u", "http://127.0.0.1/page%20name.html", "@@"}));
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(WrappedBrowserChild, AProgramOfNoBrowserEntryIsStartedWithTheURLAlone) {
    // A browser path that no desktop entry of a browser names: its program and the URL.
    DdeBrowserPath = TheDesktop.plainBrowser.string();
    OpenURL("http://127.0.0.1/x");
    EXPECT_EQ(WaitForOneCall().args, std::vector<std::string>{"http://127.0.0.1/x"});
    // An empty list means that no browser entry names this program, and that is why the URL went
    // to it alone. The entry with "--new-window" is not written in this child.
    EXPECT_EQ(BrowserCommandFor(TheDesktop.plainBrowser.string(), "http://127.0.0.1/x"), std::vector<std::string>{});
}

// ---- the browser in a registry open command

struct CommandCase {
    const char* command;
    const char* browserPath;
    const char* service;
};

// The service depends on text in the path, not on which browser it is: among these cases, paths
// with "net" or "NETSCAPE" give "Netscape", even "Internet Explorer" and "Brownet", and the
// others, the empty path included, give "iexplore".
class BrowserFromCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(BrowserFromCommand, GivesThePathAndService) {
    const CommandCase& c = GetParam();
    const std::string path = BrowserPathFromCommand(c.command);
    EXPECT_EQ(path, c.browserPath);
    EXPECT_EQ(DdeServiceFor(path), c.service);
}

// The removals build on each other. From browser.exe "%1" "%1" the first %1 goes and leaves an
// empty pair of quotes, then that pair goes, which leaves two blanks before the second "%1". The
// switch -H or /H is dropped only for the path in capitals; with the lower-case path it stays part
// of the result.
INSTANTIATE_TEST_SUITE_P(
    RegistryCommands, BrowserFromCommand,
    ::testing::Values(
        CommandCase{"", "", "iexplore"},
        CommandCase{"\"C:\\Program Files\\Internet Explorer\\iexplore.exe\" -nohome",
                    "C:\\Program Files\\Internet Explorer\\iexplore.exe", "Netscape"},
        CommandCase{"C:\\PROGRA~1\\NETSCAPE\\PROGRAM\\NETSCAPE.EXE -H \"%1\"",
                    "C:\\PROGRA~1\\NETSCAPE\\PROGRAM\\NETSCAPE.EXE", "Netscape"},
        CommandCase{"C:\\PROGRA~1\\NETSCAPE\\PROGRAM\\NETSCAPE.EXE /H \"%1\"",
                    "C:\\PROGRA~1\\NETSCAPE\\PROGRAM\\NETSCAPE.EXE", "Netscape"},
        // Both tests compare case-sensitively: the lower-case switch stays.
        CommandCase{"C:\\PROGRA~1\\netscape\\program\\netscape.exe -h \"%1\"",
                    "C:\\PROGRA~1\\netscape\\program\\netscape.exe -h", "Netscape"},
        CommandCase{"C:\\PROGRA~1\\netscape\\program\\netscape.exe -H \"%1\"",
                    "C:\\PROGRA~1\\netscape\\program\\netscape.exe -H", "Netscape"},
        CommandCase{"\"C:\\Apps\\Opera\\opera.exe\" \"%1\"", "C:\\Apps\\Opera\\opera.exe", "iexplore"},
        CommandCase{"\"/opt/Fake Browser/bin/browser\" %1", "/opt/Fake Browser/bin/browser", "iexplore"},
        CommandCase{"C:\\Apps\\browser.exe '%1'", "C:\\Apps\\browser.exe", "iexplore"},
        CommandCase{"C:\\Apps\\browser.exe %1", "C:\\Apps\\browser.exe", "iexplore"},
        // Only the first "%1" and the first pair of quotes go.
        CommandCase{"C:\\Apps\\browser.exe \"%1\" \"%1\"", "C:\\Apps\\browser.exe  \"%1\"", "iexplore"},
        // The first pair of double quotes goes wherever it stands, here inside the quoted path.
        CommandCase{" \t\r\n\"C:\\Apps\\a \"\"q\"\" b.exe\" -x\x01 ", "C:\\Apps\\a q\" b.exe", "iexplore"},
        CommandCase{"\r\n C:\\Apps\\browser.exe -x \t", "C:\\Apps\\browser.exe -x", "iexplore"},
        CommandCase{"\"\" x", "x", "iexplore"},
        // An empty quoted program leaves the trimmed text whole.
        CommandCase{"\"\"\"\" x", "\"\" x", "iexplore"},
        // An unterminated quote takes the rest.
        CommandCase{"\"C:\\Apps\\browser.exe -x", "C:\\Apps\\browser.exe -x", "iexplore"},
        CommandCase{"/usr/lib/Brownet/b %1", "/usr/lib/Brownet/b", "Netscape"}));

// ---- command lines split by the Windows rules

struct SplitCase {
    const char* line;
    std::vector<std::string> args;
};

class CommandLineSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommandLineSplit, GivesTheArguments) {
    EXPECT_EQ(SplitCommandLine(GetParam().line), GetParam().args);
}

// Backslashes count only before a quote: one makes the quote literal, two give one backslash and
// let the quote open or close, three give a backslash and a literal quote. Elsewhere, as in
// C:\dir\, they stay as they are. Inside quotes a doubled quote is one literal quote, so four in a
// row give a single one: open, literal, close.
INSTANTIATE_TEST_SUITE_P(
    WindowsRules, CommandLineSplit,
    ::testing::Values(
        SplitCase{"", {}},
        SplitCase{" \t ", {}},
        SplitCase{"prog", {"prog"}},
        SplitCase{"  prog  a\tb  ", {"prog", "a", "b"}},
        SplitCase{"\"C:\\Program Files\\x.exe\" -n", {"C:\\Program Files\\x.exe", "-n"}},
        SplitCase{"a\"b c\"d e", {"ab cd", "e"}},
        SplitCase{"\"\" x", {"", "x"}},
        SplitCase{"\"a\"\"b\" c", {"a\"b", "c"}},
        SplitCase{"\"\"\"\" q", {"\"", "q"}},
        SplitCase{"a\\\"b", {"a\"b"}},
        SplitCase{"a\\\\\"b c\"", {"a\\b c"}},
        SplitCase{"a\\\\\\\"b", {"a\\\"b"}},
        SplitCase{"C:\\dir\\ x\\\\", {"C:\\dir\\", "x\\\\"}},
        SplitCase{"\"unterminated quote", {"unterminated quote"}},
        SplitCase{"%1 \"--flag\"", {"%1", "--flag"}}));

// Quoting is tested by splitting again. The words before and after the argument matter: a closing
// quote that was escaped by mistake would swallow "next", and an empty argument without quotes
// would vanish between the two.
TEST(QuoteArgumentTest, ReadsBackAsTheSameOneArgument) {
    for (const std::string arg :
         {"", "plain", "a b", "\t", "\"", "a\"b", "\\", "a\\", "a\\\\", "a\\\"b", "x\" --flag \"y", "\"\"", "\\\"",
          "C:\\Program Files\\", "http://127.0.0.1/a b?x=\"1\"&y=\\"}) {
        for (bool always : {false, true}) {
            const std::string quoted = QuoteArgument(arg, always);
            EXPECT_EQ(SplitCommandLine("prog " + quoted + " next"), (std::vector<std::string>{"prog", arg, "next"}))
                << quoted;
        }
    }
    EXPECT_EQ(QuoteArgument("plain"), "plain");
    EXPECT_EQ(QuoteArgument("/usr/bin/x", true), "\"/usr/bin/x\"");
    // A quote inside the argument is written twice, which SplitCommandLine reads back as one.
    EXPECT_EQ(QuoteArgument("a\"b", true), "\"a\"\"b\"");
    // Only a dash at the very start is treated; one further on, or an empty text, changes nothing.
    EXPECT_EQ(NotAnOption("--x"), "./--x");
    EXPECT_EQ(NotAnOption("http://-x"), "http://-x");
    EXPECT_EQ(NotAnOption(""), "");
}

TEST_F(Launcher, WinExecStartsWithoutAShellAndReportsFailures) {
    const std::string quotedBrowser = QuoteArgument(TheDesktop.browser.string());
    // A shell would expand $HOME, run echo after the semicolon and wait for the second single
    // quote. Here these are ordinary characters, and only blanks outside double quotes separate,
    // which gives four arguments.
    EXPECT_GE(WinExec((quotedBrowser + " \"a b\" $HOME;echo `x` 'c").c_str(), SW_SHOW), 32u);
    const Call call = WaitForOneCall();
    EXPECT_EQ(call.how, "direct");
    EXPECT_EQ(call.args, (std::vector<std::string>{"a b", "$HOME;echo", "`x`", "'c"}));

    // An empty line, a line of blanks and a program that is not found, by path or by name, all
    // give 2. For a file that may not be executed only a value below 32 is required.
    EXPECT_EQ(WinExec("", SW_SHOW), 2u);
    EXPECT_EQ(WinExec("   ", SW_SHOW), 2u);
    EXPECT_EQ(WinExec(InFolder("no-such-program").c_str(), SW_SHOW), 2u);
    EXPECT_EQ(WinExec("hrefscout-no-such-program-in-path", SW_SHOW), 2u);
    WriteBytes(InFolder("not-executable"), "#!/bin/sh\n");
    fs::permissions(InFolder("not-executable"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_LT(WinExec(InFolder("not-executable").c_str(), SW_SHOW), 32u);
    // A path with a blank, unquoted, is split like any other line and so names another file.
    EXPECT_EQ(WinExec(TheDesktop.browser.string().c_str(), SW_SHOW), 2u);
}

}  // namespace
