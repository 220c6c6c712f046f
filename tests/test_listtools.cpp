// The URL list's tools: sorting by a column header, the pop-up menu that copies a URL and lists
// the source file's lines that mention the focused row's title, and the editor started at such
// a line (a recording fake editor stands in for the user's).
#include "CheckHistory.h"
#include "IconResults.h"
#include "ListExtras.h"
#include "RowTexts.h"
#include "TestFiles.h"
#include "TestSettings.h"
#include "Application.h"
#include "DialogRecorder.h"
#include "RecordingProgram.h"
#include "UConfigForm.h"
#include "UHistoryForm.h"
#include "URLListModel.h"
#include "URLListView.h"
#include "UURLstat.h"
#include "WinExec.h"
#include "main.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolTip>
#include <QTreeWidget>

#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {


struct RowSpec {
    std::string title;
    std::string statusText;
    int icon;
    int32_t size;
    double date;
    std::string url;
};

class ListTools : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        SetSettingsFileOverride(Path("hrefscout.ini"));
        Application->SetTitle(QStringLiteral("Hrefscout"));
        form = std::make_unique<TForm1>();
        Application->SetMainForm(form.get());
        configForm = new TconfigForm(form.get());
        form->PopupMenu1Hook = [this](const QPoint& at) { shownAt.push_back(at); };
    }
    void TearDown() override {
        delete configForm;
        configForm = nullptr;
        Application->SetMainForm(nullptr);
        form.reset();
        SetSettingsFileOverride(TestSettingsFile());
        SourceFileName.clear();
    }

    std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }

    TURLstat* AddRow(const RowSpec& s) {
        auto* r = Form1->Rows.Add();
        r->SetTitle(s.title);
        r->SetURL(s.url);
        r->StatusText = s.statusText;
        r->SetSize(s.size);
        r->SetLastModified(s.date);
        r->SetResult(ResultOfIcon(s.icon));
        return r;
    }
    TURLstat* Row(int i) const { return form->URLListModel->Record(i); }
    std::vector<std::string> Titles() const {
        std::vector<std::string> out;
        for (int i = 0; i < form->URLListModel->rowCount(); ++i) out.push_back(form->URLListModel->CellText(i, 0));
        return out;
    }
    void ClickHeader(int column) { emit form->URLListView->header()->sectionClicked(column); }

    // Shows the window and presses a mouse button over row `row` (or over the empty area
    // below the rows when row is -1).
    void PressOnRow(int row, Qt::MouseButton button) {
        if (!form->isVisible()) {
            form->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        }
        QWidget* viewport = form->URLListView->viewport();
        QPoint at(10, viewport->height() - 3);
        if (row >= 0) {
            const QRect r = form->URLListView->visualRect(form->URLListView->model()->index(row, 0));
            at = r.center();
        }
        lastPress = at;
        QTest::mousePress(viewport, button, Qt::NoModifier, at);
        QTest::mouseRelease(viewport, button, Qt::NoModifier, at);
    }

    // Turns the list's extras ([Check] ListExtras) on, as the settings dialog does.
    void TurnListExtrasOn() {
        configForm->SwitchBox(&TCheckSettings::ListExtras)->setChecked(true);
        form->ListExtras->ApplyListExtras();
        ASSERT_TRUE(form->ListExtras->ListExtrasOn());
    }

    // The captions of the menu's items after the copy item and the separator.
    std::vector<std::string> LineItems() const {
        const QList<QAction*> actions = form->PopupMenu1->actions();
        EXPECT_GE(actions.size(), 2);
        std::vector<std::string> out;
        for (qsizetype i = 2; i < actions.size(); ++i) {
            // The list's extras end the menu with the re-check items (test_listfilter.cpp).
            if (actions[i] == form->ListExtras->RecheckSeparator) break;
            out.push_back(actions[i]->text().toStdString());
        }
        return out;
    }

    QTemporaryDir dir;
    DialogRecorder dialogs;
    std::unique_ptr<TForm1> form;
    std::vector<QPoint> shownAt;
    QPoint lastPress;
};

// ---- sorting

// Five rows whose every column orders them differently; the expected ascending order of each
// column is given by title. Descending is its reverse (no two rows compare equal here).
const double May1 = 36281.5, May2 = 36282.25, June = 36312.0;
const std::vector<RowSpec> FiveRows = {
    {"delta", "Not Found", 3, 300, May2, "http://d.test/"},
    {"Alpha", "", 1, INT32_MAX, 0, "http://E.test/"},
    {"charlie", "Moved", 2, INT32_MIN, June, "http://a.test/x"},
    {"Bravo", "checking", 6, 0, May1, "http://a.test/"},
    {"echo", "Forbidden", 0, -1, 1.0, "http://C.test/"},
};

TEST_F(ListTools, EveryColumnSortsAscendingThenDescending) {
    const struct {
        int column;
        std::vector<std::string> ascending;
    } cases[] = {
        {0, {"Alpha", "Bravo", "charlie", "delta", "echo"}},
        {1, {"echo", "Alpha", "charlie", "delta", "Bravo"}},
        // the smallest and the largest 32-bit sizes, without overflow
        {2, {"charlie", "echo", "Bravo", "delta", "Alpha"}},
        // no date (0) before every date
        {3, {"Alpha", "echo", "Bravo", "delta", "charlie"}},
        // a prefix first; a-z folded
        {4, {"Bravo", "charlie", "echo", "delta", "Alpha"}},
    };
    for (const auto& c : cases) {
        for (const RowSpec& r : FiveRows) AddRow(r);
        form->FSortDirection = 1;
        ClickHeader(c.column);
        EXPECT_EQ(Titles(), c.ascending) << "column " << c.column;
        EXPECT_EQ(form->FSortDirection, -1);
        ClickHeader(c.column);
        EXPECT_EQ(Titles(), std::vector<std::string>(c.ascending.rbegin(), c.ascending.rend()))
            << "column " << c.column << " descending";
        EXPECT_EQ(form->FSortDirection, 1);
        form->Rows.Clear();
    }
}

