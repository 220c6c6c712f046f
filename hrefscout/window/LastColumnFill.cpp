#include "LastColumnFill.h"

#include <QEvent>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

TLastColumnFill::TLastColumnFill(QTreeView* view) : QObject(view), FView(view), FViewport(view->viewport()) {
    FOwnWidth = FView->header()->count() > 0 ? FView->columnWidth(LastColumn()) : 0;
    connect(FView->header(), &QHeaderView::sectionResized, this,
            [this](int column, int, int newWidth) { SectionResized(column, newWidth); });
    FViewport->installEventFilter(this);
}

// The column at the last visual position, whatever its logical index after columns were moved.
int TLastColumnFill::LastColumn() const { return FView->header()->logicalIndex(FView->header()->count() - 1); }

int TLastColumnFill::ShareOwnWidth() const {
    if (FShareColumn < 0) return 0;
    return FEnabled ? FShareOwnWidth : FView->columnWidth(FShareColumn);
}

void TLastColumnFill::SetShareColumn(int column) {
    if (column == FShareColumn) return;
    if (FShareColumn >= 0 && FShare != 0) Resize(FShareColumn, FShareOwnWidth);
    FShareColumn = column;
    FShare = 0;
    FShareOwnWidth = column >= 0 ? FView->columnWidth(column) : 0;
    Fill();
}

void TLastColumnFill::Resize(int column, int width) {
    FFilling = true;
    FView->header()->resizeSection(column, width);
    FFilling = false;
}

void TLastColumnFill::SectionResized(int column, int newWidth) {
    if (FFilling) return;
    if (column == LastColumn()) FOwnWidth = newWidth;
    if (column == FShareColumn) {
        // Set by hand (or by the program): that is the column's width now, with no share.
        FShareOwnWidth = newWidth;
        FShare = 0;
        if (FEnabled && FShareColumn != LastColumn()) {
            QHeaderView* header = FView->header();
            const int others = header->length() - header->sectionSize(LastColumn());
            const int width = std::max(FOwnWidth, FView->viewport()->width() - others);
            if (width != header->sectionSize(LastColumn())) Resize(LastColumn(), width);
        }
        return;
    }
    Fill();
}

bool TLastColumnFill::eventFilter(QObject* watched, QEvent* event) {
    // Compared by address only: while the view is being taken down its viewport still sends
    // events, and the view is no longer one to ask.
    if (event->type() == QEvent::Resize && watched == FViewport) Fill();
    return false;
}

void TLastColumnFill::SetEnabled(bool on) {
    if (on == FEnabled) return;
    if (on && FShareColumn >= 0) {
        FShareOwnWidth = FView->columnWidth(FShareColumn);
        FShare = 0;
    }
    FEnabled = on;
    if (on) {
        Fill();
        return;
    }
    if (FView->header()->count() > 0 && FView->columnWidth(LastColumn()) != FOwnWidth) Resize(LastColumn(), FOwnWidth);
    if (FShareColumn >= 0 && FShare != 0) Resize(FShareColumn, FShareOwnWidth);
    FShare = 0;
}

void TLastColumnFill::Fill() {
    QHeaderView* header = FView->header();
    if (!FEnabled || header->count() == 0) return;
    const int last = LastColumn();
    const bool sharing = FShareColumn >= 0 && FShareColumn != last && FShareColumn < header->count() &&
                         !header->isSectionHidden(FShareColumn);
    // The room to spare, over the columns' own widths.
    const int others = header->length() - header->sectionSize(last) - (sharing ? FShare : 0);
    const int spare = std::max(0, FView->viewport()->width() - others - FOwnWidth);
    const int share = sharing ? (spare + 1) / 2 : 0;
    if (sharing && share != FShare) {
        FShare = share;
        Resize(FShareColumn, FShareOwnWidth + share);
    }
    const int width = FOwnWidth + spare - share;
    if (width != header->sectionSize(last)) Resize(last, width);
}
