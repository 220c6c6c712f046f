// The About box: its controls and texts, the home-page address and the help file opened in the
// browser (a recording fake browser stands in as the program associated with web pages), and
// the About button, which works even while a check run goes on.
#include "HrefscoutVersion.h"
#include "Application.h"
#include "DialogRecorder.h"
#include "HttpCli.h"
#include "RecordingProgram.h"
#include "ScriptedHttpServer.h"
#include "UURLstat.h"
#include "about.h"
#include "main.h"
#include "openbrowser3.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHostAddress>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

class About : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        browser.emplace(dir.path().toStdString() + "/Fake Browser/browser");
        DdeBrowserPath = browser->Path();
        Application->SetTitle(QStringLiteral("Hrefscout"));
        box = std::make_unique<TAboutBox>();
        AboutBox = box.get();
    }
    void TearDown() override {
        box.reset();
        DdeBrowserPath.clear();
        SetProgramFolder(std::string());
    }

    QTemporaryDir dir;
    DialogRecorder dialogs;
    std::optional<RecordingProgram> browser;
    std::unique_ptr<TAboutBox> box;
};

// Whether a label shows its whole text.
bool Whole(const QLabel* l) {
    return l->width() >= l->sizeHint().width() && l->height() >= l->sizeHint().height();
}

// Whether b stands to the right of a on a's line: further right, not overlapping, their heights
// sharing a band.
bool RightOnTheSameLine(const QWidget* a, const QWidget* b) {
    return b->x() > a->geometry().right() && b->y() <= a->geometry().bottom() && a->y() <= b->geometry().bottom();
}

