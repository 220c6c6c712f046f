// The list view stand-in: selection and focus are separate, and both follow their rows
// through a sort; batch updates announce new rows at their end.
#include "ListView.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>

#include <string>

namespace {

TListView* MakeList(TListView& list, std::initializer_list<const char*> captions) {
    list.SetColumns({{QStringLiteral("A"), 50}, {QStringLiteral("B"), 50}});
    for (const char* c : captions) {
        TListItem* row = list.Add();
        row->SetCaption(c);
        row->AddSubItem(std::string(c) + "-sub");
    }
    return &list;
}

TEST(ListView, SelectionAndFocusAreSeparate) {
    TListView list;
    MakeList(list, {"b", "c", "a"});
    EXPECT_EQ(list.Selected(), nullptr);
    EXPECT_EQ(list.ItemFocused(), nullptr);

    list.SetSelected(list.Item(1));
    EXPECT_EQ(list.Selected(), list.Item(1));
    EXPECT_EQ(list.ItemFocused(), list.Item(1));

    // A row can keep the focus without being selected.
    list.clearSelection();
    EXPECT_EQ(list.Selected(), nullptr);
    EXPECT_EQ(list.ItemFocused(), list.Item(1));
}

TEST(ListView, SortKeepsSelectionAndFocusOnTheirRows) {
    TListView list;
    MakeList(list, {"b", "c", "a"});
    TListItem* c = list.Item(1);
    list.SetSelected(c);
    list.CustomSort([](TListItem* x, TListItem* y) { return x->Caption().compare(y->Caption()); });
    EXPECT_EQ(list.CellText(0, 0), "a");
    EXPECT_EQ(list.CellText(1, 0), "b");
    EXPECT_EQ(list.CellText(2, 0), "c");
    EXPECT_EQ(list.CellText(2, 1), "c-sub");
    EXPECT_EQ(list.Selected(), c);
    EXPECT_EQ(list.ItemFocused(), c);
    EXPECT_EQ(c->Index(), 2);

    // Focused but not selected stays that way.
    list.clearSelection();
    list.CustomSort([](TListItem* x, TListItem* y) { return y->Caption().compare(x->Caption()); });
    EXPECT_EQ(list.ItemFocused(), c);
    EXPECT_EQ(c->Index(), 0);
    EXPECT_EQ(list.Selected(), nullptr);
}

TEST(ListView, BatchUpdateAnnouncesRowsAtItsEnd) {
    TListView list;
    MakeList(list, {});
    list.BeginUpdate();
    list.BeginUpdate();
    for (int i = 0; i < 3; ++i) list.Add()->AddSubItem("x");
    list.EndUpdate();
    EXPECT_EQ(list.model()->rowCount(), 3);  // the model answers from the rows at any time
    list.EndUpdate();
    EXPECT_EQ(list.model()->rowCount(), 3);
    EXPECT_FALSE(list.Updating());
    list.Clear();
    EXPECT_EQ(list.model()->rowCount(), 0);
    EXPECT_EQ(list.Count(), 0);
}

}  // namespace