TEST_F(ListTools, TheDirectionAlternatesOverAllHeaderClicks) {
    for (const RowSpec& r : FiveRows) AddRow(r);
    const std::vector<std::string> sizeAscending = {"charlie", "echo", "Bravo", "delta", "Alpha"};
    const std::vector<std::string> sizeDescending(sizeAscending.rbegin(), sizeAscending.rend());
    EXPECT_EQ(form->FSortDirection, 1);
    ClickHeader(2);
    EXPECT_EQ(Titles(), sizeAscending);
    ClickHeader(2);
    EXPECT_EQ(Titles(), sizeDescending);
    ClickHeader(2);
    EXPECT_EQ(Titles(), sizeAscending);
    // A fourth click, on another header, continues the alternation: descending.
    ClickHeader(0);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"echo", "delta", "charlie", "Bravo", "Alpha"}));

    // After two clicks on "サイズ" a click on "タイトル" sorts ascending.
    form->FSortDirection = 1;
    ClickHeader(2);
    ClickHeader(2);
    ClickHeader(0);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Alpha", "Bravo", "charlie", "delta", "echo"}));
}

TEST_F(ListTools, AClickOnTheRealHeaderSorts) {
    for (const RowSpec& r : FiveRows) AddRow(r);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QHeaderView* header = form->URLListView->header();
    const int x = header->sectionViewportPosition(0) + header->sectionSize(0) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, header->height() / 2));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Alpha", "Bravo", "charlie", "delta", "echo"}));
    EXPECT_EQ(form->FSortDirection, -1);
}

TEST_F(ListTools, NoSortAndNoDirectionChangeDuringALoadOrARun) {
    for (const RowSpec& r : FiveRows) AddRow(r);
    const std::vector<std::string> before = Titles();
    for (uint8_t state : {uint8_t{1}, uint8_t{2}}) {
        form->RunState = state;
        for (int column = 0; column < 5; ++column) ClickHeader(column);
        EXPECT_EQ(Titles(), before) << int(state);
        EXPECT_EQ(form->FSortDirection, 1) << int(state);
    }
    // Any other value is idle.
    form->RunState = 3;
    ClickHeader(0);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Alpha", "Bravo", "charlie", "delta", "echo"}));
    EXPECT_EQ(form->FSortDirection, -1);
}

TEST_F(ListTools, RowsOfOneIconKeepStatusTextsAscendingInBothDirections) {
    AddRow({"r1", "Service Unavailable", 2, 0, 0, "http://1/"});
    AddRow({"r2", "not found", 3, 0, 0, "http://2/"});
    AddRow({"r3", "Moved Temporarily", 2, 0, 0, "http://3/"});
    AddRow({"r4", "Forbidden", 3, 0, 0, "http://4/"});
    AddRow({"r5", "", 1, 0, 0, "http://5/"});
    ClickHeader(1);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"r5", "r3", "r1", "r4", "r2"}));
    ClickHeader(1);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"r4", "r2", "r3", "r1", "r5"}));
}

// The comparison of two rows, one column at a time: the sign for D = 1 and D = -1.
TEST_F(ListTools, ComparisonOfTwoRows) {
    const struct {
        const char* what;
        int column;
        RowSpec a, b;
        int sign;  // with D = 1
        bool followsDirection;
    } cases[] = {
        {"titles differing in case only", 0, {"Links Page", "", 0, 0, 0, ""}, {"LINKS page", "", 0, 0, 0, ""}, 0, true},
        {"full-width letters differing in case", 0, {"\xEF\xBC\xA1", "", 0, 0, 0, ""}, {"\xEF\xBD\x81", "", 0, 0, 0, ""}, 0, true},
        {"titles", 0, {"apple", "", 0, 0, 0, ""}, {"Banana", "", 0, 0, 0, ""}, -1, true},
        {"Shift_JIS titles decoded", 0, {"\x82\xA0", "", 0, 0, 0, ""}, {"\x82\xA2", "", 0, 0, 0, ""}, -1, true},
        {"icon first", 1, {"", "Z", 1, 0, 0, ""}, {"", "A", 3, 0, 0, ""}, -1, true},
        {"same icon: status text, always ascending", 1, {"", "b", 2, 0, 0, ""}, {"", "A", 2, 0, 0, ""}, 1, false},
        {"same icon, status texts differing in case", 1, {"", "not found", 3, 0, 0, ""}, {"", "Not Found", 3, 0, 0, ""}, 0, false},
        {"smallest and largest size", 2, {"", "", 0, INT32_MIN, 0, ""}, {"", "", 0, INT32_MAX, 0, ""}, -1, true},
        {"largest and smallest size", 2, {"", "", 0, INT32_MAX, 0, ""}, {"", "", 0, INT32_MIN, 0, ""}, 1, true},
        {"equal sizes", 2, {"", "", 0, 7, 0, ""}, {"", "", 0, 7, 0, ""}, 0, true},
        {"no date before a date", 3, {"", "", 0, 0, 0, ""}, {"", "", 0, 0, 1e-9, ""}, -1, true},
        {"later date", 3, {"", "", 0, 0, May2, ""}, {"", "", 0, 0, May1, ""}, 1, true},
        {"URLs differing in case a-z", 4, {"", "", 0, 0, 0, "http://Example.TEST/A"}, {"", "", 0, 0, 0, "HTTP://example.test/a"}, 0, true},
        {"URLs differing in case outside a-z", 4, {"", "", 0, 0, 0, "http://\xC3\x84"}, {"", "", 0, 0, 0, "http://\xC3\xA4"}, -1, true},
        {"URL bytes unsigned", 4, {"", "", 0, 0, 0, "http://\x80"}, {"", "", 0, 0, 0, "http://z"}, 1, true},
        {"folded to upper case: '_' after 'Z' before 'a'", 4, {"", "", 0, 0, 0, "a_"}, {"", "", 0, 0, 0, "aa"}, 1, true},
        {"a URL before its continuation", 4, {"", "", 0, 0, 0, "http://a/"}, {"", "", 0, 0, 0, "http://a/b"}, -1, true},
    };
    for (const auto& c : cases) {
        TURLstat* a = AddRow(c.a);
        TURLstat* b = AddRow(c.b);
        for (int d : {1, -1}) {
            form->FSortDirection = d;
            int compare = 12345;
            form->URLListViewCompare(form->URLListView, a, b, c.column, compare);
            const int expected = c.followsDirection ? c.sign * d : c.sign;
            EXPECT_EQ((compare > 0) - (compare < 0), expected) << c.what << ", D = " << d;
        }
        form->Rows.Clear();
    }
}

