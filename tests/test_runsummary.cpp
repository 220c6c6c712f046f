// The status bar's permanent part: what a load skipped and why, "n / N" during a run and the
// counts after it; and the offer to read the open file again when a reading switch changed.
// Every peer runs on 127.0.0.1.
#include "DialogRecorder.h"
#include "MainFormTest.h"
#include "RunSummary.h"
#include "ScriptedHttpServer.h"
#include "UConfigForm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

// The parts have a fixed order, whatever the order in which the fields were set: https first, then
// the other schemes, then relative links. Only https carries the hint that it can be enabled, and
// a load that skipped nothing gives an empty text.
TEST(RunSummaryTexts, SkippedLinksByKind) {
    TSkippedLinks none;
    EXPECT_EQ(SkippedLinksText(none), QString());

    TSkippedLinks https;
    https.Https = 3;
    EXPECT_EQ(SkippedLinksText(https), U("対象外: https 3件（チェック方法で有効にできます）"));

    TSkippedLinks mixed;
    mixed.Https = 3;
    mixed.Relative = 2;
    mixed.Schemes = {{"ftp", 1}, {"mailto", 4}};
    EXPECT_EQ(SkippedLinksText(mixed),
              U("対象外: https 3件（チェック方法で有効にできます）, ftp 1件, mailto 4件, 相対リンク 2件"));

    TSkippedLinks odd;
    // With chained QString::arg calls, a %1 inside an inserted name would be taken for a
    // placeholder and replaced by the count.
    odd.Schemes = {{"x%1", 2}};  // a scheme's name is shown as it is
    EXPECT_EQ(SkippedLinksText(odd), U("対象外: x%1 2件"));
}

TEST(RunSummaryTexts, CountsOfEachResultAndTheChangedRows) {
    // The changed rows are counted across the results, not as a class of their own: the six rows
    // give 2 + 1 + 3, and the 2 changed ones are an OK row and a Broken row already counted there.
    TURLRows rows;
    const struct {
        TCheckResult result;
        TChangeMark mark;
    } cases[] = {
        {TCheckResult::OK, TChangeMark::Changed},    {TCheckResult::OK, TChangeMark::Unchanged},
        {TCheckResult::Warning, TChangeMark::None},  {TCheckResult::Broken, TChangeMark::Changed},
        {TCheckResult::Broken, TChangeMark::None},   {TCheckResult::Broken, TChangeMark::Unchanged},
    };
    for (const auto& c : cases) {
        TURLstat* r = rows.Add();
        r->SetResult(c.result);
        r->SetMark(c.mark);
    }
    EXPECT_EQ(RunCountsText(rows), U("正常 2, 注意 1, リンク切れ 3, 更新 2"));
    // A row that was never given a result counts as unchecked, and that part appears only when
    // there is such a row.
    rows.Add();  // stopped before this one
    EXPECT_EQ(RunCountsText(rows), U("正常 2, 注意 1, リンク切れ 3, 更新 2, 未チェック 1"));
    EXPECT_EQ(RunProgressText(27, 53), QStringLiteral("27 / 53"));
}

class RunSummary : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // The base SetUp must run first, because the dialog is built on its form. TearDown goes
        // the other way round and clears the global pointer before the base class cleans up.
        config = new TconfigForm(form.get());
        configForm = config;
    }
    void TearDown() override {
        configForm = nullptr;
        MainFormTest::TearDown();
    }
    // Each call overwrites the same links.html, so a second call changes the page under an
    // unchanged path. The file is closed when `f` goes out of scope, so the page is complete
    // before the caller opens it.
    std::string WritePage(const std::string& body) {
        const QString path = QDir(dir.path()).filePath(QStringLiteral("links.html"));
        QFile f(path);
        // A gtest ASSERT cannot be used in a function that returns a value, hence EXPECT.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::fromStdString("<html><body>\n" + body + "</body></html>\n"));
        return QFile::encodeName(path).toStdString();
    }
    QString Summary() const { return form->RunSummaryLabel->text(); }

    QTemporaryDir dir;
    DialogRecorder dialogs;
    TconfigForm* config = nullptr;
};

