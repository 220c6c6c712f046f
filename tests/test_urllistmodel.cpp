// The URL list's model over the rows and the view that shows it: selection and focus are
// separate and both follow their records through a sort, which moves the rows themselves;
// batch updates announce the rows at their end; every change reaches the views as a change of
// its row, and the model keeps to the item model rules throughout (Qt's model tester watches).
#include "RowPictures.h"
#include "URLListFilter.h"
#include "URLListModel.h"
#include "URLListView.h"
#include "URLRows.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTreeView>

#include <memory>
#include <string>
#include <vector>

namespace {

class URLListModel : public ::testing::Test {
protected:
    void SetUp() override {
        model = std::make_unique<TURLListModel>(rows);
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                             QAbstractItemModelTester::FailureReportingMode::Fatal);
        SetUpURLListView(&view, model.get());
    }
    void TearDown() override {
        tester.reset();
        view.setModel(nullptr);
        model.reset();
    }

    void AddRows(std::initializer_list<const char*> titles) {
        for (const char* t : titles) {
            TURLstat* r = rows.Add();
            r->SetTitle(t);
            r->SetURL(std::string("http://127.0.0.1/") + t);
        }
    }
    std::vector<std::string> Titles() const {
        std::vector<std::string> out;
        for (int i = 0; i < model->rowCount(); ++i) out.push_back(model->CellText(i, TURLListModel::TitleColumn));
        return out;
    }
    static int ByTitle(const TURLstat& x, const TURLstat& y) { return x.Title.compare(y.Title); }

    TURLRows rows;
    std::unique_ptr<TURLListModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QTreeView view;
};

TEST_F(URLListModel, SelectionAndFocusAreSeparate) {
    AddRows({"b", "c", "a"});
    EXPECT_EQ(SelectedRow(&view), -1);
    EXPECT_EQ(FocusedRow(&view), -1);

    SelectRow(&view, 1);
    EXPECT_EQ(SelectedRow(&view), 1);
    EXPECT_EQ(FocusedRow(&view), 1);

    // A row can keep the focus without being selected.
    view.clearSelection();
    EXPECT_EQ(SelectedRow(&view), -1);
    EXPECT_EQ(FocusedRow(&view), 1);
}

TEST_F(URLListModel, SortMovesTheRowsAndKeepsSelectionAndFocusOnTheirRecords) {
    AddRows({"b", "c", "a"});
    TURLstat* c = rows.Item(1);
    SelectRow(&view, 1);
    QSignalSpy layout(model.get(), &QAbstractItemModel::layoutChanged);
    model->Sort(ByTitle);
    EXPECT_EQ(layout.count(), 1);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(model->CellText(2, TURLListModel::URLColumn), "http://127.0.0.1/c");
    // The rows themselves moved: whoever walks them walks them in the order shown.
    for (int i = 0; i < rows.Count(); ++i) EXPECT_EQ(rows.Item(i), model->Record(i)) << i;
    EXPECT_EQ(model->Record(SelectedRow(&view)), c);
    EXPECT_EQ(model->Record(FocusedRow(&view)), c);
    EXPECT_EQ(c->Index(), 2);

    // Focused but not selected stays that way.
    view.clearSelection();
    model->Sort([](const TURLstat& x, const TURLstat& y) { return y.Title.compare(x.Title); });
    EXPECT_EQ(model->Record(FocusedRow(&view)), c);
    EXPECT_EQ(c->Index(), 0);
    EXPECT_EQ(SelectedRow(&view), -1);
}

TEST_F(URLListModel, EqualRowsKeepTheirOrderThroughASort) {
    AddRows({"x", "a", "x", "a"});
    rows.Item(0)->SetURL("1");
    rows.Item(2)->SetURL("2");
    model->Sort(ByTitle);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "a", "x", "x"}));
    EXPECT_EQ(model->CellText(2, TURLListModel::URLColumn), "1");
    EXPECT_EQ(model->CellText(3, TURLListModel::URLColumn), "2");
}

TEST_F(URLListModel, BatchUpdateAnnouncesRowsAtItsEnd) {
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    model->BeginUpdate();
    model->BeginUpdate();
    for (int i = 0; i < 3; ++i) rows.Add()->SetURL("x");
    model->EndUpdate();
    // The views learn of the rows only at the last EndUpdate, in one step.
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_TRUE(model->Updating());
    model->EndUpdate();
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_FALSE(model->Updating());
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model->CellText(2, TURLListModel::URLColumn), "x");
    rows.Clear();
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(URLListModel, RowsOutsideABatchComeOneByOne) {
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    AddRows({"a", "b"});
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(model->rowCount(), 2);
    ASSERT_EQ(inserted.count(), 2);
    EXPECT_EQ(inserted[1][1].toInt(), 1);
    EXPECT_EQ(inserted[1][2].toInt(), 1);
}

