#pragma once
// A list view in report view: rows with a caption, sub-items, a small icon, a state image and a
// data pointer, shown by a QTreeView through a table model. Texts are bytes, decoded for display.
#include <QAbstractTableModel>
#include <QPixmap>
#include <QTreeView>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TListView;

class TListItem {
public:
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& text);
    // Sub-item i is column i + 1.
    const std::string& SubItem(int i) const { return FSubItems.at(static_cast<size_t>(i)); }
    void SetSubItem(int i, const std::string& text);
    int SubItemCount() const { return static_cast<int>(FSubItems.size()); }
    void AddSubItem(const std::string& text);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int index);
    int StateIndex() const { return FStateIndex; }  // -1: none
    void SetStateIndex(int index);
    void* Data() const { return FData; }
    void SetData(void* data) { FData = data; }
    int Index() const;
    TListView* Owner() const { return FOwner; }

private:
    friend class TListView;
    explicit TListItem(TListView* owner) : FOwner(owner) {}
    void Changed();
    TListView* FOwner;
    std::string FCaption;
    std::vector<std::string> FSubItems;
    int FImageIndex = 0;
    int FStateIndex = -1;
    void* FData = nullptr;
    mutable int FIndexHint = 0;
};

struct TListColumn {
    QString Caption;
    int Width;
    Qt::Alignment Alignment = Qt::AlignLeft;
    // How the column's bytes are shown; DecodeForDisplay when not set. Only the shown text
    // changes: CellText and the rows keep their bytes.
    QString (*Display)(std::string_view bytes) = nullptr;
};

class TListViewModel;

class TListView : public QTreeView {
    Q_OBJECT
public:
    explicit TListView(QWidget* parent = nullptr);
    ~TListView() override;

    void SetColumns(const std::vector<TListColumn>& columns);
    int ColumnWidth(int column) const { return columnWidth(column); }
    void SetColumnWidth(int column, int width) { setColumnWidth(column, width); }
    // Pictures for small icons and state images; the state image is drawn left of the icon.
    void SetImages(const std::vector<QPixmap>& images);

    int Count() const { return static_cast<int>(FItems.size()); }
    TListItem* Item(int index) const { return FItems.at(static_cast<size_t>(index)).get(); }
    TListItem* Add();
    void Clear();
    // Hold back view updates while many rows change; updates nest.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }

    // Reorders the rows by a comparison returning <0, 0, >0.
    using TCompare = std::function<int(TListItem*, TListItem*)>;
    void CustomSort(const TCompare& compare);

    TListItem* Selected() const;     // the selected row, or null
    TListItem* ItemFocused() const;  // the row with the focus, or null (it may not be selected)
    void SetSelected(TListItem* item);  // selects the row and gives it the focus

    // The text of a cell as bytes: column 0 the caption, column c sub-item c - 1.
    std::string CellText(int row, int column) const;

signals:
    void ColumnClick(int column);
    void DblClick();
    // A mouse button went down over the rows, at (x, y) in the viewport; sent after the press
    // has moved the focus to the row under it.
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    friend class TListItem;
    friend class TListViewModel;
    void RowChanged(TListItem* item);
    QPixmap Decoration(const TListItem* item) const;

    TListViewModel* FModel;
    std::vector<std::unique_ptr<TListItem>> FItems;
    std::vector<TListColumn> FColumns;
    std::vector<QPixmap> FImages;
    mutable std::vector<QPixmap> FDecorationCache;
    int FUpdateCount = 0;
    bool FDirty = false;
};