TEST_F(RunSummary, ALoadSaysWhatItSkippedBesideTodaysStatus) {
    const std::string page = WritePage(
        "<a href=\"http://127.0.0.1:9/a\">a</a>\n"
        "<a href=\"https://127.0.0.1:9/s1\">s1</a> <a href=\"https://127.0.0.1:9/s2\">s2</a>\n"
        "<a href=\"ftp://127.0.0.1/f\">f</a>\n");
    form->OpenFiles({page});
    // Of the four links only the http one becomes a row; the two https links and the ftp link are
    // counted as skipped.
    EXPECT_EQ(form->Rows.Count(), 1);
    EXPECT_EQ(form->StatusBar1->SimpleText(), U("1個の外部リンクを抜き出しました"));
    EXPECT_EQ(Summary(), U("対象外: https 2件（チェック方法で有効にできます）, ftp 1件"));
    EXPECT_EQ(form->RunSummaryLabel->parentWidget(), form->StatusBar1);

    // With nothing skipped the part is empty again.
    form->OpenFiles({WritePage("<a href=\"http://127.0.0.1:9/a\">a</a>\n")});
    EXPECT_EQ(Summary(), QString());
}

TEST_F(RunSummary, ARunCountsUpAndEndsWithTheResults) {
    ScriptedHttpServer server;
    server.Route("/ok", "HTTP/1.0 200 OK\r\n\r\n");
    // This redirect has no Location, so there is nothing to follow and the 301 itself becomes the
    // row's Warning.
    server.Route("/moved", "HTTP/1.0 301 Moved\r\n\r\n");
    // The delayed answer holds the run at three of four rows long enough for the test to see "3 /
    // 4".
    server.Route("/slow", "HTTP/1.0 200 OK\r\n\r\n", 400);
    std::string body;
    // /missing has no route and ends as the one broken link; /ok and /slow are the two good ones.
    // `p + 1` drops the slash to make the link's title.
    for (const char* p : {"/ok", "/moved", "/missing", "/slow"})
        body += "<a href=\"" + server.Url(p) + "\">" + std::string(p + 1) + "</a>\n";
    form->OpenFiles({WritePage(body)});
    ASSERT_EQ(form->Rows.Count(), 4);

    form->StartButton->click();
    EXPECT_EQ(form->StatusBar1->SimpleText(), U("チェック中"));
    // No events have been processed since the click, so no answer can have been counted yet.
    EXPECT_EQ(Summary(), QStringLiteral("0 / 4"));
    // Before the slow answer, the others have come: "3 / 4".
    EXPECT_TRUE(QTest::qWaitFor([&] { return Summary() == QStringLiteral("3 / 4"); }, 10000)) << Summary().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusBar1->SimpleText() == QStringLiteral("Done"); }, 10000));
    EXPECT_EQ(Summary(), U("正常 2, 注意 1, リンク切れ 1, 更新 0"));
    EXPECT_TRUE(form->windowTitle().endsWith(U("(更新) - Hrefscout"))) << form->windowTitle().toStdString();
}

TEST_F(RunSummary, ChangingAReadingSwitchOffersToReadTheFileAgain) {
    const std::string page = WritePage(
        "<a href=\"http://127.0.0.1:9/a\">a</a>\n<a href=\"https://127.0.0.1:9/s\">s</a>\n");
    form->OpenFiles({page});
    ASSERT_EQ(form->Rows.Count(), 1);

    // The dialog is closed with https turned on; the offer is taken.
    dialogs.Push([&](TDialogRequest&) {
        config->SwitchBox(&TCheckSettings::HttpsLinks)->setChecked(true);
        return mrOk;
    });
    dialogs.PushResult(mrYes);
    form->ConfigButton->click();
    const std::vector<ShownDialog> asked = dialogs.Messages();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(asked[0].buttons, mbYes | mbNo);
    EXPECT_TRUE(asked[0].text.contains(QStringLiteral("links.html"))) << asked[0].text.toStdString();
    EXPECT_EQ(form->Rows.Count(), 2);
    EXPECT_EQ(Summary(), QString());

    // Declined: the list stays as it is.
    dialogs.Clear();
    dialogs.Push([&](TDialogRequest&) {
        config->SwitchBox(&TCheckSettings::HttpsLinks)->setChecked(false);
        return mrOk;
    });
    dialogs.PushResult(mrNo);
    form->ConfigButton->click();
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(form->Rows.Count(), 2);

    // A switch that does not change the reading asks nothing.
    dialogs.Clear();
    dialogs.Push([&](TDialogRequest&) {
        QCheckBox* box = config->SwitchBox(&TCheckSettings::FastDispatch);
        box->setChecked(!box->isChecked());
        return mrOk;
    });
    form->ConfigButton->click();
    EXPECT_TRUE(dialogs.Messages().empty());
}

TEST_F(RunSummary, NoOfferWithoutAnOpenFile) {
    dialogs.Push([&](TDialogRequest&) {
        QCheckBox* box = config->SwitchBox(&TCheckSettings::BrowserHTML);
        box->setChecked(!box->isChecked());
        return mrOk;
    });
    form->ConfigButton->click();
    EXPECT_TRUE(dialogs.Messages().empty());
}

}  // namespace
