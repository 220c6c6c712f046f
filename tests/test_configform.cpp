// The settings store and the configuration dialog: the settings file's forms and order, the
// window state, the password's protection, the dialog's controls and handlers, and the settings
// reaching the check run (through a real tinyproxy).
#include "AsOtherUser.h"
#include "TestFiles.h"
#include "TestSettings.h"
#include "Application.h"
#include "CheckSettings.h"
#include "CheckSwitches.h"
#include "DataProtection.h"
#include "DialogRecorder.h"
#include "HttpCli.h"
#include "IniFile.h"
#include "ScriptedHttpServer.h"
#include "TinyProxy.h"
#include "UConfigForm.h"
#include "UURLstat.h"
#include "main.h"

#include <gtest/gtest.h>

#include <QCheckBox>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {



// Decodes a UTF-8 literal, so the Japanese captions and messages can stand readable in the tests'
// tables and be compared with Qt's UTF-16 strings.
QString U(const char* text) { return QString::fromUtf8(text); }

// The check boxes of the switches that the [Check] section has always held.
std::vector<QCheckBox*> FirstSwitchBoxes(const TconfigForm* d) {
    return {d->SwitchBox(&TCheckSettings::HttpsLinks), d->SwitchBox(&TCheckSettings::KeepQuery),
            d->SwitchBox(&TCheckSettings::GetWhenHeadRefused), d->SwitchBox(&TCheckSettings::RetryAfter),
            d->SwitchBox(&TCheckSettings::FastDispatch)};
}

// The lines of the settings file, the password's value replaced by a mark of its form.
std::string Masked(std::string text) {
    // Only the first "Password=" in the text is masked. The nine characters of the key are
    // skipped, and the value runs to the next CR or LF, or to the end of the text when there is
    // none. "Password=\n" gives an empty value and stays as it is, while a value that is neither
    // empty nor in the protected form becomes "<plain>", so a comparison fails visibly without the
    // password's bytes in the expected text.
    const size_t at = text.find("Password=");
    if (at == std::string::npos) return text;
    const size_t begin = at + 9;
    const size_t end = text.find_first_of("\r\n", begin);
    const std::string value = text.substr(begin, end - begin);
    text.replace(begin, end - begin, IsProtectedText(value) ? "<protected>" : value.empty() ? "" : "<plain>");
    return text;
}

// The settings file an OK of the untouched dialog writes, up to the [Check] section; and that
// section as the switches it always holds write it when all are off.
const std::string DefaultFileBeforeCheck =
    "[Proxy]\nUseProxy=0\nServerName=\nPort=\nNoCache=1\nNeedAuth=0\nUserName=\nPassword=\n"
    "\n[Etc]\nUseDDE=1\nCheckAtOnce=10\n"
    "\n[External]\nEditorName=\nCommandLine=%F\n";
// The leading line break is the blank line between two sections, so this can be appended directly
// to DefaultFileBeforeCheck. An OK with everything off on a file without [Check] writes no such
// section; the six keys appear together as soon as one switch of the page is on, and keys such as
// KeepAlive follow them.
const std::string CheckSectionAllOff =
    "\n[Check]\nHttpsLinks=0\nKeepQuery=0\nGetWhenHeadRefused=0\nRetryAfter=0\nPerHostLimit=0\nFastDispatch=0\n";

// Gives each test a settings file path in a temporary folder of its own and puts the two forms
// under test behind the globals the program reads. The forms load their values while they are
// built, so a test that needs stored values writes the file first and then calls Dialog() or
// MainWindow(). Building a form again stands for a restart of the program.
class Settings : public ::testing::Test {
protected:
    // The override has to be in place before any form is built, because both forms read the
    // settings file during construction. The file itself is not created here, so a test starts as
    // a first start does.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        SetSettingsFileOverride(ini);
        Application->SetTitle(QStringLiteral("Hrefscout"));
    }
    // The globals are cleared before the objects they point to are destroyed, so nothing run by a
    // destructor can reach a dead form through them. The path goes back to the common test
    // settings file, since the override outlives the fixture and would otherwise point into a
    // deleted folder.
    void TearDown() override {
        configForm = nullptr;
        dialog.reset();
        Application->SetMainForm(nullptr);
        form.reset();
        SetSettingsFileOverride(TestSettingsFile());
        SourceFileName.clear();
    }
    // Builds a new dialog from the file as it stands now and makes it the dialog in force. A
    // previous dialog is destroyed by the assignment, so pointers to it or its controls from
    // before the call are dead; a test that calls this twice must fetch them again.
    TconfigForm* Dialog() {
        dialog = std::make_unique<TconfigForm>();
        configForm = dialog.get();
        return configForm;
    }
    // Builds the main window, which takes its place, size and column widths from the settings
    // file. Tests that need a second window first clear the application's main form and reset the
    // old one, so the two never exist together.
    TForm1* MainWindow() {
        form = std::make_unique<TForm1>();
        Application->SetMainForm(form.get());
        return form.get();
    }
    // Shows the dialog as the Config button does, without blocking: the dialog is shown,
    // FormShow runs, and the test works the controls.
    void Show() {
        // Dialog() must have been called before, since configForm is null otherwise. Showing also
        // loads the file again, which drops edits made earlier without an OK; tests therefore make
        // their edits after this call. A failed assertion here leaves this helper, not the calling
        // test.
        configForm->show();
        ASSERT_TRUE(configForm->isVisible());
    }
    // Reads straight from the file, past the dialog, so it shows what was really saved. The
    // default text tells an absent key from one that is stored with an empty value.
    std::string Stored(const char* section, const char* key) {
        return GetPrivateProfileString(section, key, "<missing>", ini);
    }

    // Must stay declared ahead of ini, whose initialiser asks this folder for its path; members
    // are initialised in the order of their declaration.
    QTemporaryDir dir;
    std::string ini = QDir(dir.path()).filePath("hrefscout.ini").toStdString();
    // Takes the place of message boxes and modal dialogs: it keeps what would have been shown, and
    // answers with what a test has pushed or, with nothing pushed, as a cancel. Without it a
    // message box would wait for a user.
    DialogRecorder dialogs;
    std::unique_ptr<TconfigForm> dialog;
    std::unique_ptr<TForm1> form;
};

}  // namespace

// ---- the settings file's path ----

TEST(SettingsFile, IsTheProgramPathWithTheExtensionIni) {
    // The extension starts at the last dot after the last slash and is replaced, or added if there
    // is none. "prog.v1.bin" thus loses only ".bin", "/opt/my.apps/hrefscout" keeps its folder's
    // dot and gains ".ini", and "/a/b." gets "ini" after its bare dot.
    const struct {
        const char* program;
        const char* ini;
    } cases[] = {
        {"/opt/hrefscout/hrefscout", "/opt/hrefscout/hrefscout.ini"},
        {"/opt/hrefscout/Hrefscout.exe", "/opt/hrefscout/Hrefscout.ini"},
        {"/opt/hrefscout/prog.v1.bin", "/opt/hrefscout/prog.v1.ini"},
        {"/opt/my.apps/hrefscout", "/opt/my.apps/hrefscout.ini"},  // a dot in a folder is no extension
        {"hrefscout", "hrefscout.ini"},
        {"/a/b.", "/a/b.ini"},
    };
    for (const auto& c : cases) EXPECT_EQ(IniFileNameFor(c.program), c.ini) << c.program;

    SetSettingsFileOverride("");
    EXPECT_EQ(SettingsFileName(), IniFileNameFor(QCoreApplication::applicationFilePath().toStdString()));
    SetSettingsFileOverride("/tmp/elsewhere.ini");
    EXPECT_EQ(SettingsFileName(), "/tmp/elsewhere.ini");
    // This test has no fixture to restore the override, which is shared by the whole test process,
    // so it puts the common test file back itself.
    SetSettingsFileOverride(TestSettingsFile());
}

// ---- first start and reading forms ----

TEST_F(Settings, FirstStartWithoutAFileGivesEveryDefault) {
    // Without a [WindowState] section the window opens at 50,50. This is not the place used when a
    // stored position is rejected, which is 248,106 and is tested with the screen limits below.
    TForm1* f = MainWindow();
    EXPECT_EQ(f->x(), 50);
    EXPECT_EQ(f->y(), 50);
    EXPECT_EQ(f->width(), 510);
    EXPECT_EQ(f->height(), 616);
    // The five widths belong to columns 0 to 4 and are also what the stored column widths fall
    // back to when a value is not usable.
    const int widths[] = {120, 150, 65, 110, 400};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(f->URLListView->columnWidth(i), widths[i]) << i;

    TconfigForm* d = Dialog();
    EXPECT_EQ(d->IniFileName(), ini);
    EXPECT_FALSE(d->UseProxyCheckBox->isChecked());
    EXPECT_EQ(d->ServerNameEdit->text(), QString());
    EXPECT_EQ(d->PortEdit->text(), QString());
    EXPECT_TRUE(d->NoCacheCheckBox->isChecked());
    EXPECT_FALSE(d->AuthorizationCheckBox->isChecked());
    EXPECT_EQ(d->UsernameEdit->text(), QString());
    EXPECT_EQ(d->PasswordEdit->text(), QString());
    EXPECT_TRUE(d->UseDDECheckBox->isChecked());
    EXPECT_EQ(d->URLsAtOnce->Value(), 10);
    EXPECT_EQ(d->URLsAtOnce->Text(), QStringLiteral("10"));
    EXPECT_EQ(d->EditorName->text(), QString());
    EXPECT_EQ(d->CommandLineOption->text(), QStringLiteral("%F"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(ini))) << "reading never creates the file";
}

// Each case writes a small file and builds a new dialog from it. Whole numbers may be decimal or
// hexadecimal with 0x or $, so 0x1F and $1F both load as 31. A number outside 1 to 99 is moved to
// the nearer end, 0 to 1 and 150 to 99, while a text such as "ten" gives the default 10. The port
// is kept as text, so 0x50 stays as written.
TEST_F(Settings, StoredValuesLoadInTheirForms) {
    const std::string longText(1500, 'e');
    const struct {
        const char* file;
        std::function<void(TconfigForm*)> check;
    } cases[] = {
        {"[Etc]\nCheckAtOnce=0\n", [](TconfigForm* d) { EXPECT_EQ(d->URLsAtOnce->Value(), 1); }},
        {"[Etc]\nCheckAtOnce=150\n", [](TconfigForm* d) { EXPECT_EQ(d->URLsAtOnce->Value(), 99); }},
        {"[Etc]\nCheckAtOnce=ten\n", [](TconfigForm* d) { EXPECT_EQ(d->URLsAtOnce->Value(), 10); }},
        {"[Etc]\nCheckAtOnce=0x1F\n", [](TconfigForm* d) { EXPECT_EQ(d->URLsAtOnce->Value(), 31); }},
        {"[Etc]\nCheckAtOnce=$1F\n", [](TconfigForm* d) { EXPECT_EQ(d->URLsAtOnce->Value(), 31); }},
        {"[Etc]\nCheckAtOnce=-5\n", [](TconfigForm* d) { EXPECT_EQ(d->URLsAtOnce->Text(), QStringLiteral("1")); }},
        {"[Etc]\nUseDDE=yes\n", [](TconfigForm* d) { EXPECT_TRUE(d->UseDDECheckBox->isChecked()); }},
        {"[Etc]\nUseDDE=2\n", [](TconfigForm* d) { EXPECT_TRUE(d->UseDDECheckBox->isChecked()); }},
        {"[Etc]\nUseDDE=0\n", [](TconfigForm* d) { EXPECT_FALSE(d->UseDDECheckBox->isChecked()); }},
        {"[Proxy]\nPort=0x50\n", [](TconfigForm* d) { EXPECT_EQ(d->PortEdit->text(), QStringLiteral("0x50")); }},
        {"[Proxy]\nUseProxy=$1\nNoCache=0\n",
         [](TconfigForm* d) {
             // A switch is read by the same number rules, so $1 turns it on. Any non-zero number
             // does so too, and a word such as "yes" gives the default of that switch.
             EXPECT_TRUE(d->UseProxyCheckBox->isChecked());
             EXPECT_FALSE(d->NoCacheCheckBox->isChecked());
         }},
        // names in other letter cases are found
        {"[pROXY]\nservername=proxy.local\nNEEDAUTH=1\n[EXTERNAL]\ncommandline=/j%N %F\n",
         [](TconfigForm* d) {
             EXPECT_EQ(d->ServerNameEdit->text(), QStringLiteral("proxy.local"));
             EXPECT_TRUE(d->AuthorizationCheckBox->isChecked());
             EXPECT_EQ(d->CommandLineOption->text(), QStringLiteral("/j%N %F"));
         }},
        // a missing key gives its default, also beside others
        {"[Etc]\nOther=1\n[External]\nEditorName=/usr/bin/vi\n",
         [](TconfigForm* d) {
             EXPECT_EQ(d->URLsAtOnce->Value(), 10);
             EXPECT_EQ(d->CommandLineOption->text(), QStringLiteral("%F"));
             EXPECT_EQ(d->EditorName->text(), QStringLiteral("/usr/bin/vi"));
         }},
        {"[External]\nEditorName=エディタ.exe\n",
         [](TconfigForm* d) { EXPECT_EQ(d->EditorName->text(), U("エディタ.exe")); }},
    };
    // The dialog is built inside the loop, after the file is written, because the check is about
    // loading; an existing dialog would still hold the values of the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        WriteBytes(ini, c.file);
        c.check(Dialog());
    }
    // A stored text is cut at 1023 characters when it is read: of the 1500 letters written here
    // the first 1023 arrive in the box. The length counts the value alone, without its key.
    WriteBytes(ini, "[External]\nEditorName=" + longText + "\n");
    EXPECT_EQ(Dialog()->EditorName->text().toStdString(), longText.substr(0, 1023));
}

