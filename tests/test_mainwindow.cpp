// The main window and the URL records, without network.
#include "Application.h"
#include "DateTime.h"
#include "DialogRecorder.h"
#include "Exception.h"
#include "MainFormTest.h"
#include "TimeZone.h"
#include "UURLstat.h"
#include "main.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <memory>

namespace {

class MainWindow : public MainFormTest {
protected:
    std::string Cell(int row, int column) { return form->URLListModel->CellText(row, column); }

    DialogRecorder dialogs;
};

TEST_F(MainWindow, OpensIdleWithItsButtonsColumnsAndTitle) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Hrefscout"));
    EXPECT_EQ(form->RunState, 0);
    EXPECT_TRUE(form->StatusBar1->SimpleText().isEmpty());
    EXPECT_FALSE(form->StopButton->isEnabled());
    for (QToolButton* b : {form->StartButton, form->OpenButton, form->SaveButton, form->ViewButton,
                           form->ConfigButton, form->AboutButton})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(form->CheckTimer->isActive());
    EXPECT_FALSE(form->StopTimer->isActive());
    EXPECT_EQ(form->CheckTimer->interval(), 200);
    EXPECT_EQ(form->StopTimer->interval(), 1000);

    const struct {
        QToolButton* button;
        const char* caption;
        const char* hint;
        int left;
    } buttons[] = {
        {form->StartButton, "Star&T", "チェック開始", 0},
        {form->StopButton, "Sto&p", "", 48},
        {form->OpenButton, "&Open", "HTMLファイルからリンクを抜き出す", 96},
        {form->SaveButton, "&Save", "結果をHTMLファイルとして保存", 144},
        {form->ViewButton, "&View", "結果をブラウザーで見る", 192},
        {form->ConfigButton, "&Config", "いろいろ設定する", 240},
        {form->AboutButton, "&About", "Hrefscoutについて", 288},
    };
    for (const auto& b : buttons) {
        EXPECT_EQ(b.button->text(), QString::fromUtf8(b.caption));
        EXPECT_EQ(b.button->toolTip(), QString::fromUtf8(b.hint));
        EXPECT_EQ(b.button->geometry(), QRect(b.left, 0, 49, 49));
    }

    QAbstractItemModel* model = form->URLListView->model();
    const char* captions[] = {"タイトル", "結果", "サイズ", "更新日時", "URL"};
    const int widths[] = {120, 150, 65, 110, 400};
    ASSERT_EQ(model->columnCount(), 5);
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(captions[c]));
        EXPECT_EQ(form->URLListView->columnWidth(c), widths[c]);
    }
    EXPECT_TRUE(model->headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
    EXPECT_EQ(form->ImageList1.size(), 7u);

    // The window's font, and the Japanese one of the list, the progress caption and the status bar.
    EXPECT_EQ(form->font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(form->font().pointSize(), 8);
    for (QWidget* w : std::initializer_list<QWidget*>{form->URLListView, form->ProgressLabel, form->StatusBar1}) {
        EXPECT_EQ(w->font().family(), QString::fromUtf8("ＭＳ Ｐゴシック")) << w->objectName().toStdString();
        EXPECT_EQ(w->font().pixelSize(), 12) << w->objectName().toStdString();
    }
    EXPECT_EQ(form->ButtonPanel->height(), 97);
    EXPECT_EQ(form->ProgressLabel->pos(), QPoint(8, 56));
    EXPECT_EQ(form->ProgressBar->geometry(), QRect(8, 72, 321, 9));
    EXPECT_EQ(form->ProgressBar->minimum(), 0);
    EXPECT_EQ(form->ProgressBar->maximum(), 100);
    EXPECT_EQ(form->StatusBar1->height(), 19);
    EXPECT_TRUE(form->URLListView->editTriggers() == QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(form->URLListView->selectionBehavior(), QAbstractItemView::SelectRows);
    for (const QPixmap& p : form->ImageList1) EXPECT_EQ(p.size(), QSize(16, 12));
}

TEST_F(MainWindow, TitleFollowsResultFileAndModifiedFlag) {
    form->FResultFileName = "/data/links__.html";
    form->FModified = 0;
    form->UpdateCaption();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("links__.html - Hrefscout"));
    form->FModified = 1;
    form->UpdateCaption();
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("links__.html(更新) - Hrefscout"));
    // What the window shows: Qt would take "[*]" in a name for its modified-mark placeholder.
    form->show();
    form->FResultFileName = "/data/odd[*]name__.html";
    form->UpdateCaption();
    ASSERT_NE(form->windowHandle(), nullptr);
    EXPECT_EQ(form->windowHandle()->title(), QString::fromUtf8("odd[*]name__.html(更新) - Hrefscout"));
}

