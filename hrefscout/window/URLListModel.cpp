#include "URLListModel.h"

#include "RowTexts.h"
#include "TextCodec.h"

#include <QCoreApplication>
#include <QPainter>

#include <utility>

namespace {

// The columns a change shows in; the result shows its text and its icon (in the title column),
// and the mark is drawn in the title column too.
std::pair<int, int> ColumnsOf(TRowPart part) {
    switch (part) {
    case TRowPart::Title: return {TURLListModel::TitleColumn, TURLListModel::TitleColumn};
    case TRowPart::Result: return {TURLListModel::TitleColumn, TURLListModel::ResultColumn};
    case TRowPart::Size: return {TURLListModel::SizeColumn, TURLListModel::SizeColumn};
    case TRowPart::Date: return {TURLListModel::DateColumn, TURLListModel::DateColumn};
    case TRowPart::URL: return {TURLListModel::URLColumn, TURLListModel::URLColumn};
    case TRowPart::Mark: return {TURLListModel::TitleColumn, TURLListModel::TitleColumn};
    }
    // Reached only by a value outside the cases above: the whole row is refreshed, columns 0 to 4.
    return {0, TURLListModel::ColumnCount - 1};
}

const char* const Captions[TURLListModel::AllColumnCount] = {
    QT_TRANSLATE_NOOP("TURLListModel", "タイトル"), QT_TRANSLATE_NOOP("TURLListModel", "結果"),
    QT_TRANSLATE_NOOP("TURLListModel", "サイズ"), QT_TRANSLATE_NOOP("TURLListModel", "更新日時"), "URL",
    QT_TRANSLATE_NOOP("TURLListModel", "フォルダ"), QT_TRANSLATE_NOOP("TURLListModel", "移転先")};
const Qt::Alignment Alignments[TURLListModel::AllColumnCount] = {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight,
                                                                 Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft,
                                                                 Qt::AlignLeft};

}  // namespace

// Rows that exist already are counted as shown from the start, so only later additions are
// announced. The listener's functions hold this model's address.
TURLListModel::TURLListModel(TURLRows& rows, QObject* parent)
    : QAbstractTableModel(parent), FRows(rows), FShown(rows.Count()) {
    FRows.SetListener({[this](const TURLstat&) { RowAdded(); },
                       [this](const TURLstat& r, TRowPart part) { RowChanged(r, part); }, [this] { RowsCleared(); },
                       [this] { RowsReordered(); }});
}

// Replaces the listener with an empty one, as the rows outlive the model and would otherwise call
// into a destroyed object.
TURLListModel::~TURLListModel() { FRows.SetListener({}); }

// Answers with FShown, not FRows.Count(): Qt requires the count to stay as announced until an
// insert or reset is under way. A valid parent has no rows, since the table is flat.
int TURLListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FShown; }

int TURLListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FColumns; }

void TURLListModel::SetExtraColumns(bool on) {
    if (on == ExtraColumns()) return;
    if (on) {
        beginInsertColumns(QModelIndex(), ColumnCount, AllColumnCount - 1);
        FColumns = AllColumnCount;
        endInsertColumns();
    } else {
        beginRemoveColumns(QModelIndex(), ColumnCount, AllColumnCount - 1);
        FColumns = ColumnCount;
        endRemoveColumns();
    }
}

TURLstat* TURLListModel::Record(int row) const {
    // While rows are cleared the views still know of the old ones until the reset: none of
    // them has a record any more.
    return row >= 0 && row < FShown && row < FRows.Count() ? FRows.Item(row) : nullptr;
}

std::string TURLListModel::CellText(int row, int column) const {
    const TURLstat* record = Record(row);
    if (!record || !IsColumn(column)) return {};
    return ColumnTextOf(*record, column);
}

int TURLListModel::ResultIcon(int row) const {
    const TURLstat* record = Record(row);
    return record ? ResultIconIndex(record->Result) : -1;
}

int TURLListModel::MarkIcon(int row) const {
    const TURLstat* record = Record(row);
    return record ? MarkIconIndex(record->Mark) : -1;
}

QVariant TURLListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !IsColumn(index.column())) return {};
    const TURLstat* record = Record(index.row());
    if (!record) return {};
    switch (role) {
    case Qt::DisplayRole: {
        const std::string bytes = ColumnTextOf(*record, index.column());
        // A title is shown as the text it stands for ("&amp;" of a page as "&").
        if (index.column() == TitleColumn) return ShownTitle(*record);
        return DecodeForDisplay(bytes);
    }
    case BytesRole: return QByteArray::fromStdString(ColumnTextOf(*record, index.column()));
    case Qt::DecorationRole:
        if (index.column() == TitleColumn) return Decoration(*record);
        return {};
    case Qt::TextAlignmentRole: return QVariant::fromValue(Alignments[index.column()] | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        // With the extra columns, where a redirect ended is said over the whole row.
        if (ExtraColumns() && !record->FinalURL.empty()) {
            const QString moved =
                QCoreApplication::translate("TURLListModel", "移転先: %1").arg(DecodeForDisplay(record->FinalURL));
            return index.column() == TitleColumn ? ResultWords(*record) + QLatin1Char('\n') + moved : moved;
        }
        if (index.column() == TitleColumn) return ResultWords(*record);
        return {};
    case Qt::AccessibleDescriptionRole:
        if (index.column() == TitleColumn) return ResultWords(*record);
        return {};
    case Qt::AccessibleTextRole:
        if (index.column() == TitleColumn)
            return QCoreApplication::translate("TURLListModel", "%1: %2")
                .arg(ResultWords(*record), ShownTitle(*record));
        return {};
    default: return {};
    }
}

