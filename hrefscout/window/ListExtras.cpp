// The list's extras: the filter bar, the re-check items and the list's menu keys.
#include "ListExtras.h"

#include "Application.h"
#include "LastColumnFill.h"
#include "UConfigForm.h"
#include "URLListFilter.h"
#include "URLListModel.h"
#include "URLListView.h"
#include "main.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTreeView>

#include <utility>
#include <vector>

namespace {

// The keys that ask for the row menu. A Menu key with modifiers still comes to the list (no
// shortcut of the window takes it), but only the bare key opens the menu.
bool IsMenuKeyPress(int key, Qt::KeyboardModifiers mods) {
    return (key == Qt::Key_Menu && mods == Qt::NoModifier) || (key == Qt::Key_F10 && mods == Qt::ShiftModifier);
}
bool IsMenuKey(int key, Qt::KeyboardModifiers mods) {
    return key == Qt::Key_Menu || (key == Qt::Key_F10 && mods == Qt::ShiftModifier);
}

}  // namespace

TListExtras::TListExtras(TForm1& form, QWidget* panel) : QObject(&form), FForm(form) {
    FilterBar = new QWidget(panel);
    FilterBar->setObjectName(QStringLiteral("FilterBar"));
    auto* bar = new QHBoxLayout(FilterBar);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(4);
    FilterComboBox = new QComboBox(FilterBar);
    FilterComboBox->setObjectName(QStringLiteral("FilterComboBox"));
    // In the order of TURLListFilter::TShow.
    FilterComboBox->addItems({tr("すべて"), tr("OK以外"), tr("更新のみ")});
    FilterComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    FilterComboBox->setToolTip(tr("一覧に表示する行"));
    FilterComboBox->setAccessibleName(tr("表示する行"));
    SearchEdit = new QLineEdit(FilterBar);
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    SearchEdit->setPlaceholderText(tr("タイトル、URL、フォルダを検索"));
    SearchEdit->setClearButtonEnabled(true);
    SearchEdit->setAccessibleName(tr("検索"));
    bar->addWidget(FilterComboBox);
    bar->addWidget(SearchEdit, 1);
    connect(FilterComboBox, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { FilterComboBoxChange(); }); });
    connect(SearchEdit, &QLineEdit::textChanged, this, [this] { Guarded([this] { SearchEditChange(); }); });
}

void TListExtras::Attach() {
    QTreeView* view = FForm.URLListView;
    FView = view;
    FilterBar->hide();
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    URLColumnFill = new TLastColumnFill(view);
    URLColumnFill->SetShareColumn(TURLListModel::TitleColumn);

    QMenu* menu = FForm.PopupMenu1;
    RecheckSeparator = new QAction(menu);
    RecheckSeparator->setSeparator(true);
    recheckSelectedItem = new QAction(tr("選択した行を再チェック"), menu);
    recheckNotOKItem = new QAction(tr("OK以外を再チェック"), menu);
    connect(recheckSelectedItem, &QAction::triggered, this, [this] { Guarded([this] { recheckSelectedItemClick(); }); });
    connect(recheckNotOKItem, &QAction::triggered, this, [this] { Guarded([this] { recheckNotOKItemClick(); }); });
    // A click below the rows clears the selection after the menu was built: they follow it.
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateRecheckItems(); });
    view->installEventFilter(this);
}