TEST_F(MainWindow, ButtonsFollowRunState) {
    for (uint8_t state : {uint8_t{1}, uint8_t{2}, uint8_t{0}, uint8_t{7}}) {
        form->RunState = state;
        form->UpdateButtons();
        const bool busy = state == 1 || state == 2;
        EXPECT_EQ(form->StopButton->isEnabled(), busy);
        EXPECT_TRUE(form->AboutButton->isEnabled());
        for (QToolButton* b : {form->StartButton, form->OpenButton, form->SaveButton, form->ViewButton,
                               form->ConfigButton})
            EXPECT_EQ(b->isEnabled(), !busy) << int(state);
    }
    form->RunState = 0;
}

TEST_F(MainWindow, AltShortcutClicksTheButton) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QSignalSpy spy(form->StartButton, &QToolButton::clicked);
    QTest::keyClick(form.get(), Qt::Key_T, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() == 1; }, 2000));
    // An empty list only warns.
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].text, QString::fromUtf8("チェックするURLがありません"));
    EXPECT_EQ(dialogs.Messages()[0].type, TMsgDlgType::mtWarning);
}

TEST_F(MainWindow, RecordSettersWriteTheirColumns) {
    auto* r = Form1->Rows.Add();
    ASSERT_EQ(form->URLListModel->rowCount(), 1);
    EXPECT_EQ(form->Rows.Item(r->Index()), r);
    EXPECT_EQ(form->URLListModel->Record(0), r);
    EXPECT_EQ(form->URLListModel->columnCount() - 1, 4);
    EXPECT_EQ(form->URLListModel->ResultIcon(0), 0);
    EXPECT_EQ(form->URLListModel->MarkIcon(0), -1);

    r->SetTitle("Title");
    r->SetURL("http://example.test/a.html#top");
    EXPECT_EQ(Cell(0, 0), "Title");
    EXPECT_EQ(Cell(0, 4), "http://example.test/a.html#top");

    const struct {
        int32_t size;
        const char* shown;
    } sizes[] = {{0, ""}, {-5, ""}, {1, "1"}, {2147483647, "2147483647"}, {-2147483647 - 1, ""}};
    for (const auto& s : sizes) {
        r->SetSize(s.size);
        EXPECT_EQ(r->Size, s.size);
        EXPECT_EQ(Cell(0, 2), s.shown) << s.size;
    }

    r->SetLastModified(0.5);
    EXPECT_EQ(Cell(0, 3), "1899/12/30 21:00");
    r->SetLastModified(0);
    EXPECT_EQ(Cell(0, 3), "");

    const double gmt = EncodeDateTime(1999, 3, 15, 0, 0, 0);
    const double local = EncodeDateTime(1999, 3, 15, 9, 0, 0);
    r->SetLastModified(gmt);
    EXPECT_EQ(Cell(0, 3), "1999/03/15 09:00");
    EXPECT_DOUBLE_EQ(r->LocalLastModified(), local);
    r->SetLocalLastModified(local);
    EXPECT_DOUBLE_EQ(r->LastModified, gmt);
    EXPECT_EQ(Cell(0, 3), "1999/03/15 09:00");

    // The records belong to the rows: clearing them leaves an empty list.
    form->Rows.Clear();
    EXPECT_EQ(form->URLListModel->rowCount(), 0);
}