// A stored left is used only if left + 150 is less than the screen's width, and top likewise with
// the height. On a screen 800 wide, 649 is kept and 650 gives the built-in 248. The two axes are
// judged separately, so a window far to the right keeps its top of 20. The stored size is used in
// all these cases, whatever happens to the place.
TEST_F(Settings, ScreenTestsDecideWhetherTheStoredPlaceIsUsed) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int w = screen.width(), h = screen.height();
    const struct {
        int left, top, x, y;
    } cases[] = {
        {w - 150, h - 150, 248, 106},   // too near the edges: the built-in place
        {w - 151, h - 151, w - 151, h - 151},
        {w + 500, 20, 248, 20},
        {20, h, 20, 106},
        {-30, -40, -30, -40},           // no lower bound
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
        WriteBytes(ini, "[WindowState]\nLeft=" + std::to_string(c.left) + "\nTop=" + std::to_string(c.top) +
                          "\nWidth=600\nHeight=400\n");
        TForm1* f = MainWindow();
        EXPECT_EQ(f->x(), c.x);
        EXPECT_EQ(f->y(), c.y);
        EXPECT_EQ(f->width(), 600);
        EXPECT_EQ(f->height(), 400);
        // The window goes before the next file is written, so the next pass reads its own values
        // and there is no second main window.
        Application->SetMainForm(nullptr);
        form.reset();
    }
}

// A source's name of 64 KiB in the status line (a name that cannot be opened stays there) does
// not widen the window past the screen; a window made larger than the screen stores no more
// than the screen's free area, and a stored size larger than it opens no larger.
TEST_F(Settings, TheWindowStaysWithinTheScreenAndStoresNoLargerSize) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    TForm1* f = MainWindow();
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    // The name is made of 65536 letters plus folder and extension, far longer than a file name may
    // be on Linux, so opening it must fail and raise the exception expected below.
    const std::string name = dir.path().toStdString() + "/" + std::string(65536, 'n') + ".html";
    // The name is too long to open; the program's error report shows that, and the name stays
    // in the status line.
    EXPECT_THROW(f->OpenFiles({name}), std::exception);
    EXPECT_TRUE(f->StatusBar1->SimpleText().contains(QString(1000, QLatin1Char('n'))));
    // A layout reacts to a changed text through posted events. They are delivered and the layout
    // is worked out at once, so the sizes below already reflect the long name; without this the
    // test could pass on the sizes from before it.
    QCoreApplication::sendPostedEvents();
    f->layout()->activate();
    QCoreApplication::processEvents();
    EXPECT_LE(f->minimumSizeHint().width(), area.width());
    EXPECT_LE(f->width(), area.width());

    // The size is pushed past the free area on both axes before closing, because closing is what
    // writes [WindowState]. Should a key not be written, Stored gives "<missing>" and the
    // conversion to a number throws, so that also fails the test.
    f->resize(area.width() + 700, area.height() + 500);
    f->close();
    EXPECT_LE(std::stoi(Stored("WindowState", "Width")), area.width());
    EXPECT_LE(std::stoi(Stored("WindowState", "Height")), area.height());
    Application->SetMainForm(nullptr);
    form.reset();

    // Values like these can come from an edited file or another screen, so the limit has to hold
    // when loading too, not just when saving. The place is 0,0 to leave the size as the one value
    // in question.
    WriteBytes(ini, "[WindowState]\nLeft=0\nTop=0\nWidth=70000\nHeight=30000\n");
    TForm1* again = MainWindow();
    again->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(again));
    EXPECT_LE(again->width(), area.width());
    EXPECT_LE(again->height(), area.height());
}

TEST_F(Settings, ColumnWidthsOfEveryStoredFormStillOpenTheWindow) {
    // The values -1 and -2 are the list view's codes for fitting a column to its contents and to
    // contents and header, so no exact width can be expected for them. Smaller numbers have no
    // such meaning: -3 and -100000 both end at the built-in widths of their columns, 110 and 400.
    WriteBytes(ini, "[ColumnWidth]\n0=300\n1=-1\n2=-2\n3=-3\n4=-100000\n");
    TForm1* f = MainWindow();
    EXPECT_EQ(f->URLListView->columnWidth(0), 300);
    EXPECT_GT(f->URLListView->columnWidth(1), 0) << "fits its column";
    EXPECT_GT(f->URLListView->columnWidth(2), 0) << "fits its column and header";
    EXPECT_EQ(f->URLListView->columnWidth(3), 110) << "below -2: the built-in width";
    EXPECT_EQ(f->URLListView->columnWidth(4), 400);
    f->show();
    EXPECT_TRUE(f->isVisible());
}

// ---- writing: order, in place, foreign lines ----

TEST_F(Settings, FileWrittenFromNothingHoldsWindowStateThenOkAddsTheSettings) {
    // The order of sections follows the order of saving. The window is closed first, so its two
    // sections open the file and the dialog's sections are appended after them, with a blank line
    // between sections. A new file has plain line feeds.
    TForm1* f = MainWindow();
    // Built while there is no file, so its controls hold the defaults. Showing it later reads the
    // file the window has written by then, which has none of the dialog's keys, and gives the same
    // defaults.
    Dialog();
    f->move(70, 80);
    f->resize(520, 630);
    f->URLListView->setColumnWidth(4, 333);
    f->close();
    EXPECT_EQ(ReadBytes(ini),
              "[WindowState]\nLeft=70\nTop=80\nWidth=520\nHeight=630\n"
              "\n[ColumnWidth]\n0=120\n1=150\n2=65\n3=110\n4=333\n");

    Show();
    configForm->UseProxyCheckBox->setChecked(true);
    configForm->ServerNameEdit->setText(QStringLiteral("127.0.0.1"));
    configForm->PortEdit->setText(QStringLiteral("3128"));
    configForm->EditorName->setText(QStringLiteral("/usr/bin/gedit"));
    configForm->OKBtn->click();
    EXPECT_FALSE(configForm->isVisible());
    EXPECT_EQ(configForm->result(), QDialog::Accepted);
    EXPECT_EQ(Masked(ReadBytes(ini)),
              "[WindowState]\nLeft=70\nTop=80\nWidth=520\nHeight=630\n"
              "\n[ColumnWidth]\n0=120\n1=150\n2=65\n3=110\n4=333\n"
              "\n[Proxy]\nUseProxy=1\nServerName=127.0.0.1\nPort=3128\nNoCache=1\nNeedAuth=0\nUserName=\n"
              "Password=\n"
              "\n[Etc]\nUseDDE=1\nCheckAtOnce=10\n"
              "\n[External]\nEditorName=/usr/bin/gedit\nCommandLine=%F\n");

    // The next close and OK rewrite the keys where they stand.
    Application->SetMainForm(nullptr);
    // A window built anew reads the stored state, which proves that 70 and 333 came back from the
    // file and not from the old object.
    form.reset();
    TForm1* again = MainWindow();
    EXPECT_EQ(again->x(), 70);
    EXPECT_EQ(again->URLListView->columnWidth(4), 333);
    again->move(90, 91);
    again->close();
    Show();
    // Only this value differs from the earlier save. The whole file is compared to show that the
    // other keys are rewritten with what they had and that no key or section appears twice.
    configForm->URLsAtOnce->SetValue(7);
    configForm->OKBtn->click();
    EXPECT_EQ(Masked(ReadBytes(ini)),
              "[WindowState]\nLeft=90\nTop=91\nWidth=520\nHeight=630\n"
              "\n[ColumnWidth]\n0=120\n1=150\n2=65\n3=110\n4=333\n"
              "\n[Proxy]\nUseProxy=1\nServerName=127.0.0.1\nPort=3128\nNoCache=1\nNeedAuth=0\nUserName=\n"
              "Password=\n"
              "\n[Etc]\nUseDDE=1\nCheckAtOnce=7\n"
              "\n[External]\nEditorName=/usr/bin/gedit\nCommandLine=%F\n");
}

TEST_F(Settings, ForeignLinesAndKeysStay) {
    // Section and key names are matched without regard to case and keep the spelling of the file,
    // so "servername" is changed in place. Keys the section lacks go behind its last line, before
    // the blank line that separates it from [Mine], and sections the file lacks go to the end. The
    // new lines end in CR LF as the existing ones do.
    WriteBytes(ini,
             "; notes of the user\r\n"
             "[proxy]\r\n"
             "servername=old\r\n"
             "Comment=mine\r\n"
             "\r\n"
             "[Mine]\r\n"
             "Key=Value\r\n");
    Dialog();
    EXPECT_EQ(configForm->ServerNameEdit->text(), QStringLiteral("old"));
    configForm->ServerNameEdit->setText(QStringLiteral("new"));
    // The handler is called directly, with the dialog never shown. Saving reads the controls alone
    // and does not depend on visibility.
    configForm->OKBtnClick();
    EXPECT_EQ(Masked(ReadBytes(ini)),
              "; notes of the user\r\n"
              "[proxy]\r\n"
              "servername=new\r\n"
              "Comment=mine\r\n"
              "UseProxy=0\r\nPort=\r\nNoCache=1\r\nNeedAuth=0\r\nUserName=\r\nPassword=\r\n"
              "\r\n"
              "[Mine]\r\n"
              "Key=Value\r\n"
              "\r\n[Etc]\r\nUseDDE=1\r\nCheckAtOnce=10\r\n"
              "\r\n[External]\r\nEditorName=\r\nCommandLine=%F\r\n");
}

// ---- the password ----

TEST_F(Settings, PlainPasswordLoadsAndIsStoredProtectedAtTheNextOk) {
    // A password written by hand in plain text is accepted on loading. It stays plain in the file
    // until the next save, which is what replaces it by the protected form.
    WriteBytes(ini, "[Proxy]\nNeedAuth=1\nPassword=p@ss w0rd\n");
    Dialog();
    EXPECT_EQ(configForm->PasswordEdit->text(), QStringLiteral("p@ss w0rd"));
    configForm->OKBtnClick();
    const std::string stored = Stored("Proxy", "Password");
    EXPECT_TRUE(IsProtectedText(stored)) << "protected";
    // Searches the whole file rather than the one value, so a plain copy left on any other line
    // would be found too.
    EXPECT_EQ(ReadBytes(ini).find("p@ss w0rd"), std::string::npos);
    EXPECT_EQ(Dialog()->PasswordEdit->text(), QStringLiteral("p@ss w0rd"));

    // Shown masked: what is displayed is mask characters only, the value is the typed text.
    EXPECT_EQ(configForm->PasswordEdit->echoMode(), QLineEdit::Password);
    // One mask character stands for each typed one: "p@ss w0rd" has nine characters with its
    // space.
    EXPECT_EQ(configForm->PasswordEdit->displayText().size(), 9);
    EXPECT_FALSE(configForm->PasswordEdit->displayText().contains(QStringLiteral("p@ss")));
}

TEST_F(Settings, PasswordThatCannotBeOpenedLoadsEmpty) {
    WriteBytes(ini, "[Proxy]\nPassword=" + ProtectText("theirs") + "\n");
    // Another user's file: this user's key is a different one.
    ::unlink(DataProtectionKeyFile().c_str());
    // Protecting any text creates a key when there is none. The text is thrown away; what counts
    // is that a key exists again and differs from the one that protected the stored value.
    ProtectText("make a new key");
    Dialog();
    EXPECT_EQ(configForm->PasswordEdit->text(), QString());
    // Without any key at all, and with a damaged value, the same.
    ::unlink(DataProtectionKeyFile().c_str());
    // The file is unchanged but now there is no key at all. Loading must take this as an
    // unreadable password and leave the box empty, without an exception or a message.
    EXPECT_EQ(Dialog()->PasswordEdit->text(), QString());
    WriteBytes(ini, "[Proxy]\nPassword={secretbox}@@@\n");
    EXPECT_EQ(Dialog()->PasswordEdit->text(), QString());
    // The next OK keeps what it could not open: it may be another user's password.
    configForm->OKBtnClick();
    // An empty box alone does not mean that the user wants an empty password. The save compares
    // against what was loaded, so a value that could not be opened goes back byte for byte, even
    // when it is as damaged as this one.
    EXPECT_EQ(Stored("Proxy", "Password"), "{secretbox}@@@");
}

