// The main window and the URL records, without network.
#include "Application.h"
#include "DateTime.h"
#include "DialogRecorder.h"
#include "Exception.h"
#include "ListExtras.h"
#include "MainFormTest.h"
#include "ScriptedHttpServer.h"
#include "TimeZone.h"
#include "UURLstat.h"
#include "main.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

namespace {

class MainWindow : public MainFormTest {
protected:
    std::string Cell(int row, int column) { return form->URLListModel->CellText(row, column); }

    DialogRecorder dialogs;
};

// A widget's place in the window's coordinates.
QRect InWindow(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

TEST_F(MainWindow, OpensIdleWithItsButtonsColumnsAndTitle) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Hrefscout"));
    EXPECT_EQ(form->RunState, 0);
    EXPECT_TRUE(form->StatusBar1->SimpleText().isEmpty());
    EXPECT_FALSE(form->StopButton->isEnabled());
    for (QToolButton* b : {form->StartButton, form->OpenButton, form->SaveButton, form->ViewButton,
                           form->ConfigButton, form->AboutButton})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    // No run, no timer: nothing is dispatched or awaited (the pace they give a run is shown in
    // TimersPaceTheRun).
    EXPECT_FALSE(form->CheckTimer->isActive());
    EXPECT_FALSE(form->StopTimer->isActive());

    // The buttons, left to right in this order along the top of the button bar, of one size,
    // each beside the one before it (sharing at most an edge line), the caption under the
    // picture and whole.
    const struct {
        QToolButton* button;
        const char* caption;
        const char* hint;
    } buttons[] = {
        {form->StartButton, "Star&T", "チェック開始"},
        {form->StopButton, "Sto&p", ""},
        {form->OpenButton, "&Open", "HTMLファイルからリンクを抜き出す"},
        {form->SaveButton, "&Save", "結果をHTMLファイルとして保存"},
        {form->ViewButton, "&View", "結果をブラウザーで見る"},
        {form->ConfigButton, "&Config", "いろいろ設定する"},
        {form->AboutButton, "&About", "Hrefscoutについて"},
    };
    const QToolButton* before = nullptr;
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.button->objectName().toStdString());
        EXPECT_EQ(b.button->text(), QString::fromUtf8(b.caption));
        EXPECT_EQ(b.button->toolTip(), QString::fromUtf8(b.hint));
        EXPECT_EQ(b.button->parentWidget(), form->ButtonPanel);
        EXPECT_TRUE(form->ButtonPanel->rect().contains(b.button->geometry()));
        EXPECT_EQ(b.button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_EQ(b.button->width(), b.button->height()) << "square";
        QString caption = b.button->text();
        caption.remove(QLatin1Char('&'));
        EXPECT_LE(b.button->fontMetrics().horizontalAdvance(caption), b.button->width()) << "caption cut";
        EXPECT_GE(b.button->height(), b.button->iconSize().height() + b.button->fontMetrics().height());
        if (before) {
            EXPECT_EQ(b.button->y(), before->y());
            EXPECT_EQ(b.button->size(), before->size());
            EXPECT_GE(b.button->x(), before->geometry().right()) << "overlaps the button before";
            EXPECT_LE(b.button->x(), before->geometry().right() + 1) << "a gap after the button before";
        } else {
            EXPECT_EQ(b.button->pos(), QPoint(0, 0)) << "the row starts at the bar's corner";
        }
        before = b.button;
    }