// The header's arrow shows the column and direction of the last sort; a click that sorts
// nothing (during a load or a run) leaves it as it was, though the header turns it by itself.
TEST_F(ListTools, TheHeadersArrowShowsTheLastSort) {
    for (const RowSpec& r : FiveRows) AddRow(r);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QHeaderView* header = form->URLListView->header();
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), -1);  // no sort yet, no arrow
    auto clickOn = [&](int column) {
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, header->height() / 2));
    };
    const struct {
        int column;
        Qt::SortOrder order;
    } clicks[] = {{2, Qt::AscendingOrder}, {2, Qt::DescendingOrder}, {0, Qt::AscendingOrder}, {4, Qt::DescendingOrder}};
    for (const auto& c : clicks) {
        clickOn(c.column);
        EXPECT_EQ(header->sortIndicatorSection(), c.column);
        EXPECT_EQ(header->sortIndicatorOrder(), c.order) << c.column;
    }
    form->RunState = 2;
    clickOn(1);
    clickOn(4);
    EXPECT_EQ(header->sortIndicatorSection(), 4);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    form->RunState = 0;
}

// ---- the list's keys

// Ctrl+C copies every selected row's URL, one a line, in the order shown; with nothing selected
// it leaves the clipboard alone.
TEST_F(ListTools, CtrlCCopiesTheSelectedRowsURLs) {
    for (const char* u : {"http://127.0.0.1/a", "http://127.0.0.1/b?x=1&y=2", "http://127.0.0.1/c"})
        AddRow({"t", "", 0, 0, 0, u});
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    TurnListExtrasOn();  // several rows selected at once
    QTreeView* view = form->URLListView;
    view->setFocus();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));

    // Rows 2 and 0 picked with Ctrl: copied as shown, 0 before 2.
    for (int row : {2, 0}) {
        const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    }
    EXPECT_EQ(SelectedRows(view), (std::vector<int>{0, 2}));
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("http://127.0.0.1/a\nhttp://127.0.0.1/c"));
    // The menu's copy item copies the same.
    clipboard->setText(QStringLiteral("before"));
    form->copyURL->trigger();
    EXPECT_EQ(clipboard->text(), QStringLiteral("http://127.0.0.1/a\nhttp://127.0.0.1/c"));

    // Sorted the other way round, the order shown is the rows' new order.
    ClickHeader(4);
    ClickHeader(4);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("http://127.0.0.1/c\nhttp://127.0.0.1/a"));
}

// With the list's extras on, the Menu key and Shift+F10 open the row menu for the focused row, below it; without a focused
// row they open nothing. Other keys with F10 do not.
TEST_F(ListTools, TheMenuKeyAndShiftF10OpenTheRowMenu) {
    SourceFileName = Path("links.html");
    WriteBytes(SourceFileName, "Foo\r\nBar\r\nBar\r\n");
    AddRow({"Foo", "", 0, 0, 0, "http://x/"});
    AddRow({"Bar", "", 0, 0, 0, "http://y/"});
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QTreeView* view = form->URLListView;
    view->setFocus();
    // Without the list's extras (the window's default) there is no filter bar, one row is
    // selected at a time, and these keys open nothing.
    EXPECT_FALSE(form->ListExtras->FilterBar->isVisible());
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);
    SelectRow(view, 1);
    QTest::keyClick(view, Qt::Key_Menu);
    QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(shownAt.empty());
    TurnListExtrasOn();
    view->setCurrentIndex(QModelIndex());  // the list takes a first row as it gets the focus
    QTest::keyClick(view, Qt::Key_Menu);
    EXPECT_TRUE(shownAt.empty());

    SelectRow(view, 1);
    QTest::keyClick(view, Qt::Key_Menu);
    ASSERT_EQ(shownAt.size(), 1u);
    EXPECT_EQ(LineItems(), (std::vector<std::string>{"2: Bar\r\nBar\r\n", "3: Bar\r\n"}));
    const QRect cell = view->visualRect(view->model()->index(1, 0));
    EXPECT_EQ(shownAt[0], view->viewport()->mapToGlobal(cell.bottomLeft()) + QPoint(32, 0));

    SelectRow(view, 0);
    QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(shownAt.size(), 2u);
    EXPECT_EQ(LineItems(), (std::vector<std::string>{"1: Foo\r\nBar\r\nBar"}));
    QTest::keyClick(view, Qt::Key_F10);
    QTest::keyClick(view, Qt::Key_F10, Qt::ControlModifier);
    EXPECT_EQ(shownAt.size(), 2u);

    // Without the hook the menu really pops up.
    form->PopupMenu1Hook = nullptr;
    QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([this] { return form->PopupMenu1->isVisible(); }, 5000));
    form->PopupMenu1->hide();
}