// What the user sees of the box: the program's icon and name at the top left of the first
// panel, the version and date on one line below them, the author's addresses in the second
// panel, each after its caption, the captions one above the other; the OK and Help buttons in
// a column right of the first panel; everything inside the box, nothing covering anything else,
// every text whole.
TEST_F(About, ControlsTextsAndPlaces) {
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("About Hrefscout"));
    EXPECT_EQ(box->minimumSize(), box->maximumSize());  // no resizing

    const struct {
        QWidget* control;
        QWidget* parent;
        const char* text;
    } labels[] = {
        {box->Title, box->AppInfoPanel, "Hrefscout"},
        {box->version, box->AppInfoPanel, "Version " HREFSCOUT_VERSION},
        {box->Date, box->AppInfoPanel, "March 15, 1999"},
        {box->mypage, box->EtcInfoPanel, "Mypage"},
        {box->homepageAddr, box->EtcInfoPanel, nullptr},
        {box->email, box->EtcInfoPanel, "E-mail"},
        {box->mailAddr, box->EtcInfoPanel, nullptr},
        {box->AppIconImage, box->AppInfoPanel, nullptr},
    };
    for (const auto& l : labels) {
        const std::string name = l.control->objectName().toStdString();
        EXPECT_EQ(l.control->parentWidget(), l.parent) << name;
        EXPECT_TRUE(l.parent->contentsRect().contains(l.control->geometry())) << name << " inside its panel";
        EXPECT_TRUE(Whole(static_cast<QLabel*>(l.control))) << name << " shows whole";
        if (l.text) {
            EXPECT_EQ(static_cast<QLabel*>(l.control)->text(), QString::fromUtf8(l.text)) << name;
        }
        for (const auto& other : labels)
            if (other.control != l.control && other.parent == l.parent) {
                EXPECT_FALSE(l.control->geometry().intersects(other.control->geometry()))
                    << name << " covers " << other.control->objectName().toStdString();
            }
    }
    EXPECT_TRUE(box->homepageAddr->text().startsWith(QStringLiteral("http://")));
    EXPECT_TRUE(box->mailAddr->text().contains(QLatin1Char('@')));
    EXPECT_EQ(box->AppIconImage->pixmap().size(), QSize(32, 32));

    // The first panel: the icon in its top left corner, the name right of it, the version below
    // the icon, the date right of the version on its line.
    EXPECT_LT(box->AppIconImage->x(), box->AppInfoPanel->width() / 4);
    EXPECT_LT(box->AppIconImage->y(), box->AppInfoPanel->height() / 4);
    EXPECT_TRUE(RightOnTheSameLine(box->AppIconImage, box->Title));
    EXPECT_GT(box->version->y(), box->AppIconImage->geometry().bottom());
    EXPECT_EQ(box->version->x(), box->AppIconImage->x()) << "left-aligned with the icon";
    EXPECT_TRUE(RightOnTheSameLine(box->version, box->Date));
    EXPECT_EQ(box->Date->y(), box->version->y());
    // The second panel: "Mypage" above "E-mail", left-aligned; each address after its caption,
    // the two addresses left-aligned.
    EXPECT_EQ(box->mypage->x(), box->email->x());
    EXPECT_GT(box->email->y(), box->mypage->geometry().bottom());
    EXPECT_TRUE(RightOnTheSameLine(box->mypage, box->homepageAddr));
    EXPECT_TRUE(RightOnTheSameLine(box->email, box->mailAddr));
    EXPECT_EQ(box->homepageAddr->x(), box->mailAddr->x());
    EXPECT_EQ(box->homepageAddr->y(), box->mypage->y());
    EXPECT_EQ(box->mailAddr->y(), box->email->y());

    // The panels one above the other, the buttons right of the first one, OK above Help;
    // everything inside the box and nothing over anything else.
    const QRect app = box->AppInfoPanel->geometry();
    const QRect etc = box->EtcInfoPanel->geometry();
    const QRect ok = box->OKButton->geometry();
    const QRect help = box->HelpButton->geometry();
    EXPECT_GT(etc.top(), app.bottom());
    EXPECT_EQ(etc.left(), app.left());
    EXPECT_GT(ok.left(), app.right());
    EXPECT_GT(help.top(), ok.bottom());
    EXPECT_LE(std::abs(help.left() - ok.left()), 1) << "one column";
    EXPECT_EQ(help.size(), ok.size());
    EXPECT_LE(ok.top(), app.top() + app.height() / 4) << "OK at the top";
    EXPECT_LE(help.bottom(), app.bottom());
    for (const QRect& r : {app, etc, ok, help}) EXPECT_TRUE(box->rect().contains(r));
    EXPECT_LE(etc.right(), help.right() + 1) << "the second panel spans the box under the buttons";
    EXPECT_GE(etc.right(), help.left());
    const QRect all[] = {app, etc, ok, help};
    for (size_t i = 0; i < std::size(all); ++i)
        for (size_t j = i + 1; j < std::size(all); ++j) EXPECT_FALSE(all[i].intersects(all[j])) << i << " and " << j;

    EXPECT_EQ(box->OKButton->text(), QStringLiteral("&OK"));
    EXPECT_TRUE(box->OKButton->isDefault());
    EXPECT_EQ(box->HelpButton->text(), QStringLiteral("&Help"));
    for (const QPushButton* b : {box->OKButton, box->HelpButton}) {
        QString text = b->text();
        text.remove(QLatin1Char('&'));
        EXPECT_LE(b->fontMetrics().horizontalAdvance(text), b->width()) << b->objectName().toStdString();
        EXPECT_LE(b->fontMetrics().height(), b->height()) << b->objectName().toStdString();
    }

    // The name in bold, larger than the version and date, which are bold and larger than the
    // box's own text, in navy; the web page's address blue and underlined, with a hand.
    EXPECT_TRUE(box->Title->font().bold());
    EXPECT_GT(box->Title->font().pixelSize(), box->version->font().pixelSize());
    const QColor navy(0, 0, 128);
    for (QLabel* l : {box->version, box->Date}) {
        EXPECT_TRUE(l->font().bold());
        EXPECT_EQ(l->font().pixelSize(), box->version->font().pixelSize());
        EXPECT_GT(l->font().pixelSize(), box->font().pixelSize());
        EXPECT_EQ(l->palette().color(QPalette::WindowText), navy);
    }
    EXPECT_EQ(box->mailAddr->palette().color(QPalette::WindowText), navy);
    EXPECT_EQ(box->homepageAddr->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_TRUE(box->homepageAddr->font().underline());
    EXPECT_EQ(box->homepageAddr->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(About, TheHomePageAddressOpensExactlyItsTextAndTheMailAddressNothing) {
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    QTest::mouseClick(box->mailAddr, Qt::LeftButton);
    QTest::mouseClick(box->email, Qt::LeftButton);
    QTest::mouseClick(box->homepageAddr, Qt::RightButton);
    EXPECT_TRUE(browser->OnlyMarkerStarted());
    browser->Clear();

    box->homepageAddr->setText(QStringLiteral("http://127.0.0.1/~author/index.html?a=1"));
    QTest::mouseClick(box->homepageAddr, Qt::LeftButton);
    const auto calls = browser->WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], Args{"http://127.0.0.1/~author/index.html?a=1"});
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(About, TheHelpFileIsReadmeInTheProgramsFolder) {
    SetProgramFolder("/opt/Hrefscout");
    EXPECT_EQ(HelpFileName(), "/opt/Hrefscout/readme.html");
    SetProgramFolder("/opt/Hrefscout/");
    EXPECT_EQ(HelpFileName(), "/opt/Hrefscout/readme.html");
    SetProgramFolder(std::string());
    EXPECT_EQ(HelpFileName(), QCoreApplication::applicationDirPath().toStdString() + "/readme.html");

    // With DDE in use (the default) a blank reaches the browser as "%20"; the box stays open.
    SetProgramFolder("/opt/Link Tools");
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    QTest::mouseClick(box->HelpButton, Qt::LeftButton);
    const auto calls = browser->WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], Args{"/opt/Link%20Tools/readme.html"});
    EXPECT_TRUE(box->isVisible());
}

