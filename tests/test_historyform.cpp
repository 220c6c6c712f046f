// The history and changes windows of a row, offscreen: what a user reads in them.
#include "UHistoryForm.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTextEdit>
#include <QTreeWidget>

TEST(HistoryForm, ListsTheChecksNewestFirstInWords) {
    THistoryForm form;
    THistoryCheck broken;
    broken.Time = 1700000600;
    broken.Error = "refused";
    broken.Result = "broken";
    THistoryCheck changed;
    changed.Time = 1700000000;
    changed.StatusCode = 200;
    changed.Result = "ok";
    changed.ChangedBy = "size,content";
    form.SetChecks("http://a.example/\xe3\x81\x82", {broken, changed});
    EXPECT_EQ(form.URLLabel->text(), QStringLiteral("http://a.example/あ"));
    ASSERT_EQ(form.ChecksView->topLevelItemCount(), 2);
    const QTreeWidgetItem* first = form.ChecksView->topLevelItem(0);
    EXPECT_EQ(first->text(0), QStringLiteral("2023/11/15 07:23:20"));  // Tokyo time
    EXPECT_EQ(first->text(1), QStringLiteral("refused"));
    EXPECT_EQ(first->text(2), QStringLiteral("リンク切れ"));
    const QTreeWidgetItem* second = form.ChecksView->topLevelItem(1);
    EXPECT_EQ(second->text(1), QStringLiteral("200"));
    EXPECT_EQ(second->text(2), QStringLiteral("正常"));
    EXPECT_EQ(second->text(3), QStringLiteral("サイズ, 内容"));

    form.SetChecks("http://b.example/", {});
    ASSERT_EQ(form.ChecksView->topLevelItemCount(), 1);
    EXPECT_EQ(form.ChecksView->topLevelItem(0)->text(0), QStringLiteral("まだチェックしていません"));
}

TEST(HistoryForm, TheChangesAreMarkedBySignNotOnlyByColour) {
    TChangesForm form;
    form.SetTexts("http://a.example/", "Title\nOld line\nSame <b>", "Title\nNew line\nSame <b>\nAdded");
    EXPECT_EQ(form.SummaryLabel->text(), QStringLiteral("追加 2 行、削除 1 行"));
    const QString shown = form.ChangesView->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("- Old line"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("+ New line"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("+ Added"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("  Same <b>"))) << shown.toStdString();  // text, not markup

    form.SetTexts("http://a.example/", "", "Only one version");
    EXPECT_TRUE(form.SummaryLabel->text().startsWith(QStringLiteral("比べられる二つの版がまだありません")));
    EXPECT_TRUE(form.ChangesView->toPlainText().isEmpty());
}