QString TURLListModel::ResultWords(const TURLstat& record) {
    QString words;
    switch (record.Result) {
    case TCheckResult::Unchecked: words = QCoreApplication::translate("TURLListModel", "未チェック"); break;
    case TCheckResult::OK: words = QCoreApplication::translate("TURLListModel", "正常"); break;
    case TCheckResult::Warning: words = QCoreApplication::translate("TURLListModel", "注意"); break;
    case TCheckResult::Broken: words = QCoreApplication::translate("TURLListModel", "リンク切れ"); break;
    case TCheckResult::Checking: words = QCoreApplication::translate("TURLListModel", "チェック中"); break;
    }
    // Only the Changed mark adds words, so a broken link that changed reads "リンク切れ, 更新".
    if (record.Mark == TChangeMark::Changed) words += QCoreApplication::translate("TURLListModel", ", 更新");
    return words;
}

QVariant TURLListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || !IsColumn(section)) return {};
    if (role == Qt::DisplayRole) return QCoreApplication::translate("TURLListModel", Captions[section]);
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Alignments[section] | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags TURLListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void TURLListModel::SetImages(const std::vector<QPixmap>& images) {
    FImages = images;
    // The cache's size and keys depend on the number of images, so pictures made from the old list
    // cannot be kept.
    FDecorationCache.clear();
    // With no rows shown, FShown - 1 would be -1 and there would be no cell to announce.
    if (FShown > 0) emit dataChanged(index(0, TitleColumn), index(FShown - 1, TitleColumn), {Qt::DecorationRole});
}

QPixmap TURLListModel::Decoration(const TURLstat& record) const {
    if (FImages.empty()) return {};
    const int n = static_cast<int>(FImages.size());
    const int icon = ResultIconIndex(record.Result);
    const int mark = MarkIconIndex(record.Mark);
    // An index of -1 means nothing to draw and is accepted; one beyond the image list gives no
    // picture.
    if (icon < -1 || icon >= n || mark < -1 || mark >= n) return {};
    // One picture per pair of mark and icon, made once.
    const int key = (mark + 1) * (n + 1) + (icon + 1);
    if (FDecorationCache.empty()) FDecorationCache.resize(static_cast<size_t>((n + 1) * (n + 1)));
    QPixmap& cached = FDecorationCache[static_cast<size_t>(key)];
    if (cached.isNull()) {
        const QSize one = FImages[0].size();
        // The first image sets the size for both halves. The left half stays transparent when
        // there is no mark, so the icons line up from row to row.
        QPixmap both(one.width() * 2, one.height());
        both.fill(Qt::transparent);
        QPainter p(&both);
        if (mark >= 0) p.drawPixmap(0, 0, FImages[static_cast<size_t>(mark)]);
        if (icon >= 0) p.drawPixmap(one.width(), 0, FImages[static_cast<size_t>(icon)]);
        p.end();
        cached = both;
    }
    return cached;
}

void TURLListModel::BeginUpdate() { ++FUpdateCount; }

void TURLListModel::EndUpdate() {
    // An EndUpdate without a BeginUpdate does nothing. After two BeginUpdate calls the first
    // EndUpdate only lowers the count to 1; the second brings it to 0 and resets, and only if
    // something changed meanwhile.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FDirty) {
        FDirty = false;
        beginResetModel();
        FShown = FRows.Count();
        endResetModel();
    }
}

void TURLListModel::RowAdded() {
    if (Updating()) {
        FDirty = true;
        return;
    }
    // The rows hold the new record already; the views learn of it here.
    beginInsertRows(QModelIndex(), FShown, FRows.Count() - 1);
    FShown = FRows.Count();
    endInsertRows();
}

void TURLListModel::RowChanged(const TURLstat& record, TRowPart part) {
    if (Updating()) {
        FDirty = true;
        return;
    }
    const int row = record.Index();
    if (row < 0 || row >= FShown) return;
    const auto [first, last] = ColumnsOf(part);
    emit dataChanged(index(row, first), index(row, last));
    // A completion stores the URL a redirect ended at along with its result.
    if (part == TRowPart::Result && ExtraColumns()) emit dataChanged(index(row, RedirectColumn), index(row, RedirectColumn));
}

// Resets even while updates are held back. Changes pending until now went with the rows, so FDirty
// is dropped; rows added later set it again.
void TURLListModel::RowsCleared() {
    beginResetModel();
    FShown = 0;
    FDirty = false;
    endResetModel();
}

void TURLListModel::Sort(const TURLRows::TCompare& compare) {
    // Has to come before the persistent indexes are read: views and proxy models react to this
    // signal by storing their own positions as persistent indexes, which must be in the list too.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The focus and the selection are persistent indexes: they follow their records.
    const QModelIndexList before = persistentIndexList();
    // The records are noted before the sort because row numbers lose their meaning in it.
    // Afterwards each record gives its new row: an index on row 4 whose record moves to the top
    // becomes row 0 in the same column.
    std::vector<const TURLstat*> records;
    records.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& i : before) records.push_back(Record(i.row()));
    // Keeps RowsReordered from resetting the model during this sort, which would invalidate the
    // indexes about to be moved.
    FSorting = true;
    FRows.Sort(compare);
    FSorting = false;
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const TURLstat* r = records[static_cast<size_t>(i)];
        // An index that had no record becomes invalid instead of pointing at some other row.
        after.push_back(r ? index(r->Index(), before[i].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TURLListModel::RowsReordered() {
    if (FSorting) return;
    // Moved or dropped by someone else: the views start over.
    beginResetModel();
    // The reset takes in additions and changes held back so far, so nothing is left for EndUpdate
    // to show.
    FShown = FRows.Count();
    FDirty = false;
    endResetModel();
}