// Each part of a record that changes reaches the views as a change of its row, in the columns
// that show it (the result and the mark are drawn in the title column).
TEST_F(URLListModel, AChangeOfARecordIsAChangeOfItsRowInTheColumnsThatShowIt) {
    AddRows({"a", "b", "c"});
    TURLstat* r = rows.Item(1);
    const struct {
        const char* what;
        std::function<void()> change;
        int first, last;
    } cases[] = {
        {"title", [&] { r->SetTitle("t"); }, 0, 0},
        {"result", [&] { r->SetResult(TCheckResult::Broken); }, 0, 1},
        {"size", [&] { r->SetSize(5); }, 2, 2},
        {"date", [&] { r->SetLastModified(36526.0); }, 3, 3},
        {"URL", [&] { r->SetURL("u"); }, 4, 4},
        {"mark", [&] { r->SetMark(TChangeMark::Changed); }, 0, 0},
    };
    for (const auto& c : cases) {
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        c.change();
        ASSERT_EQ(changed.count(), 1) << c.what;
        const auto topLeft = changed[0][0].value<QModelIndex>();
        const auto bottomRight = changed[0][1].value<QModelIndex>();
        EXPECT_EQ(topLeft.row(), 1) << c.what;
        EXPECT_EQ(bottomRight.row(), 1) << c.what;
        EXPECT_EQ(topLeft.column(), c.first) << c.what;
        EXPECT_EQ(bottomRight.column(), c.last) << c.what;
    }
    EXPECT_EQ(model->CellText(1, TURLListModel::TitleColumn), "t");
    EXPECT_EQ(model->CellText(1, TURLListModel::SizeColumn), "5");
    EXPECT_EQ(model->ResultIcon(1), 3);
    EXPECT_EQ(model->MarkIcon(1), 5);
}

// The texts are made from the record when asked: the list shows what the record holds now,
// with the title's character references decoded and the bytes kept apart.
TEST_F(URLListModel, TextsComeFromTheRecordWhenAsked) {
    AddRows({"a"});
    TURLstat* r = rows.Item(0);
    r->StatusText = "Not Found";
    r->StatusCode = 404;
    r->SetResult(TCheckResult::Broken);
    r->SetTitle("A &amp; B");
    const QModelIndex title = model->index(0, TURLListModel::TitleColumn);
    EXPECT_EQ(title.data().toString(), QStringLiteral("A & B"));
    EXPECT_EQ(title.data(TURLListModel::BytesRole).toByteArray(), QByteArray("A &amp; B"));
    EXPECT_EQ(model->index(0, TURLListModel::ResultColumn).data().toString(), QStringLiteral("Not Found"));
    EXPECT_FALSE(model->index(0, TURLListModel::ResultColumn).data(Qt::DecorationRole).isValid());
    EXPECT_TRUE(model->index(0, TURLListModel::SizeColumn).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignRight);
    EXPECT_EQ(model->CellText(0, 9), "");
    EXPECT_EQ(model->CellText(5, 0), "");
    EXPECT_EQ(model->Record(5), nullptr);
    EXPECT_EQ(model->ResultIcon(5), -1);
}

// The mark is drawn left of the result icon, one picture per pair.
TEST_F(URLListModel, ThePictureIsTheMarkBesideTheResultIcon) {
    model->SetImages(MakeImageList());
    AddRows({"a", "b"});
    rows.Item(1)->SetResult(TCheckResult::OK);
    rows.Item(1)->SetMark(TChangeMark::Changed);
    const QPixmap plain = model->index(0, 0).data(Qt::DecorationRole).value<QPixmap>();
    const QPixmap marked = model->index(1, 0).data(Qt::DecorationRole).value<QPixmap>();
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(plain.size(), QSize(32, 12));
    const QImage a = plain.toImage();
    const QImage b = marked.toImage();
    EXPECT_NE(a.copy(0, 0, 16, 12), b.copy(0, 0, 16, 12)) << "the mark";
    EXPECT_NE(a.copy(16, 0, 16, 12), b.copy(16, 0, 16, 12)) << "the icon";
}

// Rows dropped or reordered by someone else start the views over; a clear empties them.
TEST_F(URLListModel, RowsDroppedElsewhereResetTheViews) {
    AddRows({"a", "b", "c"});
    SelectRow(&view, 2);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    rows.RemoveIf([](const TURLstat& r) { return r.Title == "b"; });
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(SelectedRow(&view), -1);
    rows.Clear();
    EXPECT_EQ(reset.count(), 2);
    EXPECT_EQ(model->rowCount(), 0);
}