TEST_F(Settings, PasswordThatCannotBeOpenedStaysUntilANewOneIsTyped) {
    // Protected with the key that is deleted on the next line, so from then on this value is well
    // formed but cannot be opened. It is kept in a variable to compare the stored bytes with it
    // later.
    const std::string theirs = ProtectText("theirs");
    ::unlink(DataProtectionKeyFile().c_str());  // another home: this user's key is another one
    WriteBytes(ini, "[Proxy]\nUseProxy=1\nNeedAuth=1\nPassword=" + theirs + "\n");
    Dialog();
    // Another box is changed so that the save has something to write; this shows that keeping the
    // password does not hold back the other settings.
    configForm->ServerNameEdit->setText(QStringLiteral("other edits are saved"));
    configForm->OKBtnClick();
    EXPECT_EQ(Stored("Proxy", "Password"), theirs);
    EXPECT_EQ(Stored("Proxy", "ServerName"), "other edits are saved");
    EXPECT_TRUE(dialogs.Messages().empty());

    // Shown again (the file still holds it): a typed password replaces it.
    Show();
    configForm->PasswordEdit->setFocus();
    // Sent as key presses, since it is the user's typing that releases the kept value and lets the
    // box's text take its place.
    QTest::keyClicks(configForm->PasswordEdit, QStringLiteral("mine"));
    configForm->OKBtn->click();
    ASSERT_TRUE(IsProtectedText(Stored("Proxy", "Password")));
    EXPECT_EQ(UnprotectText(Stored("Proxy", "Password")).value_or("x"), "mine");

    // Typing and erasing counts as typing: the password is then empty.
    WriteBytes(ini, "[Proxy]\nUseProxy=1\nNeedAuth=1\nPassword=" + theirs + "\n");
    // Showing loads the file written just above, and with it a fresh start for the question
    // whether anything was typed; the typing of the step before must not count here.
    Show();
    QTest::keyClicks(configForm->PasswordEdit, QStringLiteral("x"));
    // The box ends as empty as it was after loading, so its text cannot tell this case from an
    // untouched box. The stored value can: here it becomes empty, while without typing the old
    // protected text would remain.
    QTest::keyClick(configForm->PasswordEdit, Qt::Key_Backspace);
    configForm->OKBtn->click();
    EXPECT_EQ(Stored("Proxy", "Password"), "");
}

// ---- the key of the password ----

namespace {
// Makes the user's key folder or key file unusable and puts it right again afterwards.
class BrokenKey {
public:
    // The first kind puts a plain file in the place of the folder, so no key can be read or
    // created below it. The second leaves a real key in place but with permissions that let other
    // users read it, which is reason enough for the program to refuse it.
    enum Kind { FileForFolder, KeyReadableByOthers };
    explicit BrokenKey(Kind kind) : FKind(kind) {
        // Both kinds start from nothing, so a key left by an earlier test cannot make the broken
        // state work after all. Removing a path that does not exist is no error.
        std::filesystem::remove_all(Folder());
        if (kind == FileForFolder) {
            WriteBytes(Folder(), "not a folder");
        } else {
            // The key has to exist before its permissions can be widened. Mode 0644 gives reading
            // to group and others.
            ProtectText("make the key");
            ::chmod(DataProtectionKeyFile().c_str(), 0644);
        }
    }
    // Removes the folder with its key, or the plain file that took the folder's place; the same
    // call handles both. The next use of the protection then starts with no key and can make a new
    // one.
    ~BrokenKey() { std::filesystem::remove_all(Folder()); }
    BrokenKey(const BrokenKey&) = delete;
    BrokenKey& operator=(const BrokenKey&) = delete;
    // Cuts the key file's path at its last slash: "/h/k/key" gives "/h/k". It works from the path
    // alone and can be called while neither the folder nor the key exists.
    static std::string Folder() {
        const std::string key = DataProtectionKeyFile();
        return key.substr(0, key.rfind('/'));
    }

private:
    Kind FKind;
};
}  // namespace

TEST_F(Settings, AKeyThatCannotBeUsedCostsOnlyThePassword) {
    const struct {
        const char* name;
        BrokenKey::Kind kind;
    } cases[] = {{"a file where the key folder should be", BrokenKey::FileForFolder},
                 {"a key file others may read", BrokenKey::KeyReadableByOthers}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The earlier value cannot be opened, and it is the value that must survive. As Password
        // is the first key in this file it stays first after the save, and the keys that were
        // missing follow it, which explains the unusual order expected below.
        WriteBytes(ini, "[Proxy]\nPassword={secretbox}stored-before\n");
        // Lives for one pass of the loop: the key is unusable during both saves of this case, and
        // the destructor clears it away before the next case sets up its own kind.
        BrokenKey broken(c.kind);
        dialogs.Clear();
        Dialog();
        Show();
        // Every group of settings gets a changed value, and the editor's command line is saved
        // after the password. If the failure stopped the save at the password, these later keys
        // would be missing from the file.
        configForm->UseProxyCheckBox->setChecked(true);
        configForm->AuthorizationCheckBox->setChecked(true);
        configForm->UsernameEdit->setText(QStringLiteral("user"));
        configForm->PasswordEdit->setText(QStringLiteral("secret"));
        configForm->URLsAtOnce->SetValue(7);
        configForm->CommandLineOption->setText(QStringLiteral("+%N %F"));
        configForm->OKBtn->click();

        // The settings' own write-failure box, once, and no other.
        ASSERT_EQ(dialogs.Messages().size(), 1u);
        EXPECT_EQ(dialogs.Messages()[0].text, QString::fromStdString(ini) + U(" に書き込めません"));
        EXPECT_EQ(dialogs.Messages()[0].type, TMsgDlgType::mtError);
        EXPECT_FALSE(configForm->isVisible());
        EXPECT_EQ(configForm->result(), QDialog::Accepted);
        // Everything else is saved; the password keeps its stored value, never written plain.
        EXPECT_EQ(ReadBytes(ini),
                  "[Proxy]\nPassword={secretbox}stored-before\nUseProxy=1\nServerName=\nPort=\nNoCache=1\n"
                  "NeedAuth=1\nUserName=user\n"
                  "\n[Etc]\nUseDDE=1\nCheckAtOnce=7\n"
                  "\n[External]\nEditorName=\nCommandLine=+%N %F\n");
        // The box keeps the typed password although it could not be saved, so check runs in this
        // session can still use it.
        EXPECT_EQ(configForm->PasswordEdit->text(), QStringLiteral("secret")) << "stays in force";

        // An empty password needs no key: nothing to report.
        ::unlink(ini.c_str());
        dialogs.Clear();
        // The file is gone, so showing loads the defaults again: the typed password is dropped and
        // the command line is back at %F, as the stored value below confirms. With an empty
        // password the save does not touch the key, which is still unusable here.
        Show();
        configForm->OKBtn->click();
        EXPECT_TRUE(dialogs.Messages().empty());
        EXPECT_EQ(Stored("Proxy", "Password"), "");
        EXPECT_EQ(Stored("External", "CommandLine"), "%F");
        ::unlink(ini.c_str());
    }
}

// ---- a settings file that cannot be written ----

TEST_F(Settings, UnwritableFileIsReportedAndTheDialogStillCloses) {
    // The dialog loads normally from this file first. The path becomes a folder only afterwards,
    // so that the failure meets the save of a dialog that is already in use.
    WriteBytes(ini, "[Etc]\nCheckAtOnce=5\n");
    Dialog();
    ::unlink(ini.c_str());
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(ini)));  // a folder where the file should be
    Show();
    configForm->URLsAtOnce->SetValue(20);
    configForm->ServerNameEdit->setText(QStringLiteral("edited"));
    configForm->OKBtn->click();
    // A save writes many keys, yet there is one message: the first key that cannot be written ends
    // the save, so the user is not asked to dismiss a box for each of them.
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].text, QString::fromStdString(ini) + U(" に書き込めません"));
    EXPECT_EQ(dialogs.Messages()[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(dialogs.Messages()[0].buttons, mbOK);
    EXPECT_FALSE(configForm->isVisible());
    EXPECT_EQ(configForm->result(), QDialog::Accepted);
    // The edited values stay in force.
    EXPECT_EQ(configForm->URLsAtOnce->Value(), 20);
    EXPECT_EQ(configForm->ServerNameEdit->text(), QStringLiteral("edited"));
}

TEST_F(Settings, UnwritableFileOnCloseIsReportedAndTheWindowStillCloses) {
    // Here the folder is in place before the window is built, so loading meets it as well and must
    // simply give the defaults without a message. The one message counted below belongs to the
    // close.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(ini)));
    TForm1* f = MainWindow();
    f->show();
    // A true result means that the close was not refused. A failed save must not trap the user in
    // a window that cannot be closed.
    EXPECT_TRUE(f->close());
    EXPECT_FALSE(f->isVisible());
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].text, QString::fromStdString(ini) + U(" に書き込めません"));
    EXPECT_EQ(dialogs.Messages()[0].type, TMsgDlgType::mtError);
}

TEST_F(Settings, SaveThatFailsPartWayKeepsWhatWasWrittenAndStops) {
    // A file size limit (which binds root as well) makes the writes fail once the file would
    // grow past 60 bytes: that is during "UserName", after "NeedAuth" is in.
    Dialog();
    ProtectText("");  // the key exists beforehand
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Passing the size limit raises SIGXFSZ, whose default action ends the process. With the
    // signal ignored the write fails with an error instead, and that error is what the save has to
    // handle.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays as it was, so a process without special
    // rights can raise the soft one again afterwards.
    struct rlimit small = old;
    small.rlim_cur = 60;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    configForm->OKBtnClick();
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The limit and the signal handler are put back before the first assertion on the result,
    // because a failed assertion leaves the test and would pass a 60 byte limit on to every test
    // after it.
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].text, QString::fromStdString(ini) + U(" に書き込めません"));
    // The lines add up as 8 for "[Proxy]", then 19, 31, 37 and 47, and 58 with "NeedAuth=0", line
    // breaks included. "UserName=" would take the file to 68, past the limit of 60. Each key is
    // thus written on its own, and the file stays complete up to the last key that succeeded.
    EXPECT_EQ(ReadBytes(ini), "[Proxy]\nUseProxy=0\nServerName=\nPort=\nNoCache=1\nNeedAuth=0\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("hrefscout.ini")})
        << "no temporary file is left";
}

TEST_F(Settings, ASettingsFileThatCannotBeReadIsNeitherLoadedNorReplaced) {
    // Taken as empty, it would be replaced by a file of the keys of one save, the password and
    // the user's other keys lost. It reads as defaults, and every write of it fails.
    const std::string content = "[Etc]\nCheckAtOnce=5\n[Mine]\nKey=Value\n";
    // The three cases fail in different places. A file of mode 0200 cannot be opened for reading.
    // The link leads to a file that opens but gives an error on the first read. A pipe without a
    // writer would block a plain open for reading, so the program must recognise it before it
    // waits on it.
    const struct {
        const char* name;
        std::function<void()> make;
        bool asUserOnly;  // a permission does not bind root
    } cases[] = {
        {"no read permission", [&] { WriteBytes(ini, content); ::chmod(ini.c_str(), 0200); }, true},
        {"an I/O error on read", [&] { std::filesystem::create_symlink("/proc/self/mem", ini); }, false},
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One body for all cases, run either in this process or as the other user. A failed
        // assertion inside it leaves this function alone, and the loop goes on to the next case.
        const auto check = [&] {
            c.make();
            // Looks at the entry itself and does not follow a link. A save that replaced the path
            // by a new file would turn the link or the pipe into a regular file, and the
            // comparison further down would show it.
            const auto kind = std::filesystem::symlink_status(ini).type();
            dialogs.Clear();
            Dialog();
            EXPECT_EQ(configForm->URLsAtOnce->Value(), 10);
            EXPECT_EQ(configForm->CommandLineOption->text(), QStringLiteral("%F"));
            Show();
            configForm->URLsAtOnce->SetValue(20);
            configForm->OKBtn->click();
            TForm1* f = MainWindow();
            f->show();
            EXPECT_TRUE(f->close());

            // Two separate saves are tried, the dialog's and the closing window's, and each
            // reports its own failure once. The loading that came before adds no message.
            const std::vector<ShownDialog> shown = dialogs.Messages();
            ASSERT_EQ(shown.size(), 2u) << "OK and the main window's close";
            for (const ShownDialog& m : shown) {
                EXPECT_EQ(m.text, QString::fromStdString(ini) + U(" に書き込めません"));
                EXPECT_EQ(m.type, TMsgDlgType::mtError);
            }
            EXPECT_FALSE(configForm->isVisible());
            EXPECT_EQ(configForm->URLsAtOnce->Value(), 20) << "the edit stays in force";
            EXPECT_EQ(std::filesystem::symlink_status(ini).type(), kind) << "left as it was";
            // Only the regular file has content to compare, and it needs its read permission back
            // first. Reading the pipe here would wait for a writer that does not exist.
            if (kind == std::filesystem::file_type::regular) {
                ::chmod(ini.c_str(), 0600);
                EXPECT_EQ(ReadBytes(ini), content);
            }
            Application->SetMainForm(nullptr);
            form.reset();
            // The path must be free for the next case: neither a link nor a pipe can be created
            // over an existing name. With this entry gone the folder has to be empty, which shows
            // any leftover of the two failed saves.
            std::filesystem::remove(ini);
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
                << "no temporary file is left";
        };
        // A permission does not bind root: those cases run as a user of no rights.
        if (c.asUserOnly) {
            // The folder belongs to the user running the tests. It is handed over before the
            // switch, so that the other user can create, change and remove files in it.
            HandOverToOtherUser(dir.path().toStdString());
            EXPECT_TRUE(AsOtherUser(check));
        } else {
            check();
        }
    }
}

