/*
 * Shows a flat list of rows in a QTreeView through a table model that keeps no data of its own and
 * reads the view's items and columns on demand. A change to an item is stored first and then
 * reported through the view to the model, which tells Qt which row to redraw. Between BeginUpdate
 * and EndUpdate such reports only set a dirty flag, and the last EndUpdate answers them all with
 * one model reset. The view owns the items, so a TListItem pointer is valid until Clear or the end
 * of the view.
 */
#include "ListView.h"

#include "TextCodec.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

class TListViewModel : public QAbstractTableModel {
public:
    explicit TListViewModel(TListView* view) : QAbstractTableModel(view), FView(view) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        // Only the invisible root has rows; answering 0 for a valid parent keeps the tree flat.
        return parent.isValid() ? 0 : FView->Count();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(FView->FColumns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= FView->Count()) return {};
        const TListItem* item = FView->Item(index.row());
        switch (role) {
        case Qt::DisplayRole: {
            const std::string bytes = FView->CellText(index.row(), index.column());
            const size_t column = static_cast<size_t>(index.column());
            // A column's own Display function gets the raw bytes; without one they are decoded the
            // common way.
            if (column < FView->FColumns.size() && FView->FColumns[column].Display)
                return FView->FColumns[column].Display(bytes);
            return DecodeForDisplay(bytes);
        }
        case Qt::DecorationRole:
            // Only the first column carries a picture, which holds the state image and the icon
            // together.
            if (index.column() == 0) return FView->Decoration(item);
            return {};
        case Qt::TextAlignmentRole:
            if (index.column() < static_cast<int>(FView->FColumns.size()))
                return QVariant::fromValue(FView->FColumns[static_cast<size_t>(index.column())].Alignment |
                                           Qt::AlignVCenter);
            return {};
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section >= static_cast<int>(FView->FColumns.size())) return {};
        if (role == Qt::DisplayRole) return FView->FColumns[static_cast<size_t>(section)].Caption;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(FView->FColumns[static_cast<size_t>(section)].Alignment | Qt::AlignVCenter);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    void Reset() {
        beginResetModel();
        endResetModel();
    }
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    void RowChanged(int row) {
        // Covers the row from its first to its last column, because the item does not say which of
        // its cells changed.
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
    void RowsAppended(int first, int last) {
        beginInsertRows(QModelIndex(), first, last);
        endInsertRows();
    }
    void Relayout() {
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }

private:
    TListView* FView;
};

void TListItem::Changed() { FOwner->RowChanged(this); }

void TListItem::SetCaption(const std::string& text) {
    FCaption = text;
    Changed();
}

void TListItem::SetSubItem(int i, const std::string& text) {
    // at() throws std::out_of_range for a sub-item not yet added; the list grows only through
    // AddSubItem.
    FSubItems.at(static_cast<size_t>(i)) = text;
    Changed();
}

void TListItem::AddSubItem(const std::string& text) {
    FSubItems.push_back(text);
    Changed();
}

void TListItem::SetImageIndex(int index) {
    FImageIndex = index;
    Changed();
}

void TListItem::SetStateIndex(int index) {
    FStateIndex = index;
    Changed();
}

int TListItem::Index() const {
    const auto& items = FOwner->FItems;
    // Rows rarely move, so the last known position is almost always right.
    if (FIndexHint < static_cast<int>(items.size()) && items[static_cast<size_t>(FIndexHint)].get() == this)
        return FIndexHint;
    // The hint was stale, so search by address and remember the row found; -1 means the owner's
    // list does not hold this item.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == this) {
            FIndexHint = static_cast<int>(i);
            return FIndexHint;
        }
    return -1;
}

// The model is a Qt child of the view and is deleted with it, so its back pointer needs no
// ownership.
TListView::TListView(QWidget* parent) : QTreeView(parent), FModel(new TListViewModel(this)) {
    setModel(FModel);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // With one selected row at most, Selected() can simply take the first entry of the selection.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    connect(header(), &QHeaderView::sectionClicked, this, &TListView::ColumnClick);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) { emit DblClick(); });
}

TListView::~TListView() = default;

void TListView::mousePressEvent(QMouseEvent* event) {
    QTreeView::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    emit MouseDown(event->button(), event->modifiers(), at.x(), at.y());
}

void TListView::SetColumns(const std::vector<TListColumn>& columns) {
    FColumns = columns;
    // The reset comes before the widths, since the header has sections for the new columns only
    // after it has asked the model again.
    FModel->Reset();
    for (size_t i = 0; i < FColumns.size(); ++i) setColumnWidth(static_cast<int>(i), FColumns[i].Width);
}

void TListView::SetImages(const std::vector<QPixmap>& images) {
    FImages = images;
    // The cached pictures were painted from the old images and their slots depend on the old image
    // count, so none can be kept.
    FDecorationCache.clear();
    // Twice the width leaves room for the state image beside the icon: 16 by 16 images give a 32
    // by 16 decoration.
    if (!FImages.empty()) setIconSize(QSize(FImages[0].width() * 2, FImages[0].height()));
    viewport()->update();
}