// A filter on top of the model (as a proxy) sees every change in order.
TEST_F(URLListModel, AProxyOnTopFollowsTheRows) {
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(model.get());
    proxy.setFilterKeyColumn(TURLListModel::TitleColumn);
    proxy.setFilterFixedString(QStringLiteral("keep"));
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    AddRows({"keep 1", "drop", "keep 2"});
    EXPECT_EQ(proxy.rowCount(), 2);
    rows.Item(1)->SetTitle("keep 3");
    EXPECT_EQ(proxy.rowCount(), 3);
    model->Sort([](const TURLstat& x, const TURLstat& y) { return y.Title.compare(x.Title); });
    EXPECT_EQ(proxy.index(0, 0).data().toString(), QStringLiteral("keep 3"));
    model->BeginUpdate();
    rows.Add()->SetTitle("keep 4");
    model->EndUpdate();
    EXPECT_EQ(proxy.rowCount(), 4);
    rows.Clear();
    EXPECT_EQ(proxy.rowCount(), 0);
}

// The result icon and the change mark said in words: the icon's tooltip, the cell's accessible
// text (with the title) and description; no other column has them.
TEST_F(URLListModel, TheResultIsSaidInWordsNotByColourAlone) {
    const struct {
        TCheckResult result;
        TChangeMark mark;
        const char* words;
    } cases[] = {
        {TCheckResult::Unchecked, TChangeMark::None, "未チェック"},
        {TCheckResult::OK, TChangeMark::Unchanged, "正常"},
        {TCheckResult::OK, TChangeMark::Changed, "正常, 更新"},
        {TCheckResult::Warning, TChangeMark::Unchanged, "注意"},
        {TCheckResult::Broken, TChangeMark::Changed, "リンク切れ, 更新"},
        {TCheckResult::Broken, TChangeMark::None, "リンク切れ"},
        {TCheckResult::Checking, TChangeMark::Unchanged, "チェック中"},
    };
    AddRows({"AT&amp;T"});
    TURLstat* r = rows.Item(0);
    for (const auto& c : cases) {
        r->SetResult(c.result);
        r->SetMark(c.mark);
        const QString words = QString::fromUtf8(c.words);
        const QModelIndex title = model->index(0, TURLListModel::TitleColumn);
        EXPECT_EQ(title.data(Qt::ToolTipRole).toString(), words);
        EXPECT_EQ(title.data(Qt::AccessibleDescriptionRole).toString(), words);
        // The title as shown, its character references decoded.
        EXPECT_EQ(title.data(Qt::AccessibleTextRole).toString(), words + QStringLiteral(": AT&T"));
        for (int column = TURLListModel::ResultColumn; column < TURLListModel::ColumnCount; ++column) {
            EXPECT_FALSE(model->index(0, column).data(Qt::ToolTipRole).isValid()) << column;
            EXPECT_FALSE(model->index(0, column).data(Qt::AccessibleTextRole).isValid()) << column;
        }
    }
}

// The filter between the model and the view: which rows pass, by what they show and by a search
// over title and URL with letter case ignored.
TEST(URLListFilter, WhichRowsPass) {
    using F = TURLListFilter;
    TURLRows rows;
    TURLstat* r = rows.Add();
    const struct {
        TCheckResult result;
        TChangeMark mark;
        const char* title;
        const char* url;
        F::TShow show;
        const char* search;
        bool passes;
    } cases[] = {
        {TCheckResult::OK, TChangeMark::Unchanged, "a", "http://x/", F::ShowAll, "", true},
        {TCheckResult::OK, TChangeMark::Unchanged, "a", "http://x/", F::ShowNotOK, "", false},
        {TCheckResult::Warning, TChangeMark::Unchanged, "a", "http://x/", F::ShowNotOK, "", true},
        {TCheckResult::Broken, TChangeMark::None, "a", "http://x/", F::ShowNotOK, "", true},
        {TCheckResult::Unchecked, TChangeMark::None, "a", "http://x/", F::ShowNotOK, "", true},
        {TCheckResult::Broken, TChangeMark::Unchanged, "a", "http://x/", F::ShowChanged, "", false},
        {TCheckResult::OK, TChangeMark::Changed, "a", "http://x/", F::ShowChanged, "", true},
        {TCheckResult::OK, TChangeMark::Changed, "Rock &amp; Roll", "http://x/", F::ShowAll, "k & r", true},
        {TCheckResult::OK, TChangeMark::Changed, "Rock &amp; Roll", "http://x/", F::ShowAll, "amp", false},
        {TCheckResult::OK, TChangeMark::Changed, "title", "http://Example.TEST/Page", F::ShowAll, "example.test/p", true},
        {TCheckResult::OK, TChangeMark::Changed, "\x83\x8A\x83\x93\x83\x4E", "http://x/", F::ShowAll, "リンク", true},
        {TCheckResult::OK, TChangeMark::Changed, "title", "http://x/", F::ShowChanged, "nothing", false},
        {TCheckResult::Broken, TChangeMark::Changed, "title", "http://x/", F::ShowNotOK, "TITLE", true},
    };
    for (const auto& c : cases) {
        r->SetResult(c.result);
        r->SetMark(c.mark);
        r->SetTitle(c.title);
        r->SetURL(c.url);
        EXPECT_EQ(F::Passes(*r, c.show, QString::fromUtf8(c.search)), c.passes)
            << c.title << " " << c.url << " " << static_cast<int>(c.show) << " " << c.search;
    }
}

