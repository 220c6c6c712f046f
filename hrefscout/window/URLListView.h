#pragma once
// The URL list's view: a plain tree view set up as a report of the list model, and the few
// questions the window asks of it (which row is selected, which has the focus).
#include <QPoint>

#include <functional>

class QAbstractItemView;
class QTreeView;
class TURLListModel;

// Shows the model as a report: one line per row, whole rows selected one at a time, nothing
// editable, the headers clickable but not movable.
void SetUpURLListView(QTreeView* view, TURLListModel* model);

// The row that is selected, or -1. The focused row may have lost its selection.
int SelectedRow(const QAbstractItemView* view);
// The row with the focus, or -1 (it may not be selected).
int FocusedRow(const QAbstractItemView* view);
// Selects a row and gives it the focus; -1 takes the focus from every row.
void SelectRow(QAbstractItemView* view, int row);

// Calls onPress for every mouse press on the view's rows area once the view has handled it
// (so the focus has moved to the row under the pointer), with the button, the keyboard
// modifiers and the point in the viewport.
using TMouseDown = std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)>;
void OnMouseDown(QAbstractItemView* view, TMouseDown onPress);
