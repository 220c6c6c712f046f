/*
 * Sets up a tree view as a read-only report and translates between the lines on screen and the
 * rows of the model beneath any chain of proxies. Row numbers passed in or handed out are the base
 * model's: ToModel walks down the chain for the queries, FromModel walks up it for SelectRow.
 * SetUpURLListView has to run first, since the queries need the selection model that setModel
 * brings. The tooltip delegate and the press watch are children of the view and go with it.
 */
#include "URLListView.h"

#include "URLListModel.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QCoreApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>

namespace {

// Hands a press on the viewport to the view first and reports it afterwards.
class TMouseDownWatch : public QObject {
public:
    // Installed on the viewport, because a scroll area gets its mouse events there. The view must
    // not be null; as parent it also owns the watch.
    TMouseDownWatch(QAbstractItemView* view, TMouseDown onPress)
        : QObject(view), FViewport(view->viewport()), FOnPress(std::move(onPress)) {
        FViewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // FInside marks the press this filter sends again itself. Without the test that press
        // would be caught here too, and sent again without end.
        if (watched != FViewport || event->type() != QEvent::MouseButtonPress || FInside) return false;
        auto* press = static_cast<QMouseEvent*>(event);
        const Qt::MouseButton button = press->button();
        const Qt::KeyboardModifiers modifiers = press->modifiers();
        const QPoint at = press->position().toPoint();
        FInside = true;
        // sendEvent returns only when the view has handled the press, so FOnPress finds the focus
        // and selection already moved.
        QCoreApplication::sendEvent(FViewport, event);
        FInside = false;
        if (FOnPress) FOnPress(button, modifiers, at);
        // The view has had its press through the nested delivery; returning false would let it
        // handle the same press twice.
        return true;
    }

private:
    QWidget* FViewport;
    TMouseDown FOnPress;
    bool FInside = false;
};

}  // namespace

namespace {

// The model's index of a view's index: through every proxy down to the model under them.
QModelIndex ToModel(QModelIndex index) {
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(index.model()))
        index = proxy->mapToSource(index);
    return index;
}

// The view's index of a model row's first cell: up through the proxies from the model.
QModelIndex FromModel(const QAbstractItemModel* shown, int row) {
    if (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(shown)) {
        // Recurses to the base model first and maps upwards on the way back. A row that one proxy
        // hides turns invalid there and stays invalid for the proxies above.
        const QModelIndex below = FromModel(proxy->sourceModel(), row);
        return below.isValid() ? proxy->mapFromSource(below) : QModelIndex();
    }
    return shown ? shown->index(row, 0) : QModelIndex();
}

// Tooltips: over a cell's picture the model's tooltip, over a text cut short the whole text,
// elsewhere none (a text shown whole needs no tooltip).
class TCutTextTips : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (!event || !view || event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStyleOptionViewItem opt = option;
        // Fills in the cell's text, picture and feature flags, which the tests below read; the
        // option passed in is not yet filled for this index.
        initStyleOption(&opt, index);
        const QStyle* style = opt.widget ? opt.widget->style() : view->style();
        QString tip;
        if ((opt.features & QStyleOptionViewItem::HasDecoration) &&
            style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, opt.widget).contains(event->pos())) {
            tip = index.data(Qt::ToolTipRole).toString();
        } else if (opt.features & QStyleOptionViewItem::HasDisplay) {
            // The room the style gives the text, less its margins on both sides.
            const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
            const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
            // Example: a focus margin of 2 makes margin 3, so in a room of 100 pixels a text of 95
            // gets a tip and one of 94 does not.
            if (opt.fontMetrics.horizontalAdvance(opt.text) > room.width() - 2 * margin) tip = opt.text;
        }
        if (tip.isEmpty()) {
            // Takes down the tip of the cell the pointer came from, which could otherwise linger
            // over this one.
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        // The rectangle is in viewport coordinates, hence the viewport as widget; the tip goes
        // away once the pointer leaves the cell.
        QToolTip::showText(event->globalPos(), tip, view->viewport(), view->visualRect(index));
        return true;
    }
};

}  // namespace

void SetUpURLListView(QTreeView* view, TURLListModel* model, QAbstractItemModel* shown) {
    // setModel gives the view a new selection model, so connections to the selection must be made
    // after this call.
    view->setModel(shown ? shown : model);
    // setItemDelegate takes no ownership; the parent passed here is what frees the delegate.
    view->setItemDelegate(new TCutTextTips(view));
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    // The view may then measure one row and use its height for the rest, which holds only while
    // rows are equally high.
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideRight);
    view->header()->setSectionsClickable(true);
    view->header()->setSectionsMovable(false);
    view->header()->setStretchLastSection(false);
}

const QAbstractItemModel* ListModel(const QAbstractItemView* view) {
    const QAbstractItemModel* model = view ? view->model() : nullptr;
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(model)) model = proxy->sourceModel();
    return model;
}

int ModelRow(const QAbstractItemView*, const QModelIndex& index) {
    const QModelIndex row = ToModel(index);
    return row.isValid() ? row.row() : -1;
}

std::vector<int> SelectedRows(const QAbstractItemView* view) {
    std::vector<int> out;
    if (!view || !view->selectionModel()) return out;
    QModelIndexList shown = view->selectionModel()->selectedRows();
    // selectedRows promises no order, so the indexes are sorted by line before the mapping;
    // sorting afterwards would give the model's order instead of the shown one.
    std::sort(shown.begin(), shown.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& i : shown)
        if (const int row = ModelRow(view, i); row >= 0) out.push_back(row);
    return out;
}

int SelectedRow(const QAbstractItemView* view) {
    if (!view || !view->selectionModel()) return -1;
    const QModelIndex current = view->currentIndex();
    // Ctrl+click can deselect a row and leave the focus on it, so the current index alone does not
    // prove a selection.
    if (current.isValid() && view->selectionModel()->isRowSelected(current.row(), current.parent()))
        return ModelRow(view, current);
    const std::vector<int> rows = SelectedRows(view);
    return rows.empty() ? -1 : rows.front();
}

int FocusedRow(const QAbstractItemView* view) {
    if (!view) return -1;
    return ModelRow(view, view->currentIndex());
}

void SelectRow(QAbstractItemView* view, int row) {
    if (!view || !view->model()) return;
    const QModelIndex shown = row < 0 ? QModelIndex() : FromModel(view->model(), row);
    if (!shown.isValid()) {
        view->setCurrentIndex(QModelIndex());
        return;
    }
    // Moving the focus selects according to the view's mode and the keys held down; the explicit
    // select afterwards leaves exactly this row selected, in all its columns.
    view->setCurrentIndex(shown);
    if (view->selectionModel())
        view->selectionModel()->select(shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void OnMouseDown(QAbstractItemView* view, TMouseDown onPress) { new TMouseDownWatch(view, std::move(onPress)); }