// A cell whose text is cut shows the whole text as its tooltip; one shown whole shows none; the
// result icon says the result in words.
TEST_F(ListTools, CutCellsShowTheirWholeTextAsATooltip) {
    const std::string longTitle = "A title far too long for the 120 pixels of its column, however the font";
    AddRow({longTitle, "Not Found", 3, 0, 0, "http://x/"});
    form->Rows.Item(0)->SetMark(TChangeMark::Changed);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QTreeView* view = form->URLListView;
    // The tip shown for a point, once the one before has gone (a tip fades out).
    auto tipAt = [&](const QPoint& at) {
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
        QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const QRect title = view->visualRect(view->model()->index(0, TURLListModel::TitleColumn));
    const QRect url = view->visualRect(view->model()->index(0, TURLListModel::URLColumn));
    // The pictures come first in the cell: the mark, then the icon.
    EXPECT_EQ(tipAt(QPoint(title.left() + view->iconSize().width() / 2 + 2, title.center().y())),
              QString::fromUtf8("リンク切れ, 更新"));
    EXPECT_EQ(tipAt(QPoint(title.right() - 4, title.center().y())), QString::fromStdString(longTitle));
    EXPECT_EQ(tipAt(QPoint(url.left() + 10, url.center().y())), QString());
    QToolTip::hideText();
}

// ---- copying a URL

TEST_F(ListTools, TheMenuHoldsTheCopyItemAndTheSeparator) {
    const QList<QAction*> actions = form->PopupMenu1->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0], form->copyURL);
    EXPECT_EQ(form->copyURL->text(), QString::fromUtf8("このURLをコピー"));
    EXPECT_EQ(actions[1], form->PopupSeparator);
    EXPECT_TRUE(form->PopupSeparator->isSeparator());
}

TEST_F(ListTools, CopyPutsTheSelectedRowsURLOnTheClipboard) {
    AddRow({"one", "", 0, 0, 0, "http://127.0.0.1/one"});
    AddRow({"two", "", 0, 0, 0, "http://127.0.0.1/two?a=1&b=2"});
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    form->copyURL->trigger();
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));  // no row selected: nothing

    SelectRow(form->URLListView, 1);
    form->copyURL->trigger();
    EXPECT_EQ(clipboard->text(), QStringLiteral("http://127.0.0.1/two?a=1&b=2"));
    ASSERT_NE(clipboard->mimeData(), nullptr);
    EXPECT_TRUE(clipboard->mimeData()->hasText());
    EXPECT_FALSE(clipboard->mimeData()->hasHtml());

    // A click on the empty area below the rows clears the selection but leaves the focus: the
    // menu still opens for the focused row, and its copy item copies nothing.
    SourceFileName = Path("links.html");
    WriteBytes(SourceFileName, "one\r\n");
    PressOnRow(0, Qt::LeftButton);
    PressOnRow(-1, Qt::RightButton);
    ASSERT_EQ(shownAt.size(), 1u);
    ASSERT_EQ(form->FocusedRecord(), Row(0));
    clipboard->setText(QStringLiteral("before"));
    form->copyURL->trigger();
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
    // A right-click on a row selects it again.
    PressOnRow(0, Qt::RightButton);
    form->copyURL->trigger();
    EXPECT_EQ(clipboard->text(), QStringLiteral("http://127.0.0.1/one"));
}

// ---- the line items

TEST(LineItemCaptions, OccurrencesLinesAndCaptions) {
    using V = std::vector<std::string>;
    const struct {
        const char* what;
        std::string text, search;
        V captions;
    } cases[] = {
        {"caption: the search text plus 10 bytes, line breaks included", "x\r\nab0123456789XYZ", "ab",
         V{"2: ab0123456789"}},
        {"fewer at the end", "abc\r\nabc", "abc", V{"1: abc\r\nabc", "2: abc"}},
        {"carriage returns alone count lines", "A\r\rA\n\nA", "A", V{"1: A\r\rA\n\nA", "3: A\n\nA", "5: A"}},
        {"line feeds alone count lines", "A\nB\nA\nA", "A", V{"1: A\nB\nA\nA", "3: A\nA", "4: A"}},
        {"a carriage return at the occurrence's first byte counts", "a\rb\rb", "\rb", V{"2: \rb\rb", "3: \rb"}},
        {"no overlaps", "aaaaa", "aa", V{"1: aaaaa", "1: aaa"}},
        {"exact and case-sensitive", "Foo FOO foo", "foo", V{"1: foo"}},
        {"missing", "nothing here", "Foo", V{}},
        {"empty search text", "abc", "", V{}},
        {"empty text", "", "a", V{}},
        {"search text longer than the text", "ab", "abc", V{}},
        // Shift_JIS: "\x83\x41" is one character (ア); the "A" that is its second byte does
        // not begin an occurrence; the real "ABC" on line 2 does.
        {"Shift_JIS second byte is no start", "\x83\x41" "BC\r\nABC\r\n", "ABC", V{"2: ABC\r\n"}},
        {"Shift_JIS: '\\' as second byte of \x95\x5C", "\x95\x5C" "n\\n", "\\n", V{"1: \\n"}},
        {"Shift_JIS title found at a character start", "x\x83\x41y\x83\x41", "\x83\x41",
         V{"1: \x83\x41y\x83\x41", "1: \x83\x41"}},
        {"a lone Shift_JIS lead byte at the very end", "a\x83", "\x83", V{"1: \x83"}},
        {"nothing read past the end after a lone lead byte", "\x83", "a", V{}},
        // UTF-8 text: "あ" is E3 81 82 and "タ" E3 82 BF; read as Shift_JIS the title after "あ"
        // would be passed over.
        {"UTF-8 text by UTF-8 characters", "\xE3\x81\x82\xE3\x82\xBF\xE3\x82\xA4", "\xE3\x82\xBF\xE3\x82\xA4",
         V{"1: \xE3\x82\xBF\xE3\x82\xA4"}},
        {"UTF-8: never inside a character", "\xE3\x81\x82", "\x81\x82", V{}},
    };
    for (const auto& c : cases) EXPECT_EQ(LineItemCaptions(c.text, c.search), c.captions) << c.what;
}

