// The list narrowed by its filter and checked again in part, through the real main window
// against scripted servers on 127.0.0.1: the filter hides rows and nothing else (the save, the
// run and the status bar's counts cover every row), and the row menu's re-check items run over
// the selected rows or the rows not OK, leaving the others as they were.
#include "DialogRecorder.h"
#include "ListExtras.h"
#include "MainFormTest.h"
#include "ScriptedHttpServer.h"
#include "TestFiles.h"
#include "UConfigForm.h"
#include "URLListFilter.h"
#include "URLListView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <string>
#include <vector>

namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

class ListFilter : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        form->PopupMenu1Hook = [this](const QPoint&) { ++menusShown; };
        server.Route("/alpha", "HTTP/1.0 200 OK\r\n\r\n");
        server.Route("/bravo", "HTTP/1.0 404 Not Found\r\n\r\n");
        server.Route("/charlie", "HTTP/1.0 200 OK\r\n\r\n");
        server.Route("/delta", "HTTP/1.0 301 Moved\r\n\r\n");
        // Listed in the file out of title order.
        std::string body;
        for (const char* name : {"delta", "alpha", "charlie", "bravo"})
            body += "<a href=\"" + server.Url(std::string("/") + name) + "\">" + name + "</a>\n";
        source = Path("links.html");
        WriteBytes(source, "<html><body>\n" + body + "</body></html>\n");
        form->OpenFiles({source});
        ASSERT_EQ(form->Rows.Count(), 4);
        // The filter and the re-checks come with the list's extras ([Check] ListExtras).
        configForm = new TconfigForm(form.get());
        configForm->SwitchBox(&TCheckSettings::ListExtras)->setChecked(true);
        form->ListExtras->ApplyListExtras();
        ASSERT_TRUE(form->ListExtras->ListExtrasOn());
    }
    void TearDown() override {
        delete configForm;
        configForm = nullptr;
        MainFormTest::TearDown();
    }

    std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
    QTreeView* View() const { return form->URLListView; }
    // The titles the list shows, top to bottom.
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        const QAbstractItemModel* m = View()->model();
        for (int i = 0; i < m->rowCount(); ++i) out.push_back(m->index(i, 0).data().toString().toStdString());
        return out;
    }
    // The rows' titles in their order, the order a save walks.
    std::vector<std::string> RowTitles() const {
        std::vector<std::string> out;
        for (int i = 0; i < form->Rows.Count(); ++i) out.push_back(form->Rows.Item(i)->Title);
        return out;
    }
    TURLstat* RowTitled(const std::string& title) const {
        for (int i = 0; i < form->Rows.Count(); ++i)
            if (form->Rows.Item(i)->Title == title) return form->Rows.Item(i);
        return nullptr;
    }
    // The paths the server was asked for since the last ClearRequests, sorted.
    std::vector<std::string> Asked() const {
        std::vector<std::string> out;
        for (const std::string& request : server.Requests()) {
            const size_t from = request.find(' ') + 1;
            const std::string url = request.substr(from, request.find(' ', from) - from);
            out.push_back(url.substr(url.rfind('/') + 1));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    QString Status() const { return form->StatusBar1->SimpleText(); }
    QString Summary() const { return form->RunSummaryLabel->text(); }
    bool WaitForDone() const {
        return QTest::qWaitFor([&] { return Status() == QStringLiteral("Done") && form->RunState == 0; }, 10000);
    }
    void Show() {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    // A click on a line of the list, with Ctrl to add it to the selection.
    void ClickLine(int line, Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton) {
        const QPoint at = View()->visualRect(View()->model()->index(line, 0)).center();
        QTest::mousePress(View()->viewport(), button, modifiers, at);
        QTest::mouseRelease(View()->viewport(), button, modifiers, at);
    }
    void ClickHeader(int column) { emit View()->header()->sectionClicked(column); }

    QTemporaryDir dir;
    DialogRecorder dialogs;
    ScriptedHttpServer server;
    std::string source;
    int menusShown = 0;
};

// Off (the window's default) the list is the plain one: no filter bar, one selected row, no
// re-check items; turning it off shows every row again.
TEST_F(ListFilter, WithoutTheListExtrasTheListIsThePlainOne) {
    Show();
    form->ListExtras->FilterComboBox->setCurrentIndex(1);  // not OK: only the rows not checked yet, all four
    form->ListExtras->SearchEdit->setText(QStringLiteral("l"));
    ASSERT_EQ(Shown(), (std::vector<std::string>{"delta", "alpha", "charlie"}));
    ClickLine(0);
    ClickLine(2, Qt::ControlModifier);
    ASSERT_EQ(SelectedRows(View()).size(), 2u);

    configForm->SwitchBox(&TCheckSettings::ListExtras)->setChecked(false);
    form->ListExtras->ApplyListExtras();
    EXPECT_FALSE(form->ListExtras->ListExtrasOn());
    EXPECT_FALSE(form->ListExtras->FilterBar->isVisible());
    EXPECT_EQ(Shown(), (std::vector<std::string>{"delta", "alpha", "charlie", "bravo"}));
    EXPECT_EQ(View()->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_LE(SelectedRows(View()).size(), 1u);
    ClickLine(1);
    ClickLine(3, Qt::ControlModifier);
    EXPECT_EQ(SelectedRows(View()), (std::vector<int>{3}));
    ClickLine(1, Qt::NoModifier, Qt::RightButton);
    ASSERT_EQ(menusShown, 1);
    for (QAction* recheck : {form->ListExtras->RecheckSeparator, form->ListExtras->recheckSelectedItem, form->ListExtras->recheckNotOKItem})
        EXPECT_FALSE(form->PopupMenu1->actions().contains(recheck));

    // On again, the bar is back.
    configForm->SwitchBox(&TCheckSettings::ListExtras)->setChecked(true);
    form->ListExtras->ApplyListExtras();
    EXPECT_TRUE(form->ListExtras->FilterBar->isVisible());
}

TEST_F(ListFilter, TheFilterHidesRowsButTheRunTheCountsAndTheSaveCoverThemAll) {
    // A search that hides every row: the run still asks for all four, and counts them all.
    form->ListExtras->SearchEdit->setText(QStringLiteral("nothing like it"));
    EXPECT_TRUE(Shown().empty());
    form->StartButton->click();
    ASSERT_TRUE(WaitForDone()) << Status().toStdString();
    EXPECT_EQ(Asked(), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}));
    EXPECT_EQ(Summary(), U("正常 2, 注意 1, リンク切れ 1, 更新 0"));
    EXPECT_TRUE(Shown().empty());

    // Sorted by title, then narrowed to the rows not OK and to a search.
    form->ListExtras->SearchEdit->clear();
    ClickHeader(0);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}));
    form->ListExtras->FilterComboBox->setCurrentIndex(1);
    EXPECT_EQ(form->URLListFilter->Show(), TURLListFilter::ShowNotOK);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"bravo", "delta"}));
    form->ListExtras->SearchEdit->setText(QStringLiteral("DEL"));
    EXPECT_EQ(Shown(), std::vector<std::string>{"delta"});
    form->ListExtras->FilterComboBox->setCurrentIndex(2);  // nothing changed in that run
    EXPECT_TRUE(Shown().empty());
    form->ListExtras->FilterComboBox->setCurrentIndex(1);

    // The save writes every row, in the order shown by the sort.
    form->SaveDialog1.FilterIndex = 4;
    form->SaveResults(Path("all.txt"));
    const std::string saved = ReadBytes(Path("all.txt"));
    std::vector<size_t> at;
    for (const char* name : {"alpha", "bravo", "charlie", "delta"}) {
        at.push_back(saved.find(server.Url(std::string("/") + name)));
        EXPECT_NE(at.back(), std::string::npos) << name << "\n" << saved;
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << saved;
    EXPECT_EQ(RowTitles(), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}));
    // A sort while the filter hides rows still moves every row.
    ClickHeader(0);
    EXPECT_EQ(RowTitles(), (std::vector<std::string>{"delta", "charlie", "bravo", "alpha"}));
    EXPECT_EQ(Shown(), std::vector<std::string>{"delta"});
    EXPECT_EQ(Summary(), U("正常 2, 注意 1, リンク切れ 1, 更新 0"));
}