TEST_F(Settings, EditBoxesKeepOnlyTheFirstLineOfAPaste) {
    // A pasted line break would reach the settings file: "host\nPassword=x" would add a plain
    // Password line ahead of the protected one.
    WriteBytes(ini, "[Proxy]\nUseProxy=1\nNeedAuth=1\n");
    // The file above turns on both the proxy and its authentication, because the boxes that depend
    // on them are disabled otherwise and a disabled box takes neither focus nor keys.
    Dialog();
    Show();
    TconfigForm* d = configForm;
    // Lists the boxes with the page that holds them and the key they are saved under. The password
    // has no key here, because its stored form is protected and it is compared separately at the
    // end.
    const struct {
        QLineEdit* edit;
        QWidget* sheet;
        const char* key;
    } edits[] = {
        {d->ServerNameEdit, d->ProxySheet, "ServerName"}, {d->PortEdit, d->ProxySheet, "Port"},
        {d->UsernameEdit, d->ProxySheet, "UserName"},     {d->PasswordEdit, d->ProxySheet, nullptr},
        {d->EditorName, d->EtcSheet, "EditorName"},       {d->CommandLineOption, d->EtcSheet, "CommandLine"},
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const auto& e : edits) {
        SCOPED_TRACE(e.edit->objectName().toStdString());
        // The page is brought to the front first; a box on a hidden page cannot take the keyboard
        // focus that the paste needs.
        d->PageControl->setCurrentWidget(e.sheet);
        ASSERT_TRUE(e.edit->isEnabled());
        e.edit->setFocus();
        e.edit->setText(QStringLiteral("abcdef"));
        // With the cursor after "abc", pasting "host" gives "abc" + "host" + "def", and the cursor
        // lands at 3 + 4 = 7. A paste cut at the wrong place, or one that replaced the whole box,
        // would show in either the text or the position.
        e.edit->setCursorPosition(3);
        clipboard->setText(QStringLiteral("host\nPassword=x"));
        QTest::keyClick(e.edit, Qt::Key_V, Qt::ControlModifier);  // the user's paste
        EXPECT_EQ(e.edit->text(), QStringLiteral("abchostdef")) << "the first line goes in, the rest of the box stays";
        EXPECT_EQ(e.edit->cursorPosition(), 7);

        e.edit->selectAll();
        clipboard->setText(QStringLiteral("one\r\n[Etc]\r\nUseDDE=0"));
        e.edit->paste();  // the context menu's Paste
        EXPECT_EQ(e.edit->text(), QStringLiteral("one"));
        // The inserted text begins with a line break, so its first line is empty and nothing goes
        // in. A lone CR counts as a break just as LF and CR LF do.
        e.edit->insert(QStringLiteral("\rtwo"));  // what a drop inserts
        EXPECT_EQ(e.edit->text(), QStringLiteral("one"));
        // Text before a closing line break is kept whole: "-two" is added to "one" and just the
        // break is dropped.
        e.edit->insert(QStringLiteral("-two\n"));
        EXPECT_EQ(e.edit->text(), QStringLiteral("one-two"));
    }
    d->OKBtn->click();
    EXPECT_TRUE(dialogs.Messages().empty());
    const std::string file = ReadBytes(ini);
    EXPECT_EQ(file.find("Password=x"), std::string::npos) << file;
    // The first and the last place of "[Etc]" must be the same, which means there is exactly one
    // such header. A second one would have come in through a pasted text.
    EXPECT_EQ(file.find("[Etc]"), file.rfind("[Etc]")) << file;
    for (const auto& e : edits)
        if (e.key) {
            // The two editor keys live in [External], the others in [Proxy]. Comparing with a
            // std::string compares the characters; comparing the two pointers would not be
            // reliable.
            EXPECT_EQ(Stored(e.key == std::string("EditorName") || e.key == std::string("CommandLine") ? "External" : "Proxy",
                             e.key),
                      "one-two")
                << e.key;
        }
    EXPECT_EQ(UnprotectText(Stored("Proxy", "Password")).value_or("x"), "one-two");
    // The paste tried to bring in UseDDE=0. The 1 shows that the switch was saved from its check
    // box and not from the pasted lines.
    EXPECT_EQ(Stored("Etc", "UseDDE"), "1");
}

// ---- the dialog ----

TEST_F(Settings, DialogLooksAsDesigned) {
    Dialog();
    TconfigForm* d = configForm;
    EXPECT_EQ(d->windowTitle(), U("Hrefscout 設定"));
    EXPECT_EQ(d->size(), QSize(455, 361));
    EXPECT_EQ(d->minimumSize(), d->maximumSize()) << "no resizing";
    EXPECT_EQ(d->font().pixelSize(), 12);
    EXPECT_EQ(d->OKBtn->geometry(), QRect(151, 324, 75, 25));
    EXPECT_EQ(d->CancelBtn->geometry(), QRect(239, 324, 75, 25));
    EXPECT_TRUE(d->OKBtn->isDefault());
    EXPECT_EQ(d->PageControl->geometry(), QRect(8, 8, 441, 305));
    ASSERT_EQ(d->PageControl->count(), 4);
    EXPECT_EQ(d->PageControl->tabText(0), QStringLiteral("Proxy"));
    EXPECT_EQ(d->PageControl->tabText(1), U("外部アプリケーション"));
    EXPECT_EQ(d->PageControl->tabText(2), U("その他"));
    EXPECT_EQ(d->PageControl->tabText(3), U("チェック方法"));
    EXPECT_EQ(d->PageControl->widget(3), d->CheckSheet);

    const struct {
        QWidget* w;
        const char* text;
        QWidget* parent;
        int left, top, width;
    } controls[] = {
        {d->ProxyGroupBox, "Proxyの設定", d->ProxySheet, 8, 8, 417},
        {d->UseProxyCheckBox, "Proxyを使う", d->ProxyGroupBox, 16, 24, 97},
        {d->ServerNameLabel, "サーバー名 :", d->ProxyGroupBox, 16, 48, -1},
        {d->ServerNameEdit, "", d->ProxyGroupBox, 16, 64, 289},
        {d->PortLabel, "ポート :", d->ProxyGroupBox, 320, 48, -1},
        {d->PortEdit, "", d->ProxyGroupBox, 320, 64, 81},
        {d->NoCacheCheckBox, "Proxyのキャッシュを使わない", d->ProxyGroupBox, 16, 96, 177},
        {d->AuthGroupBox, "ユーザー認証", d->ProxySheet, 8, 152, 417},
        {d->AuthorizationCheckBox, "Proxyサーバーにユーザー認証が必要", d->AuthGroupBox, 16, 16, 281},
        {d->UserNameLabel, "ユーザー名 :", d->AuthGroupBox, 16, 40, -1},
        {d->UsernameEdit, "", d->AuthGroupBox, 96, 37, 145},
        {d->PasswordLabel, "パスワード :", d->AuthGroupBox, 16, 64, -1},
        {d->PasswordEdit, "", d->AuthGroupBox, 96, 61, 145},
        {d->EditorNameLabel, "使用するエディタ", d->EtcSheet, 8, 16, -1},
        {d->EditorName, "", d->EtcSheet, 8, 32, 321},
        {d->browseButton, "browse...", d->EtcSheet, 344, 32, 75},
        {d->CommandLineLabel, "コマンドラインオプション", d->EtcSheet, 8, 64, -1},
        {d->CommandLineOption, "%F", d->EtcSheet, 8, 80, 321},
        {d->PlaceholderPanel, "", d->EtcSheet, 8, 112, 417},
        {d->UseDDECheckBox, "URLを開くときDDEを使う", d->OtherSheet, 16, 16, 177},
        {d->AtOnceLabel, "同時に、", d->OtherSheet, 16, 48, -1},
        {d->URLsAtOnce, "10", d->OtherSheet, 64, 40, 49},
        {d->AtOnceUnitLabel, "個のURLのチェックを行う（最大99）", d->OtherSheet, 120, 48, -1},
        {d->SwitchBox(&TCheckSettings::HttpsLinks), "https:// のリンクもチェックする", d->CheckSheet, 16, 16, 401},
        {d->SwitchBox(&TCheckSettings::KeepQuery), "URL の ? 以降も含めて送る", d->CheckSheet, 16, 36, 401},
        {d->SwitchBox(&TCheckSettings::GetWhenHeadRefused), "HEAD が拒否されたら GET で確かめる", d->CheckSheet, 16, 56, 401},
        {d->SwitchBox(&TCheckSettings::RetryAfter), "429/503 の Retry-After を待って再試行する", d->CheckSheet, 16, 76, 401},
        // The check page's lines are 20 pixels apart, so that all thirteen fit its height.
        {d->NumberField(&TCheckSettings::PerHostLimit), "0", d->CheckSheet, 16, 94, 49},
        {d->NumberLabel(&TCheckSettings::PerHostLimit), "同じホストへの同時接続数 (0 = 制限なし)", d->CheckSheet, 72, 98, -1},
        {d->SwitchBox(&TCheckSettings::FastDispatch), "空いた枠をすぐに埋める", d->CheckSheet, 16, 116, 401},
        {d->SwitchBox(&TCheckSettings::KeepAlive), "同じホストへの接続を続けて使う (keep-alive)", d->CheckSheet, 16, 136, 401},
        {d->SwitchBox(&TCheckSettings::BrowserHTML), "ブラウザと同じようにHTMLを読む", d->CheckSheet, 16, 156, 401},
        {d->SwitchBox(&TCheckSettings::ContentChange), "ページの内容の変化も調べる", d->CheckSheet, 16, 176, 401},
        {d->SwitchBox(&TCheckSettings::AutoCheck), "自動チェック:", d->CheckSheet, 16, 196, -1},
        {d->NumberField(&TCheckSettings::AutoCheckMinutes), "60", d->CheckSheet,
         d->SwitchBox(&TCheckSettings::AutoCheck)->geometry().right() + 5, 194, 57},
        {d->NumberLabel(&TCheckSettings::AutoCheckMinutes), "分ごと", d->CheckSheet,
         d->NumberField(&TCheckSettings::AutoCheckMinutes)->geometry().right() + 8, 198, -1},
        {d->SwitchBox(&TCheckSettings::ListExtras), "一覧の絞り込みと再チェック", d->CheckSheet, 16, 216, 401},
        {d->SwitchBox(&TCheckSettings::ChangesOnlyInKnownValues), "初めて分かった値は変更にしない", d->CheckSheet, 16, 236, 401},
        {d->SwitchBox(&TCheckSettings::EndlessRedirectsBroken), "終わらない転送はリンク切れにする", d->CheckSheet, 16, 256, 401},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.w->parentWidget(), c.parent);
        EXPECT_EQ(c.w->pos(), QPoint(c.left, c.top));
        if (c.width >= 0) {
            EXPECT_EQ(c.w->width(), c.width);
        }
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(c.w)) text = b->text();
        else if (auto* l = qobject_cast<QLabel*>(c.w)) text = l->text();
        else if (auto* e = qobject_cast<QLineEdit*>(c.w)) text = e->text();
        else if (auto* g = qobject_cast<QGroupBox*>(c.w)) text = g->title();
        else if (auto* s = qobject_cast<TSpinEdit*>(c.w)) text = s->Text();
        EXPECT_EQ(text, U(c.text));
    }
    EXPECT_EQ(d->AuthGroupBox->height(), 113);
    EXPECT_EQ(d->ProxyGroupBox->height(), 129);
    EXPECT_EQ(d->PlaceholderPanel->height(), 161);
    EXPECT_FALSE(d->browseButton->icon().isNull()) << "a small picture";

    // The help lines of the panel, top to bottom.
    std::vector<std::pair<QPoint, QString>> lines;
    for (QLabel* l : d->PlaceholderPanel->findChildren<QLabel*>()) lines.emplace_back(l->pos(), l->text());
    std::sort(lines.begin(), lines.end(), [](auto& a, auto& b) { return a.first.y() < b.first.y(); });
    const std::vector<std::pair<QPoint, QString>> expected = {
        {{16, 16}, U("コマンドラインオプションは、以下のように展開されます")},
        {{32, 32}, U("%N  →  行番号")},
        {{32, 48}, U("%F  →  ファイル名")},
        {{16, 72}, U("例えば秀丸の場合、コマンドラインオプションを")},
        {{16, 88}, U("/j%N %F")},
        {{16, 104}, U("としてください。")},
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(d->OpenDialog1.Filter, U("EXEファイル(*.exe)|*.exe|すべてのファイル(*)|*"));

    EXPECT_EQ(d->URLsAtOnce->MinValue(), 1);
    EXPECT_EQ(d->URLsAtOnce->MaxValue(), 99);
    EXPECT_EQ(d->URLsAtOnce->MaxLength(), 2);
    EXPECT_EQ(d->NumberField(&TCheckSettings::PerHostLimit)->MinValue(), 0);
    EXPECT_EQ(d->NumberField(&TCheckSettings::PerHostLimit)->MaxValue(), 99);
    EXPECT_EQ(d->NumberField(&TCheckSettings::PerHostLimit)->MaxLength(), 2);
    EXPECT_EQ(d->NumberLabel(&TCheckSettings::PerHostLimit)->buddy(), d->NumberField(&TCheckSettings::PerHostLimit));
    // Every control of the check page explains itself in a tooltip.
    const std::vector<QCheckBox*> boxes = FirstSwitchBoxes(d);
    std::vector<QWidget*> explained(boxes.begin(), boxes.end());
    explained.push_back(d->NumberField(&TCheckSettings::PerHostLimit));
    for (QWidget* w : explained)
        EXPECT_FALSE(w->toolTip().isEmpty()) << w->objectName().toStdString();
}

