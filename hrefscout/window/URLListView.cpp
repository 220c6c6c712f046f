#include "URLListView.h"

#include "URLListModel.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QTreeView>

namespace {

// Hands a press on the viewport to the view first and reports it afterwards.
class TMouseDownWatch : public QObject {
public:
    TMouseDownWatch(QAbstractItemView* view, TMouseDown onPress)
        : QObject(view), FViewport(view->viewport()), FOnPress(std::move(onPress)) {
        FViewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != FViewport || event->type() != QEvent::MouseButtonPress || FInside) return false;
        auto* press = static_cast<QMouseEvent*>(event);
        const Qt::MouseButton button = press->button();
        const Qt::KeyboardModifiers modifiers = press->modifiers();
        const QPoint at = press->position().toPoint();
        FInside = true;
        QCoreApplication::sendEvent(FViewport, event);
        FInside = false;
        if (FOnPress) FOnPress(button, modifiers, at);
        return true;
    }

private:
    QWidget* FViewport;
    TMouseDown FOnPress;
    bool FInside = false;
};

}  // namespace

void SetUpURLListView(QTreeView* view, TURLListModel* model) {
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideRight);
    view->header()->setSectionsClickable(true);
    view->header()->setSectionsMovable(false);
    view->header()->setStretchLastSection(false);
}

int SelectedRow(const QAbstractItemView* view) {
    if (!view || !view->selectionModel()) return -1;
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

int FocusedRow(const QAbstractItemView* view) {
    if (!view) return -1;
    const QModelIndex current = view->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void SelectRow(QAbstractItemView* view, int row) {
    if (!view || !view->model()) return;
    if (row < 0) {
        view->setCurrentIndex(QModelIndex());
        return;
    }
    view->setCurrentIndex(view->model()->index(row, 0));
}

void OnMouseDown(QAbstractItemView* view, TMouseDown onPress) { new TMouseDownWatch(view, std::move(onPress)); }