// Each line end counts once, whichever of the three a file uses, and in a file that mixes them.
TEST(LineItemCaptions, LinesEndWithCRLFOrCROrLF) {
    using V = std::vector<std::string>;
    const struct {
        const char* what;
        std::string text;
        V lines;
    } cases[] = {
        {"LF", "x\nFoo\n\nFoo\nFoo", V{"2", "4", "5"}},
        {"CR LF", "x\r\nFoo\r\n\r\nFoo\r\nFoo", V{"2", "4", "5"}},
        {"CR", "x\rFoo\r\rFoo\rFoo", V{"2", "4", "5"}},
        {"mixed", "x\nFoo\r\n\rFoo\n\r\nFoo", V{"2", "4", "6"}},
        {"LF CR is two ends", "x\n\rFoo", V{"3"}},
        {"no line end", "FooFoo", V{"1", "1"}},
    };
    for (const auto& c : cases) {
        V lines;
        for (const std::string& caption : LineItemCaptions(c.text, "Foo")) lines.push_back(caption.substr(0, caption.find(':')));
        EXPECT_EQ(lines, c.lines) << c.what;
    }
    EXPECT_EQ(LineItemCaptions("a\n\nb", "\nb"), V{"3: \nb"}) << "an LF at the occurrence's first byte";
    EXPECT_EQ(LineItemCaptions("a\r\nb", "\nb"), V{"2: \nb"}) << "the LF of a pair is not a second end";
}

TEST_F(ListTools, ATitleFoundThreeTimesGivesThreeItemsAndASecondOpeningReplacesThem) {
    SourceFileName = Path("links.html");
    WriteBytes(SourceFileName, "<a href=\"http://x/\">Foo</a>\r\nxx\r\n<li>Foo and Foo\r\n");
    AddRow({"other", "", 0, 0, 0, "http://y/"});
    AddRow({"Foo", "", 0, 0, 0, "http://x/"});
    PressOnRow(1, Qt::RightButton);
    EXPECT_EQ(form->FocusedRecord(), Row(1));
    EXPECT_EQ(LineItems(), (std::vector<std::string>{"1: Foo</a>\r\nxx\r\n", "3: Foo and Foo\r\n", "3: Foo\r\n"}));
    ASSERT_EQ(shownAt.size(), 1u);
    // 32 pixels right of the cursor's screen position.
    EXPECT_EQ(shownAt[0], form->URLListView->viewport()->mapToGlobal(lastPress) + QPoint(32, 0));
    EXPECT_TRUE(dialogs.Shown().empty());

    // The file is read anew at each opening.
    WriteBytes(SourceFileName, "\r\n\r\nFoo!\r\n");
    PressOnRow(1, Qt::RightButton);
    EXPECT_EQ(LineItems(), (std::vector<std::string>{"3: Foo!\r\n"}));
    EXPECT_EQ(form->PopupMenu1->actions().size(), 3);
    EXPECT_EQ(shownAt.size(), 2u);
}

TEST_F(ListTools, AMissingOrEmptyTitleGivesOnlyTheFixedItems) {
    SourceFileName = Path("links.html");
    WriteBytes(SourceFileName, "Foo\r\nFoo\r\n");
    AddRow({"Foo", "", 0, 0, 0, "http://x/"});
    AddRow({"Bar", "", 0, 0, 0, "http://y/"});
    AddRow({"", "", 0, 0, 0, "http://z/"});
    PressOnRow(0, Qt::RightButton);
    EXPECT_EQ(LineItems().size(), 2u);
    for (int row : {1, 2}) {
        PressOnRow(row, Qt::RightButton);
        EXPECT_TRUE(LineItems().empty()) << row;
        EXPECT_EQ(form->PopupMenu1->actions().size(), 2);
    }
    EXPECT_EQ(shownAt.size(), 3u);
}

TEST_F(ListTools, LineFeedOnlyFilesNumberItemsByTheirLines) {
    SourceFileName = Path("unix.html");
    WriteBytes(SourceFileName, "<p>Foo</p>\n<p>bar</p>\n<p>Foo</p>\n");
    AddRow({"Foo", "", 0, 0, 0, "http://x/"});
    PressOnRow(0, Qt::RightButton);
    const std::vector<std::string> items = LineItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].substr(0, 3), "1: ") << items[0];
    EXPECT_EQ(items[1].substr(0, 3), "3: ") << items[1];
}

TEST_F(ListTools, AShiftJISFileIsSearchedByItsCharactersAndShownDecoded) {
    // "アBC" with the title's bytes across the character boundary, then the title "ABC"
    // after "リンク" on line 2.
    SourceFileName = Path("sjis.html");
    WriteBytes(SourceFileName, "\x83\x41" "BC\r\n\x83\x8A\x83\x93\x83\x4E ABC\r\n");
    AddRow({"ABC", "", 0, 0, 0, "http://x/"});
    PressOnRow(0, Qt::RightButton);
    EXPECT_EQ(LineItems(), (std::vector<std::string>{"2: ABC\r\n"}));

    // A Japanese title is shown decoded in its item.
    WriteBytes(SourceFileName, "<a>\x83\x8A\x83\x93\x83\x4E</a>\r\n");
    form->Rows.Item(0)->SetTitle("\x83\x8A\x83\x93\x83\x4E");
    PressOnRow(0, Qt::RightButton);
    const QList<QAction*> actions = form->PopupMenu1->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[2]->text(), QString::fromUtf8("1: リンク</a>\r\n"));
}

TEST_F(ListTools, OnlyTheRightAndMiddleButtonsOpenTheMenu) {
    SourceFileName = Path("links.html");
    WriteBytes(SourceFileName, "Foo\r\n");
    AddRow({"Foo", "", 0, 0, 0, "http://x/"});
    PressOnRow(0, Qt::LeftButton);
    EXPECT_TRUE(shownAt.empty());
    EXPECT_EQ(form->PopupMenu1->actions().size(), 2);
    PressOnRow(0, Qt::MiddleButton);
    EXPECT_EQ(shownAt.size(), 1u);
    EXPECT_EQ(LineItems(), (std::vector<std::string>{"1: Foo\r\n"}));
    PressOnRow(0, Qt::RightButton);
    EXPECT_EQ(shownAt.size(), 2u);

    // The menu is not the list's context menu: the keyboard's menu key opens nothing.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5), form->URLListView->viewport()->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(form->URLListView->viewport(), &key);
    QCoreApplication::sendEvent(form->URLListView, &key);
    EXPECT_EQ(shownAt.size(), 2u);
    EXPECT_FALSE(form->PopupMenu1->isVisible());
}