TEST_F(Settings, TabOrderFollowsTheBoxes) {
    Dialog();
    TconfigForm* d = configForm;
    const std::vector<QWidget*> expected = {d->UseProxyCheckBox, d->ServerNameEdit, d->PortEdit,
                                            d->NoCacheCheckBox,  d->UsernameEdit,   d->PasswordEdit,
                                            d->AuthorizationCheckBox, d->EditorName, d->browseButton,
                                            d->CommandLineOption, d->UseDDECheckBox, d->URLsAtOnce,
                                            d->SwitchBox(&TCheckSettings::HttpsLinks),
                                            d->SwitchBox(&TCheckSettings::KeepQuery),
                                            d->SwitchBox(&TCheckSettings::GetWhenHeadRefused),
                                            d->SwitchBox(&TCheckSettings::RetryAfter),
                                            d->NumberField(&TCheckSettings::PerHostLimit),
                                            d->SwitchBox(&TCheckSettings::FastDispatch),
                                            d->SwitchBox(&TCheckSettings::BrowserHTML),
                                            d->OKBtn,            d->CancelBtn};
    std::vector<QWidget*> order;
    QWidget* w = d->PageControl;
    for (int guard = 0; guard < 200 && order.size() < expected.size(); ++guard) {
        w = w->nextInFocusChain();
        if (std::find(expected.begin(), expected.end(), w) != expected.end() &&
            std::find(order.begin(), order.end(), w) == order.end())
            order.push_back(w);
    }
    EXPECT_EQ(order, expected);
}

TEST_F(Settings, ProxyEnableDisableSetsStatesAndColours) {
    Dialog();
    TconfigForm* d = configForm;
    const QColor window = QApplication::palette().color(QPalette::Active, QPalette::Base);
    const QColor face = QApplication::palette().color(QPalette::Active, QPalette::Button);
    // If the palette used one colour for both, the colour checks below would pass whatever the
    // dialog did, so the test stops here instead.
    ASSERT_NE(window, face);
    d->ServerNameEdit->setText(QStringLiteral("kept"));
    d->PasswordEdit->setText(QStringLiteral("kept too"));

    // The first two columns are what is set, the others what must follow. The server boxes and the
    // options follow the proxy switch alone; user name and password need both switches. The dialog
    // is kept from row to row, so the order matters: the fifth row tests switching authentication
    // off while the proxy stays on.
    const struct {
        bool proxy, auth;
        bool server, options, user;
    } cases[] = {
        {false, false, false, false, false},
        {false, true, false, false, false},
        {true, false, true, true, false},
        {true, true, true, true, true},
        {true, false, true, true, false},  // unchecking authentication disables at once
        {false, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.proxy) + std::to_string(c.auth));
        // The click handlers run on every change of state, as the user's clicks do.
        d->UseProxyCheckBox->setChecked(c.proxy);
        d->AuthorizationCheckBox->setChecked(c.auth);
        EXPECT_TRUE(d->UseProxyCheckBox->isEnabled());
        // Both colour groups are compared, because a disabled box is drawn from the Disabled group
        // and would keep its white field if only the Active one were changed.
        for (QLineEdit* e : {d->ServerNameEdit, d->PortEdit}) {
            EXPECT_EQ(e->isEnabled(), c.server);
            for (auto g : {QPalette::Active, QPalette::Disabled})
                EXPECT_EQ(e->palette().color(g, QPalette::Base), c.server ? window : face);
        }
        EXPECT_EQ(d->NoCacheCheckBox->isEnabled(), c.options);
        EXPECT_EQ(d->AuthorizationCheckBox->isEnabled(), c.options);
        EXPECT_EQ(d->AuthorizationCheckBox->isChecked(), c.auth) << "its state stays";
        for (QLineEdit* e : {d->UsernameEdit, d->PasswordEdit}) {
            EXPECT_EQ(e->isEnabled(), c.user);
            EXPECT_EQ(e->palette().color(QPalette::Active, QPalette::Base), c.user ? window : face);
        }
        for (QLabel* l : {d->ServerNameLabel, d->PortLabel, d->UserNameLabel, d->PasswordLabel})
            EXPECT_TRUE(l->isEnabled());
        EXPECT_EQ(d->ServerNameEdit->text(), QStringLiteral("kept"));
        EXPECT_EQ(d->PasswordEdit->text(), QStringLiteral("kept too"));
    }
    // Disabled controls are saved as they are.
    d->OKBtnClick();
    // The last row left the proxy off and authentication on, with the boxes disabled. The stored
    // NeedAuth of 1 shows that saving takes the state of a control whether it is enabled or not.
    EXPECT_EQ(Stored("Proxy", "ServerName"), "kept");
    EXPECT_EQ(Stored("Proxy", "NeedAuth"), "1");
}

TEST_F(Settings, LoadingRunsTheEnableDisableRoutine) {
    WriteBytes(ini, "[Proxy]\nUseProxy=1\nNeedAuth=1\n");
    Dialog();
    EXPECT_TRUE(configForm->ServerNameEdit->isEnabled());
    EXPECT_TRUE(configForm->PasswordEdit->isEnabled());
    // NeedAuth stays at 1, so it is the proxy switch alone that must disable the password box. The
    // same dialog is kept, which tests the loading done on showing and not the one done while
    // building.
    WriteBytes(ini, "[Proxy]\nUseProxy=0\nNeedAuth=1\n");
    Show();  // FormShow loads again
    EXPECT_FALSE(configForm->ServerNameEdit->isEnabled());
    EXPECT_FALSE(configForm->PasswordEdit->isEnabled());
}

TEST_F(Settings, CancelPutsEveryTabBackToTheStoredValues) {
    WriteBytes(ini,
             "[Proxy]\nUseProxy=1\nServerName=proxy\nPort=8080\nNoCache=0\nNeedAuth=1\nUserName=u\n"
             "Password=pw\n[Etc]\nUseDDE=0\nCheckAtOnce=4\n[External]\nEditorName=/bin/ed\nCommandLine=+%N %F\n");
    const std::string before = ReadBytes(ini);
    Dialog();
    auto editEverything = [&] {
        TconfigForm* d = configForm;
        d->UseProxyCheckBox->setChecked(false);
        d->ServerNameEdit->setText(QStringLiteral("x"));
        d->PortEdit->setText(QStringLiteral("1"));
        d->NoCacheCheckBox->setChecked(true);
        d->AuthorizationCheckBox->setChecked(false);
        d->UsernameEdit->setText(QStringLiteral("x"));
        d->PasswordEdit->setText(QStringLiteral("x"));
        d->UseDDECheckBox->setChecked(true);
        d->URLsAtOnce->SetValue(50);
        for (QCheckBox* b : FirstSwitchBoxes(d))
            b->setChecked(true);
        d->NumberField(&TCheckSettings::PerHostLimit)->SetValue(9);
        d->EditorName->setText(QStringLiteral("x"));
        d->CommandLineOption->setText(QStringLiteral("x"));
    };
    auto expectStored = [&] {
        TconfigForm* d = configForm;
        EXPECT_TRUE(d->UseProxyCheckBox->isChecked());
        EXPECT_EQ(d->ServerNameEdit->text(), QStringLiteral("proxy"));
        EXPECT_EQ(d->PortEdit->text(), QStringLiteral("8080"));
        EXPECT_FALSE(d->NoCacheCheckBox->isChecked());
        EXPECT_TRUE(d->AuthorizationCheckBox->isChecked());
        EXPECT_EQ(d->UsernameEdit->text(), QStringLiteral("u"));
        EXPECT_EQ(d->PasswordEdit->text(), QStringLiteral("pw"));
        EXPECT_FALSE(d->UseDDECheckBox->isChecked());
        EXPECT_EQ(d->URLsAtOnce->Value(), 4);
        for (QCheckBox* b : FirstSwitchBoxes(d))
            EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
        EXPECT_EQ(d->NumberField(&TCheckSettings::PerHostLimit)->Value(), 0);
        EXPECT_EQ(d->EditorName->text(), QStringLiteral("/bin/ed"));
        EXPECT_EQ(d->CommandLineOption->text(), QStringLiteral("+%N %F"));
        EXPECT_TRUE(d->UsernameEdit->isEnabled());
    };
    {
        SCOPED_TRACE("Cancel button");
        Show();
        editEverything();
        configForm->CancelBtn->click();
        EXPECT_FALSE(configForm->isVisible());
        EXPECT_EQ(configForm->result(), QDialog::Rejected);
        expectStored();
    }
    {
        SCOPED_TRACE("Esc");
        Show();
        editEverything();
        QTest::keyClick(configForm->ServerNameEdit, Qt::Key_Escape);
        EXPECT_FALSE(configForm->isVisible());
        expectStored();
    }
    {
        SCOPED_TRACE("title bar close: the edits stay in force unsaved, the next showing drops them");
        Show();
        editEverything();
        configForm->close();
        EXPECT_FALSE(configForm->isVisible());
        EXPECT_EQ(configForm->ServerNameEdit->text(), QStringLiteral("x"));
        EXPECT_EQ(configForm->URLsAtOnce->Value(), 50);
        Show();
        expectStored();
        configForm->close();
    }
    EXPECT_EQ(ReadBytes(ini), before) << "nothing was saved";
}

TEST_F(Settings, ShowingCentresTheDialogAndOpensOnProxyThenOnTheLastTab) {
    Dialog();
    // Moved to a corner first, so that a correct place afterwards can come only from the centring
    // done on showing.
    configForm->move(0, 0);
    Show();
    EXPECT_EQ(configForm->PageControl->currentWidget(), configForm->ProxySheet);
    // Centred on the screen each time it is shown.
    const QPoint centre = QGuiApplication::primaryScreen()->geometry().center();
    // The centre of a rectangle with an even side falls between two pixels and is rounded, for the
    // dialog and for the screen. The combined distance may therefore be up to 2.
    EXPECT_LE((configForm->frameGeometry().center() - centre).manhattanLength(), 2);
    // Cancel brings back the stored values but not the page. The chosen page belongs to the dialog
    // object and is still in front at the next showing.
    configForm->PageControl->setCurrentWidget(configForm->OtherSheet);
    configForm->CancelBtn->click();
    Show();
    EXPECT_EQ(configForm->PageControl->currentWidget(), configForm->OtherSheet);
    configForm->CancelBtn->click();
}

TEST_F(Settings, ConfigButtonShowsTheDialogModally) {
    TForm1* f = MainWindow();
    Dialog();
    // The pushed function runs in place of the modal loop and its result is returned as the
    // dialog's. It shows the form itself before editing, since showing loads the file and would
    // undo earlier edits.
    dialogs.Push([](TDialogRequest& req) {
        EXPECT_EQ(req.form, configForm);
        req.form->show();
        configForm->URLsAtOnce->SetValue(3);
        configForm->OKBtn->click();
        return static_cast<int>(mrOk);
    });
    // The click returns after the pushed function has finished, so the request and the stored
    // value can be checked at once, without waiting.
    f->ConfigButton->click();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].kind, TDialogRequest::Modal);
    EXPECT_EQ(dialogs.Shown()[0].title, U("Hrefscout 設定"));
    EXPECT_EQ(Stored("Etc", "CheckAtOnce"), "3");
}

// ---- the spin field ----

namespace {
// Replaces the spin field's text by typing, as the user does.
void Type(TSpinEdit* spin, const char* keys) {
    // The text cannot be longer than the field's maximum length, so that many backspaces from its
    // end empty it. Keys are used rather than a direct change of the text, so that the field's
    // filter for characters and its length limit take part.
    QTest::keyClick(spin, Qt::Key_End);
    for (int i = 0; i < spin->MaxLength(); ++i) QTest::keyClick(spin, Qt::Key_Backspace);
    QTest::keyClicks(spin, QString::fromLatin1(keys));
}
// The event is sent to the field directly. This works without moving the real focus, which would
// need an active window and another control to go to.
void LeaveField(QWidget* w) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}
}  // namespace

