// The window's keys: Ctrl+O opens, Ctrl+S saves, F5 starts the check, Esc stops it and F1 shows
// the help page, each as its button does and only while the button is enabled; the buttons'
// tooltips name the keys. The real window, offscreen; the check runs against 127.0.0.1.
#include "Application.h"
#include "DialogRecorder.h"
#include "MainFormTest.h"
#include "RecordingProgram.h"
#include "ScriptedHttpServer.h"
#include "Translations.h"
#include "about.h"
#include "openbrowser3.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHelpEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <optional>
#include <string>
#include <vector>

namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

// Each test sets up the settled window and queues the answer to a file dialog with PushFile before
// it presses a key; afterwards it reads from the recorder what was shown. The folder is declared
// before the recorder, so it is destroyed after it.
class WindowKeys : public MainFormTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        MainFormTest::SetUp();
        form->show();
        // Shortcuts fire only in the active window, so being visible is not enough for the key
        // tests.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void TearDown() override {
        // The browser path and the program folder are globals that outlive a test; clearing them
        // keeps the values of the F1 test out of the next one.
        DdeBrowserPath.clear();
        SetProgramFolder(std::string());
        MainFormTest::TearDown();
    }
    // The key goes to the list, not to a button, so a test passes only if the window catches the
    // shortcut while the list receives the keys.
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(form->URLListView, static_cast<Qt::Key>(key), modifiers);
    }
    // Every call truncates and rewrites the same links.html, so a test has one page at a time. The
    // path comes back in the file system's encoding, the form SourceFileName is compared in.
    std::string WritePage(const std::string& body) {
        const QString path = dir.filePath(QStringLiteral("links.html"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::fromStdString("<html><body>\n" + body + "</body></html>\n"));
        return QFile::encodeName(path).toStdString();
    }

    QTemporaryDir dir;
    DialogRecorder dialogs;
};

TEST_F(WindowKeys, CtrlOShowsTheOpenDialogAndOpensThePickedFile) {
    const std::string page = WritePage("<a href=\"http://127.0.0.1:9/a\">a</a>\n<a href=\"http://127.0.0.1:9/b\">b</a>\n");
    dialogs.PushFile(QFile::decodeName(QByteArray::fromStdString(page)));
    Press(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].kind, TDialogRequest::OpenFile);
    EXPECT_EQ(dialogs.Shown()[0].title, U("ファイルからリンクを抜き出す"));
    EXPECT_EQ(form->Rows.Count(), 2);
    EXPECT_EQ(SourceFileName, page);
}

TEST_F(WindowKeys, CtrlSShowsTheSaveDialogAndSavesThere) {
    // Opened directly, not by Ctrl+O, so the save dialog is the only one on record.
    form->OpenFiles({WritePage("<a href=\"http://127.0.0.1:9/a\">a</a>\n")});
    const QString target = dir.filePath(QStringLiteral("saved.html"));
    dialogs.PushFile(target);
    Press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].kind, TDialogRequest::SaveFile);
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_EQ(form->FResultFileName, QFile::encodeName(target).toStdString());
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("saved.html - ")));
}