// The view's lines are not the rows: what the window does with the selected or focused row acts
// on the row shown there.
TEST_F(ListFilter, ALineOfTheFilteredListIsItsRow) {
    Show();
    form->ListExtras->SearchEdit->setText(QStringLiteral("charlie"));
    ASSERT_EQ(Shown(), std::vector<std::string>{"charlie"});
    ClickLine(0);
    ASSERT_NE(form->SelectedRecord(), nullptr);
    EXPECT_EQ(form->SelectedRecord()->Title, "charlie");
    EXPECT_EQ(form->FocusedRecord()->Title, "charlie");
    EXPECT_EQ(form->SelectedURLs(), QString::fromStdString(server.Url("/charlie")));
    ClickLine(0, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(menusShown, 1);
    EXPECT_TRUE(form->ListExtras->recheckSelectedItem->isEnabled());
}

// Re-checking the selected rows: only they are asked for, the progress counts them, and the other
// rows keep their results; with the filter on, the rows are the ones the lines show.
TEST_F(ListFilter, ReCheckingTheSelectedRowsAsksOnlyForThem) {
    Show();
    form->StartButton->click();
    ASSERT_TRUE(WaitForDone());
    server.ClearRequests();
    // alpha now fails, charlie changes size; the rows not picked would show either.
    server.Route("/alpha", "HTTP/1.0 500 Server Error\r\n\r\n");
    server.Route("/charlie", "HTTP/1.0 200 OK\r\nContent-Length: 99\r\n\r\n");
    server.Route("/bravo", "HTTP/1.0 200 OK\r\n\r\n", 300);

    // bravo (line 3) and delta (line 0) picked, the menu opened on one of them.
    ClickLine(3);
    ClickLine(0, Qt::ControlModifier);
    ClickLine(0, Qt::NoModifier, Qt::RightButton);
    ASSERT_EQ(menusShown, 1);
    EXPECT_EQ(SelectedRows(View()), (std::vector<int>{0, 3}));
    const QList<QAction*> items = form->PopupMenu1->actions();
    ASSERT_GE(items.size(), 3);
    EXPECT_TRUE(items[items.size() - 3]->isSeparator());
    EXPECT_EQ(items[items.size() - 2], form->ListExtras->recheckSelectedItem);
    EXPECT_EQ(items[items.size() - 1], form->ListExtras->recheckNotOKItem);
    EXPECT_EQ(form->ListExtras->recheckSelectedItem->text(), U("選択した行を再チェック"));
    EXPECT_EQ(form->ListExtras->recheckNotOKItem->text(), U("OK以外を再チェック"));
    ASSERT_TRUE(form->ListExtras->recheckSelectedItem->isEnabled());

    form->ListExtras->recheckSelectedItem->trigger();
    EXPECT_EQ(form->RunState, 2);
    EXPECT_EQ(Status(), U("チェック中"));
    EXPECT_EQ(Summary(), QStringLiteral("0 / 2"));
    EXPECT_EQ(form->ProgressBar->maximum(), 2);
    EXPECT_FALSE(form->StartButton->isEnabled());
    // During the run neither item may start another.
    ClickLine(1, Qt::NoModifier, Qt::RightButton);
    EXPECT_FALSE(form->ListExtras->recheckSelectedItem->isEnabled());
    EXPECT_FALSE(form->ListExtras->recheckNotOKItem->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Summary() == QStringLiteral("1 / 2"); }, 10000)) << Summary().toStdString();
    ASSERT_TRUE(WaitForDone());
    EXPECT_EQ(Asked(), (std::vector<std::string>{"bravo", "delta"}));
    EXPECT_EQ(RowTitled("bravo")->Result, TCheckResult::OK);
    EXPECT_EQ(RowTitled("alpha")->Result, TCheckResult::OK);  // not asked: as it was
    EXPECT_EQ(RowTitled("charlie")->Size, 0);
    // The counts are of every row.
    EXPECT_EQ(Summary(), U("正常 3, 注意 1, リンク切れ 0, 更新 0"));
    EXPECT_TRUE(form->windowTitle().contains(U("(更新)"))) << form->windowTitle().toStdString();

    // Filtered to the rows not OK, the one line shown is delta: re-checked alone.
    server.ClearRequests();
    form->ListExtras->FilterComboBox->setCurrentIndex(1);
    ASSERT_EQ(Shown(), std::vector<std::string>{"delta"});
    ClickLine(0);
    ClickLine(0, Qt::NoModifier, Qt::RightButton);
    form->ListExtras->recheckSelectedItem->trigger();
    ASSERT_TRUE(WaitForDone());
    EXPECT_EQ(Asked(), std::vector<std::string>{"delta"});
}