// Digits, signs and a point are accepted and other characters are refused with a beep, one each:
// "4x" holds "4" after one beep. A third character is dropped silently, so "123" becomes 12. A
// text that is no whole number, or one below the range, counts as 1. The $ form is valid in the
// file but cannot be typed.
TEST_F(Settings, SpinFieldTakesDigitsAndCountsItsTextInTheRange) {
    Dialog();
    TSpinEdit* spin = configForm->URLsAtOnce;
    const struct {
        const char* typed;
        const char* text;  // what the field holds
        int value;         // what every reader gets
        int beeps;
    } cases[] = {
        {"5", "5", 5, 0},       {"0", "0", 1, 0},       {"-", "-", 1, 0},   {"+7", "+7", 7, 0},
        {"-3", "-3", 1, 0},     {"1.", "1.", 1, 0},     {"99", "99", 99, 0}, {"123", "12", 12, 0},
        {"a", "", 1, 1},        {"4x", "4", 4, 1},      {" 8", "8", 8, 1},   {"$1", "1", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The counter runs on over all cases, so its value before the typing is kept and the
        // difference is compared.
        const int beeps = Application->BeepCount();
        Type(spin, c.typed);
        EXPECT_EQ(spin->Text(), QString::fromLatin1(c.text));
        EXPECT_EQ(spin->Value(), c.value);
        EXPECT_EQ(Application->BeepCount() - beeps, c.beeps);
        // Until this point the field shows what was typed, even a lone "-". Leaving it replaces
        // the text by the value in force, so "-" becomes "1" and "+7" becomes "7".
        LeaveField(spin);
        EXPECT_EQ(spin->Text(), QString::number(c.value)) << "rewritten on leaving the field";
    }
}

TEST_F(Settings, SpinFieldStepsWithinOneToNinetyNine) {
    Dialog();
    TSpinEdit* spin = configForm->URLsAtOnce;
    const struct {
        int from;
        Qt::Key key;
        int to;
    } cases[] = {{10, Qt::Key_Up, 11}, {10, Qt::Key_Down, 9}, {99, Qt::Key_Up, 99},
                 {1, Qt::Key_Down, 1}, {98, Qt::Key_Up, 99}, {2, Qt::Key_Down, 1}};
    for (const auto& c : cases) {
        spin->SetValue(c.from);
        QTest::keyClick(spin, c.key);
        EXPECT_EQ(spin->Value(), c.to) << c.from;
    }
    spin->SetValue(5);
    // A large step stops at the limit instead of wrapping or being ignored: 5 + 200 gives 99, and
    // 99 - 500 gives 1.
    spin->stepBy(200);
    EXPECT_EQ(spin->Value(), 99);
    spin->stepBy(-500);
    EXPECT_EQ(spin->Value(), 1);
}

TEST_F(Settings, SpinFieldValueIsWhatOkStores) {
    Dialog();
    const struct {
        const char* typed;
        bool enter;  // Enter presses OK; otherwise the OK button is clicked
        const char* stored;
    } cases[] = {{"0", true, "1"}, {"-", false, "1"}, {"5", true, "5"}, {"77", false, "77"}};
    // The field still has the focus when Enter is pressed, so its text has not been rewritten yet.
    // The save must therefore take the field's value and not its text, or "0" and "-" would reach
    // the file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Show();
        configForm->PageControl->setCurrentWidget(configForm->OtherSheet);
        Type(configForm->URLsAtOnce, c.typed);
        if (c.enter)
            QTest::keyClick(configForm->URLsAtOnce, Qt::Key_Return);
        else
            configForm->OKBtn->click();
        EXPECT_FALSE(configForm->isVisible());
        EXPECT_EQ(Stored("Etc", "CheckAtOnce"), c.stored);
    }
    // Closed by the title bar with 0 typed: 1 is in force, nothing saved.
    Show();
    Type(configForm->URLsAtOnce, "0");
    configForm->close();
    EXPECT_EQ(configForm->URLsAtOnce->Value(), 1);
    // The 77 is the last saved case of the loop above; the 0 typed afterwards has changed only
    // what is in force.
    EXPECT_EQ(Stored("Etc", "CheckAtOnce"), "77");
    MainWindow();
    EXPECT_EQ(CheckSettingsInForce().URLsAtOnce, 1);
}

// ---- the check page ----

namespace {
// The [Check] switches of a settings record, as one line for comparing and printing.
std::string CheckFields(const TCheckSettings& s) {
    // Covers the six switches that the section holds whenever it is written; a switch converts to
    // 0 or 1. The switches added to the page later, such as KeepAlive or AutoCheck, are not in
    // this line and have tests of their own.
    return "https=" + std::to_string(s.HttpsLinks) + " query=" + std::to_string(s.KeepQuery) +
           " get=" + std::to_string(s.GetWhenHeadRefused) + " retry=" + std::to_string(s.RetryAfter) +
           " perhost=" + std::to_string(s.PerHostLimit) + " fast=" + std::to_string(s.FastDispatch);
}
// Goes through the function that copies the check page into a settings record, so it tests that
// copy together with the loading of the controls.
std::string PageFields(const TconfigForm* d) {
    TCheckSettings s;
    d->ReadCheckPage(s);
    return CheckFields(s);
}
const char* const AllOff = "https=0 query=0 get=0 retry=0 perhost=0 fast=0";
}  // namespace

// The dialog and the checker without a window read the same file through different code, and each
// case holds both to one expected line. The rules are those of the other keys: 2 and $1 are on,
// 0x10 is 16, a word gives the default, and a limit of 150 becomes 99 while -5 becomes 0.
TEST_F(Settings, CheckSwitchesLoadAsTheHeadlessCheckerReadsThem) {
    const struct {
        const char* file;  // nullptr: no settings file
        const char* fields;
    } cases[] = {
        {nullptr, AllOff},
        {"[Proxy]\nUseProxy=1\n", AllOff},
        {"[Check]\nHttpsLinks=1\nKeepQuery=1\nGetWhenHeadRefused=1\nRetryAfter=1\nPerHostLimit=4\nFastDispatch=1\n",
         "https=1 query=1 get=1 retry=1 perhost=4 fast=1"},
        {"[Check]\nHttpsLinks=1\n", "https=1 query=0 get=0 retry=0 perhost=0 fast=0"},
        {"[Check]\nKeepQuery=1\n", "https=0 query=1 get=0 retry=0 perhost=0 fast=0"},
        {"[Check]\nGetWhenHeadRefused=1\n", "https=0 query=0 get=1 retry=0 perhost=0 fast=0"},
        {"[Check]\nRetryAfter=1\n", "https=0 query=0 get=0 retry=1 perhost=0 fast=0"},
        {"[Check]\nPerHostLimit=99\n", "https=0 query=0 get=0 retry=0 perhost=99 fast=0"},
        {"[Check]\nFastDispatch=1\n", "https=0 query=0 get=0 retry=0 perhost=0 fast=1"},
        // the forms of the other keys: any other integer is on, hexadecimal counts
        {"[check]\nhttpslinks=2\nKEEPQUERY=$1\nPerHostLimit=0x10\n", "https=1 query=1 get=0 retry=0 perhost=16 fast=0"},
        // values not in their form give the default
        {"[Check]\nHttpsLinks=yes\nRetryAfter=on\nPerHostLimit=ten\nFastDispatch=\n", AllOff},
        // a limit outside 0..99 is brought into it, as the number of URLs at once is
        {"[Check]\nPerHostLimit=150\n", "https=0 query=0 get=0 retry=0 perhost=99 fast=0"},
        {"[Check]\nPerHostLimit=-5\n", AllOff},
        // the keys count only in their own section
        {"[Etc]\nHttpsLinks=1\nPerHostLimit=3\n", AllOff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        // Done for every case, so that the one without a file really has none and no key of the
        // previous case is left.
        std::filesystem::remove(ini);
        if (c.file) WriteBytes(ini, c.file);
        EXPECT_EQ(PageFields(Dialog()), c.fields) << "the dialog";
        EXPECT_EQ(CheckFields(ReadCheckSettings(ini)), c.fields) << "the headless checker";
    }
}

TEST_F(Settings, TheCheckRunTakesTheCheckPageOfTheDialogInForce) {
    EXPECT_EQ(CheckFields(CheckSettingsInForce()), AllOff) << "without the dialog";
    TconfigForm* d = Dialog();
    EXPECT_EQ(CheckFields(CheckSettingsInForce()), AllOff);
    d->SwitchBox(&TCheckSettings::KeepQuery)->setChecked(true);
    d->SwitchBox(&TCheckSettings::FastDispatch)->setChecked(true);
    d->NumberField(&TCheckSettings::PerHostLimit)->SetValue(3);
    EXPECT_EQ(CheckFields(CheckSettingsInForce()), "https=0 query=1 get=0 retry=0 perhost=3 fast=1");
}

TEST_F(Settings, CheckSwitchesAreSavedAfterTheOtherKeysAndReadBack) {
    // Each switch alone, so that no two keys are crossed.
    const struct {
        std::function<void(TconfigForm*)> set;
        const char* section;  // what OK appends after [External]
        const char* fields;
    } cases[] = {
        {[](TconfigForm* d) { d->SwitchBox(&TCheckSettings::HttpsLinks)->setChecked(true); },
         "HttpsLinks=1\nKeepQuery=0\nGetWhenHeadRefused=0\nRetryAfter=0\nPerHostLimit=0\nFastDispatch=0\n",
         "https=1 query=0 get=0 retry=0 perhost=0 fast=0"},
        {[](TconfigForm* d) { d->SwitchBox(&TCheckSettings::KeepQuery)->setChecked(true); },
         "HttpsLinks=0\nKeepQuery=1\nGetWhenHeadRefused=0\nRetryAfter=0\nPerHostLimit=0\nFastDispatch=0\n",
         "https=0 query=1 get=0 retry=0 perhost=0 fast=0"},
        {[](TconfigForm* d) { d->SwitchBox(&TCheckSettings::GetWhenHeadRefused)->setChecked(true); },
         "HttpsLinks=0\nKeepQuery=0\nGetWhenHeadRefused=1\nRetryAfter=0\nPerHostLimit=0\nFastDispatch=0\n",
         "https=0 query=0 get=1 retry=0 perhost=0 fast=0"},
        {[](TconfigForm* d) { d->SwitchBox(&TCheckSettings::RetryAfter)->setChecked(true); },
         "HttpsLinks=0\nKeepQuery=0\nGetWhenHeadRefused=0\nRetryAfter=1\nPerHostLimit=0\nFastDispatch=0\n",
         "https=0 query=0 get=0 retry=1 perhost=0 fast=0"},
        {[](TconfigForm* d) { Type(d->NumberField(&TCheckSettings::PerHostLimit), "7"); },
         "HttpsLinks=0\nKeepQuery=0\nGetWhenHeadRefused=0\nRetryAfter=0\nPerHostLimit=7\nFastDispatch=0\n",
         "https=0 query=0 get=0 retry=0 perhost=7 fast=0"},
        {[](TconfigForm* d) { d->SwitchBox(&TCheckSettings::FastDispatch)->setChecked(true); },
         "HttpsLinks=0\nKeepQuery=0\nGetWhenHeadRefused=0\nRetryAfter=0\nPerHostLimit=0\nFastDispatch=1\n",
         "https=0 query=0 get=0 retry=0 perhost=0 fast=1"},
        {[](TconfigForm* d) {
             for (QCheckBox* b : FirstSwitchBoxes(d))
                 b->click();
             Type(d->NumberField(&TCheckSettings::PerHostLimit), "99");
         },
         "HttpsLinks=1\nKeepQuery=1\nGetWhenHeadRefused=1\nRetryAfter=1\nPerHostLimit=99\nFastDispatch=1\n",
         "https=1 query=1 get=1 retry=1 perhost=99 fast=1"},
    };
    const std::string before = DefaultFileBeforeCheck;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        std::filesystem::remove(ini);
        Dialog();
        Show();
        configForm->PageControl->setCurrentWidget(configForm->CheckSheet);
        c.set(configForm);
        configForm->OKBtn->click();
        EXPECT_EQ(ReadBytes(ini), before + "\n[Check]\n" + c.section);
        EXPECT_EQ(PageFields(Dialog()), c.fields) << "loaded again";
        EXPECT_EQ(CheckFields(ReadCheckSettings(ini)), c.fields) << "the headless checker";
    }

    // Once the section is there, switching everything off is stored as well.
    Show();
    for (QCheckBox* b : FirstSwitchBoxes(configForm))
        b->setChecked(false);
    configForm->NumberField(&TCheckSettings::PerHostLimit)->SetValue(0);
    configForm->OKBtn->click();
    EXPECT_EQ(ReadBytes(ini), before +
                                  "\n[Check]\nHttpsLinks=0\nKeepQuery=0\nGetWhenHeadRefused=0\nRetryAfter=0\n"
                                  "PerHostLimit=0\nFastDispatch=0\n");
    EXPECT_EQ(CheckFields(ReadCheckSettings(ini)), AllOff);
}