void TListExtras::ApplyListExtras() {
    const bool on = CheckSettingsInForce().ListExtras;
    if (on == FOn) return;
    FOn = on;
    QTreeView* view = FForm.URLListView;
    FilterBar->setVisible(on);
    if (on) {
        FForm.URLListModel->SetExtraColumns(true);
        // Shown before the URL, which stays last and fills the list.
        QHeaderView* header = view->header();
        for (int i = 0; i < 2; ++i) {
            const int column = TURLListModel::FolderColumn + i;
            header->moveSection(header->visualIndex(column), header->visualIndex(TURLListModel::URLColumn));
            view->setColumnWidth(column, ExtraColumnWidths[i]);
        }
        URLColumnFill->SetEnabled(true);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    } else {
        URLColumnFill->SetEnabled(false);
        for (int i = 0; i < 2; ++i) ExtraColumnWidths[i] = view->columnWidth(TURLListModel::FolderColumn + i);
        FForm.URLListModel->SetExtraColumns(false);
        // Nothing stays hidden by a filter that is no longer there.
        FilterComboBox->setCurrentIndex(0);
        SearchEdit->clear();
        // One selected row: the focused one if it was among them.
        const QModelIndex current = view->currentIndex();
        const bool keep = current.isValid() && view->selectionModel()->isRowSelected(current.row(), current.parent());
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->clearSelection();
        if (keep) view->selectionModel()->select(current, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    UpdateRecheckItems();
}

int TListExtras::KeptColumnWidth(int column) const {
    if (column == TURLListModel::URLColumn) return URLColumnFill->OwnWidth();
    if (column == TURLListModel::TitleColumn) return URLColumnFill->ShareOwnWidth();
    if (column >= TURLListModel::FolderColumn && column < TURLListModel::AllColumnCount)
        return FOn ? FForm.URLListView->columnWidth(column) : ExtraColumnWidths[column - TURLListModel::FolderColumn];
    return FForm.URLListView->columnWidth(column);
}

void TListExtras::UpdateRecheckItems() {
    if (!recheckSelectedItem || !recheckNotOKItem) return;  // the window is still being built
    // Without the list's extras the items are not in the menu: no walk over every row on each
    // selection change (ApplyListExtras brings them up to date when they come).
    if (!FOn) return;
    // Not during a load or a run, nor while aborted requests are still finishing.
    const bool idle = FForm.RunState == 0 && FForm.Run->Clients().empty();
    recheckSelectedItem->setEnabled(idle && !SelectedRows(FForm.URLListView).empty());
    bool notOK = false;
    for (int i = 0; idle && !notOK && i < FForm.Rows.Count(); ++i) notOK = TURLListFilter::NotOK(*FForm.Rows.Item(i));
    recheckNotOKItem->setEnabled(notOK);
}

void TListExtras::TakeFromRowMenu(QMenu* menu) {
    for (QAction* kept : {RecheckSeparator, recheckSelectedItem, recheckNotOKItem}) menu->removeAction(kept);
}

void TListExtras::AddToRowMenu(QMenu* menu) {
    if (!FOn) return;
    UpdateRecheckItems();
    menu->addAction(RecheckSeparator);
    menu->addAction(recheckSelectedItem);
    menu->addAction(recheckNotOKItem);
}

void TListExtras::recheckSelectedItemClick() {
    if (FForm.RunState != 0) return;
    std::vector<int> rows = SelectedRows(FForm.URLListView);
    if (!rows.empty()) FForm.StartCheck(std::move(rows));
}

void TListExtras::recheckNotOKItemClick() {
    if (FForm.RunState != 0) return;
    std::vector<int> rows;
    for (int i = 0; i < FForm.Rows.Count(); ++i)
        if (TURLListFilter::NotOK(*FForm.Rows.Item(i))) rows.push_back(i);
    if (!rows.empty()) FForm.StartCheck(std::move(rows));
}

void TListExtras::FilterComboBoxChange() {
    const int shown = FilterComboBox->currentIndex();
    FForm.URLListFilter->SetShow(shown == 1   ? TURLListFilter::ShowNotOK
                                 : shown == 2 ? TURLListFilter::ShowChanged
                                              : TURLListFilter::ShowAll);
    UpdateRecheckItems();
}

void TListExtras::SearchEditChange() {
    FForm.URLListFilter->SetSearchText(SearchEdit->text());
    UpdateRecheckItems();
}

void TListExtras::PopupMenuAtFocusedRow() {
    QTreeView* view = FForm.URLListView;
    const QModelIndex current = view->currentIndex();
    if (!current.isValid()) return;
    view->scrollTo(current);
    const QRect cell = view->visualRect(current.siblingAtColumn(TURLListModel::TitleColumn));
    FForm.PopupRowMenu(view->viewport()->mapToGlobal(cell.bottomLeft()) + QPoint(32, 0));
}

bool TListExtras::eventFilter(QObject* watched, QEvent* event) {
    // Compared by address only: while the window is being taken down its list still sends
    // events, and the form is no longer one to ask.
    if (!FOn || watched != FView) return false;
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!IsMenuKeyPress(key->key(), key->modifiers() & ~Qt::KeypadModifier)) return false;
        Guarded([this] { PopupMenuAtFocusedRow(); });
        return true;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!IsMenuKey(key->key(), key->modifiers() & ~Qt::KeypadModifier)) return false;
        event->accept();
        return true;
    }
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        // The desktop's own way of asking for a menu from the keyboard.
        Guarded([this] { PopupMenuAtFocusedRow(); });
        return true;
    }
    return false;
}
