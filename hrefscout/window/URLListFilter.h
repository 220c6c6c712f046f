#pragma once
// What the list shows of the rows: all of them, only those not OK, or only those changed in the
// last run, and of those only the ones whose title, URL or folder holds a search text (letter case
// ignored). It only hides rows: the rows themselves, their order, what is saved and what a run
// checks stay the same. A row whose result changes enters or leaves the list at once.
//
// It never sorts: a sort moves the rows themselves (the model's Sort), and the filter shows them
// in that order.
#include <QSortFilterProxyModel>
#include <QString>

class TURLListModel;
class TURLstat;

class TURLListFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    enum TShow { ShowAll, ShowNotOK, ShowChanged };

    explicit TURLListFilter(TURLListModel* model, QObject* parent = nullptr);

    void SetShow(TShow show);
    TShow Show() const { return FShow; }
    void SetSearchText(const QString& text);
    const QString& SearchText() const { return FSearch; }
    // Whether any row may be hidden.
    bool Filtering() const { return FShow != ShowAll || !FSearch.isEmpty(); }

    // Not OK: every result but OK (warning, broken, not checked yet).
    static bool NotOK(const TURLstat& record);
    // Whether a row passes the filter.
    static bool Passes(const TURLstat& record, TShow show, const QString& search);

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    TURLListModel* FModel;
    TShow FShow = ShowAll;
    QString FSearch;
};