// Through the filter the view shows only the rows that pass, in the rows' order; rows come and
// go as their results change, a sort of the rows shows through, and the model tester watches
// the filter throughout.
TEST_F(URLListModel, TheFilterHidesRowsAndFollowsTheirChanges) {
    TURLListFilter filter(model.get());
    QAbstractItemModelTester filterTester(&filter, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTreeView shown;
    SetUpURLListView(&shown, model.get(), &filter);
    AddRows({"c", "a", "d", "b"});
    auto titles = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < filter.rowCount(); ++i) out.push_back(filter.index(i, 0).data().toString().toStdString());
        return out;
    };
    rows.Item(1)->SetResult(TCheckResult::OK);
    rows.Item(3)->SetResult(TCheckResult::OK);
    filter.SetShow(TURLListFilter::ShowNotOK);
    EXPECT_EQ(titles(), (std::vector<std::string>{"c", "d"}));

    // The view's lines are not the rows: selection and focus name the rows themselves.
    SelectRow(&shown, 2);
    EXPECT_EQ(shown.currentIndex().row(), 1);
    EXPECT_EQ(SelectedRow(&shown), 2);
    EXPECT_EQ(FocusedRow(&shown), 2);
    EXPECT_EQ(SelectedRows(&shown), std::vector<int>{2});
    SelectRow(&shown, 1);  // hidden: nothing has the focus
    EXPECT_EQ(FocusedRow(&shown), -1);
    SelectRow(&shown, 2);

    // A row whose result changes enters or leaves at once; the selection stays on its row.
    rows.Item(1)->SetResult(TCheckResult::Broken);
    EXPECT_EQ(titles(), (std::vector<std::string>{"c", "a", "d"}));
    EXPECT_EQ(SelectedRow(&shown), 2);
    rows.Item(0)->SetResult(TCheckResult::OK);
    EXPECT_EQ(titles(), (std::vector<std::string>{"a", "d"}));
    EXPECT_EQ(SelectedRow(&shown), 2);
    EXPECT_EQ(shown.model()->data(shown.currentIndex()).toString(), QStringLiteral("d"));

    // A sort moves the rows; the filter shows them in their new order.
    model->Sort(ByTitle);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(titles(), (std::vector<std::string>{"a", "d"}));
    EXPECT_EQ(SelectedRow(&shown), 3);

    filter.SetSearchText(QStringLiteral("D"));
    EXPECT_EQ(titles(), std::vector<std::string>{"d"});
    filter.SetShow(TURLListFilter::ShowAll);
    filter.SetSearchText(QString());
    EXPECT_EQ(titles(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_FALSE(filter.Filtering());

    // Batch updates and a clear reach the filter whole.
    filter.SetShow(TURLListFilter::ShowNotOK);
    model->BeginUpdate();
    AddRows({"e"});
    rows.Item(0)->SetResult(TCheckResult::OK);
    model->EndUpdate();
    EXPECT_EQ(titles(), (std::vector<std::string>{"d", "e"}));
    rows.Clear();
    EXPECT_EQ(filter.rowCount(), 0);
    shown.setModel(nullptr);
}

// The model leaves the rows alone once it is gone.
TEST_F(URLListModel, RowsOutliveTheirModel) {
    AddRows({"a"});
    tester.reset();
    view.setModel(nullptr);
    model.reset();
    rows.Item(0)->SetTitle("changed after");
    rows.Add();
    rows.Clear();
    EXPECT_EQ(rows.Count(), 0);
}

}  // namespace
