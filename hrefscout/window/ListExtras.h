#pragma once
// What the [Check] ListExtras switch adds to the main window's list (一覧の絞り込みと再チェック):
// the filter bar above it (all rows, not OK, changed, and a search over title and URL), several
// selected rows, the folder and redirected-to columns (before the URL), the row menu's re-check items (the selected rows, or the rows not OK; the other
// rows keep their results), the row menu from the Menu key and Shift+F10, and the URL column
// and the title columns sharing the room of a wide window. Off, the list is the plain one: five
// columns, every row shown, one selected.
//
// The filter bar stands above the list, so it is made before the list is; the rest joins the
// list and the row menu once the form has made them (Attach).
#include <QObject>

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QPoint;
class QWidget;
class TForm1;
class TLastColumnFill;

class TListExtras : public QObject {
    Q_OBJECT
public:
    // Makes the filter bar, hidden, in panel, where the form puts it above the list.
    TListExtras(TForm1& form, QWidget* panel);
    // Joins the form's list and row menu: the URL column's fill, one selected row, the re-check
    // items that follow the selection, and the list's menu keys.
    void Attach();

    // Shows or hides what the switch adds, as the settings in force now say.
    void ApplyListExtras();
    bool ListExtrasOn() const { return FOn; }
    // The re-check items are enabled when idle and there is something to check again; they
    // follow the run's state (the form's buttons), the selection and the filter.
    void UpdateRecheckItems();
    // The row menu is built anew each time: these take the re-check items out of it before, and
    // put them at its end after, the form's own items.
    void TakeFromRowMenu(QMenu* menu);
    void AddToRowMenu(QMenu* menu);

    QWidget* FilterBar;
    QComboBox* FilterComboBox;
    QLineEdit* SearchEdit;
    QAction* RecheckSeparator = nullptr;
    QAction* recheckSelectedItem = nullptr;
    QAction* recheckNotOKItem = nullptr;
    // The URL column takes the width the list has to spare, the title its share first (their own
    // widths are what is kept).
    TLastColumnFill* URLColumnFill = nullptr;
    // The widths of the folder and redirected-to columns, kept while they are not shown.
    int ExtraColumnWidths[2] = {150, 250};
    // The width of a column as it is kept: the own widths of the title and URL columns, the
    // extra columns' widths also while they are away.
    int KeptColumnWidth(int column) const;

protected:
    // The list's menu keys: the Menu key and Shift+F10 come to the list before any shortcut of
    // the window and open the row menu at the focused row, as the desktop's keyboard request
    // for a menu does.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FilterComboBoxChange();
    void SearchEditChange();
    void recheckSelectedItemClick();
    void recheckNotOKItemClick();
    // Below the focused row's title, as far right of its start as a mouse's menu opens.
    void PopupMenuAtFocusedRow();

    TForm1& FForm;
    QObject* FView = nullptr;  // the form's list, once attached
    bool FOn = false;
};