// Re-checking the rows not OK: the broken, warning and unchecked rows, no other; a row mended
// since leaves the "not OK" list at once. With every row OK the item is disabled.
TEST_F(ListFilter, ReCheckingTheRowsNotOKAsksOnlyForThem) {
    Show();
    form->StartButton->click();
    ASSERT_TRUE(WaitForDone());
    server.ClearRequests();
    server.Route("/bravo", "HTTP/1.0 200 OK\r\n\r\n");
    server.Route("/delta", "HTTP/1.0 200 OK\r\n\r\n");
    // A row added since, never checked, is not OK either.
    TURLstat* added = form->Rows.Add();
    added->SetTitle("echo");
    added->SetURL(server.Url("/echo"));
    form->ListExtras->FilterComboBox->setCurrentIndex(1);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"delta", "bravo", "echo"}));

    ClickLine(0);
    ClickLine(0, Qt::NoModifier, Qt::RightButton);
    ASSERT_TRUE(form->ListExtras->recheckNotOKItem->isEnabled());
    form->ListExtras->recheckNotOKItem->trigger();
    EXPECT_EQ(Summary(), QStringLiteral("0 / 3"));
    ASSERT_TRUE(WaitForDone());
    EXPECT_EQ(Asked(), (std::vector<std::string>{"bravo", "delta", "echo"}));
    // echo answers 404 (the server's default): it stays; the mended rows left the list.
    EXPECT_EQ(Shown(), std::vector<std::string>{"echo"});
    EXPECT_EQ(Summary(), U("正常 4, 注意 0, リンク切れ 1, 更新 0"));

    server.Route("/echo", "HTTP/1.0 200 OK\r\n\r\n");
    form->ListExtras->recheckNotOKItem->trigger();
    ASSERT_TRUE(WaitForDone());
    EXPECT_TRUE(Shown().empty());
    form->ListExtras->FilterComboBox->setCurrentIndex(0);
    ClickLine(0, Qt::NoModifier, Qt::RightButton);
    EXPECT_FALSE(form->ListExtras->recheckNotOKItem->isEnabled());
    // Nothing selected: nothing to re-check there either.
    View()->clearSelection();
    EXPECT_FALSE(form->ListExtras->recheckSelectedItem->isEnabled());
    const size_t before = server.Requests().size();
    form->ListExtras->recheckNotOKItem->trigger();
    form->ListExtras->recheckSelectedItem->trigger();
    EXPECT_EQ(form->RunState, 0);
    EXPECT_EQ(server.Requests().size(), before);
}