    QAbstractItemModel* model = form->URLListView->model();
    const char* captions[] = {"タイトル", "結果", "サイズ", "更新日時", "URL"};
    const int widths[] = {120, 150, 65, 110, 400};
    ASSERT_EQ(model->columnCount(), 5);
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(captions[c]));
        EXPECT_EQ(form->URLListView->columnWidth(c), widths[c]) << c;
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

    // The progress caption, whole, above its bar, left-aligned with it; both below the buttons
    // and inside the button bar, the bar wider than high.
    const QRect label = form->ProgressLabel->geometry();
    const QRect bar = form->ProgressBar->geometry();
    EXPECT_EQ(form->ProgressLabel->parentWidget(), form->ButtonPanel);
    EXPECT_EQ(form->ProgressBar->parentWidget(), form->ButtonPanel);
    EXPECT_GE(label.width(), form->ProgressLabel->sizeHint().width());
    EXPECT_GE(label.height(), form->ProgressLabel->sizeHint().height());
    EXPECT_GT(label.top(), form->StartButton->geometry().bottom());
    EXPECT_LE(label.bottom(), bar.top()) << "caption above the bar";
    EXPECT_EQ(label.left(), bar.left());
    EXPECT_GT(bar.width(), 10 * bar.height());
    EXPECT_TRUE(form->ButtonPanel->rect().contains(label));
    EXPECT_TRUE(form->ButtonPanel->rect().contains(bar));
    EXPECT_LE(bar.right(), form->AboutButton->geometry().right() + 48) << "the bar stays under the buttons";
    EXPECT_EQ(form->ProgressBar->minimum(), 0);
    EXPECT_EQ(form->ProgressBar->maximum(), 100);

    // Top to bottom: the button bar across the top, the list's panel filling the space between
    // it and the status bar (the list below the filter bar, down to the panel's bottom), the
    // status bar across the bottom, high enough for its text.
    const QRect panel = InWindow(form->ButtonPanel);
    const QRect listPanel = InWindow(form->ListViewPanel);
    const QRect list = InWindow(form->URLListView);
    const QRect status = InWindow(form->StatusBar1);
    EXPECT_EQ(panel.top(), 0);
    EXPECT_EQ(panel.width(), form->width());
    EXPECT_EQ(listPanel.top(), panel.bottom() + 1);
    EXPECT_EQ(listPanel.bottom() + 1, status.top());
    // The filter bar comes with the list's extras, off by default: the list fills its panel.
    EXPECT_FALSE(form->ListExtras->FilterBar->isVisible());
    EXPECT_EQ(list.top(), listPanel.top());
    EXPECT_EQ(list.bottom(), listPanel.bottom());
    EXPECT_EQ(list.width(), form->width());
    EXPECT_EQ(status.bottom(), form->height() - 1);
    EXPECT_EQ(status.width(), form->width());
    EXPECT_GE(status.height(), form->StatusBar1->fontMetrics().height());
    EXPECT_GT(list.height(), panel.height()) << "most of the window is the list";

    EXPECT_TRUE(form->URLListView->editTriggers() == QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(form->URLListView->selectionBehavior(), QAbstractItemView::SelectRows);
    for (const QPixmap& p : form->ImageList1) EXPECT_EQ(p.size(), QSize(16, 12));
}

// The run's two timers as the user meets them: requests go out on the dispatch tick, not from
// Start itself, and a freed slot is filled at the next tick; a Stop is reported as "Aborted"
// on the stop timer's own, slower tick once the requests are gone.
TEST_F(MainWindow, TimersPaceTheRun) {
    // A run follows an opened source, whose result file the title names.
    SourceFileName = "/data/links.html";
    form->FResultFileName = "/data/links__.html";
    ScriptedHttpServer server;
    server.SetDefault("HTTP/1.0 200 OK\r\n\r\n");
    for (int i = 0; i < 12; ++i) {
        auto* r = form->Rows.Add();
        r->SetTitle("t");
        r->SetURL(server.Url("/p" + std::to_string(i)));
    }
    // When each request reached the server, to a few milliseconds.
    QElapsedTimer clock;
    std::vector<qint64> arrivals;
    QTimer watch;
    watch.setInterval(2);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        while (arrivals.size() < server.RequestCount()) arrivals.push_back(clock.elapsed());
    });
    clock.start();
    watch.start();
    form->StartButton->click();
    EXPECT_TRUE(form->CheckTimer->isActive());
    EXPECT_EQ(form->URLListModel->ResultIcon(0), 0) << "nothing is sent before the first tick";
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusBar1->SimpleText() == QStringLiteral("Done"); }, 10000));
    watch.stop();
    ASSERT_EQ(arrivals.size(), 12u);
    // Ten at once on the first tick (coarse timers may come 5% early), the last two on the next
    // tick. An arrival is seen when the watch runs, never before it happened, so only lower
    // bounds from the start are sure on a loaded machine.
    EXPECT_GE(arrivals[0], 190);
    EXPECT_GE(arrivals[10], 380);
    EXPECT_FALSE(form->CheckTimer->isActive());

    // Stop: "Aborted" comes on the stop timer's tick, about five dispatch ticks after the Stop.
    form->Rows.Clear();
    for (int i = 0; i < 2; ++i) {
        server.RouteNever("/hang" + std::to_string(i));
        auto* r = form->Rows.Add();
        r->SetTitle("t");
        r->SetURL(server.Url("/hang" + std::to_string(i)));
    }
    form->StartButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.OpenConnections() == 2; }, 5000));
    clock.restart();
    form->StopButton->click();
    EXPECT_TRUE(form->StopTimer->isActive());
    EXPECT_NE(form->StatusBar1->SimpleText(), QStringLiteral("Aborted"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusBar1->SimpleText() == QStringLiteral("Aborted"); }, 5000));
    EXPECT_GE(clock.elapsed(), 950);
    EXPECT_FALSE(form->StopTimer->isActive());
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