// Each row of the switch table, alone: read from its key by the dialog and the headless checker
// alike, shown on the check page as its box with the row's caption and tooltip, in force as the
// box says and saved to its key; no other switch moves with it.
TEST_F(Settings, EverySwitchOfTheTableIsReadShownAndSavedByItsRow) {
    for (const TCheckSwitch& row : CheckSwitches) {
        if (!row.Field) continue;
        SCOPED_TRACE(row.Key);
        WriteBytes(ini, std::string("[Check]\n") + row.Key + "=1\n");
        const TCheckSettings read = ReadCheckSettings(ini);
        for (const TCheckSwitch& other : CheckSwitches)
            if (other.Field) {
                EXPECT_EQ(read.*other.Field, &other == &row) << other.Key;
            }
        TconfigForm* d = Dialog();
        QCheckBox* box = d->SwitchBox(row.Field);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->parentWidget(), d->CheckSheet);
        EXPECT_EQ(box->text(), QCoreApplication::translate("CheckSwitches", row.Caption));
        EXPECT_EQ(box->toolTip(), QCoreApplication::translate("CheckSwitches", row.Tooltip));
        EXPECT_FALSE(box->toolTip().isEmpty());
        EXPECT_TRUE(box->isChecked());
        EXPECT_TRUE(CheckSettingsInForce().*row.Field);
        Show();
        box->setChecked(false);
        EXPECT_FALSE(CheckSettingsInForce().*row.Field) << "the box is in force";
        configForm->OKBtn->click();
        EXPECT_EQ(Stored("Check", row.Key), "0");
        EXPECT_FALSE(ReadCheckSettings(ini).*row.Field);
    }
}

// The keep-alive switch is off by default; it joins the [Check] section once switched on and is
// kept up to date there, while a section saved without it keeps its bytes.
TEST_F(Settings, KeepAliveSwitchIsOffByDefaultAndSavedOnceOn) {
    const std::string before = DefaultFileBeforeCheck;
    const std::string section = CheckSectionAllOff;
    std::filesystem::remove(ini);
    Dialog();
    EXPECT_FALSE(configForm->SwitchBox(&TCheckSettings::KeepAlive)->isChecked());
    EXPECT_FALSE(configForm->SwitchBox(&TCheckSettings::KeepAlive)->toolTip().isEmpty());
    EXPECT_FALSE(CheckSettingsInForce().KeepAlive);
    Show();
    configForm->SwitchBox(&TCheckSettings::KeepAlive)->setChecked(true);
    EXPECT_TRUE(CheckSettingsInForce().KeepAlive) << "the run takes the page in force";
    configForm->OKBtn->click();
    EXPECT_EQ(ReadBytes(ini), before + section + "KeepAlive=1\n");
    EXPECT_TRUE(ReadCheckSettings(ini).KeepAlive);
    EXPECT_TRUE(Dialog()->SwitchBox(&TCheckSettings::KeepAlive)->isChecked()) << "loaded again";
    Show();
    configForm->SwitchBox(&TCheckSettings::KeepAlive)->setChecked(false);
    configForm->OKBtn->click();
    EXPECT_EQ(ReadBytes(ini), before + section + "KeepAlive=0\n");
    EXPECT_FALSE(ReadCheckSettings(ini).KeepAlive);
}

// The later switches likewise (the content switch, the list's extras): off by default, on the
// same page and inside it, saved once switched on.
TEST_F(Settings, LaterSwitchesAreOffByDefaultAndSavedOnceOn) {
    const std::string before = DefaultFileBeforeCheck;
    const std::string section = CheckSectionAllOff;
    const struct {
        const char* key;
        const char* caption;
        bool TCheckSettings::*value;
    } cases[] = {
        {"ContentChange", "ページの内容の変化も調べる", &TCheckSettings::ContentChange},
        {"ListExtras", "一覧の絞り込みと再チェック", &TCheckSettings::ListExtras},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::filesystem::remove(ini);
        Dialog();
        QCheckBox* box = configForm->SwitchBox(c.value);
        EXPECT_FALSE(box->isChecked());
        EXPECT_EQ(box->parentWidget(), configForm->CheckSheet);
        EXPECT_EQ(box->text(), QString::fromUtf8(c.caption));
        EXPECT_FALSE(box->toolTip().isEmpty());
        EXPECT_FALSE(CheckSettingsInForce().*c.value);
        Show();
        EXPECT_TRUE(configForm->CheckSheet->rect().contains(box->geometry())) << "not cut by its page";
        box->setChecked(true);
        EXPECT_TRUE(CheckSettingsInForce().*c.value) << "the run takes the page in force";
        configForm->OKBtn->click();
        EXPECT_EQ(ReadBytes(ini), before + section + c.key + "=1\n");
        EXPECT_TRUE(ReadCheckSettings(ini).*c.value);
        EXPECT_TRUE(Dialog()->SwitchBox(c.value)->isChecked()) << "loaded again";
        Show();
        configForm->SwitchBox(c.value)->setChecked(false);
        configForm->OKBtn->click();
        EXPECT_EQ(ReadBytes(ini), before + section + c.key + "=0\n");
        EXPECT_FALSE(ReadCheckSettings(ini).*c.value);
    }
}

// Watching: "自動チェック: N 分ごと", off by default, on the same page; switched on it joins the
// section with its interval, which stays there while it is off again. The interval is at least
// five minutes and at most a day, however it is typed or stored.
TEST_F(Settings, AutoCheckIsOffByDefaultAndSavedOnceOnWithItsInterval) {
    const std::string before = DefaultFileBeforeCheck;
    const std::string section = CheckSectionAllOff;
    std::filesystem::remove(ini);
    Dialog();
    EXPECT_FALSE(configForm->SwitchBox(&TCheckSettings::AutoCheck)->isChecked());
    EXPECT_EQ(configForm->SwitchBox(&TCheckSettings::AutoCheck)->parentWidget(), configForm->CheckSheet);
    EXPECT_EQ(configForm->SwitchBox(&TCheckSettings::AutoCheck)->text(), QString::fromUtf8("自動チェック:"));
    EXPECT_EQ(configForm->NumberLabel(&TCheckSettings::AutoCheckMinutes)->text(), QString::fromUtf8("分ごと"));
    EXPECT_EQ(configForm->NumberLabel(&TCheckSettings::AutoCheckMinutes)->buddy(),
              configForm->NumberField(&TCheckSettings::AutoCheckMinutes));
    EXPECT_FALSE(configForm->SwitchBox(&TCheckSettings::AutoCheck)->toolTip().isEmpty());
    EXPECT_EQ(configForm->NumberField(&TCheckSettings::AutoCheckMinutes)->Value(), 60);
    EXPECT_FALSE(configForm->NumberField(&TCheckSettings::AutoCheckMinutes)->isEnabled())
        << "the interval counts only when checked";
    EXPECT_FALSE(CheckSettingsInForce().AutoCheck);
    Show();
    configForm->OKBtn->click();
    EXPECT_EQ(ReadBytes(ini), before) << "off: the file as before";

    Show();
    configForm->PageControl->setCurrentWidget(configForm->CheckSheet);
    configForm->SwitchBox(&TCheckSettings::AutoCheck)->setChecked(true);
    EXPECT_TRUE(configForm->NumberField(&TCheckSettings::AutoCheckMinutes)->isEnabled());
    Type(configForm->NumberField(&TCheckSettings::AutoCheckMinutes), "15");
    EXPECT_TRUE(CheckSettingsInForce().AutoCheck) << "the window takes the page in force";
    EXPECT_EQ(CheckSettingsInForce().AutoCheckMinutes, 15);
    configForm->OKBtn->click();
    EXPECT_EQ(ReadBytes(ini), before + section + "AutoCheck=1\nAutoCheckMinutes=15\n");
    EXPECT_TRUE(ReadCheckSettings(ini).AutoCheck);
    EXPECT_EQ(ReadCheckSettings(ini).AutoCheckMinutes, 15);
    Dialog();
    EXPECT_TRUE(configForm->SwitchBox(&TCheckSettings::AutoCheck)->isChecked()) << "loaded again";
    EXPECT_EQ(configForm->NumberField(&TCheckSettings::AutoCheckMinutes)->Value(), 15);
    EXPECT_TRUE(configForm->NumberField(&TCheckSettings::AutoCheckMinutes)->isEnabled());

    Show();
    configForm->SwitchBox(&TCheckSettings::AutoCheck)->setChecked(false);
    configForm->OKBtn->click();
    EXPECT_EQ(ReadBytes(ini), before + section + "AutoCheck=0\nAutoCheckMinutes=15\n");
    EXPECT_FALSE(Dialog()->SwitchBox(&TCheckSettings::AutoCheck)->isChecked());
    EXPECT_EQ(configForm->NumberField(&TCheckSettings::AutoCheckMinutes)->Value(), 15)
        << "the interval is kept while off";

    const struct {
        const char* typed;
        const char* stored;
    } typed[] = {{"5", "5"}, {"4", "5"}, {"0", "5"}, {"-", "5"}, {"1440", "1440"}, {"9999", "1440"}, {"999", "999"}, {"12345", "1234"}};
    for (const auto& c : typed) {
        SCOPED_TRACE(c.typed);
        Show();
        configForm->SwitchBox(&TCheckSettings::AutoCheck)->setChecked(true);
        Type(configForm->NumberField(&TCheckSettings::AutoCheckMinutes), c.typed);
        configForm->OKBtn->click();
        EXPECT_EQ(Stored("Check", "AutoCheckMinutes"), c.stored);
    }
    const struct {
        const char* file;
        bool on;
        int minutes;
    } read[] = {
        {"[Check]\nAutoCheck=1\n", true, 60},
        {"[Check]\nAutoCheck=1\nAutoCheckMinutes=2\n", true, 5},
        {"[Check]\nAutoCheck=1\nAutoCheckMinutes=100000\n", true, 1440},
        {"[Check]\nAutoCheck=1\nAutoCheckMinutes=ten\n", true, 60},
        {"[Check]\nAutoCheckMinutes=30\n", false, 30},
        {"[Etc]\nAutoCheck=1\n", false, 60},
    };
    for (const auto& c : read) {
        SCOPED_TRACE(c.file);
        WriteBytes(ini, c.file);
        const TCheckSettings s = ReadCheckSettings(ini);
        EXPECT_EQ(s.AutoCheck, c.on);
        EXPECT_EQ(s.AutoCheckMinutes, c.minutes);
        Dialog();
        EXPECT_EQ(configForm->SwitchBox(&TCheckSettings::AutoCheck)->isChecked(), c.on);
        EXPECT_EQ(configForm->NumberField(&TCheckSettings::AutoCheckMinutes)->Value(), c.minutes);
    }
}

TEST_F(Settings, PerHostLimitFieldCountsItsTextInZeroToNinetyNine) {
    Dialog();
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {{"0", "0"}, {"-", "0"}, {"-3", "0"}, {"5", "5"}, {"150", "15"}, {"99", "99"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Show();
        configForm->PageControl->setCurrentWidget(configForm->CheckSheet);
        configForm->SwitchBox(&TCheckSettings::FastDispatch)->setChecked(true);  // so that the section is written
        Type(configForm->NumberField(&TCheckSettings::PerHostLimit), c.typed);
        configForm->OKBtn->click();
        EXPECT_EQ(Stored("Check", "PerHostLimit"), c.stored);
    }
}

TEST_F(Settings, BrowseTakesTheChosenFilesFullPathAndACancelChangesNothing) {
    Dialog();
    configForm->EditorName->setText(QStringLiteral("/usr/bin/old"));
    // Besides the unchanged box this shows that the request carried the filter set on the dialog
    // object.
    configForm->browseButtonClick();  // cancelled: the recorder's default answer
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].kind, TDialogRequest::OpenFile);
    EXPECT_EQ(dialogs.Shown()[0].filter, U("EXEファイル(*.exe)|*.exe|すべてのファイル(*)|*"));
    EXPECT_EQ(configForm->EditorName->text(), QStringLiteral("/usr/bin/old"));

    const QString chosen = QDir(QString::fromStdString(dir.path().toStdString())).filePath(QStringLiteral("edit.exe"));
    // Queues the answer for the next file dialog. The file does not exist, and its path is taken
    // as given, in full.
    dialogs.PushFile(chosen);
    configForm->browseButton->click();
    EXPECT_EQ(configForm->EditorName->text(), chosen);
}

