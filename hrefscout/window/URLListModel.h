#pragma once
// The URL list as a table model over the rows. It keeps no copy of them: every text and picture
// is made from the record when a view asks for it, and every change of a record reaches the
// views as a change of its row.
#include "URLRows.h"

#include <QAbstractTableModel>
#include <QPixmap>

#include <string>
#include <vector>

class TURLListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The plain list's five columns (ColumnCount); with the extra columns on, the bookmark's
    // folder and the URL a redirect ended at follow them.
    enum TColumn {
        TitleColumn, ResultColumn, SizeColumn, DateColumn, URLColumn, ColumnCount,
        FolderColumn = ColumnCount, RedirectColumn, AllColumnCount
    };
    // A cell's text as the bytes the record holds (a QByteArray), before decoding for display.
    static constexpr int BytesRole = Qt::UserRole;
    // The title column carries the row's result icon and change mark; what they mean is said in
    // words too, for whoever does not tell the colours apart or does not see them: the icon's
    // tooltip and the cell's accessible description are the words ("リンク切れ, 更新"), its
    // accessible text is the words and the title.

    // What a row's icon and mark say: "正常", "注意", "リンク切れ", "未チェック" or "チェック中",
    // then ", 更新" when the last run found the page changed.
    static QString ResultWords(const TURLstat& record);

    // Follows the rows for as long as the model lives; the rows must outlive it.
    explicit TURLListModel(TURLRows& rows, QObject* parent = nullptr);
    ~TURLListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Adds or takes away the extra columns (folder, redirected to).
    void SetExtraColumns(bool on);
    bool ExtraColumns() const { return FColumns == AllColumnCount; }

    // The image list: a row's picture is its change mark drawn left of its result icon.
    void SetImages(const std::vector<QPixmap>& images);

    // Holds back the views' updates while many rows come or change; updates nest, and the last
    // EndUpdate shows the rows as they are then in one step.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }

    // The record a row shows, or null.
    TURLstat* Record(int row) const;
    // The bytes a cell shows before decoding: the title, result, size, date and URL texts.
    std::string CellText(int row, int column) const;
    // The image list positions a row shows: its result icon, and its change mark (-1 none).
    int ResultIcon(int row) const;
    int MarkIcon(int row) const;

    // Reorders the rows themselves by a comparison returning <0, 0, >0 (rows that compare equal
    // keep their order), so that whoever walks the rows walks them in the order shown. The
    // focus and the selection stay on their records.
    void Sort(const TURLRows::TCompare& compare);

private:
    void RowAdded();
    void RowChanged(const TURLstat& record, TRowPart part);
    void RowsCleared();
    void RowsReordered();
    QPixmap Decoration(const TURLstat& record) const;

    bool IsColumn(int column) const { return column >= 0 && column < FColumns; }

    TURLRows& FRows;
    int FColumns = ColumnCount;
    int FShown = 0;  // the rows the views know of
    int FUpdateCount = 0;
    bool FDirty = false;
    bool FSorting = false;
    std::vector<QPixmap> FImages;
    mutable std::vector<QPixmap> FDecorationCache;
};