TEST_F(WindowKeys, F5StartsTheCheckAndEscStopsIt) {
    ScriptedHttpServer server;
    server.Route("/ok", "HTTP/1.0 200 OK\r\n\r\n");
    // This route never answers, which keeps the run going until Esc; with "/ok" alone it could end
    // by itself before the keys are tried.
    server.RouteNever("/hang");
    form->OpenFiles({WritePage("<a href=\"" + server.Url("/ok") + "\">ok</a>\n<a href=\"" + server.Url("/hang") +
                               "\">hang</a>\n")});
    ASSERT_EQ(form->Rows.Count(), 2);

    Press(Qt::Key_F5);
    EXPECT_EQ(form->RunState, 2);
    EXPECT_EQ(form->StatusBar1->SimpleText(), U("チェック中"));
    // With both requests at the server, "/hang" is surely pending when the keys below are pressed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.RequestCount() == 2; }, 10000));

    // While the run goes on, the keys of the disabled buttons do nothing.
    Press(Qt::Key_O, Qt::ControlModifier);
    Press(Qt::Key_S, Qt::ControlModifier);
    Press(Qt::Key_F5);
    EXPECT_TRUE(dialogs.Shown().empty());
    EXPECT_EQ(form->RunState, 2);

    Press(Qt::Key_Escape);
    // The state falls to 0 within the key press, but the status text may follow later, hence the
    // wait of up to 10 seconds.
    EXPECT_EQ(form->RunState, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusBar1->SimpleText() == QStringLiteral("Aborted"); }, 10000));
    // Still the two requests from before: the F5 pressed during the run started no second one.
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_TRUE(form->StartButton->isEnabled());

    // Idle, Esc has nothing to stop.
    Press(Qt::Key_Escape);
    EXPECT_EQ(form->StatusBar1->SimpleText(), QStringLiteral("Aborted"));
}

TEST_F(WindowKeys, F5OnAnEmptyListWarnsAsTheButtonDoes) {
    Press(Qt::Key_F5);
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].text, U("チェックするURLがありません"));
    EXPECT_EQ(form->RunState, 0);
}

TEST_F(WindowKeys, F1ShowsTheHelpPageInTheBrowser) {
    // The blank in the folder name checks that the browser's path is started as one piece, not
    // split at the blank.
    RecordingProgram browser(dir.path().toStdString() + "/Fake Browser/browser");
    DdeBrowserPath = browser.Path();
    SetProgramFolder(dir.path().toStdString() + "/bin");
    Press(Qt::Key_F1);
    const auto calls = browser.WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    // Exactly one argument: the page's address must not be broken up at blanks either.
    ASSERT_EQ(calls[0].size(), 1u);
    // The page the About box's Help button opens (blanks reach the browser as "%20").
    EXPECT_EQ(QString::fromStdString(calls[0][0]).replace(QStringLiteral("%20"), QStringLiteral(" ")).toStdString(),
              HelpFileName());
    EXPECT_TRUE(dialogs.Shown().empty());
}

// What a pointer resting on a button shows.
QString ShownTip(QToolButton* button) {
    // The event is sent straight to the button, so no pointer has to move and no hover delay
    // passes. With no tip on screen the result is an empty string, which fails the comparison.
    QHelpEvent event(QEvent::ToolTip, QPoint(4, 4), button->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(button, &event);
    const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return text;
}

TEST_F(WindowKeys, TooltipsNameTheKeys) {
    // The whole text is compared, so the last two buttons, which have no key, would also fail if
    // one were named.
    const struct {
        QToolButton* button;
        const char* shown;
    } cases[] = {
        {form->StartButton, "チェック開始 (F5)"},
        {form->StopButton, "チェックを中止 (Esc)"},
        {form->OpenButton, "HTMLファイルからリンクを抜き出す (Ctrl+O)"},
        {form->SaveButton, "結果をHTMLファイルとして保存 (Ctrl+S)"},
        {form->ViewButton, "結果をブラウザーで見る"},
        {form->AboutButton, "Hrefscoutについて"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShownTip(c.button), U(c.shown)) << c.button->objectName().toStdString();
}

TEST(WindowKeysInEnglish, TooltipsNameTheKeysInEnglish) {
    // Installed before the window is built, so that its texts are made in English; the inner block
    // then destroys the window before the translations are removed.
    InstallTranslations(QLocale(QStringLiteral("en_US")));
    {
        TForm1 form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(ShownTip(form.StartButton), QStringLiteral("Start checking (F5)"));
        EXPECT_EQ(ShownTip(form.StopButton), QStringLiteral("Stop checking (Esc)"));
    }
    RemoveTranslations();
}

}  // namespace
