#include "URLListFilter.h"

#include "TextCodec.h"
#include "URLListModel.h"

TURLListFilter::TURLListFilter(TURLListModel* model, QObject* parent) : QSortFilterProxyModel(parent), FModel(model) {
    // Rows come and go with their results during a run.
    setDynamicSortFilter(true);
    setSourceModel(model);
}

void TURLListFilter::SetShow(TShow show) {
    if (show == FShow) return;
    FShow = show;
    invalidateRowsFilter();
}

void TURLListFilter::SetSearchText(const QString& text) {
    if (text == FSearch) return;
    FSearch = text;
    invalidateRowsFilter();
}

bool TURLListFilter::NotOK(const TURLstat& record) { return record.Result != TCheckResult::OK; }

bool TURLListFilter::Passes(const TURLstat& record, TShow show, const QString& search) {
    if (show == ShowNotOK && !NotOK(record)) return false;
    if (show == ShowChanged && record.Mark != TChangeMark::Changed) return false;
    if (search.isEmpty()) return true;
    // The texts as the list shows them: a page's title with its character references decoded.
    return ShownTitle(record).contains(search, Qt::CaseInsensitive) ||
           DecodeForDisplay(record.URL).contains(search, Qt::CaseInsensitive) ||
           QString::fromUtf8(record.Folder.data(), static_cast<qsizetype>(record.Folder.size()))
               .contains(search, Qt::CaseInsensitive);
}

// The rows keep the order they have; the list's sort moves the rows themselves.
void TURLListFilter::sort(int, Qt::SortOrder) {}

bool TURLListFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (sourceParent.isValid()) return false;
    const TURLstat* record = FModel->Record(sourceRow);
    return record && Passes(*record, FShow, FSearch);
}