// With the list's extras on, the desktop's request for a menu from the keyboard opens it too, at
// the focused row; one made by the mouse is left to the button press.
TEST_F(ListTools, WithTheListExtrasTheKeyboardsMenuRequestOpensTheMenu) {
    SourceFileName = Path("links.html");
    WriteBytes(SourceFileName, "Foo\r\n");
    AddRow({"Foo", "", 0, 0, 0, "http://x/"});
    PressOnRow(0, Qt::RightButton);
    ASSERT_EQ(shownAt.size(), 1u);
    TurnListExtrasOn();
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5), form->URLListView->viewport()->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(form->URLListView, &key);
    EXPECT_EQ(shownAt.size(), 2u);
    EXPECT_EQ(LineItems(), (std::vector<std::string>{"1: Foo\r\n"}));
    QContextMenuEvent mouse(QContextMenuEvent::Mouse, QPoint(5, 5), form->URLListView->viewport()->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(form->URLListView->viewport(), &mouse);
    QCoreApplication::sendEvent(form->URLListView, &mouse);
    EXPECT_EQ(shownAt.size(), 2u);
    EXPECT_FALSE(form->PopupMenu1->isVisible());
}

TEST_F(ListTools, NoFocusedRowNoMenu) {
    SourceFileName = Path("links.html");
    WriteBytes(SourceFileName, "Foo\r\n");
    PressOnRow(-1, Qt::RightButton);  // an empty list
    EXPECT_TRUE(shownAt.empty());
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(ListTools, WithoutAHookTheMenuPopsUpWithoutWaiting) {
    SourceFileName = Path("links.html");
    WriteBytes(SourceFileName, "Foo\r\n");
    AddRow({"Foo", "", 0, 0, 0, "http://x/"});
    form->PopupMenu1Hook = nullptr;
    PressOnRow(0, Qt::RightButton);  // returns: the menu does not run a loop of its own
    EXPECT_TRUE(QTest::qWaitFor([this] { return form->PopupMenu1->isVisible(); }, 5000));
    form->PopupMenu1->hide();
}

TEST_F(ListTools, ABinaryOrVanishedSourceShowsTheErrorAndNoMenu) {
    AddRow({"Foo", "", 0, 0, 0, "http://x/"});
    SourceFileName = Path("links.html");
    WriteBytes(SourceFileName, "Foo\r\nFoo\r\n");
    PressOnRow(0, Qt::RightButton);
    ASSERT_EQ(LineItems().size(), 2u);

    // Binary: the default error report with the reader's message.
    WriteBytes(SourceFileName, std::string("Foo\x01\x02\x03\x04", 7));
    PressOnRow(0, Qt::RightButton);
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].text, QStringLiteral("it is binary file."));
    EXPECT_EQ(dialogs.Messages()[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(shownAt.size(), 1u);
    EXPECT_TRUE(LineItems().empty());  // the old line items are gone

    // Vanished: the reader's own box names the file first.
    dialogs.Clear();
    fs::remove(SourceFileName);
    PressOnRow(0, Qt::RightButton);
    const auto shown = dialogs.Messages();
    ASSERT_GE(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QString::fromUtf8("ファイルをオープンできません\r\n") + QString::fromStdString(SourceFileName));
    EXPECT_EQ(shown[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(shownAt.size(), 1u);
}

// ---- the row's check history

// The history items with the check history in a private data folder.
class HistoryItems : public ListTools {
protected:
    void SetUp() override {
        ListTools::SetUp();
        oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(Path("data")));
        SourceFileName = Path("links.html");
        WriteBytes(SourceFileName, "<a href=\"http://127.0.0.1/page\">Page</a>\r\n");
    }
    void TearDown() override {
        ListTools::TearDown();
        if (oldData.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", oldData);
    }
    static void Keep(TCheckHistory& history, const std::string& url, const THistoryCheck& check,
                     const std::string* text) {
        history.BeginRun();
        history.Add(url, check, text);
        history.CommitRun();
    }
    // What the history and changes windows show when opened from the menu.
    struct Shown {
        QString url;
        std::vector<QStringList> checks;
        QString summary;
        QString changes;
    };
    Shown Open(QAction* item) {
        Shown shown;
        dialogs.Push([&shown](TDialogRequest& request) {
            if (auto* history = qobject_cast<THistoryForm*>(request.form)) {
                shown.url = history->URLLabel->text();
                for (int i = 0; i < history->ChecksView->topLevelItemCount(); ++i) {
                    const QTreeWidgetItem* row = history->ChecksView->topLevelItem(i);
                    QStringList cells;
                    for (int c = 0; c < history->ChecksView->columnCount(); ++c) cells << row->text(c);
                    shown.checks.push_back(cells);
                }
            } else if (auto* changes = qobject_cast<TChangesForm*>(request.form)) {
                shown.url = changes->URLLabel->text();
                shown.summary = changes->SummaryLabel->text();
                shown.changes = changes->ChangesView->toPlainText();
            } else {
                ADD_FAILURE() << "another window: " << request.title.toStdString();
            }
            return static_cast<int>(mrCancel);
        });
        item->trigger();
        return shown;
    }

    QByteArray oldData;
};

TEST_F(HistoryItems, TheItemsComeAtTheEndOnlyWhilePagesAreReadByContent) {
    AddRow({"Page", "", 0, 0, 0, "http://127.0.0.1/page"});
    PressOnRow(0, Qt::RightButton);
    EXPECT_EQ(form->PopupMenu1->actions().size(), 3);  // the copy item, its separator, a line item

    configForm->SwitchBox(&TCheckSettings::ContentChange)->setChecked(true);
    PressOnRow(0, Qt::RightButton);
    const QList<QAction*> actions = form->PopupMenu1->actions();
    ASSERT_EQ(actions.size(), 6);
    EXPECT_EQ(actions[0], form->copyURL);
    EXPECT_EQ(actions[2]->text(), QStringLiteral("1: Page</a>\r\n"));
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_EQ(actions[4]->text(), QString::fromUtf8("履歴..."));
    EXPECT_EQ(actions[5]->text(), QString::fromUtf8("変更点を見る..."));
    EXPECT_TRUE(actions[4]->isEnabled());
    EXPECT_TRUE(actions[5]->isEnabled());

    // Opened again, the menu holds them once.
    PressOnRow(0, Qt::RightButton);
    EXPECT_EQ(form->PopupMenu1->actions().size(), 6);

    // The focused row without a selection (a click below the rows): there, but disabled, and
    // triggered they show nothing.
    PressOnRow(-1, Qt::RightButton);
    ASSERT_EQ(form->FocusedRecord(), Row(0));
    EXPECT_FALSE(form->historyItem->isEnabled());
    EXPECT_FALSE(form->changesItem->isEnabled());
    form->historyItem->trigger();
    form->changesItem->trigger();
    EXPECT_TRUE(dialogs.Shown().empty());

    configForm->SwitchBox(&TCheckSettings::ContentChange)->setChecked(false);
    PressOnRow(0, Qt::RightButton);
    EXPECT_EQ(form->PopupMenu1->actions().size(), 3);
    EXPECT_EQ(shownAt.size(), 5u);
}

TEST_F(HistoryItems, TheSelectedRowsChecksAndChangesAreShownFromTheWindowsHistory) {
    const std::string page = "http://127.0.0.1/page", other = "http://127.0.0.1/other";
    {
        TCheckHistory history(TCheckHistory::DefaultPath());
        THistoryCheck first;
        first.Time = 1700000000;
        first.StatusCode = 200;
        first.Result = "ok";
        first.Digest = "one";
        const std::string oldText = "Title\nOld line\nSame";
        Keep(history, page, first, &oldText);
        THistoryCheck second = first;
        second.Time = 1700000600;
        second.Digest = "two";
        second.ChangedBy = "content";
        const std::string newText = "Title\nNew line\nSame";
        Keep(history, page, second, &newText);
        THistoryCheck broken;
        broken.Time = 1700000900;
        broken.Error = "refused";
        broken.Result = "broken";
        Keep(history, other, broken, nullptr);
    }
    configForm->SwitchBox(&TCheckSettings::ContentChange)->setChecked(true);
    AddRow({"Other", "", 0, 0, 0, other});
    AddRow({"Page", "", 0, 0, 0, page});
    PressOnRow(1, Qt::RightButton);
    ASSERT_EQ(form->SelectedRecord(), Row(1));

    const Shown checks = Open(form->historyItem);
    EXPECT_EQ(checks.url, QString::fromStdString(page));
    ASSERT_EQ(checks.checks.size(), 2u);  // newest first
    EXPECT_EQ(checks.checks[0].value(0), QStringLiteral("2023/11/15 07:23:20"));
    EXPECT_EQ(checks.checks[0].value(1), QStringLiteral("200"));
    EXPECT_EQ(checks.checks[0].value(2), QStringLiteral("正常"));
    EXPECT_EQ(checks.checks[0].value(3), QStringLiteral("内容"));
    EXPECT_EQ(checks.checks[1].value(0), QStringLiteral("2023/11/15 07:13:20"));
    EXPECT_EQ(checks.checks[1].value(3), QString());

    const Shown changes = Open(form->changesItem);
    EXPECT_EQ(changes.url, QString::fromStdString(page));
    EXPECT_EQ(changes.summary, QStringLiteral("追加 1 行、削除 1 行"));
    EXPECT_TRUE(changes.changes.contains(QStringLiteral("- Old line"))) << changes.changes.toStdString();
    EXPECT_TRUE(changes.changes.contains(QStringLiteral("+ New line"))) << changes.changes.toStdString();

    // The other row: its own check, and no texts to compare.
    PressOnRow(0, Qt::RightButton);
    const Shown otherChecks = Open(form->historyItem);
    ASSERT_EQ(otherChecks.checks.size(), 1u);
    EXPECT_EQ(otherChecks.checks[0].value(1), QStringLiteral("refused"));
    EXPECT_EQ(otherChecks.checks[0].value(2), QStringLiteral("リンク切れ"));
    EXPECT_TRUE(Open(form->changesItem).summary.startsWith(QStringLiteral("比べられる二つの版がまだありません")));

    ASSERT_EQ(dialogs.Shown().size(), 4u);
    EXPECT_TRUE(dialogs.Messages().empty());

    // The file is closed again: another program may begin a run in it at once.
    TCheckHistory writer(TCheckHistory::DefaultPath(), 0);
    writer.BeginRun();
    writer.RollbackRun();
}

TEST_F(HistoryItems, WithoutAHistoryYetTheWindowsSaySoAndNoFileIsMade) {
    configForm->SwitchBox(&TCheckSettings::ContentChange)->setChecked(true);
    AddRow({"Page", "", 0, 0, 0, "http://127.0.0.1/page"});
    PressOnRow(0, Qt::RightButton);
    const Shown checks = Open(form->historyItem);
    ASSERT_EQ(checks.checks.size(), 1u);
    EXPECT_EQ(checks.checks[0].value(0), QStringLiteral("まだチェックしていません"));
    EXPECT_TRUE(Open(form->changesItem).summary.startsWith(QStringLiteral("比べられる二つの版がまだありません")));
    EXPECT_FALSE(fs::exists(TCheckHistory::DefaultPath()));
    EXPECT_FALSE(fs::exists(Path("data")));
    EXPECT_TRUE(dialogs.Messages().empty());
}

// Another program in the middle of its run: the window still reads what was kept before it.
TEST_F(HistoryItems, AHistoryAnotherProgramWritesIsStillRead) {
    const std::string page = "http://127.0.0.1/page";
    TCheckHistory holder(TCheckHistory::DefaultPath());
    THistoryCheck kept;
    kept.Time = 1700000000;
    kept.StatusCode = 404;
    kept.Result = "broken";
    Keep(holder, page, kept, nullptr);
    holder.BeginRun();
    THistoryCheck running = kept;
    running.Time = 1700000600;
    holder.Add(page, running);

    configForm->SwitchBox(&TCheckSettings::ContentChange)->setChecked(true);
    AddRow({"Page", "", 0, 0, 0, page});
    PressOnRow(0, Qt::RightButton);
    const Shown checks = Open(form->historyItem);
    ASSERT_EQ(checks.checks.size(), 1u);
    EXPECT_EQ(checks.checks[0].value(0), QStringLiteral("2023/11/15 07:13:20"));
    EXPECT_EQ(checks.checks[0].value(1), QStringLiteral("404"));
    EXPECT_TRUE(dialogs.Messages().empty());
    holder.RollbackRun();
}

// ---- the editor

TEST(EditorArguments, TheOptionIsSplitFirstAndFilledInAfterwards) {
    using V = std::vector<std::string>;
    const struct {
        const char* what;
        std::string editor, option, line, file;
        V argv;
    } cases[] = {
        {"the example", "/opt/edit", "/j%N %F", "12", "/pages/links.htm", V{"/opt/edit", "/j12", "/pages/links.htm"}},
        {"no editor: nothing", "", "/j%N %F", "12", "/pages/links.htm", V{}},
        {"an editor path with a blank stays one", "/opt/my editor/edit", "%F", "1", "/a", V{"/opt/my editor/edit", "/a"}},
        {"an editor path in quotes", "\"/opt/my editor/edit\"", "%F", "1", "/a", V{"/opt/my editor/edit", "/a"}},
        {"quotes only inside the editor path stay", "/opt/\"x\"/edit", "%F", "1", "/a", V{"/opt/\"x\"/edit", "/a"}},
        {"an editor path of quotes alone: nothing", "\"\"", "%F", "1", "/a", V{}},
        {"an option without %N and %F", "e", "-n -q", "3", "/a", V{"e", "-n", "-q"}},
        {"an empty option", "e", "", "3", "/a", V{"e"}},
        {"%F twice", "e", "%F %F", "3", "/a b", V{"e", "/a b", "/a b"}},
        {"%F twice in one argument", "e", "--diff=%F:%F", "3", "/a", V{"e", "--diff=/a:/a"}},
        {"lower-case forms are left alone", "e", "%n %f", "3", "/a", V{"e", "%n", "%f"}},
        {"a path holding %F is put in once", "e", "%F", "3", "/x%F/y.htm", V{"e", "/x%F/y.htm"}},
        {"a path holding %N is not expanded", "e", "+%N %F", "3", "/x%N.htm", V{"e", "+3", "/x%N.htm"}},
        {"a path with a blank and quotes", "e", "/j%N %F", "7", "/my \"pages\"/a b.htm",
         V{"e", "/j7", "/my \"pages\"/a b.htm"}},
        {"a quoted %F", "e", "\"%F\" -l %N", "7", "/a b.htm", V{"e", "/a b.htm", "-l", "7"}},
        {"quotes of the option group", "e", "\"-title=My Files\" %F", "7", "/a", V{"e", "-title=My Files", "/a"}},
        {"a path that looks like an option", "e", "%F", "7", "-rf.htm", V{"e", "./-rf.htm"}},
        {"a three-digit line", "e", "+%N", "123", "/a", V{"e", "+123"}},
    };
    for (const auto& c : cases) EXPECT_EQ(EditorArguments(c.editor, c.option, c.line, c.file), c.argv) << c.what;
}

class Editor : public ListTools {
protected:
    void SetUp() override {
        ListTools::SetUp();
        editor.emplace(Path("Fake Editor/bin/edit"));
    }
    void TearDown() override {
        editor.reset();
        ListTools::TearDown();
    }
    // Opens the menu over the one row and clicks its line item number `item` (0-based).
    void ClickLineItem(size_t item) {
        PressOnRow(0, Qt::RightButton);
        const QList<QAction*> actions = form->PopupMenu1->actions();
        ASSERT_GT(actions.size(), static_cast<qsizetype>(item + 2));
        actions[static_cast<qsizetype>(item + 2)]->trigger();
    }
    void SetEditor(const std::string& name, const std::string& option) {
        configForm->EditorName->setText(QString::fromStdString(name));
        configForm->CommandLineOption->setText(QString::fromStdString(option));
    }

    std::optional<RecordingProgram> editor;
};

TEST_F(Editor, StartsTheEditorAtTheItemsLine) {
    SourceFileName = Path("pages/links.htm");
    std::string text;
    for (int i = 1; i < 12; ++i) text += "line " + std::to_string(i) + "\r\n";
    WriteBytes(SourceFileName, text + "<a href=\"http://x/\">Foo</a>\r\n");
    AddRow({"Foo", "", 0, 0, 0, "http://x/"});
    SetEditor(editor->Path(), "/j%N %F");
    ClickLineItem(0);
    const auto calls = editor->WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"/j12", SourceFileName}));
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(Editor, APathWithABlankAndAQuoteArrivesAsOneArgument) {
    SourceFileName = Path("my \"pages\" 100%F/link's file.htm");
    WriteBytes(SourceFileName, "x\r\ny\r\nFoo\r\n");
    AddRow({"Foo", "", 0, 0, 0, "http://x/"});
    SetEditor(editor->Path(), "%F -n%N %F");
    ClickLineItem(0);
    const auto calls = editor->WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{SourceFileName, "-n3", SourceFileName}));
}

TEST_F(Editor, NoEditorOrAMissingOneStartsNothingAndReportsNothing) {
    SourceFileName = Path("links.htm");
    WriteBytes(SourceFileName, "Foo\r\n");
    AddRow({"Foo", "", 0, 0, 0, "http://x/"});
    // Joined into one command line with an empty editor path, this option would start the
    // fake editor; nothing is started instead.
    SetEditor("", QuoteArgument(editor->Path()) + " %F");
    ClickLineItem(0);
    SetEditor(Path("no such editor"), "%F");
    ClickLineItem(0);
    EXPECT_TRUE(dialogs.Shown().empty());
    EXPECT_TRUE(editor->OnlyMarkerStarted());
}

}  // namespace