TEST_F(About, ABrowserThatCannotBeReachedIsReportedAndTheBoxStays) {
    DdeBrowserPath = dir.path().toStdString() + "/no such browser";
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    QTest::mouseClick(box->homepageAddr, Qt::LeftButton);
    QTest::mouseClick(box->HelpButton, Qt::LeftButton);
    const auto shown = dialogs.Messages();
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& m : shown) {
        EXPECT_EQ(m.text, QStringLiteral("Das angegebene Browserprogramm exitiert nicht!"));
        EXPECT_EQ(m.title, QStringLiteral("Hrefscout"));
    }
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(browser->OnlyMarkerStarted());
}

TEST_F(About, OKClosesTheBoxWithTheOKResult) {
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    QTest::mouseClick(box->OKButton, Qt::LeftButton);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->result(), QDialog::Accepted);
}

TEST(ProgramHelp, TheHelpPageShipsBesideTheProgram) {
    QFile help(QStringLiteral(HREFSCOUT_BINARY_DIR "/hrefscout/readme.html"));
    ASSERT_TRUE(help.open(QIODevice::ReadOnly)) << help.fileName().toStdString();
    const QString text = QString::fromUtf8(help.readAll());
    for (const char* mention : {"%N", "%F", "Hrefscout", "WWWC", "up", "結果", "設定"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(mention))) << mention;
}

// ---- the About button of the main window

class AboutButton : public About {
protected:
    void SetUp() override {
        About::SetUp();
        THttpCli::Resolver = [](const std::string&) { return QList<QHostAddress>(); };
        form = std::make_unique<TForm1>();
        Application->SetMainForm(form.get());
        SourceFileName = "/data/links.html";
        form->FResultFileName = "/data/links__.html";
        form->UpdateCaption();
    }
    void TearDown() override {
        Application->SetMainForm(nullptr);
        form.reset();
        THttpCli::Resolver = nullptr;
        SourceFileName.clear();
        About::TearDown();
    }
    std::unique_ptr<TForm1> form;
};

TEST_F(AboutButton, ShowsTheAboutBoxModally) {
    form->AboutButton->click();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].kind, TDialogRequest::Modal);
    EXPECT_EQ(dialogs.Shown()[0].title, QStringLiteral("About Hrefscout"));
}

TEST_F(AboutButton, WorksDuringACheckRunWhichGoesOnBehindTheBox) {
    ScriptedHttpServer server;
    server.Route("/slow", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\n", 300);
    for (int i = 0; i < 3; ++i) {
        auto* r = Form1->Rows.Add();
        r->SetTitle("t");
        r->SetURL(server.Url("/slow"));
    }
    QDialog* shownForm = nullptr;
    bool doneBehindTheBox = false;
    dialogs.Push([&](TDialogRequest& req) {
        shownForm = req.form;
        doneBehindTheBox = QTest::qWaitFor([&] { return form->RunState == 0; }, 10000);
        return static_cast<int>(mrOk);
    });
    form->StartButton->click();
    ASSERT_EQ(form->RunState, 2);
    ASSERT_TRUE(form->AboutButton->isEnabled());
    form->AboutButton->click();
    EXPECT_EQ(shownForm, AboutBox);
    EXPECT_TRUE(doneBehindTheBox);
    EXPECT_EQ(form->StatusBar1->SimpleText(), QStringLiteral("Done"));
    EXPECT_EQ(server.RequestCount(), 3u);
}

// Installed, the program is in <prefix>/bin and the page in <prefix>/share/hrefscout; a page
// beside the program (a build folder, a portable copy) comes first.
TEST(HelpFile, BesideTheProgramElseInTheInstalledDataFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string prefix = dir.path().toStdString();
    const std::string bin = prefix + "/bin";
    const std::string shared = prefix + "/share/hrefscout/readme.html";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(bin)));
    SetProgramFolder(bin);
    EXPECT_EQ(HelpFileName(), bin + "/readme.html");  // neither exists: the page beside, as always

    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(prefix + "/share/hrefscout")));
    QFile(QString::fromStdString(shared)).open(QIODevice::WriteOnly);
    EXPECT_EQ(HelpFileName(), shared);
    SetProgramFolder(bin + "/");
    EXPECT_EQ(HelpFileName(), shared);

    QFile(QString::fromStdString(bin + "/readme.html")).open(QIODevice::WriteOnly);
    EXPECT_EQ(HelpFileName(), bin + "/readme.html");
    SetProgramFolder(std::string());
}

}  // namespace