// Stop during a re-check: the rows not reached keep what they showed; the run ends as Aborted.
TEST_F(ListFilter, StopDuringAReCheckLeavesTheRowsNotReached) {
    Show();
    form->StartButton->click();
    ASSERT_TRUE(WaitForDone());
    server.RouteNever("/bravo");
    server.RouteNever("/delta");
    ClickLine(0, Qt::NoModifier, Qt::RightButton);
    form->ListExtras->recheckNotOKItem->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.OpenConnections() == 2; }, 5000));
    form->StopButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Status() == QStringLiteral("Aborted"); }, 5000));
    EXPECT_EQ(RowTitled("bravo")->StatusText, "Connection aborted on request");
    EXPECT_EQ(RowTitled("alpha")->Result, TCheckResult::OK);
    EXPECT_TRUE(form->StartButton->isEnabled());
}

}  // namespace

// The search finds a title as the list shows it: a page's references decoded, an item list's
// text as it is.
TEST(ListFilterSearch, FindsATitleAsTheListShowsIt) {
    const struct {
        TTitleKind kind;
        const char* search;
        bool passes;
    } cases[] = {
        {TTitleKind::Markup, "Tom & J", true},
        {TTitleKind::Markup, "&amp;", false},
        {TTitleKind::Text, "&amp;", true},
        {TTitleKind::Text, "Tom & J", false},
    };
    for (const auto& c : cases) {
        TURLstat r;
        r.Title = "Tom &amp; Jerry";
        r.URL = "http://127.0.0.1/";
        r.TitleKind = c.kind;
        EXPECT_EQ(TURLListFilter::Passes(r, TURLListFilter::ShowAll, QString::fromUtf8(c.search)), c.passes)
            << static_cast<int>(c.kind) << " " << c.search;
    }
}
