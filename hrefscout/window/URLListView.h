#pragma once
// The URL list's view: a plain tree view set up as a report of the list model, and the few
// questions the window asks of it (which rows are selected, which has the focus).
//
// The view may show the model through a filter (a proxy model that hides rows). Rows here are
// always the model's rows, that is positions in the rows themselves, never the view's lines.
#include <QPoint>

#include <functional>
#include <vector>

class QAbstractItemModel;
class QAbstractItemView;
class QModelIndex;
class QTreeView;
class TURLListModel;

// Shows the model as a report: one line per row, whole rows selected (several with Ctrl and
// Shift), nothing editable, the headers clickable but not movable. `shown` is what the view
// shows: the model itself, or a filter over it. A cell whose text is cut short shows its whole
// text as its tooltip; the pictures show the model's tooltip (what they mean, in words).
void SetUpURLListView(QTreeView* view, TURLListModel* model, QAbstractItemModel* shown = nullptr);

// The model under the view's filters.
const QAbstractItemModel* ListModel(const QAbstractItemView* view);
// The model's row of one of the view's indexes (through any filter), or -1.
int ModelRow(const QAbstractItemView* view, const QModelIndex& index);

// The selected row, or -1: the focused row when it is selected, else the first selected one as
// shown. The focused row may have lost its selection.
int SelectedRow(const QAbstractItemView* view);
// Every selected row, in the order shown.
std::vector<int> SelectedRows(const QAbstractItemView* view);
// The row with the focus, or -1 (it may not be selected).
int FocusedRow(const QAbstractItemView* view);
// Selects a row alone and gives it the focus; -1, or a row the view does not show, takes the
// focus from every row.
void SelectRow(QAbstractItemView* view, int row);

// Calls onPress for every mouse press on the view's rows area once the view has handled it
// (so the focus has moved to the row under the pointer), with the button, the keyboard
// modifiers and the point in the viewport.
using TMouseDown = std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)>;
void OnMouseDown(QAbstractItemView* view, TMouseDown onPress);