// A title is HTML text of its source: the list shows the text it stands for, while the row and
// the record keep the source's bytes (files and the editor's search use those).
TEST_F(MainWindow, TheListShowsTitlesWithTheirCharacterReferencesDecoded) {
    const struct {
        std::string title;
        QString shown;
    } cases[] = {
        {"Caf\xC3\xA9 &amp; \xC3\xBCmlaut", QString::fromUtf8("Café & ümlaut")},
        {"&lt;b&gt; &quot;q&quot; &#65;&#x42;&#X43;", QStringLiteral("<b> \"q\" ABC")},
        {"&copy; &eacute;t&eacute; &hellip; &nbsp;", QString::fromUtf8("© été … \u00A0")},
        {"\x93\xfa\x96\x7b &amp; \x8c\xea", QString::fromUtf8("日本 & 語")},  // Shift_JIS source
        {"AT&T &unknown; &amp no end", QStringLiteral("AT&T &unknown; &amp no end")},
    };
    for (const auto& c : cases) {
        auto* r = Form1->Rows.Add();
        r->SetTitle(c.title);
        r->SetURL("http://127.0.0.1/?a=1&amp;b=2");
    }
    QAbstractItemModel* model = form->URLListView->model();
    for (int i = 0; i < form->URLListModel->rowCount(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(model->data(model->index(i, 0), Qt::DisplayRole).toString(), c.shown) << i;
        EXPECT_EQ(Cell(i, 0), c.title) << i;
        EXPECT_EQ(form->URLListModel->Record(i)->Title, c.title) << i;
        // Only the title column: the URL is shown as it stands.
        EXPECT_EQ(model->data(model->index(i, 4), Qt::DisplayRole).toString(),
                  QStringLiteral("http://127.0.0.1/?a=1&amp;b=2"));
    }
    form->Rows.Clear();
}

TEST(TimeZoneBias, IsTheBaseBiasWithoutDaylightSaving) {
    const char* old = getenv("TZ");
    const std::string keep = old ? old : "";
    setenv("TZ", "Asia/Tokyo", 1);
    EXPECT_DOUBLE_EQ(TimeZoneBaseBiasMinutes() / 1440.0, -0.375);
    // Berlin is one hour east in standard time, whatever the season.
    setenv("TZ", "Europe/Berlin", 1);
    EXPECT_DOUBLE_EQ(TimeZoneBaseBiasMinutes() / 1440.0, -60.0 / 1440.0);
    setenv("TZ", "America/New_York", 1);
    EXPECT_DOUBLE_EQ(TimeZoneBaseBiasMinutes() / 1440.0, 300.0 / 1440.0);
    setenv("TZ", keep.c_str(), 1);
    tzset();
}

TEST(StripURL, DropsFragmentThenQuery) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"http://h/a.html#top", "http://h/a.html"},
        {"http://h/cgi?x=1", "http://h/cgi"},
        {"http://h/a.html#top?x", "http://h/a.html"},
        {"http://h/a?x#y", "http://h/a"},
        {"http://h/", "http://h/"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(StripURL(c.in), c.out) << c.in;
}

TEST(ErrorReport, AppendsDotWhenLastCharacterSortsAfterDot) {
    EXPECT_EQ(ErrorReportText(QStringLiteral("abc")), QStringLiteral("abc."));
    EXPECT_EQ(ErrorReportText(QStringLiteral("abc.")), QStringLiteral("abc."));
    EXPECT_EQ(ErrorReportText(QStringLiteral("abc!")), QStringLiteral("abc!"));
    EXPECT_EQ(ErrorReportText(QStringLiteral("x 1")), QStringLiteral("x 1."));
    EXPECT_EQ(ErrorReportText(QString()), QString());
}

TEST(ErrorReport, HandlerErrorsReachTheDefaultReportTitledWithTheApplicationTitle) {
    DialogRecorder dialogs;
    Application->SetTitle(QStringLiteral("Hrefscout"));
    Guarded([] { throw Exception("broken"); });
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].title, QStringLiteral("Hrefscout"));
    EXPECT_EQ(dialogs.Messages()[0].text, QStringLiteral("broken."));
    EXPECT_EQ(dialogs.Messages()[0].type, TMsgDlgType::mtError);
}

}  // namespace