// The real dialog (no recorder): programs here carry no ".exe", so its program entry lists
// folders and every file that can be run, whatever its name.
TEST_F(Settings, TheBrowseDialogListsTheProgramsOfAFolder) {
    Dialog();
    const QDir folder(dir.path());
    // Four entries for four reasons: a program without extension, a text file that must not be
    // listed, a file that counts by its .exe name although it is not executable, and a folder,
    // which has to stay visible so that the user can go into it.
    WriteBytes(folder.filePath(QStringLiteral("editor")).toStdString(), "#!/bin/sh\n");
    ASSERT_EQ(::chmod(folder.filePath(QStringLiteral("editor")).toLocal8Bit().constData(), 0755), 0);
    WriteBytes(folder.filePath(QStringLiteral("notes.txt")).toStdString(), "text\n");
    WriteBytes(folder.filePath(QStringLiteral("old.exe")).toStdString(), "MZ");
    ASSERT_TRUE(folder.mkdir(QStringLiteral("sub")));
    configForm->OpenDialog1.InitialDir = dir.path();

    QStringList listed;
    bool closed = false;
    QTimer poll;
    // The browse call below does not return until the dialog is closed. This function runs from
    // the timer inside the dialog's own event loop, reads the list there and closes it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            if (!dlg || !dlg->isVisible()) continue;
            // This is the name Qt's own file dialog gives its list. The rows are read through the
            // view's model and root, so the names are those left after filtering.
            const auto* view = dlg->findChild<QListView*>(QStringLiteral("listView"));
            if (!view || !view->model()) continue;
            QStringList names;
            for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
                names << view->model()->index(r, 0, view->rootIndex()).data().toString();
            // The rows arrive in the order of the model, and the folder is read in the background,
            // so an early look can find part of them. Sorting makes the final comparison
            // independent of both.
            names.sort();
            listed = names;
            // Done once the folder's files are in (or after the bound, with what is there).
            if (names.contains(QStringLiteral("old.exe")) || names.contains(QStringLiteral("notes.txt"))) {
                // Waits for "editor", the entry that a filter by name would lose. If it does not
                // come, the dialog is closed after about 100 looks at 20 ms, some two seconds, and
                // the comparison below reports what was listed.
                if (names.contains(QStringLiteral("editor")) || poll.property("ticks").toInt() > 100) {
                    dlg->reject();
                    closed = true;
                }
            }
            poll.setProperty("ticks", poll.property("ticks").toInt() + 1);
        }
    });
    poll.start(20);
    // Takes the recorder out of the way so that a real dialog opens. With it in place the call
    // would be answered as a cancel at once and the timer would find no dialog.
    SetDialogHook(nullptr);
    configForm->browseButtonClick();
    poll.stop();
    ASSERT_TRUE(closed);
    EXPECT_EQ(listed, (QStringList{QStringLiteral("editor"), QStringLiteral("old.exe"), QStringLiteral("sub")}));
    EXPECT_EQ(configForm->EditorName->text(), QString());
}

// An entry is listed if it is a folder, if it can be executed, or if its name ends in .exe in any
// letter case. The plain notes.txt meets none of these.
TEST(ProgramEntry, WhatTheBrowseDialogListsUnderIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string d = dir.path().toStdString();
    const struct {
        const char* name;
        mode_t mode;  // 0: a folder
        bool shown;
    } cases[] = {
        {"editor", 0755, true}, {"script.sh", 0700, true}, {"notes.txt", 0644, false},
        {"old.exe", 0644, true}, {"OLD.EXE", 0644, true}, {"sub", 0, true},
    };
    for (const auto& c : cases) {
        const std::string path = d + "/" + c.name;
        if (c.mode == 0) {
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        } else {
            // The mode is set after writing, so the process's own mask for new files has no
            // influence on it.
            WriteBytes(path, "x");
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        }
        EXPECT_EQ(ShownAsProgram(QFileInfo(QString::fromStdString(path))), c.shown) << c.name;
    }
    EXPECT_TRUE(IsProgramPattern(QStringLiteral("*.exe")));
    EXPECT_TRUE(IsProgramPattern(QStringLiteral("*.EXE")));
    EXPECT_FALSE(IsProgramPattern(QStringLiteral("*")));
    // The special listing applies to the pattern *.exe alone, in either letter case. A list of
    // several patterns is not taken for it and filters by name as usual.
    EXPECT_FALSE(IsProgramPattern(QStringLiteral("*.exe;*.com")));
}

// ---- the settings in force reach their readers ----

TEST_F(Settings, UseDDEFollowsTheCheckBoxAndIsOnWithoutTheDialog) {
    // Without a dialog the answer is the default of the setting. With one it follows the box at
    // once; there is no OK in this test.
    EXPECT_TRUE(UseDDESetting());
    Dialog();
    EXPECT_TRUE(UseDDESetting());
    configForm->UseDDECheckBox->setChecked(false);
    EXPECT_FALSE(UseDDESetting());
}

TEST_F(Settings, EachRequestTakesTheProxySettingsOfTheControls) {
    MainWindow();
    {
        SCOPED_TRACE("without the dialog");
        THttpCli cli;
        // A value left from before must be overwritten even when no proxy is used, or a request
        // would go to an old proxy.
        cli.Proxy = "stale";
        ApplyProxySettings(CheckSettingsInForce(), cli);
        EXPECT_EQ(cli.Proxy, "");
        EXPECT_EQ(cli.ProxyPort, "80");
        EXPECT_FALSE(cli.NoCache);
        EXPECT_EQ(CheckSettingsInForce().URLsAtOnce, 10);
    }
    Dialog();
    configForm->ServerNameEdit->setText(QStringLiteral("127.0.0.1"));
    configForm->PortEdit->setText(QStringLiteral("3128"));
    configForm->UsernameEdit->setText(QStringLiteral("user"));
    configForm->PasswordEdit->setText(QStringLiteral("pass"));
    configForm->URLsAtOnce->SetValue(4);
    // The last five columns are what the request must hold. With the proxy off all of them are
    // neutral, although the boxes are filled and two switches are on. NoCache needs the proxy
    // switch, and user and password need both the proxy and the authentication switch, so a
    // password is not passed on unless it is asked for.
    const struct {
        bool proxy, noCache, auth;
        const char* host;
        const char* port;
        bool pragma;
        const char* user;
        const char* password;
    } cases[] = {
        {false, true, true, "", "80", false, "", ""},
        {true, true, false, "127.0.0.1", "3128", true, "", ""},
        {true, false, true, "127.0.0.1", "3128", false, "user", "pass"},
    };
    for (const auto& c : cases) {
        configForm->UseProxyCheckBox->setChecked(c.proxy);
        configForm->NoCacheCheckBox->setChecked(c.noCache);
        configForm->AuthorizationCheckBox->setChecked(c.auth);
        THttpCli cli;
        ApplyProxySettings(CheckSettingsInForce(), cli);
        EXPECT_EQ(cli.Proxy, c.host);
        EXPECT_EQ(cli.ProxyPort, c.port);
        EXPECT_EQ(cli.NoCache, c.pragma);
        EXPECT_EQ(cli.ProxyUsername, c.user);
        EXPECT_EQ(cli.ProxyPassword, c.password);
    }
    EXPECT_EQ(CheckSettingsInForce().URLsAtOnce, 4);
}

namespace {
// Adds what a whole check run needs: a main window with rows, a local server and a dialog whose
// controls set how the run works. A test fills the rows, sets the controls and calls RunToDone.
class SettingsRun : public Settings {
protected:
    void SetUp() override {
        Settings::SetUp();
        // No name ever leaves the machine.
        THttpCli::Resolver = [](const std::string&) { return QList<QHostAddress>(); };
        MainWindow();
        Dialog();
        // The names are set by hand and no source file is opened; the rows come from AddRow. The
        // base class clears the source name again.
        SourceFileName = "/data/links.html";
        form->FResultFileName = "/data/links__.html";
        form->UpdateCaption();
    }
    // The order matters: the window goes first, and with it anything that could still ask for a
    // name. Only then is the replaced resolver taken away, which is shared by the whole process.
    void TearDown() override {
        Settings::TearDown();
        THttpCli::Resolver = nullptr;
    }
    void AddRow(const std::string& url) {
        auto* r = Form1->Rows.Add();
        r->SetTitle("t");
        r->SetURL(url);
    }
    // The wait keeps the event loop running, which the requests need to make progress. It ends
    // when the status line reads "Done", or after 20 seconds with a false result. A second run in
    // one test depends on the click replacing the "Done" of the first.
    bool RunToDone() {
        form->StartButton->click();
        return QTest::qWaitFor([&] { return form->StatusBar1->SimpleText() == QStringLiteral("Done"); }, 20000);
    }
    ScriptedHttpServer server;
};
}  // namespace

TEST_F(SettingsRun, ConcurrencyIsTheSpinFieldsValue) {
    for (int i = 0; i < 6; ++i) {
        const std::string path = "/p" + std::to_string(i);
        server.Route(path, "HTTP/1.0 200 OK\r\n\r\n", 300);
        AddRow(server.Url(path));
    }
    // Six rows are more than two at once, so a limit that is not respected would show as a higher
    // count. The exact 2 also proves that the rows are not checked one after another.
    configForm->URLsAtOnce->SetValue(2);
    ASSERT_TRUE(RunToDone());
    EXPECT_EQ(server.RequestCount(), 6u);
    EXPECT_EQ(server.MaxOpenConnections(), 2);
}

TEST_F(SettingsRun, CheckRunGoesThroughTinyproxySetOnlyInTheDialog) {
    if (!TinyProxy::Installed()) GTEST_SKIP() << "tinyproxy is not installed";
    TinyProxy proxy;
    ASSERT_TRUE(proxy.Start());
    server.Route("/page.html", "HTTP/1.0 200 OK\r\nContent-Length: 321\r\n\r\n");
    AddRow(server.Url("/page.html"));

    // The user's way: the Config button, the dialog's controls, OK.
    dialogs.Push([&](TDialogRequest& req) {
        req.form->show();
        // The order is that of a user: the proxy switch enables the server boxes and the
        // authentication switch the next two. Keys sent to a disabled box would be lost.
        configForm->UseProxyCheckBox->click();
        QTest::keyClicks(configForm->ServerNameEdit, QStringLiteral("127.0.0.1"));
        QTest::keyClicks(configForm->PortEdit, QString::number(proxy.Port()));
        configForm->AuthorizationCheckBox->click();
        QTest::keyClicks(configForm->UsernameEdit, QStringLiteral("user"));
        QTest::keyClicks(configForm->PasswordEdit, QStringLiteral("pass"));
        configForm->OKBtn->click();
        return static_cast<int>(mrOk);
    });
    form->ConfigButton->click();
    ASSERT_TRUE(RunToDone());
    // The third column takes the 321 from the Content-Length header of the server's answer, so the
    // reply came back through the proxy.
    EXPECT_EQ(form->URLListModel->CellText(0, 2), "321");
    ASSERT_EQ(server.Requests().size(), 1u);
    // The switch for passing over the proxy's cache is on by default and was not touched, so the
    // request must carry this header.
    EXPECT_NE(server.Requests()[0].find("Pragma: no-cache\r\n"), std::string::npos) << server.Requests()[0];
    // The full URL in the request line is the form used towards a proxy. It is looked for in the
    // proxy's own log, which proves that the request did not go straight to the server.
    EXPECT_NE(proxy.Log().find("HEAD " + server.Url("/page.html") + " HTTP/1.0"), std::string::npos) << proxy.Log();

    // A wrong password, typed in the dialog, is refused by the proxy: the row shows its answer.
    server.ClearRequests();
    // Set without an OK, because the next run reads the controls. The proxy must answer by itself,
    // so the server sees no request, and either of two wordings of the refusal is accepted.
    configForm->PasswordEdit->setText(QStringLiteral("wrong"));
    ASSERT_TRUE(RunToDone());
    EXPECT_TRUE(server.Requests().empty());
    const std::string result = form->URLListModel->CellText(0, 1);
    EXPECT_TRUE(result == "Proxy Authentication Required" || result == "Unauthorized") << result;
}

TEST_F(Settings, BrowserHTMLIsOffByDefaultAndStoredOnceSwitchedOn) {
    TconfigForm* d = Dialog();
    EXPECT_FALSE(d->SwitchBox(&TCheckSettings::BrowserHTML)->isChecked());
    EXPECT_FALSE(CheckSettingsInForce().BrowserHTML);
    EXPECT_EQ(d->SwitchBox(&TCheckSettings::BrowserHTML)->text(), U("ブラウザと同じようにHTMLを読む"));
    EXPECT_EQ(d->SwitchBox(&TCheckSettings::BrowserHTML)->parentWidget(), d->CheckSheet);
    EXPECT_EQ(d->SwitchBox(&TCheckSettings::BrowserHTML)->pos(), QPoint(16, 156));
    EXPECT_FALSE(d->SwitchBox(&TCheckSettings::BrowserHTML)->toolTip().isEmpty());

    const std::string before = DefaultFileBeforeCheck;
    const std::string allOff = "HttpsLinks=0\nKeepQuery=0\nGetWhenHeadRefused=0\nRetryAfter=0\nPerHostLimit=0\nFastDispatch=0\n";
    std::filesystem::remove(ini);
    Dialog();
    Show();
    configForm->SwitchBox(&TCheckSettings::BrowserHTML)->setChecked(true);
    EXPECT_TRUE(CheckSettingsInForce().BrowserHTML) << "the dialog's box is in force";
    configForm->OKBtn->click();
    EXPECT_EQ(ReadBytes(ini), before + "\n[Check]\n" + allOff + "BrowserHTML=1\n");
    EXPECT_TRUE(ReadCheckSettings(ini).BrowserHTML);
    EXPECT_TRUE(Dialog()->SwitchBox(&TCheckSettings::BrowserHTML)->isChecked()) << "loaded again";

    // Switched off again, the key stays and says so.
    Show();
    configForm->SwitchBox(&TCheckSettings::BrowserHTML)->setChecked(false);
    configForm->OKBtn->click();
    EXPECT_EQ(ReadBytes(ini), before + "\n[Check]\n" + allOff + "BrowserHTML=0\n");
    EXPECT_FALSE(ReadCheckSettings(ini).BrowserHTML);
}