QPixmap TListView::Decoration(const TListItem* item) const {
    if (FImages.empty()) return {};
    const int n = static_cast<int>(FImages.size());
    const int icon = item->FImageIndex;
    const int state = item->FStateIndex;
    // One slot for each pair of state and icon, both running from -1 (none) to n - 1. With n = 3,
    // state 1 and icon 0 give 2 * 4 + 1 = 9, within the 16 slots.
    const int key = (state + 1) * (n + 1) + (icon + 1);
    if (FDecorationCache.empty()) FDecorationCache.resize(static_cast<size_t>((n + 1) * (n + 1)));
    if (key < 0 || key >= static_cast<int>(FDecorationCache.size())) return {};
    QPixmap& cached = FDecorationCache[static_cast<size_t>(key)];
    // Painted on first use only. A pair without any image still gets a transparent picture, so
    // captions line up in all rows.
    if (cached.isNull()) {
        const QSize one = FImages[0].size();
        QPixmap both(one.width() * 2, one.height());
        both.fill(Qt::transparent);
        QPainter p(&both);
        if (state >= 0 && state < n) p.drawPixmap(0, 0, FImages[static_cast<size_t>(state)]);
        if (icon >= 0 && icon < n) p.drawPixmap(one.width(), 0, FImages[static_cast<size_t>(icon)]);
        p.end();
        cached = both;
    }
    return cached;
}

TListItem* TListView::Add() {
    // The vector holds pointers, so the item's address stays the same when later rows are added or
    // a sort moves it.
    FItems.push_back(std::unique_ptr<TListItem>(new TListItem(this)));
    TListItem* item = FItems.back().get();
    item->FIndexHint = Count() - 1;
    if (Updating())
        FDirty = true;
    else
        FModel->RowsAppended(Count() - 1, Count() - 1);
    return item;
}

void TListView::Clear() {
    FModel->BeginReset();
    FItems.clear();
    // The reset around this already shows pending changes; the nesting count is left alone, so an
    // open update still needs its EndUpdate.
    FDirty = false;
    FModel->EndReset();
}

void TListView::BeginUpdate() { ++FUpdateCount; }

void TListView::EndUpdate() {
    // After two BeginUpdate calls the first EndUpdate only counts 2 down to 1, and the second
    // reaches 0 and resets if something changed. A call without a matching BeginUpdate does
    // nothing. The reset makes Qt drop selection and focus.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FDirty) {
        FDirty = false;
        FModel->Reset();
    }
}

void TListView::RowChanged(TListItem* item) {
    if (Updating()) {
        FDirty = true;
        return;
    }
    const int row = item->Index();
    if (row >= 0) FModel->RowChanged(row);
}

// Focus and selection are remembered as items, not row numbers, because the sort changes the
// numbers. Rows that compare equal keep their order, so sorting by one column and then another
// leaves the first order within ties.
void TListView::CustomSort(const TCompare& compare) {
    TListItem* focused = ItemFocused();
    TListItem* selected = Selected();
    emit FModel->layoutAboutToBeChanged();
    std::stable_sort(FItems.begin(), FItems.end(),
                     [&](const std::unique_ptr<TListItem>& a, const std::unique_ptr<TListItem>& b) {
                         return compare(a.get(), b.get()) < 0;
                     });
    // Every row may have moved; fresh hints spare the Index() calls below and later ones a search
    // through the list.
    for (size_t i = 0; i < FItems.size(); ++i) FItems[i]->FIndexHint = static_cast<int>(i);
    emit FModel->layoutChanged();
    // Focus and selection stay on the same rows, wherever they moved.
    clearSelection();
    // NoUpdate moves the focus without selecting, as the focused row need not be the selected one.
    if (focused) selectionModel()->setCurrentIndex(FModel->index(focused->Index(), 0), QItemSelectionModel::NoUpdate);
    // Rows extends the selection over all columns; selectedRows(), which Selected() relies on,
    // reports only fully selected rows.
    if (selected) selectionModel()->select(FModel->index(selected->Index(), 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

TListItem* TListView::ItemFocused() const {
    const QModelIndex idx = currentIndex();
    if (!idx.isValid() || idx.row() >= Count()) return nullptr;
    return Item(idx.row());
}

TListItem* TListView::Selected() const {
    if (!selectionModel()) return nullptr;
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty() || rows.first().row() >= Count()) return nullptr;
    return Item(rows.first().row());
}

void TListView::SetSelected(TListItem* item) {
    // A null item leaves the view without a current row.
    if (!item) {
        setCurrentIndex(QModelIndex());
        return;
    }
    const int row = item->Index();
    if (row >= 0) setCurrentIndex(FModel->index(row, 0));
}

std::string TListView::CellText(int row, int column) const {
    const TListItem* item = Item(row);
    if (column == 0) return item->FCaption;
    const size_t sub = static_cast<size_t>(column - 1);
    // A row may have fewer sub-items than there are columns; the cells beyond them read as empty.
    // A row outside the list throws in Item().
    return sub < item->FSubItems.size() ? item->FSubItems[sub] : std::string();
}
